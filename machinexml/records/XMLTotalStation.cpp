// The total station, HK8100, QT470VS home values and range pole records.
#include "machinexml/records/XMLTotalStation.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

namespace {

using TS = XMLTotalStation;

// <Type> as written: "TotalStation" when the record has none (modify too, so that a station
// modified with the record it was created from keeps the type it is found by).
CString TypeOrDefault(const TS &r) { return r.Type.IsEmpty() ? CString(u"TotalStation") : r.Type; }
// The slots are create, extract and modify. The extract slot is null because this part only
// writes. The record is const here, so a station created with an empty Type stores "TotalStation"
// while the caller's Type stays empty.
const xmldoc::FieldPart<TS> kTypeOrDefault{
    [](xmldoc::RecordIO &io, const TS &r, const IXMLDOMNodePtr &e) { return io.AppendString(e, u"Type", TypeOrDefault(r)); },
    nullptr,
    [](xmldoc::RecordIO &io, const TS &r, const IXMLDOMNodePtr &e) { return io.ModifyString(e, u"Type", TypeOrDefault(r)); },
};

// In create order. <Name> and <Type> are read by ExtractTotalStation (with the key bits); the
// member row of <Type> is the one extract fills, the part the one written.
const FieldDef<TS> kTotalStation[] = {
    {u"Name", &TS::Name, Skip},
    {u"Type", &TS::Type, Skip, WriteSkip, nullptr, false},
    {u"Type", &kTypeOrDefault, Skip},
    {u"MountedOn", &TS::MountedOn},
    {u"Comms", machinexml::Nested<&TS::Comms>()},
    {u"LastStationNorth", &TS::LastStationNorth},
    {u"LastStationEast", &TS::LastStationEast},
    {u"LastStationElev", &TS::LastStationElev},
    {u"LastHi", &TS::LastHi},
    {u"SearchLimitL", &TS::SearchLimitL},
    {u"SearchLimitR", &TS::SearchLimitR},
    {u"SearchLimitU", &TS::SearchLimitU},
    {u"SearchLimitD", &TS::SearchLimitD},
    {u"SearchTimeout", &TS::SearchTimeout},
    {u"TrackSensitivity", &TS::TrackSensitivity},
    {u"TrackSpeed", &TS::TrackSpeed},
    {u"TrackIndicator", &TS::TrackIndicator, Optional, WriteOptional},
    {u"AutoLockMeasure", &TS::AutoLockMeasure},
    {u"UseTSSearchArea", &TS::UseTSSearchArea},
    {u"UseQuickTopo", &TS::UseQuickTopo},
    {u"PrismConstant", &TS::PrismConstant},
    {u"Channel", &TS::Channel},
    {u"ElevationOffset", &TS::ElevationOffset, Optional, WriteOptional},
    {u"TransitionNorthingCorrection", &TS::TransitionNorthingCorrection, Optional, AppendOnFailure},
    {u"TransitionEastingCorrection", &TS::TransitionEastingCorrection, Optional, AppendOnFailure},
    {u"TransitionElevationCorrection", &TS::TransitionElevationCorrection, Optional, AppendOnFailure},
    {u"RCChannel", &TS::RCChannel, Optional, WriteOptional},
    {u"RCSensitivity", &TS::RCSensitivity, Optional, WriteOptional},
    {u"EDMLevel", &TS::EDMLevel, Optional, WriteOptional},
    {u"AutoPointing", &TS::AutoPointing, Optional, WriteOptional},
    {u"SearchSpiralGS", &TS::SearchSpiralGS, Optional, WriteOptional},
    {u"InUse", &TS::InUse, Optional, AppendOnFailure},
    {u"MaxRovingHRMS", &TS::MaxRovingHRMS, Optional, AppendOnFailure},
    {u"MaxRovingVRMS", &TS::MaxRovingVRMS, Optional, AppendOnFailure},
    {u"ReflectorType", &TS::ReflectorType, Optional, AppendOnFailure},
};

// Chooses how the stored station is found. A Name counts only at index 0; at other indexes the
// Type alone decides. For extract and modify, Name "A" with no Type at index 0 searches by name,
// Name "A" with Type "TotalStation" at index 0 needs both to match, and the same record at index 2
// ignores the name and counts stations of the type.
RecordLookup TotalStationLookup(const TS &r, Operation op, int index) {
  const bool name = !r.Name.IsEmpty(), type = !r.Type.IsEmpty();
  // Remove is settled before the check for an empty Type, so it is never refused here. It also
  // passes the Type on as it stands, even when empty, where extract and modify would fall back to
  // the name alone.
  if (op == Operation::Remove)
    return index == 0 && name ? machinexml::SensorNamedOfType(r.Name, r.Type) : machinexml::NthSensorOfType(r.Type, index);
  if (index == 0 && name) return type ? machinexml::SensorNamedOfType(r.Name, r.Type) : machinexml::SensorNamed(r.Name);
  // Reaching this line means there is no name to search by at this index, so without a Type
  // nothing is left to count. Name "A" with an empty Type is therefore accepted at index 0 but
  // refused at index 1.
  if (!type) return RecordLookup::Refuse(u"Extract TotalStation Record: Name and Type cannot both be empty");
  return machinexml::NthSensorOfType(r.Type, index);
}

// Replaces the plain table read because the key fields need their own step: the lambda fills Name,
// Type and KeyFieldsRead from the element found, then reads the remaining rows. The <Name> and
// <Type> rows are marked Skip for reading, so the table does not read them a second time.
bool ExtractTotalStation(CXMLMachineFile &doc, TS &r, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<TS>::ExtractWith(doc, r, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    const bool keys = machinexml::ReadSensorKeys(io, e, r.Name, r.Type, r.KeyFieldsRead);
    // ReadFields must stay on the left of &&. With the operands swapped, a failed key read would
    // short-circuit and leave every other member unread; as written, the rest is still read and
    // the result is false if either step failed.
    return io.ReadFields(e, xmldoc::BindFields(r, kTotalStation)) && keys;
  });
}

