// The machine configuration document: the machines a control box may sit on, each a Machine
// element with its header and the records of its sensors, positioning systems, control
// interfaces, implements and guidance settings.
//
//   <?xml version='1.0' encoding='UTF-8'  standalone='no' ?>     (the declaration's data)
//   <VarnelMachinery>
//       <Machine name="Dozer 1">
//           <CreatedBy>...</CreatedBy> ... <CrossHairVisible>no</CrossHairVisible>   the header
//           <Implement>...</Implement> <ControlInterface>...</ControlInterface> ...  records
//       </Machine>
//   </VarnelMachinery>
//
// The document keeps a current Machine element: set by CreateHeader, ExtractHeader and
// ModifyHeader, cleared by a load, NewDocument and RemoveMachine. It is the parent of the
// element operations below and the default parent of every record operation (the root
// element when there is none).
//
// Records: CreateRecord, ExtractRecord, ModifyRecord and RemoveRecord take any record type
// that has a record description (MachineRecord.h tells how a record type gets one); a
// ModifyRecord with the create flag exists for the records that have it, one without it for
// the others. Include the record's header (or machinexml/MachineRecords.h for all of them).
//
// As the other documents, no operation throws; a false result leaves the reason in
// LastError, which later failures overwrite (also those an operation expects and passes
// over). No value of a record (a password, a PIN) ever appears in an error text.
#pragma once

#include <concepts>

#include "machinexml/XMLMachine.h"
#include "xmldoc/CXMLRecordFile.h"

class AsBuiltUpdateParameters;

namespace machinexml {

// Specialised for each record type (MachineRecord.h).
template <class R>
struct MachineRecord;
template <class R>
struct RecordEngine;

enum class ModifyForm : uint8_t {
  WithCreateFlag,    // ModifyRecord(record, createIfMissing, index, parent)
  WithoutCreateFlag, // ModifyRecord(record, index, parent)
  None,              // no ModifyRecord
};

// Specialised for a record kept inside a <PositionSensor> of one type (MC_RECORD_IN_SENSOR).
template <class R>
struct KeptInSensor;

template <class R>
concept MachineRecordType = requires { MachineRecord<R>::kModifyForm; };
template <class R>
concept KeptInSensorRecord = MachineRecordType<R> && requires { KeptInSensor<R>::kSensorType; };
template <class R>
concept ModifiedWithCreateFlag = MachineRecordType<R> && MachineRecord<R>::kModifyForm == ModifyForm::WithCreateFlag;
template <class R>
concept ModifiedWithoutCreateFlag =
    MachineRecordType<R> && MachineRecord<R>::kModifyForm == ModifyForm::WithoutCreateFlag;

} // namespace machinexml

struct XMLPositionSensor;
struct XMLExcavator;
struct XMLExcavatorAttachment;
struct XMLDrill;
struct XMLDrillHead;

class CXMLMachineFile : public CXMLRecordFile {
public:
  CXMLMachineFile() = default;
  // A view of another machine document: shares its DOM document and its current Machine.
  explicit CXMLMachineFile(CXMLMachineFile *other);
  CXMLMachineFile(const CXMLMachineFile &) = default;
  CXMLMachineFile &operator=(const CXMLMachineFile &) = default;
  ~CXMLMachineFile() override = default;

  // Loading or starting a document leaves no Machine current.
  bool ReadFromFile(CString path);
  bool ReadFromString(CString xml);
  // An empty machine document: the declaration and <VarnelMachinery>. The modified flag is
  // left as it was.
  bool NewDocument();

  // The text of every node the XPath expression selects from the root element, run together;
  // empty when there is no document or the expression does not evaluate.
  CString SelectTextNodes(const CString &xpath);

