// The thirteen records of the site document: their fields, orders and texts, and what each
// adds to the record pattern of CXMLSiteFile.
#include <span>

#include "xmldoc/CXMLSiteFile.h"

using xmldoc::BindFields;
using xmldoc::RecordLookup;
using SiteRecordKind = xmldoc::RecordKind;
// An entry names the child element, the member it binds and, where given, the read rule and then
// the write rule. The rules are positional, so an entry that sets only the write rule must spell
// out the read rule too.
template <class R>
using SiteFieldDef = xmldoc::FieldDef<R>;

namespace {

// Reading and writing have separate rules, so a field may be optional in extract and still count
// in modify, as the last four entries of kBaseStation are.
constexpr auto ReadOptional = xmldoc::FieldRead::Optional;
constexpr auto WriteOptional = xmldoc::FieldWrite::Optional;
constexpr auto WriteRequired = xmldoc::FieldWrite::Required;
// A failed change removes the element and appends it anew; only a failed append counts.
constexpr auto ReplaceOnFailure = xmldoc::FieldWrite::ReplaceOnFailureCounted;

// Shorthand for the standard kind of an element; a record that needs another text or element name
// adjusts the result, as ImportExportKind and FlagsKind do.
SiteRecordKind Kind(const WCHAR *element) { return SiteRecordKind::Standard(element); }

// ---- Units ----

const SiteRecordKind &UnitsKind() {
  // Built at the first call and kept for the life of the program, so the reference returned stays
  // valid. The other kind functions that return a reference work the same way, and PlainRecord
  // relies on it.
  static const SiteRecordKind kind = Kind(u"Units");
  return kind;
}

// The fourteen selections; <GradePrecision> follows <Dimension> in the document.
const SiteFieldDef<XMLUnits> kUnitsSelections[] = {
    {u"HorizontalDistance", &XMLUnits::HorizontalDistance},
    {u"DistancePrecision", &XMLUnits::DistancePrecision},
    {u"VerticalDistance", &XMLUnits::VerticalDistance},
    {u"Length", &XMLUnits::Length},
    {u"Angles", &XMLUnits::Angles},
    {u"Bearings", &XMLUnits::Bearings},
    {u"VerticalCircle", &XMLUnits::VerticalCircle},
    {u"Grade", &XMLUnits::Grade},
    {u"Stationing", &XMLUnits::Stationing},
    {u"Area", &XMLUnits::Area},
    {u"Volume", &XMLUnits::Volume},
    {u"Coords", &XMLUnits::Coords},
    {u"Dimension", &XMLUnits::Dimension, ReadOptional, WriteOptional},
    {u"GradePrecision", &XMLUnits::GradePrecision, ReadOptional, WriteOptional},
};
// After the two lists.
const SiteFieldDef<XMLUnits> kUnitsTail[] = {
    {u"SupervisorPassword", &XMLUnits::SupervisorPassword},
    {u"UseBearings", &XMLUnits::UseBearings, ReadOptional, WriteOptional},
    {u"BearingOffset", &XMLUnits::BearingOffset, ReadOptional, WriteOptional},
};

// ---- Import/export and project ----

const SiteRecordKind &ImportExportKind() {
  // The create context is stored without its closing parenthesis.
  static const SiteRecordKind kind = Kind(u"ImportExport").WithCreateContext(u"CreateRecord (ImportExport");
  return kind;
}

// The table order is the element order of create, extract and modify alike, because
// ImportExportRecord gives no separate read order.
const SiteFieldDef<XMLImportExportData> kImportExport[] = {
    {u"LastUsed", &XMLImportExportData::LastUsed},
    {u"FixedWidthField", &XMLImportExportData::FixedWidthField},
    {u"Delimiter", &XMLImportExportData::Delimiter},
    {u"Justification", &XMLImportExportData::Justification},
    {u"Precision", &XMLImportExportData::Precision},
};

const SiteRecordKind &ProjectKind() {
  static const SiteRecordKind kind = Kind(u"Project");
  return kind;
}

const SiteFieldDef<XMLProject> kProject[] = {{u"Filename", &XMLProject::Filename}};

// ---- Site parameters ----

const SiteRecordKind &SiteParametersKind() {
  static const SiteRecordKind kind = Kind(u"SiteParameters");
  return kind;
}

// In the order create writes them.
const SiteFieldDef<XMLSiteParameters> kSiteParameters[] = {
    {u"LastMachineFile", &XMLSiteParameters::LastMachineFile},
    {u"LastProjectFile", &XMLSiteParameters::LastProjectFile},
    {u"LightBarZoneWidth", &XMLSiteParameters::LightBarZoneWidth},
    {u"DefaultContourInterval", &XMLSiteParameters::DefaultContourInterval},
    {u"DefaultStationInterval", &XMLSiteParameters::DefaultStationInterval},
    {u"DefaultPlaneGridInterval", &XMLSiteParameters::DefaultPlaneGridInterval, ReadOptional, ReplaceOnFailure},
    {u"SiteServerName", &XMLSiteParameters::SiteServerName},
    {u"SiteServerPort", &XMLSiteParameters::SiteServerPort},
    {u"SiteConnectionTimeout", &XMLSiteParameters::SiteConnectionTimeout},
    {u"CurrentResourceFile", &XMLSiteParameters::CurrentResourceFile},
    {u"LastPolylineOffset", &XMLSiteParameters::LastPolylineOffset, ReadOptional, ReplaceOnFailure},
};
// Extract and modify take the two later additions last.
const int kSiteParametersReadOrder[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 5, 10};

// ---- Topography and drill holes ----

const SiteRecordKind &TopoKind() {
  static const SiteRecordKind kind = Kind(u"TopoParameters");
  return kind;
}

// One table serves create, extract, in-place modify and the rebuild of the create flag, so moving
// an entry changes the order of all four.
const SiteFieldDef<XMLTopoParameters> kTopo[] = {
    {u"Active", &XMLTopoParameters::Active},
    {u"Method", &XMLTopoParameters::Method},
    {u"TimeInterval", &XMLTopoParameters::TimeInterval},
    {u"LogPosition", &XMLTopoParameters::LogPosition},
    {u"MinDistance", &XMLTopoParameters::MinDistance},
    {u"ElevationOffset", &XMLTopoParameters::ElevationOffset},
    {u"Layer", &XMLTopoParameters::Layer},
};

const SiteRecordKind &HoleKind() {
  static const SiteRecordKind kind = Kind(u"HoleParameters");
  return kind;
}

// In declaration order; the three operations each have their own element order, which the
// documents of peers follow.
const SiteFieldDef<XMLHoleParameters> kHole[] = {
    {u"HoleDirectionSource", &XMLHoleParameters::HoleDirectionSource}, // 0
    {u"HoleDiameter", &XMLHoleParameters::HoleDiameter},               // 1
    {u"HoleDirection", &XMLHoleParameters::HoleDirection},             // 2
    {u"HoleAngle", &XMLHoleParameters::HoleAngle},                     // 3
    {u"HoleBurden", &XMLHoleParameters::HoleBurden},                   // 4
    {u"HoleSpacing", &XMLHoleParameters::HoleSpacing},                 // 5
    {u"HoleDepthSource", &XMLHoleParameters::HoleDepthSource},         // 6
    {u"HoleDepth", &XMLHoleParameters::HoleDepth},                     // 7
    {u"HoleExtension", &XMLHoleParameters::HoleExtension},             // 8
    {u"HoleNumbering", &XMLHoleParameters::HoleNumbering},             // 9
    {u"HoleStartRow", &XMLHoleParameters::HoleStartRow},               // 10
    {u"HoleStartCol", &XMLHoleParameters::HoleStartCol},               // 11
};
// Entries are indexes into kHole, so a field inserted in the middle of that table shifts the
// meaning of all three lists. Here 5, 4 writes HoleSpacing before HoleBurden, and 8, 7 writes
// HoleExtension before HoleDepth.
const int kHoleCreateOrder[] = {0, 2, 3, 5, 4, 8, 7, 1, 6, 9, 10, 11};
// Differs from create after HoleAngle: depth (7) and extension (8) come next, then burden (4) and
// spacing (5). Elements are found by name, so the order decides only which failure is met last and
// so leaves its text as the last error.
const int kHoleExtractOrder[] = {0, 2, 3, 7, 8, 4, 5, 1, 6, 9, 10, 11};
// Spacing and burden stand as in create, but depth (7) comes before extension (8). The order shows
// in the document when fields are missing, since these are appended one after another as the list
// reaches them.
const int kHoleModifyOrder[] = {0, 2, 3, 5, 4, 7, 8, 1, 6, 9, 10, 11};

// ---- Machine client ----

const SiteRecordKind &MachineClientKind() {
  static const SiteRecordKind kind = Kind(u"SiteMachineClient");
  return kind;
}

// ClientName and LastAssignedTask are optional both ways: a record without them still extracts
// with a true result, and a failure to write them in modify does not clear it.
const SiteFieldDef<XMLSiteMachineClient> kMachineClient[] = {
    {u"CurrentOperator", &XMLSiteMachineClient::CurrentOperator},
    {u"CurrentActivity", &XMLSiteMachineClient::CurrentActivity},
    {u"CurrentDelay", &XMLSiteMachineClient::CurrentDelay},
    {u"CurrentMaterial", &XMLSiteMachineClient::CurrentMaterial},
    {u"LastSelectedClient", &XMLSiteMachineClient::LastSelectedClient},
    {u"ClientName", &XMLSiteMachineClient::ClientName, ReadOptional, WriteOptional},
    {u"LastAssignedTask", &XMLSiteMachineClient::LastAssignedTask, ReadOptional, WriteOptional},
};

// ---- Named records ----

const SiteRecordKind &NEEKind() {
  static const SiteRecordKind kind = Kind(u"NEE");
  return kind;
}

// The element text "Name" is also what LookupFor searches by. Renaming it here, or in the other
// keyed tables, without changing LookupFor would leave the records impossible to find by key.
const SiteFieldDef<XMLNEE> kNEE[] = {
    {u"Name", &XMLNEE::Name},
    {u"Northing", &XMLNEE::Northing},
    {u"Easting", &XMLNEE::Easting},
    {u"Elevation", &XMLNEE::Elevation},
};

const SiteRecordKind &ColourKind() {
  static const SiteRecordKind kind = Kind(u"Colour");
  return kind;
}

const SiteFieldDef<XMLColour> kColour[] = {
    {u"Name", &XMLColour::Name},
    {u"Red", &XMLColour::Red},
    {u"Green", &XMLColour::Green},
    {u"Blue", &XMLColour::Blue},
};

const SiteRecordKind &SlopeReferenceKind() {
  static const SiteRecordKind kind = Kind(u"ComplexSlopeReference");
  return kind;
}

const SiteFieldDef<XMLComplexSlopeReference> kSlopeReference[] = {
    {u"Name", &XMLComplexSlopeReference::Name},
    {u"Bucket", &XMLComplexSlopeReference::Bucket},
    {u"Laser", &XMLComplexSlopeReference::Laser},
};

const SiteRecordKind &BTDeviceKind() {
  static const SiteRecordKind kind = Kind(u"BluetoothDeviceInfo");
  return kind;
}

// Create writes Address before Name. The search by key is not affected, because it goes by the
// child's element name and not by its position.
const SiteFieldDef<XMLBTDeviceInfo> kBTDevice[] = {
    {u"Address", &XMLBTDeviceInfo::Address},
    {u"Name", &XMLBTDeviceInfo::Name},
};
// Name first, then Address. In modify this is also the order in which the two are appended when
// both are missing.
const int kBTDeviceReadOrder[] = {1, 0};

// Returned by value, unlike the other kinds, because the element name comes from the record and
// differs from one flag set to the next. A shared static would keep the name of the first set
// used.
SiteRecordKind FlagsKind(const XMLFlags &record) {
  SiteRecordKind kind = Kind(u"Flags");
  // Only the element name is replaced; whatever else Standard set up for "Flags" stays. The four
  // operations reject an empty Name before they come here, so the element name is not empty.
  kind.element = record.Name;
  return kind;
}

// ---- Base station ----

const SiteRecordKind &BaseStationKind() {
  static const SiteRecordKind kind = Kind(u"BaseStationData");
  return kind;
}

// These fields belong to the same struct as kBaseStation but are children of the nested <Radio>.
// They must be bound against that node: given the record's own element, the operations would look
// for Type or Port one level too high.
const SiteFieldDef<XMLBaseStationData> kRadio[] = {
    {u"Type", &XMLBaseStationData::Type},
    {u"Port", &XMLBaseStationData::Port},
    {u"PortIndex", &XMLBaseStationData::PortIndex},
    {u"BaudRate", &XMLBaseStationData::BaudRate},
    {u"CorrectionType", &XMLBaseStationData::CorrectionType},
    {u"GSMPin", &XMLBaseStationData::GSMPin},
};
// The elements after <LastWGS84>, in the order create writes them; the four later additions
// are optional when read but required when modified.
const SiteFieldDef<XMLBaseStationData> kBaseStation[] = {
    {u"AntennaHeight", &XMLBaseStationData::AntennaHeight},                             // 0
    {u"AntennaType", &XMLBaseStationData::AntennaType},                                 // 1
    {u"AntennaHeightMeasuredToBase", &XMLBaseStationData::AntennaHeightMeasuredToBase}, // 2
    {u"UseCoop", &XMLBaseStationData::UseCoop},                                         // 3
    {u"UseMultiPath", &XMLBaseStationData::UseMultiPath},                               // 4
    {u"UseGlonass", &XMLBaseStationData::UseGlonass},                                   // 5
    {u"UseGalileo", &XMLBaseStationData::UseGalileo, ReadOptional, WriteRequired},               // 6
    {u"UseBeidou", &XMLBaseStationData::UseBeidou, ReadOptional, WriteRequired},                 // 7
    {u"UseQZSS", &XMLBaseStationData::UseQZSS, ReadOptional, WriteRequired},                     // 8
    {u"BaseDescription", &XMLBaseStationData::BaseDescription, ReadOptional, WriteRequired},     // 9
};
// Swaps 1 and 2, so that AntennaHeightMeasuredToBase is handled before AntennaType; the rest keep
// the create order.
const int kBaseStationReadOrder[] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9};

