// The snow groomer, the rotary mixer and the custom machine.
#include "machinexml/records/XMLSensorBodies.h"

#include "machinexml/records/MachineBodyRows.h"

using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using G = XMLSnowGroomer;
using M = XMLRotaryMixer;
using C = XMLCustomMachine;

namespace {

// Named arrays because BodyInclinometer takes the older element's name as a template argument,
// where a string literal is not allowed.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";
constexpr WCHAR kBladeSensorID[] = u"BladeSensorID";

// An inclinometer of the body: written inside the body's element; read there (or, when it is
// missing, its node number from the older element `LegacyID`); modified there without being
// added when missing.
template <auto Member, const WCHAR *LegacyID>
const xmldoc::FieldPart<machinexml::detail::ClassOf<Member>> *BodyInclinometer() {
  // The rows of a body share the element name <Inclinometer>, so only the MountedOn held by each
  // member tells them apart. A caller sets it before extract or modify; members left empty each
  // take the first <Inclinometer>. As an example of the older form, a body with no boom
  // inclinometer but <BoomSensorID>12</BoomSensorID> gives BoomInclinometer the NodeID 12.
  return machinexml::SensorOrNumber<Member, LegacyID, false>();
}

// Rows in create order: the inclinometers first.
const FieldDef<G> kGroomer[] = {
    {u"Inclinometer", BodyInclinometer<&G::BodyInclinometer, kBodySensorID>()},   // 0
    {u"Inclinometer", BodyInclinometer<&G::BoomInclinometer, kBoomSensorID>()},   // 1
    {u"Inclinometer", BodyInclinometer<&G::BladeInclinometer, kBladeSensorID>()}, // 2
    {u"QH2Used", &G::QH2Used},                                                    // 3
    {u"ZT1Used", &G::ZT1Used},                                                    // 4
    {u"BoomLength", &G::BoomLength},
    {u"BoomPivotHeight", &G::BoomPivotHeight},
    {u"BoomPivotAhead", &G::BoomPivotAhead},
    {u"BodySensorPitchOffset", &G::BodySensorPitchOffset},
    {u"BodySensorRollOffset", &G::BodySensorRollOffset},
    {u"BoomSensorPitchOffset", &G::BoomSensorPitchOffset},
    {u"BoomSensorRollOffset", &G::BoomSensorRollOffset},
    {u"BladeSensorPitchOffset", &G::BladeSensorPitchOffset},
    {u"BladeSensorRollOffset", &G::BladeSensorRollOffset},
    {u"PlanViewFocusDistFromBoomPivot", &G::PlanViewFocusDistFromBoomPivot},
    {u"ProfileViewFocusDistFromBoomPivot", &G::ProfileViewFocusDistFromBoomPivot},
};
// Read and modified with the two flags first.
const int kGroomerOrder[] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The same layout as the groomer without the blade, so the two flags are rows 2 and 3 here, not 3
// and 4. The rows from 4 on keep their places in kMixerOrder.
const FieldDef<M> kMixer[] = {
    {u"Inclinometer", BodyInclinometer<&M::BodyInclinometer, kBodySensorID>()}, // 0
    {u"Inclinometer", BodyInclinometer<&M::BoomInclinometer, kBoomSensorID>()}, // 1
    {u"QH2Used", &M::QH2Used},                                                  // 2
    {u"ZT1Used", &M::ZT1Used},                                                  // 3
    {u"BoomLength", &M::BoomLength},
    {u"PivotHeight", &M::PivotHeight},
    {u"DrumRadius", &M::DrumRadius},
    {u"PlanViewFocusDistFromBoomPivot", &M::PlanViewFocusDistFromBoomPivot},
    {u"ProfileViewFocusDistFromBoomPivot", &M::ProfileViewFocusDistFromBoomPivot},
    {u"BodySensorPitchOffset", &M::BodySensorPitchOffset},
    {u"BodySensorRollOffset", &M::BodySensorRollOffset},
    {u"BoomSensorPitchOffset", &M::BoomSensorPitchOffset},
    {u"BoomSensorRollOffset", &M::BoomSensorRollOffset},
};
// Row positions, 0 to 12, each listed once: the flags, the two inclinometers, then the rest. A new
// row needs its number here too, since this array serves both extract and modify.
const int kMixerOrder[] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};

const FieldDef<C> kCustom[] = {
    {u"DualGPS", &C::DualGPS},                                                  // 0
    {u"Inclinometer", BodyInclinometer<&C::Inclinometer, kBodySensorID>()},     // 1
    {u"POI", &C::POI},                                                          // 2
    {u"PointOfInterest", machinexml::Nested<&C::PointOfInterest>()},            // 3
};
// Extract leaves the inclinometer until last: DualGPS, POI, PointOfInterest, Inclinometer.
const int kCustomExtractOrder[] = {0, 2, 3, 1};
// Modify has an order of its own: DualGPS, PointOfInterest, Inclinometer, POI. Both arrays hold
// positions in kCustom, so a moved row must be renumbered in each.
const int kCustomModifyOrder[] = {0, 3, 1, 2};

} // namespace

// No lookup is set, so the body's element is found by its index; keys matter only for the
// inclinometers inside it. One order array serves extract and modify, while create follows the
// rows.
MC_MACHINE_RECORD_TYPE(XMLSnowGroomer) {
  static const RecordType<G> type{
      .kind = RecordKind::Standard(u"SnowGroomer"),
      .fields = kGroomer,
      .extractOrder = kGroomerOrder,
      .modifyOrder = kGroomerOrder,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLRotaryMixer) {
  static const RecordType<M> type{
      .kind = RecordKind::Standard(u"RotaryMixer"),
      .fields = kMixer,
      .extractOrder = kMixerOrder,
      .modifyOrder = kMixerOrder,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLCustomMachine) {
  // Fail and Never go with a ModifyRecord that has no create flag: a missing element or
  // inclinometer is reported as a failure and nothing is written anew. Extract and modify need
  // separate order arrays here, unlike the other two bodies.
  static const RecordType<C> type{
      .kind = RecordKind::Standard(u"CustomMachine"),
      .fields = kCustom,
      .extractOrder = kCustomExtractOrder,
      .modifyOrder = kCustomModifyOrder,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
