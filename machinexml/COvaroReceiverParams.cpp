/*
 * Carries receiver settings between public fields and the document's XMLOvaro record. ToRecord and
 * TakeRecord are the two directions of one mapping, and reading, writing and comparing all go
 * through them, so a new setting has to be added to both and to the comparison in
 * UpdateParametersFromXML. The results of the document calls are ignored, which is why each read
 * starts from a record already filled with usable values.
 */
#include "machinexml/COvaroReceiverParams.h"

namespace {
// Equal to 1 | 2 | 4 | 8. Masking with it makes Flags of 0x13 and 0x03 compare as equal, since
// both leave 3.
constexpr uint16_t kFlagBits = 0x0F; // the four options
}

COvaroReceiverParams::COvaroReceiverParams(const CString &sensorName, CXMLMachineFile &file) {
  XMLOvaro record;
  file.ExtractRecord(sensorName, record, 0, {}); // what is missing keeps the defaults
  TakeRecord(record);
}

void COvaroReceiverParams::BuildXML(const CString &sensorName, CXMLMachineFile &file) {
  file.ModifyRecord(sensorName, ToRecord(), 0, {});
}

bool COvaroReceiverParams::UpdateParametersFromXML(const CString &sensorName, CXMLMachineFile &file) {
  const XMLOvaro current = ToRecord();
  // Starting from a copy of the current settings means that whatever the document lacks compares
  // as equal and is not reported as a change.
  XMLOvaro read = current;
  file.ExtractRecord(sensorName, read, 0, {});
  const bool same = read.Port == current.Port && read.Gain == current.Gain &&
                    read.TXCompatibility == current.TXCompatibility && read.Conservatism == current.Conservatism &&
                    read.COR == current.COR && read.FilterBias == current.FilterBias &&
                    (read.Flags & kFlagBits) == (current.Flags & kFlagBits) &&
                    read.SynchronizeGPSClock == current.SynchronizeGPSClock &&
                    StringToHeightCompensation(read.HeightCompensation) == HeightCompensation &&
                    StringToLossStrategy(read.LossStrategy) == LossStrategy && read.SearchTime == current.SearchTime &&
                    read.HoldTime == current.HoldTime;
  if (same) return false;
  TakeRecord(read);
  return true;
}

XMLOvaro COvaroReceiverParams::ToRecord() const {
  XMLOvaro r;
  r.Port = static_cast<uint8_t>(Port);
  r.Gain = static_cast<uint8_t>(Gain);
  r.TXCompatibility = TXCompatibility;
  r.Conservatism = static_cast<uint16_t>(Conservatism);
  // FlagBit1 and FlagBit3 alone give 2 | 8 = 10; TakeRecord splits 10 back into the same two
  // options.
  r.Flags = static_cast<uint16_t>((FlagBit0 ? 1 : 0) | (FlagBit1 ? 2 : 0) | (FlagBit2 ? 4 : 0) | (FlagBit3 ? 8 : 0));
  r.COR = COR;
  r.FilterBias = FilterBias;
  r.HeightCompensation = HeightCompensationToString(HeightCompensation);
  r.LossStrategy = LossStrategyToString(LossStrategy);
  r.SearchTime = SearchTime;
  r.HoldTime = HoldTime;
  r.SynchronizeGPSClock = SynchronizeGPSClock;
  return r;
}

void COvaroReceiverParams::TakeRecord(const XMLOvaro &r) {
  Port = r.Port;
  TXCompatibility = r.TXCompatibility;
  Gain = r.Gain;
  Conservatism = r.Conservatism;
  COR = r.COR;
  FilterBias = r.FilterBias;
  SynchronizeGPSClock = r.SynchronizeGPSClock;
  SearchTime = r.SearchTime;
  HoldTime = r.HoldTime;
  FlagBit0 = (r.Flags & 1) != 0;
  FlagBit1 = (r.Flags & 2) != 0;
  FlagBit2 = (r.Flags & 4) != 0;
  FlagBit3 = (r.Flags & 8) != 0;
  HeightCompensation = StringToHeightCompensation(r.HeightCompensation);
  LossStrategy = StringToLossStrategy(r.LossStrategy);
}

CString COvaroReceiverParams::HeightCompensationToString(OvaroHeightCompensation value) {
  switch (value) {
  case OvaroHeightCompensationConstant: return u"Constant";
  case OvaroHeightCompensationDisappearing: return u"Disappearing";
  // Covers Off and also a value outside the enumeration, so a known text is always written.
  default: return u"Off";
  }
}

OvaroHeightCompensation COvaroReceiverParams::StringToHeightCompensation(const CString &text) {
  if (text == u"Constant") return OvaroHeightCompensationConstant;
  if (text == u"Disappearing") return OvaroHeightCompensationDisappearing;
  return OvaroHeightCompensationOff;
}

CString COvaroReceiverParams::LossStrategyToString(OvaroLossStrategy value) {
  switch (value) {
  case OvaroLossStrategyAuto: return u"Auto";
  case OvaroLossStrategyArrange: return u"Arrange";
  default: return u"Permanent";
  }
}

OvaroLossStrategy COvaroReceiverParams::StringToLossStrategy(const CString &text) {
  if (text == u"Auto") return OvaroLossStrategyAuto;
  if (text == u"Arrange") return OvaroLossStrategyArrange;
  // The match is exact, so "auto" in lower case also ends here as Permanent.
  return OvaroLossStrategyPermanent;
}