// The last position is stored multiplied by this, so that six decimals keep twelve.
constexpr double kPositionScale = 1000000.0;

// Pairs a child of <LastWGS84> with its member. These are not ordinary field entries because the
// stored number differs from the member by kPositionScale, and each loop over the table has to
// apply that factor.
struct Coordinate {
  const WCHAR *element;
  double XMLBaseStationData::*member;
};
// Create, extract and modify all loop over this table, so a coordinate added here is handled by
// all three, scaling included.
const Coordinate kLastPosition[] = {
    {u"Latitude", &XMLBaseStationData::Latitude},
    {u"Longitude", &XMLBaseStationData::Longitude},
    {u"Height", &XMLBaseStationData::Height},
};

} // namespace

// ---- Units ----

bool CXMLSiteFile::AppendLockedMenuItems(const IXMLDOMNodePtr &element, const XMLUnits &record) {
  // Stops at the first failure and leaves the items already appended on the element. That suits
  // create, which drops the unfinished record; modify has a loop of its own because it must go on.
  for (DWORD id : record.LockedMenuItems)
    if (!AppendXMLDWORDElement(element, u"LockedMenuItem", id)) return false;
  return true;
}

bool CXMLSiteFile::AppendLockedDialogCtrls(const IXMLDOMNodePtr &element, const XMLUnits &record) {
  // One <LockedDialogCtrl> per dialog, holding one IDD and then an ID for each control. Dialog 100
  // with controls 5 and 6 gives IDD 100, ID 5, ID 6. A dialog without controls is still written,
  // with its IDD alone, and reads back as an empty list.
  for (const auto &[dialog, controls] : record.LockedDialogCtrls) {
    IXMLDOMNodePtr ctrl;
    if (!AppendXMLElement(element, u"LockedDialogCtrl", ctrl, u"CreateRecord (Units)")) return false;
    if (!AppendXMLDWORDElement(ctrl, u"IDD", dialog)) return false;
    // The ids go under the dialog's own node, not under the record, which is what ties them to
    // that dialog when they are read.
    for (DWORD id : controls)
      if (!AppendXMLDWORDElement(ctrl, u"ID", id)) return false;
  }
  return true;
}

