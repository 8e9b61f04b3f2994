// The drill and its heads, and the angle of a head.
#include "machinexml/records/XMLDrill.h"

#include <numbers>

#include "machinexml/records/MachineBodyRows.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using H = XMLDrillHead;
using D = XMLDrill;

namespace {

// A named array because it is passed as a template argument, where a string literal cannot stand
// for a pointer or reference parameter.
constexpr WCHAR kTiltSensorID[] = u"TiltSensorID";

// The head's distance sensor: read and modified (never created by modify) as itself.
const xmldoc::FieldPart<H> kDistance{
    [](xmldoc::RecordIO &io, const H &h, const IXMLDOMNodePtr &e) { return machinexml::Machine(io).CreateRecord(h.Distance, e); },
    [](xmldoc::RecordIO &io, H &h, const IXMLDOMNodePtr &e) { return machinexml::Machine(io).ExtractRecord(h.Distance, 0, e); },
    [](xmldoc::RecordIO &io, const H &h, const IXMLDOMNodePtr &e) {
      // The false is the create flag, and index 0 picks the first distance sensor inside the
      // head's element. A head stored without one therefore gets none from a modify; the create
      // function above is the one that writes it.
      return machinexml::Machine(io).ModifyRecord(h.Distance, false, 0, e);
    }};

// The numbers at the row ends are the positions that kHeadExtractOrder refers to. A row inserted
// in the middle shifts those after it, so the order table has to be renumbered with it. As it
// stands it names each of the 14 rows once: 0, then 3 (Flags), then back to 1 (the tilt
// inclinometer) and on from there.
const FieldDef<H> kHead[] = {
    {u"Name", &H::Name},                                                                          // 0
    {u"Inclinometer", machinexml::SensorOrNumber<&H::TiltInclinometer, kTiltSensorID, false>()},  // 1
    {u"TiltPivotRotationOffset", &H::TiltPivotRotationOffset},                                    // 2
    {u"Flags", &H::Flags},                                                                        // 3
    {u"HeadPivotToTopOfFrame", &H::HeadPivotToTopOfFrame},                                        // 4
    {u"HeadPivotToTip", &H::HeadPivotToTip},                                                      // 5
    {u"TiltPivotOffset", &H::TiltPivotOffset},                                                    // 6
    {u"TiltPivotOffsetX", &H::TiltPivotOffsetX},                                                  // 7
    {u"ShaftOffsetX", &H::ShaftOffsetX},                                                          // 8
    {u"ShaftOffsetY", &H::ShaftOffsetY},                                                          // 9
    {u"HeadSensorPitchOffset", &H::HeadSensorPitchOffset},                                        // 10
    {u"HeadSensorRollOffset", &H::HeadSensorRollOffset},                                          // 11
    {u"Distance", &kDistance},                                                                    // 12
    {u"ExtendingOffset", &H::ExtendingOffset},                                                    // 13
};
// Extract: the name and flags first.
const int kHeadExtractOrder[] = {0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// These names belong to the older form, in which a sensor was stored as a number in the drill's
// element. Each must stay paired with its own member in kDrill; swapping two would load one
// sensor's id into another.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";
constexpr WCHAR kSecondaryBoomSensorID[] = u"SecondaryBoomSensorID";
constexpr WCHAR kHeadSensorID[] = u"HeadSensorID";
constexpr WCHAR kBoomSwingSensorID[] = u"BoomSwingSensorID";

// Used with Optional in rows 28 to 31, so a drill without a boom swing is complete: a <Drill> with
// no <Rotation> and no swing values still reads successfully when rows 0 to 27 do.
constexpr auto Later = WriteOptional; // the swing members: their modify never counts

// Rows 0 to 3 share the element name Inclinometer, so the name cannot tell them apart; each
// depends on the MountedOn text of its own member, with the older id element to fall back on. The
// row numbers feed both order tables below, and each table names all 32 rows once. Inserting,
// moving or deleting a row means renumbering both. Heads has no row, because the heads are not
// children of <Drill>.
const FieldDef<D> kDrill[] = {
    {u"Inclinometer", machinexml::SensorOrNumber<&D::BodyInclinometer, kBodySensorID, true>()},                   // 0
    {u"Inclinometer", machinexml::SensorOrNumber<&D::BoomInclinometer, kBoomSensorID, true>()},                   // 1
    {u"Inclinometer", machinexml::SensorOrNumber<&D::SecondaryBoomInclinometer, kSecondaryBoomSensorID, true>()}, // 2
    {u"Inclinometer", machinexml::SensorOrNumber<&D::HeadInclinometer, kHeadSensorID, true>()},                   // 3
    {u"BoomLength", &D::BoomLength},                                                                              // 4
    {u"SecondaryBoomLength", &D::SecondaryBoomLength},                                                            // 5
    {u"BoomPivotHeightAboveTracks", &D::BoomPivotHeightAboveTracks},                                              // 6
    {u"BoomPivotAheadOfCenterOfRotation", &D::BoomPivotAheadOfCenterOfRotation},                                  // 7
    {u"BoomPivotRightOfCenterOfRotation", &D::BoomPivotRightOfCenterOfRotation},                                  // 8
    {u"HeadPOI", &D::HeadPOI},                                                                                    // 9
    {u"CurrentHead", &D::CurrentHead},                                                                            // 10
    {u"Flags", &D::Flags},                                                                                        // 11
    {u"PlanViewFocusDistFromBoomPivot", &D::PlanViewFocusDistFromBoomPivot},                                      // 12
    {u"ProfileViewFocusDistFromBoomPivot", &D::ProfileViewFocusDistFromBoomPivot},                                // 13
    {u"BoomSensorPitchOffset", &D::BoomSensorPitchOffset},                                                        // 14
    {u"BoomSensorRollOffset", &D::BoomSensorRollOffset},                                                          // 15
    {u"SecondaryBoomSensorPitchOffset", &D::SecondaryBoomSensorPitchOffset},                                      // 16
    {u"SecondaryBoomSensorRollOffset", &D::SecondaryBoomSensorRollOffset},                                        // 17
    {u"HeadSensorPitchOffset", &D::HeadSensorPitchOffset},                                                        // 18
    {u"HeadSensorRollOffset", &D::HeadSensorRollOffset},                                                          // 19
    {u"BodySensorPitchOffset", &D::BodySensorPitchOffset},                                                        // 20
    {u"BodySensorRollOffset", &D::BodySensorRollOffset},                                                          // 21
    {u"MainOffsetAbove", &D::MainOffsetAbove},                                                                    // 22
    {u"MainOffsetAhead", &D::MainOffsetAhead},                                                                    // 23
    {u"MainOffsetRight", &D::MainOffsetRight},                                                                    // 24
    {u"AuxOffsetAbove", &D::AuxOffsetAbove},                                                                      // 25
    {u"AuxOffsetAhead", &D::AuxOffsetAhead},                                                                      // 26
    {u"AuxOffsetRight", &D::AuxOffsetRight},                                                                      // 27
    {u"Rotation", machinexml::SensorOrNumber<&D::BoomSwingRotation, kBoomSwingSensorID, true>(), Optional, Later}, // 28
    {u"BoomPivotAheadOfSwingPivot", &D::BoomPivotAheadOfSwingPivot, Optional, Later},                             // 29
    {u"BoomPivotRightOfSwingPivot", &D::BoomPivotRightOfSwingPivot, Optional, Later},                             // 30
    {u"BoomSwingSensorRotationOffset", &D::BoomSwingSensorRotationOffset, Optional, Later},                       // 31
};
// Extract: the two lengths, the inclinometers, then in create order.
const int kDrillExtractOrder[] = {4,  5,  0,  1,  2,  3,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// Modify: as extract, but the sensor offsets body first (then boom, secondary boom, head).
const int kDrillModifyOrder[] = {4,  5,  0,  1,  2,  3,  6,  7,  8,  9,  10, 11, 12, 13, 20, 21,
                                 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

using Heads = machinexml::BesideList<&D::Heads>;

} // namespace

MC_MACHINE_RECORD_TYPE(XMLDrillHead) {
  // The separate extract order means that Name and Flags have been handled by the time the tilt
  // inclinometer is tried. Create follows the rows as they are listed.
  static const machinexml::RecordType<H> type{
      .kind = xmldoc::RecordKind::Standard(u"DrillHead"),
      .fields = kHead,
      .extractOrder = kHeadExtractOrder,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLDrill) {
  // The rows cover the <Drill> element alone; the three Beside hooks carry Heads to and from its
  // parent. The heads thus belong to the parent and not to one drill: two drills under the same
  // parent would read the same heads, and a modify of either replaces them for both. Heads left
  // behind by a removed drill are likewise read into the next drill extracted from that parent.
  static const machinexml::RecordType<D> type{
      .kind = xmldoc::RecordKind::Standard(u"Drill"),
      .fields = kDrill,
      .extractOrder = kDrillExtractOrder,
      .modifyOrder = kDrillModifyOrder,
      .createBeside = Heads::Create,
      .extractBeside = Heads::Extract,
      .modifyBeside = Heads::Modify,
  };
  return type;
}

// Corrects a measured head angle by one pitch offset, taken from the head or from the drill.
// Angles and offsets are in radians, as the pi / 2 shows. The result is not wrapped into a range,
// and the last argument has no effect.
double CXMLMachineFile::CalculateDrillHeadAngle(const XMLDrill &drill, const XMLDrillHead &head, double headAngle,
                                                double /*otherAngle*/) {
  // The test is on the head's Flags, not the drill's, and on bit 0 alone: 1 and 3 choose this
  // branch, 0 and 2 the other. The quarter turn is taken off in this case only. With headAngle 1.6
  // and a head offset of 0.1 the result is 1.6 + 0.1 - 1.5708 = 0.1292; with headAngle 0.2 it is
  // -1.2708.
  if (head.Flags & 1u) return headAngle + head.HeadSensorPitchOffset - std::numbers::pi / 2;
  // The head's own offset is ignored here. With headAngle 1.6 and a drill offset of 0.05 the
  // result is 1.65.
  return headAngle + drill.HeadSensorPitchOffset;
}