// The record has no Type member, so the type is a constant row here and a literal in the lookup
// below. The two texts must stay equal, or a sensor created from this table would not be found
// again.
const FieldDef<XMLHK8100> kHK8100[] = {
    {u"Type", Constant(u"HK8100")},
    {u"Name", &XMLHK8100::Name},
    {u"RadioType", &XMLHK8100::RadioType},
    {u"MountedOn", &XMLHK8100::MountedOn},
    {u"Comms", machinexml::Nested<&XMLHK8100::Comms>()},
};

// The operation is ignored, so extract, modify and remove all pick the same element for the same
// record and index. Unlike the total station there is no refusal, since the type is fixed and
// counting by it is possible even with an empty Name.
RecordLookup HK8100Lookup(const XMLHK8100 &r, Operation, int index) {
  return index == 0 && !r.Name.IsEmpty() ? machinexml::SensorNamedOfType(r.Name, u"HK8100")
                                         : machinexml::NthSensorOfType(u"HK8100", index);
}

// These rows become direct children of the parent, so their names share its space with the
// parent's own elements.
const FieldDef<XMLQT470VS> kQT470VS[] = {
    {u"HomeH", &XMLQT470VS::HomeH},
    {u"HomeV", &XMLQT470VS::HomeV},
};

const FieldDef<XMLRangePoleDimensions> kRangePole[] = {
    {u"MeasureToBase", &XMLRangePoleDimensions::MeasureToBase},
    {u"Height", &XMLRangePoleDimensions::Height},
};

} // namespace

// Names its own lookup and extract but no orders, missing-record rule or rebuild rule, so those
// keep the defaults of RecordType. Both functions rely on the same Name and Type members, so a
// change to how the keys are read must be matched in the lookup.
MC_MACHINE_RECORD_TYPE(XMLTotalStation) {
  static const RecordType<TS> type{
      .kind = machinexml::SensorRecordKind(u"TotalStation")
                  .WithRemoveText(u"Remove Total Station Record: No DOM Document open")
                  .WithLookups(u"Extract Record", u"Extract Record", u"Extract Record"),
      .fields = kTotalStation,
      .lookup = TotalStationLookup,
      .extract = ExtractTotalStation,
  };
  return type;
}

// Fail and Never go together with the record being declared without a create flag: a modify that
// finds no sensor, or cannot rewrite one, reports failure and does not create or replace anything.
MC_MACHINE_RECORD_TYPE(XMLHK8100) {
  static const RecordType<XMLHK8100> type{
      .kind = machinexml::SensorRecordKind(u"HK8100").WithLookups(u"Extract Record", u"Extract Record",
                                                                  u"Extract Record"),
      .fields = kHK8100,
      .lookup = HK8100Lookup,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

// inParent is what keeps the two values free of a wrapping element. Without it the kind's name
// would call for a <QT470VS> element, and values stored directly in the sensor would not be found.
MC_MACHINE_RECORD_TYPE(XMLQT470VS) {
  static const RecordType<XMLQT470VS> type{
      .kind = xmldoc::RecordKind::Standard(u"QT470VS"),
      .fields = kQT470VS,
      .inParent = true,
  };
  return type;
}

// No lookup is given because the record carries no key, only two measurements; position is all
// that tells one from another.
MC_MACHINE_RECORD_TYPE(XMLRangePoleDimensions) {
  static const RecordType<XMLRangePoleDimensions> type{
      .kind = xmldoc::RecordKind::Standard(u"RangePoleDimensions"),
      .fields = kRangePole,
  };
  return type;
}