// Returns nothing because the lists never decide the result of an extract. Unlike single fields,
// which keep the caller's value when missing, both lists are emptied first, so a document without
// them leaves them empty.
void CXMLSiteFile::ReadLockedLists(const IXMLDOMNodePtr &element, XMLUnits &record) {
  record.LockedMenuItems.clear();
  // The count of items is not known beforehand, so the index rises until a read fails. An item
  // that cannot be read ends the list just as its end does: with three items and a bad second one,
  // only the first is kept.
  for (int k = 0;; ++k) {
    DWORD id;
    if (!ExtractXMLDWORDElement(element, u"LockedMenuItem", id, k)) break;
    record.LockedMenuItems.push_back(id);
  }
  record.LockedDialogCtrls.clear();
  for (int k = 0;; ++k) {
    // A fresh node for each entry, so that nothing of the previous dialog is left in it.
    IXMLDOMNodePtr ctrl;
    if (!ExtractXMLElement(element, u"LockedDialogCtrl", ctrl, u"Units", k)) break;
    DWORD dialog;
    // Without an IDD there is no key to store the controls under. Going on with the next k,
    // instead of leaving the loop, keeps one such entry from hiding those after it.
    if (!ExtractXMLDWORDElement(ctrl, u"IDD", dialog, 0)) continue; // passed over
    std::vector<DWORD> controls;
    // Here j counts the ID elements within this one entry and starts again at 0 for the next
    // dialog. No ID at all gives an empty list, which is stored all the same.
    for (int j = 0;; ++j) {
      DWORD id;
      if (!ExtractXMLDWORDElement(ctrl, u"ID", id, j)) break;
      controls.push_back(id);
    }
    // Only the low 16 bits of the IDD form the key, so 65636 (65536 + 100) lands on dialog 100.
    // Two entries with the same key are not merged: the assignment replaces the earlier list of
    // controls as a whole.
    record.LockedDialogCtrls[LOWORD(dialog)] = std::move(controls); // a later entry wins
  }
}

