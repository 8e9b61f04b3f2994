// The excavator attachment record.
#include "machinexml/records/XMLExcavatorAttachment.h"

#include "machinexml/records/MachineBodyRows.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using A = XMLExcavatorAttachment;

// Stores an attachment through one table of rows and keeps two derived values beside the stored
// ones. This method computes them from Flags, Length, TiltPivotOffset and SensorRotationOffset,
// and the record type runs it after extraction. Code that changes one of those four members itself
// has to call it again, or the derived values still describe the old ones. Equality compares them
// too, so two records with the same stored members can differ until both are updated.
void XMLExcavatorAttachment::UpdateCalculatedValues() {
  const machinexml::TiltGeometry g = machinexml::CalculateTiltGeometry(Flags, Length, TiltPivotOffset, SensorRotationOffset);
  CalculatedAngle = g.angle;
  CalculatedLength = g.length;
}

namespace {

constexpr WCHAR kTiltSensorID[] = u"TiltSensorID";

// The rotation sensor: read and modified (never created by modify) as itself; its read does
// not count.
const xmldoc::FieldPart<A> kRotator{
    [](xmldoc::RecordIO &io, const A &a, const IXMLDOMNodePtr &e) { return machinexml::Machine(io).CreateRecord(a.Rotator, e); },
    [](xmldoc::RecordIO &io, A &a, const IXMLDOMNodePtr &e) { return machinexml::Machine(io).ExtractRecord(a.Rotator, 0, e); },
    [](xmldoc::RecordIO &io, const A &a, const IXMLDOMNodePtr &e) {
      // The rotator is a record of its own, so the three functions of this part hand it to the
      // document class with the attachment's element as its parent. The false is the create flag.
      return machinexml::Machine(io).ModifyRecord(a.Rotator, false, 0, e);
    }};

// In the order create writes them.
const FieldDef<A> kAttachment[] = {
    {u"Name", &A::Name},                                                                              // 0
    {u"Inclinometer", machinexml::SensorOrNumber<&A::TiltInclinometer, kTiltSensorID, false>()},      // 1
    {u"Rotation", &kRotator, Optional},                                                               // 2
    {u"SensorRotationOffset", &A::SensorRotationOffset},                                              // 3
    {u"Flags", &A::Flags},                                                                            // 4
    {u"Length", &A::Length},                                                                          // 5
    {u"Width", &A::Width},                                                                            // 6
    {u"TiltPivotOffset", &A::TiltPivotOffset},                                                        // 7
    {u"BaseAngle", &A::BaseAngle},                                                                    // 8
    {u"TiltBucketSensorPitchOffset", &A::TiltBucketSensorPitchOffset},                                // 9
    {u"TiltBucketSensorRollOffset", &A::TiltBucketSensorRollOffset},                                  // 10
    {u"TiltBucketSensorMountOffset", &A::TiltBucketSensorMountOffset, Optional},                      // 11
    {u"RotatorPivotOffset", &A::RotatorPivotOffset, Optional},                                        // 12
    {u"RotatorSensorAngleOffset", &A::RotatorSensorAngleOffset, Optional},                            // 13
    {u"SideAngle", &A::SideAngle, Optional},                                                          // 14
    {u"WheelDiameter", &A::WheelDiameter, Optional, AppendOnFailure},                                 // 15
    {u"ElevControlAxis", &A::ElevControlAxis, Optional, AppendOnFailure},                             // 16
    {u"ElevControlBestFit", &A::ElevControlBestFit, Optional, AppendOnFailure},                       // 17
};
// Extract: the name, the flags, the sensors, then the values.
const int kExtractOrder[] = {0, 4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLExcavatorAttachment) {
  // The hook runs after the rows are read because the calculation needs the flags, the length and
  // both offsets together. Neither derived member has a row, so a value assigned to one by hand
  // does not reach the document.
  static const machinexml::RecordType<A> type{
      .kind = xmldoc::RecordKind::Standard(u"ExcavatorBucket"),
      .fields = kAttachment,
      .extractOrder = kExtractOrder,
      .afterExtract = [](A &a) { a.UpdateCalculatedValues(); },
  };
  return type;
}
