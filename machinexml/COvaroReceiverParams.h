// The settings of the millimetre-accuracy system's laser receiver as the host uses them: built
// from the <Ovaro> record of a "Plexo" sensor of the current Machine (records/XMLOvaro.h),
// written back into it, and told whether the document has changed since.
//
//   COvaroReceiverParams params(u"Mast", doc);   // the record's values, or its defaults
//   params.HoldTime = 90.0;
//   params.BuildXML(u"Mast", doc);               // the sensor's <Ovaro> rewritten (created)
//   ...
//   if (params.UpdateParametersFromXML(u"Mast", doc)) { ... }   // the document differs
//
// None of the operations fails: what cannot be read keeps its value, what cannot be written
// is left as the document has it.
#pragma once

#include <cstdint>

#include "machinexml/records/XMLOvaro.h"

// Stored as "Constant", "Disappearing", "Off" (any other text: Off).
enum OvaroHeightCompensation : int32_t {
  OvaroHeightCompensationConstant = 0,
  OvaroHeightCompensationDisappearing = 1,
  OvaroHeightCompensationOff = 2,
};

// Stored as "Permanent", "Auto", "Arrange" (any other text: Permanent).
enum OvaroLossStrategy : int32_t {
  OvaroLossStrategyPermanent = 0,
  OvaroLossStrategyAuto = 1,
  OvaroLossStrategyArrange = 2,
};

class COvaroReceiverParams {
public:
  // The record of the "Plexo" sensor `sensorName` of the current Machine; the record's
  // defaults where the document has no such sensor or record.
  COvaroReceiverParams(const CString &sensorName, CXMLMachineFile &file);
  COvaroReceiverParams(const COvaroReceiverParams &) = default;
  COvaroReceiverParams &operator=(const COvaroReceiverParams &) = default;
  virtual ~COvaroReceiverParams() = default;

  // Writes the settings into the sensor's record (creating the record where the sensor has
  // none); a sensor that is not there is not created.
  void BuildXML(const CString &sensorName, CXMLMachineFile &file);
  // Reads the sensor's record over the current settings: true, with the settings taken from
  // the document, when any of them differs; false, with nothing changed, otherwise.
  // ReceiverBaudRate, ReceiverConstant and ReceiverName are never touched.
  bool UpdateParametersFromXML(const CString &sensorName, CXMLMachineFile &file);

  bool FlagBit0 = false; // bits 0 to 2 of the record's Flags
  bool FlagBit1 = false;
  bool FlagBit2 = false;
  bool SynchronizeGPSClock = true;
  uint16_t TXCompatibility = 65535;
  int32_t Port = 2; // 0 to 255
  int32_t ReceiverBaudRate = 115200;
  int32_t Gain = 9; // the gain index ("Auto")
  int32_t Conservatism = 50;
  float COR = 0.2f;
  float FilterBias = 0.999f;
  double ReceiverConstant = 0.054;
  CString ReceiverName; // left empty here
  OvaroHeightCompensation HeightCompensation = OvaroHeightCompensationOff;
  OvaroLossStrategy LossStrategy = OvaroLossStrategyPermanent;
  double SearchTime = 4.0;
  double HoldTime = 60.0;
  bool FlagBit3 = false; // bit 3 of the record's Flags

private:
  static CString HeightCompensationToString(OvaroHeightCompensation value);
  static OvaroHeightCompensation StringToHeightCompensation(const CString &text);
  static CString LossStrategyToString(OvaroLossStrategy value);
  static OvaroLossStrategy StringToLossStrategy(const CString &text);

  // The record of the settings, and the settings of a record (all but the three constants).
  XMLOvaro ToRecord() const;
  void TakeRecord(const XMLOvaro &record);
};