  // ---- The header (CXMLMachineHeader.cpp) ----
  // Replaces every Machine of the document by one new Machine with the header's children; it
  // becomes current. The new Machine is built first: when it cannot be, nothing changes.
  bool CreateHeader(const XMLMachine &machine);
  // Selects the index-th Machine (or, with byName and a Name, the first whose "name" equals
  // it exactly) and reads its header.
  bool ExtractHeader(XMLMachine &machine, int index);
  bool ExtractHeader(XMLMachine &machine, bool byName);
  bool ExtractMachineParameters(XMLMachine &machine);
  // Selects a Machine as ExtractHeader does (by index, by the record's name, or by its old
  // name) and writes the header into it (renaming it to machine.Name).
  bool ModifyHeader(const XMLMachine &machine, int index);
  bool ModifyHeader(const XMLMachine &machine, bool byName);
  bool ModifyHeader(const XMLMachine &machine, CString oldName);
  // (A text literal would otherwise take the bool form.)
  bool ModifyHeader(const XMLMachine &machine, const WCHAR *oldName) { return ModifyHeader(machine, CString(oldName)); }
  bool ModifyMachineParameters(const XMLMachine &machine);
  bool RemoveMachine(const CString &name);

  // ---- Elements of the current Machine ----
  // Names are plain element names (an XML name without a colon); any other name fails.
  bool CreateStringElement(const CString &name, const CString &value);
  bool CreateIntElement(const CString &name, int32_t value);
  bool CreateDWORDElement(const CString &name, DWORD value);
  bool CreateDoubleElement(const CString &name, double value);
  bool CreateboolElement(const CString &name, bool value);
  bool ExtractStringElement(const CString &name, CString &value, int index);
  bool ExtractIntElement(const CString &name, int32_t &value, int index);
  bool ExtractDWORDElement(const CString &name, DWORD &value, int index);
  bool ExtractDoubleElement(const CString &name, double &value, int index);
  bool ExtractboolElement(const CString &name, bool &value, int index);
  // When the index-th element cannot be rewritten and `create` is set, every element of the
  // name from that position on is removed and one is appended with the value.
  bool ModifyStringElement(const CString &name, const CString &value, bool create, int index);
  bool ModifyIntElement(const CString &name, int32_t value, bool create, int index);
  bool ModifyDWORDElement(const CString &name, DWORD value, bool create, int index);
  bool ModifyDoubleElement(const CString &name, double value, bool create, int index);
  bool ModifyboolElement(const CString &name, bool value, bool create, int index);
  bool RemoveElement(const CString &name, int index);
  // The index-th child `name` of `parent`; never sets the modified flag.
  bool RemoveElement(IXMLDOMNodePtr parent, const CString &name, int index);

  // ---- Records (MachineRecord.h) ----
  template <machinexml::MachineRecordType R>
  bool CreateRecord(const R &record, IXMLDOMNodePtr parent);
  template <machinexml::MachineRecordType R>
  bool ExtractRecord(R &record, int index, IXMLDOMNodePtr parent);
  template <machinexml::ModifiedWithCreateFlag R>
  bool ModifyRecord(const R &record, bool createIfMissing, int index, IXMLDOMNodePtr parent);
  template <machinexml::ModifiedWithoutCreateFlag R>
  bool ModifyRecord(const R &record, int index, IXMLDOMNodePtr parent);
  template <machinexml::MachineRecordType R>
  bool RemoveRecord(const R &record, int index, IXMLDOMNodePtr parent);

  // ---- The as-built update parameters of the current Machine (CXMLMachineAsBuilt.cpp) ----
  // Appends an <AsBuiltUpdateParameters> at the end of the Machine (one already there stays);
  // built first, so a failure (a predicate outside its table) changes nothing.
  bool CreateRecord(const AsBuiltUpdateParameters &parameters);
  // Reads the first <AsBuiltUpdateParameters>, which must hold a configuration "default";
  // on failure the argument is unchanged.
  bool ExtractRecord(AsBuiltUpdateParameters &parameters);
  // Writes the parameters as a new element at the end of the Machine in place of every one
  // there; a failure changes nothing.
  bool ModifyRecord(const AsBuiltUpdateParameters &parameters);
  // Removes every <AsBuiltUpdateParameters> of the Machine (true also when there is none).
  bool RemoveRecord(const AsBuiltUpdateParameters &parameters);