bool CXMLSiteFile::CreateRecord(const XMLUnits &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(UnitsKind(), parent, [&](IXMLDOMNodePtr e) {
    // The && chain fixes both the document order and the stop: selections, menu items, dialog
    // controls, tail, with nothing tried after the first part that fails.
    return AppendFields(e, BindFields(record, kUnitsSelections)) && AppendLockedMenuItems(e, record) &&
           AppendLockedDialogCtrls(e, record) && AppendFields(e, BindFields(record, kUnitsTail));
  });
}

bool CXMLSiteFile::ExtractRecord(XMLUnits &record, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(UnitsKind(), RecordLookup::ByIndex(), index, parent, [&](IXMLDOMNodePtr e) {
    // The two results are kept apart and joined only at the end. Calling both reads inside one &&
    // would skip the tail whenever a selection failed, and extract has to read all it can.
    const bool selections = ReadFields(e, BindFields(record, kUnitsSelections));
    ReadLockedLists(e, record);
    const bool tail = ReadFields(e, BindFields(record, kUnitsTail));
    return selections && tail;
  });
}

bool CXMLSiteFile::ModifyRecord(const XMLUnits &record, int index, IXMLDOMNodePtr parent) {
  return ModifySiteRecord(UnitsKind(), nullptr, index, parent, [&](IXMLDOMNodePtr e, bool &stop) {
    bool ok = ModifyFields(e, BindFields(record, kUnitsSelections));
    // List entries are not matched one by one; the old ones are all removed and the record's are
    // appended. They therefore end up behind elements already present, such as
    // <SupervisorPassword>, which does no harm to reading because it goes by name and index.
    RemoveAllChildren(e, u"LockedMenuItem");
    // Written out instead of calling AppendLockedMenuItems, which would give up at the first
    // failure. Here a failed item clears the result and the next ones are still tried.
    for (DWORD id : record.LockedMenuItems)
      if (!AppendXMLDWORDElement(e, u"LockedMenuItem", id)) ok = false;
    // ReadLockedLists does not look at this name, so entries left under it would stay in the
    // document unread beside the new list.
    RemoveAllChildren(e, u"LockedDialogItem"); // the older name of the list
    RemoveAllChildren(e, u"LockedDialogCtrl");
    // The old dialog list is already gone from the copy at this point, and a half-written one
    // would unlock controls. Setting stop abandons the copy, so the record in the document keeps
    // its former lists; a plain false result would not do that.
    if (!AppendLockedDialogCtrls(e, record)) {
      stop = true;
      return false;
    }
    if (!ModifyFields(e, BindFields(record, kUnitsTail))) ok = false;
    return ok;
  });
}