  // A record kept inside a <PositionSensor> of its type, by the sensor's name: with index 0
  // and a name, in the first sensor of the type with that <Name>; else in the index-th sensor
  // of the type (counting only those). The index is passed on to the record's own operation.
  // A modify that fails is done again as the removal of the record from the sensor and its
  // creation there (so a sensor without the record gets one); when the record cannot be
  // created, the sensor is left as it was.
  template <machinexml::KeptInSensorRecord R>
  bool ExtractRecord(const CString &sensorName, R &record, int index, IXMLDOMNodePtr parent);
  template <machinexml::KeptInSensorRecord R>
  bool ModifyRecord(const CString &sensorName, const R &record, int index, IXMLDOMNodePtr parent);
  template <machinexml::KeptInSensorRecord R>
  bool RemoveRecord(const CString &sensorName, const R &record, int index, IXMLDOMNodePtr parent);

  // Renames a position sensor (records/XMLPositionSensor.h): the first whose <Name> is
  // currentName (index 0 and a name given), else the index-th; its <Name> becomes
  // record.Name, nothing else of the record is used.
  bool ModifySensorName(const XMLPositionSensor &record, CString currentName, int index, IXMLDOMNodePtr parent);

  // The angle (radians) of an excavator's attachment from the measured pitches of the bucket
  // linkage and stick sensors, before the excavator's offsets (records/XMLExcavator.h). A
  // dogbone linkage that cannot close at the measured angle gives a NaN.
  static double CalculateExcavatorAttachmentAngle(const XMLExcavator &excavator,
                                                  const XMLExcavatorAttachment &attachment, double bucketAngle,
                                                  double stickAngle);
  // The angle (radians) of a drill head from the measured pitch of its sensor
  // (records/XMLDrill.h); otherAngle is not used.
  static double CalculateDrillHeadAngle(const XMLDrill &drill, const XMLDrillHead &head, double headAngle,
                                        double otherAngle);

  // One of the platform's standard serial rates (110 to 256000 baud).
  static bool CheckBaudRate(DWORD rate);
  // The version text of the host's user-interface module, which the header records; the host
  // sets it (empty until then).
  static void SetUIModuleVersion(const CString &version);
  static CString DllVersion();

  // The current Machine element (null when none is selected).
  IXMLDOMNodePtr CurrentMachine() const { return m_pMachine; }

protected:
  template <class R>
  friend struct machinexml::RecordEngine;

  IXMLDOMNodePtr DefaultParent() const override { return m_pMachine ? m_pMachine : m_pRoot; }

  // The text forms of the guidance enumerations (a value outside the table gives the empty
  // text, a text outside it 0).
  static CString HeadingOverrideToString(MachineHeadingOverride value);
  static MachineHeadingOverride StringToHeadingOverride(const CString &text);
  static CString NavigationModeToString(NAVIGATION_MODE value);
  static NAVIGATION_MODE StringToNavigationMode(const CString &text);
  static CString NavigationElevationModeToString(NAVIGATION_ELEVATION_MODE value);
  static NAVIGATION_ELEVATION_MODE StringToNavigationElevationMode(const CString &text);

  IXMLDOMNodePtr m_pMachine; // the current Machine element

private:
  // The Machine with the "name" attribute `name` (context of the not-found text: `context`).
  bool FindMachineByName(const CString &name, const WCHAR *context, IXMLDOMNodePtr &machine);
  bool WriteHeaderChildren(const IXMLDOMNodePtr &machine, const XMLMachine &header);
  // The as-built operations' common start and their failures (thrown by `operation`) as the
  // last error behind `prefix`.
  bool AsBuiltOperation(const WCHAR *prefix, const std::function<void()> &operation);
  // The element operations' common start: an open document, a current Machine, a valid name.
  bool ElementOperationAllowed(const WCHAR *context, const CString &name);
  template <class T, class Modify, class Create>
  bool ModifyElement(const WCHAR *context, const CString &name, const T &value, bool create, int index, Modify modify,
                     Create append);
};