// The record argument is unnamed because it only selects the overload; which element goes is
// decided by the index and the parent.
bool CXMLSiteFile::RemoveRecord(const XMLUnits &, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(UnitsKind(), RecordLookup::ByIndex(), index, parent);
}

// ---- Records that are only their fields ----

namespace {

// A record that is its fields and nothing more.
template <class R>
struct PlainRecord {
  // A reference, so it must be bound to one of the static kinds. The result of FlagsKind is a
  // temporary and would dangle here once the expression that made it had ended.
  const SiteRecordKind &kind;
  // The spans do not own their entries; they point at the constant tables above, which live as
  // long as the program.
  std::span<const SiteFieldDef<R>> fields;
  std::span<const int> readOrder = {}; // extract and modify, when not the create order
};

// These are functions and not constants so that a kind is built when first needed. What they
// return is only a reference and two spans, and the temporary lasts until the call it is passed to
// has finished.
PlainRecord<XMLImportExportData> ImportExportRecord() { return {ImportExportKind(), kImportExport}; }
PlainRecord<XMLProject> ProjectRecord() { return {ProjectKind(), kProject}; }
PlainRecord<XMLSiteMachineClient> MachineClientRecord() { return {MachineClientKind(), kMachineClient}; }
PlainRecord<XMLNEE> NEERecord() { return {NEEKind(), kNEE}; }
PlainRecord<XMLColour> ColourRecord() { return {ColourKind(), kColour}; }
PlainRecord<XMLComplexSlopeReference> SlopeReferenceRecord() { return {SlopeReferenceKind(), kSlopeReference}; }
PlainRecord<XMLBTDeviceInfo> BTDeviceRecord() { return {BTDeviceKind(), kBTDevice, kBTDeviceReadOrder}; }

} // namespace

// The operation supplies the new element and this part only fills it, in table order. The read
// order is left out on purpose: it applies to extract and modify alone.
template <class R, class Plain>
bool CXMLSiteFile::CreatePlain(const Plain &plain, const R &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(plain.kind, parent,
                          [&](IXMLDOMNodePtr e) { return AppendFields(e, BindFields(record, plain.fields)); });
}

// A key is the Name inside the very record being filled. The lookup is made and the element found
// before any field is read, so the search uses the Name the caller set, even though reading then
// writes to that member.
template <class R, class Plain>
bool CXMLSiteFile::ExtractPlain(const Plain &plain, R &record, const CString *key, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(plain.kind, LookupFor(key, index), index, parent, [&](IXMLDOMNodePtr e) {
    return ReadFields(e, BindFields(record, plain.fields, plain.readOrder));
  });
}

// The stop flag goes unused: a failed field clears the result but the other changes still take
// effect. For keyed records the Name both finds the element and is written to it, so at index 0 a
// new Name would search for that Name; giving a record another Name takes an index above 0.
template <class R, class Plain>
bool CXMLSiteFile::ModifyPlain(const Plain &plain, const R &record, const CString *key, int index, IXMLDOMNodePtr parent) {
  return ModifySiteRecord(plain.kind, key, index, parent, [&](IXMLDOMNodePtr e, bool &) {
    return ModifyFields(e, BindFields(record, plain.fields, plain.readOrder));
  });
}

bool CXMLSiteFile::CreateRecord(const XMLImportExportData &r, IXMLDOMNodePtr p) { return CreatePlain(ImportExportRecord(), r, p); }
// The null key makes LookupFor choose the search by index, so these records are told apart only by
// their position under the parent.
bool CXMLSiteFile::ExtractRecord(XMLImportExportData &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(ImportExportRecord(), r, nullptr, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLImportExportData &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(ImportExportRecord(), r, nullptr, i, p); }
// Goes straight to the search by index, with the same effect as RemoveNamed with a null key.
bool CXMLSiteFile::RemoveRecord(const XMLImportExportData &, int i, IXMLDOMNodePtr p) { return RemoveRecordWith(ImportExportKind(), RecordLookup::ByIndex(), i, p); }

bool CXMLSiteFile::CreateRecord(const XMLProject &r, IXMLDOMNodePtr p) { return CreatePlain(ProjectRecord(), r, p); }
bool CXMLSiteFile::ExtractRecord(XMLProject &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(ProjectRecord(), r, nullptr, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLProject &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(ProjectRecord(), r, nullptr, i, p); }
bool CXMLSiteFile::RemoveRecord(const XMLProject &, int i, IXMLDOMNodePtr p) { return RemoveRecordWith(ProjectKind(), RecordLookup::ByIndex(), i, p); }

bool CXMLSiteFile::CreateRecord(const XMLSiteMachineClient &r, IXMLDOMNodePtr p) { return CreatePlain(MachineClientRecord(), r, p); }
bool CXMLSiteFile::ExtractRecord(XMLSiteMachineClient &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(MachineClientRecord(), r, nullptr, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLSiteMachineClient &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(MachineClientRecord(), r, nullptr, i, p); }
bool CXMLSiteFile::RemoveRecord(const XMLSiteMachineClient &, int i, IXMLDOMNodePtr p) { return RemoveRecordWith(MachineClientKind(), RecordLookup::ByIndex(), i, p); }

// The keyed records: found by their <Name> when index is 0 and the name is given.
bool CXMLSiteFile::CreateRecord(const XMLNEE &r, IXMLDOMNodePtr p) { return CreatePlain(NEERecord(), r, p); }
// With Name "A" and index 0 this reads the first <NEE> whose <Name> is "A"; with index 2 it reads
// the third <NEE>, whatever its name. To read the first one regardless of name, the caller leaves
// Name empty.
bool CXMLSiteFile::ExtractRecord(XMLNEE &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(NEERecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLNEE &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(NEERecord(), r, &r.Name, i, p); }
// The record matters here, unlike in the removals by index: at index 0 a filled Name picks the
// element to remove, while an empty one removes the first.
bool CXMLSiteFile::RemoveRecord(const XMLNEE &r, int i, IXMLDOMNodePtr p) { return RemoveNamed(NEEKind(), &r.Name, i, p); }

bool CXMLSiteFile::CreateRecord(const XMLColour &r, IXMLDOMNodePtr p) { return CreatePlain(ColourRecord(), r, p); }
bool CXMLSiteFile::ExtractRecord(XMLColour &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(ColourRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLColour &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(ColourRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::RemoveRecord(const XMLColour &r, int i, IXMLDOMNodePtr p) { return RemoveNamed(ColourKind(), &r.Name, i, p); }

bool CXMLSiteFile::CreateRecord(const XMLComplexSlopeReference &r, IXMLDOMNodePtr p) { return CreatePlain(SlopeReferenceRecord(), r, p); }
bool CXMLSiteFile::ExtractRecord(XMLComplexSlopeReference &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(SlopeReferenceRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLComplexSlopeReference &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(SlopeReferenceRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::RemoveRecord(const XMLComplexSlopeReference &r, int i, IXMLDOMNodePtr p) { return RemoveNamed(SlopeReferenceKind(), &r.Name, i, p); }

bool CXMLSiteFile::CreateRecord(const XMLBTDeviceInfo &r, IXMLDOMNodePtr p) { return CreatePlain(BTDeviceRecord(), r, p); }
bool CXMLSiteFile::ExtractRecord(XMLBTDeviceInfo &r, int i, IXMLDOMNodePtr p) { return ExtractPlain(BTDeviceRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::ModifyRecord(const XMLBTDeviceInfo &r, int i, IXMLDOMNodePtr p) { return ModifyPlain(BTDeviceRecord(), r, &r.Name, i, p); }
bool CXMLSiteFile::RemoveRecord(const XMLBTDeviceInfo &r, int i, IXMLDOMNodePtr p) { return RemoveNamed(BTDeviceKind(), &r.Name, i, p); }

// ---- Site parameters ----

bool CXMLSiteFile::CreateRecord(const XMLSiteParameters &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(SiteParametersKind(), parent, [&](IXMLDOMNodePtr e) {
    if (!AppendFields(e, BindFields(record, kSiteParameters))) return false;
    // The element being built is passed as the parent, which nests the entries inside this record;
    // a null parent would put them under the root. Any failure fails the whole record, so no site
    // record with part of its lists is attached.
    for (const XMLComplexSlopeReference &reference : record.ComplexSlopeReferences)
      if (!CreateRecord(reference, e)) return false;
    for (const XMLBTDeviceInfo &device : record.BluetoothDevices)
      if (!CreateRecord(device, e)) return false;
    return true;
  });
}

bool CXMLSiteFile::ExtractRecord(XMLSiteParameters &record, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(SiteParametersKind(), RecordLookup::ByIndex(), index, parent, [&](IXMLDOMNodePtr e) {
    // Taken before the lists are read, because each list loop ends with a failed call. For the
    // same reason the last error holds a text after this even when the result is true.
    const bool ok = ReadFields(e, BindFields(record, kSiteParameters, kSiteParametersReadOrder));
    // The lists end at the first entry that cannot be read; they never change the result.
    record.ComplexSlopeReferences.clear();
    for (int k = 0;; ++k) {
      // A new record for each pass keeps its Name empty, so that k = 0 means the first entry. With
      // a Name left in it, that pass would search by name instead.
      XMLComplexSlopeReference reference;
      if (!ExtractRecord(reference, k, e)) break;
      record.ComplexSlopeReferences.push_back(reference);
    }
    record.BluetoothDevices.clear();
    // Same walk as for the slope references: k rises until an extract fails, so an unreadable
    // device also hides those behind it.
    for (int k = 0;; ++k) {
      XMLBTDeviceInfo device;
      if (!ExtractRecord(device, k, e)) break;
      record.BluetoothDevices.push_back(device);
    }
    return ok;
  });
}

bool CXMLSiteFile::ModifyRecord(const XMLSiteParameters &record, int index, IXMLDOMNodePtr parent) {
  return ModifySiteRecord(SiteParametersKind(), nullptr, index, parent, [&](IXMLDOMNodePtr e, bool &) {
    bool ok = ModifyFields(e, BindFields(record, kSiteParameters, kSiteParametersReadOrder));
    // An empty Name with index 0 takes the first entry, and the rest move up, so the index stays
    // 0. Three entries give three true results, and the fourth call finds none and ends the loop.
    // A record with a Name would clear only the entries of that name.
    while (RemoveRecord(XMLComplexSlopeReference(), 0, e)) {
    }
    // Failures clear the result without ending the loop or asking for a stop, so the entries that
    // could be written replace the old list.
    for (const XMLComplexSlopeReference &reference : record.ComplexSlopeReferences)
      if (!CreateRecord(reference, e)) ok = false;
    while (RemoveRecord(XMLBTDeviceInfo(), 0, e)) {
    }
    for (const XMLBTDeviceInfo &device : record.BluetoothDevices)
      if (!CreateRecord(device, e)) ok = false;
    return ok;
  });
}

bool CXMLSiteFile::RemoveRecord(const XMLSiteParameters &, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(SiteParametersKind(), RecordLookup::ByIndex(), index, parent);
}

// ---- Topography and drill holes: modification with the create flag ----

bool CXMLSiteFile::CreateRecord(const XMLTopoParameters &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(TopoKind(), parent,
                          [&](IXMLDOMNodePtr e) { return AppendFields(e, BindFields(record, kTopo)); });
}

bool CXMLSiteFile::ExtractRecord(XMLTopoParameters &record, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(TopoKind(), RecordLookup::ByIndex(), index, parent,
                           [&](IXMLDOMNodePtr e) { return ReadFields(e, BindFields(record, kTopo)); });
}

bool CXMLSiteFile::ModifyRecord(const XMLTopoParameters &record, bool create, int index, IXMLDOMNodePtr parent) {
  // Fills the replacement record just as CreateRecord does. It refers to the record and is passed
  // on by address, so it has to be a named local that outlives the call below.
  const FillFn rebuild = [&](IXMLDOMNodePtr e) { return AppendFields(e, BindFields(record, kTopo)); };
  // A null rebuild means that a failed modification is simply reported. With the create flag set,
  // ModifySiteRecord still rebuilds only at index 0, so create with index 1 behaves as if the flag
  // were not set.
  return ModifySiteRecord(
      TopoKind(), nullptr, index, parent,
      [&](IXMLDOMNodePtr e, bool &) { return ModifyFields(e, BindFields(record, kTopo)); },
      create ? &rebuild : nullptr);
}

bool CXMLSiteFile::RemoveRecord(const XMLTopoParameters &, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(TopoKind(), RecordLookup::ByIndex(), index, parent);
}

bool CXMLSiteFile::CreateRecord(const XMLHoleParameters &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(HoleKind(), parent, [&](IXMLDOMNodePtr e) {
    return AppendFields(e, BindFields(record, kHole, kHoleCreateOrder));
  });
}

bool CXMLSiteFile::ExtractRecord(XMLHoleParameters &record, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(HoleKind(), RecordLookup::ByIndex(), index, parent, [&](IXMLDOMNodePtr e) {
    return ReadFields(e, BindFields(record, kHole, kHoleExtractOrder));
  });
}

bool CXMLSiteFile::ModifyRecord(const XMLHoleParameters &record, bool create, int index, IXMLDOMNodePtr parent) {
  // Uses the create order and not the modify order, so a rebuilt record has the same layout as one
  // from CreateRecord, while the in-place path below follows kHoleModifyOrder.
  const FillFn rebuild = [&](IXMLDOMNodePtr e) {
    return AppendFields(e, BindFields(record, kHole, kHoleCreateOrder));
  };
  return ModifySiteRecord(
      HoleKind(), nullptr, index, parent,
      [&](IXMLDOMNodePtr e, bool &) { return ModifyFields(e, BindFields(record, kHole, kHoleModifyOrder)); },
      create ? &rebuild : nullptr);
}

bool CXMLSiteFile::RemoveRecord(const XMLHoleParameters &, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(HoleKind(), RecordLookup::ByIndex(), index, parent);
}

// ---- Flag sets ----

bool CXMLSiteFile::CreateRecord(const XMLFlags &record, IXMLDOMNodePtr parent) {
  // Checked before anything else because the Name becomes the element's own name, and no element
  // can be made or looked for without it.
  if (record.Name.IsEmpty()) return SetError(u"Flags object requires Name");
  return CreateRecordWith(FlagsKind(record), parent, [&](IXMLDOMNodePtr e) {
    // Each flag's name becomes an element name of its own. A set without flags succeeds and leaves
    // an empty element.
    for (const auto &[flag, value] : record.FlagValues)
      if (!AppendXMLboolElement(e, flag, value)) return false;
    return true;
  });
}

bool CXMLSiteFile::ExtractRecord(XMLFlags &record, int index, IXMLDOMNodePtr parent) {
  if (record.Name.IsEmpty()) return SetError(u"Flags object requires Name");
  return ExtractRecordWith(FlagsKind(record), RecordLookup::ByIndex(), index, parent, [&](IXMLDOMNodePtr e) {
    // Only the flags the caller named; true when at least one was read.
    if (record.FlagValues.empty()) return SetError(u"Extract Record: No flag named to read");
    // A missing flag is no failure as long as another one is found. With three flags named and one
    // present, read becomes 1, the result is true and the other two keep the caller's values.
    int read = 0;
    for (auto &[flag, value] : record.FlagValues)
      if (ExtractXMLboolElement(e, flag, value, 0)) ++read;
    return read > 0;
  });
}

bool CXMLSiteFile::ModifyRecord(const XMLFlags &record, int index, IXMLDOMNodePtr parent) {
  if (record.Name.IsEmpty()) return SetError(u"Flags object requires Name");
  return ModifySiteRecord(FlagsKind(record), nullptr, index, parent, [&](IXMLDOMNodePtr e, bool &) {
    // Starts true, so a set without flags modifies nothing and succeeds once the element is found,
    // whereas extract refuses an empty set.
    bool ok = true;
    for (const auto &[flag, value] : record.FlagValues)
      if (!ModifyXMLboolElement(e, flag, value, 0)) ok = false;
    return ok;
  });
}

bool CXMLSiteFile::RemoveRecord(const XMLFlags &record, int index, IXMLDOMNodePtr parent) {
  // Needed in removal too, since the Name says which element to search for; the flags themselves
  // are not looked at.
  if (record.Name.IsEmpty()) return SetError(u"Flags object requires Name");
  return RemoveRecordWith(FlagsKind(record), RecordLookup::ByIndex(), index, parent);
}

// ---- Base station ----

bool CXMLSiteFile::ReadLastPosition(const IXMLDOMNodePtr &element, XMLBaseStationData &record) {
  IXMLDOMNodePtr position;
  // The loop below runs even when <LastWGS84> is not found; the result is already false by then
  // and nothing later sets it back to true.
  bool ok = ExtractXMLElement(element, u"LastWGS84", position, u"Extract Record", 0);
  // Only a value that was read is scaled back; a missing one keeps the caller's value.
  for (const Coordinate &c : kLastPosition) {
    double stored;
    // Undoes the factor used by create and modify: a stored 45500000 becomes 45.5. Reading into a
    // local first keeps a failed read from dividing the caller's own value.
    if (ExtractXMLDoubleElement(position, c.element, stored, 0)) record.*c.member = stored / kPositionScale;
    else ok = false;
  }
  return ok;
}

bool CXMLSiteFile::CreateRecord(const XMLBaseStationData &record, IXMLDOMNodePtr parent) {
  return CreateRecordWith(BaseStationKind(), parent, [&](IXMLDOMNodePtr e) {
    IXMLDOMNodePtr radio, position;
    // <Radio> comes first in the record and gets its fields at once; the || chain skips them when
    // the element itself could not be made.
    if (!AppendXMLElement(e, u"Radio", radio, u"CreateRecord (Radio)") ||
        !AppendFields(radio, BindFields(record, kRadio)))
      return false;
    if (!AppendXMLElement(e, u"LastWGS84", position, u"CreateRecord (LastWGS84)")) return false;
    // Height is scaled like the two angles: 45.5 is written as 45500000 and a height of 12.25 as
    // 12250000. ReadLastPosition divides by the same constant, so the two must change together.
    for (const Coordinate &c : kLastPosition)
      if (!AppendXMLDoubleElement(position, c.element, record.*c.member * kPositionScale)) return false;
    return AppendFields(e, BindFields(record, kBaseStation));
  });
}

bool CXMLSiteFile::ExtractRecord(XMLBaseStationData &record, int index, IXMLDOMNodePtr parent) {
  return ExtractRecordWith(BaseStationKind(), RecordLookup::ByIndex(), index, parent, [&](IXMLDOMNodePtr e) {
    // The record's own fields, the radio and the position are read one after another whatever the
    // earlier parts gave; ok only gathers the failures, so one missing part does not cost the
    // caller the others.
    bool ok = ReadFields(e, BindFields(record, kBaseStation, kBaseStationReadOrder));
    IXMLDOMNodePtr radio;
    if (!ExtractXMLElement(e, u"Radio", radio, u"Extract Record", 0)) ok = false;
    if (!ReadFields(radio, BindFields(record, kRadio))) ok = false;
    if (!ReadLastPosition(e, record)) ok = false;
    return ok;
  });
}

bool CXMLSiteFile::ModifyRecord(const XMLBaseStationData &record, int index, IXMLDOMNodePtr parent) {
  return ModifySiteRecord(BaseStationKind(), nullptr, index, parent, [&](IXMLDOMNodePtr e, bool &) {
    // The same three parts as in extract, each tried even if an earlier one failed. No stop is
    // asked for, so the parts that worked are kept along with a false result.
    bool ok = ModifyFields(e, BindFields(record, kBaseStation, kBaseStationReadOrder));
    // A missing <Radio> or <LastWGS84> is not made again: its fields fail.
    IXMLDOMNodePtr radio, position;
    if (!ExtractXMLElement(e, u"Radio", radio, u"Extract Record", 0)) ok = false;
    if (!ModifyFields(radio, BindFields(record, kRadio))) ok = false;
    if (!ExtractXMLElement(e, u"LastWGS84", position, u"Extract Record", 0)) ok = false;
    // Members hold plain values, so they are scaled again on every write, as in create; writing
    // them unscaled would make the next extract return a millionth of the value.
    for (const Coordinate &c : kLastPosition)
      if (!ModifyXMLDoubleElement(position, c.element, record.*c.member * kPositionScale)) ok = false;
    return ok;
  });
}

bool CXMLSiteFile::RemoveRecord(const XMLBaseStationData &, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(BaseStationKind(), RecordLookup::ByIndex(), index, parent);
}
