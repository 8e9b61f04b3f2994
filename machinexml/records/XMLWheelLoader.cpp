// The wheel loader and its buckets.
#include "machinexml/records/XMLWheelLoader.h"

#include "machinexml/records/MachineBodyRows.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using B = XMLWheelLoaderBucket;
using L = XMLWheelLoader;

namespace {

// The bucket's tilt sensor: as any nested sensor, but missing (with no sensor number either)
// it fails the read only for a tilt bucket. Modify never creates it, and its failure counts
// whatever the flags hold.
const xmldoc::FieldPart<B> kTiltSensor{
    [](xmldoc::RecordIO &io, const B &b, const IXMLDOMNodePtr &e) {
      // Written whatever the flags hold, so a bucket with Flags 0 gets a tilt sensor element too.
      return machinexml::Machine(io).CreateRecord(b.TiltInclinometer, e);
    },
    [](xmldoc::RecordIO &io, B &b, const IXMLDOMNodePtr &e) {
      // The read comes first, so a sensor that is present is loaded even for a bucket that does
      // not need it. Only after a failure does bit 0 decide: Flags 3 gives 3 & 1 = 1 and the read
      // fails, Flags 2 gives 0 and it passes. Flags must already hold the document's value here.
      return machinexml::ReadSensorOrNumber(io, b.TiltInclinometer, e, u"TiltSensorID") || (b.Flags & 1u) == 0;
    },
    [](xmldoc::RecordIO &io, const B &b, const IXMLDOMNodePtr &e) {
      // The false is the create flag and 0 the position within the bucket. The caller's own create
      // flag does not reach this call.
      return machinexml::Machine(io).ModifyRecord(b.TiltInclinometer, false, 0, e);
    }};

// The numbers at the row ends are the indices used by kBucketExtractOrder. Inserting or moving a
// row means renumbering that list, or extract would skip one row and read another out of turn.
// Create and modify follow the table itself.
const FieldDef<B> kBucket[] = {
    {u"Name", &B::Name},                                                      // 0
    {u"Inclinometer", &kTiltSensor},                                          // 1
    {u"SensorRotationOffset", &B::SensorRotationOffset},                      // 2
    {u"Flags", &B::Flags},                                                    // 3
    {u"Length", &B::Length},                                                  // 4
    {u"Width", &B::Width},                                                    // 5
    {u"TiltPivotOffset", &B::TiltPivotOffset},                                // 6
    {u"TiltPivotZOffset", &B::TiltPivotZOffset, Optional, WriteOptional},     // 7
    {u"BaseAngle", &B::BaseAngle},                                            // 8
    {u"TiltBucketSensorPitchOffset", &B::TiltBucketSensorPitchOffset},        // 9
    {u"TiltBucketSensorRollOffset", &B::TiltBucketSensorRollOffset},          // 10
};
// Extract: the flags before the tilt sensor, whose need they decide.
const int kBucketExtractOrder[] = {0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10};

// Named arrays rather than literals, because a string literal cannot be a template argument and
// these names are passed as such in the rows below.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";
constexpr WCHAR kBucketSensorID[] = u"BucketSensorID";

// Create follows this table and so writes the inclinometers ahead of the two switches.
// kLoaderOrder has to name each of the rows 0 to 15 exactly once; a row left out would be neither
// read nor modified.
const FieldDef<L> kLoader[] = {
    {u"Inclinometer", machinexml::SensorOrNumber<&L::BodyInclinometer, kBodySensorID, false>()},     // 0
    {u"Inclinometer", machinexml::SensorOrNumber<&L::BoomInclinometer, kBoomSensorID, false>()},     // 1
    {u"Inclinometer", machinexml::SensorOrNumber<&L::BucketInclinometer, kBucketSensorID, false>()}, // 2
    {u"QH2Used", &L::QH2Used},                                                                       // 3
    {u"ZT1Used", &L::ZT1Used},                                                                       // 4
    {u"BoomLength", &L::BoomLength},                                                                 // 5
    {u"PivotHeight", &L::PivotHeight},                                                               // 6
    {u"PlanViewFocusDistFromBoomPivot", &L::PlanViewFocusDistFromBoomPivot},                         // 7
    {u"ProfileViewFocusDistFromBoomPivot", &L::ProfileViewFocusDistFromBoomPivot},                   // 8
    {u"BodySensorPitchOffset", &L::BodySensorPitchOffset},                                           // 9
    {u"BodySensorRollOffset", &L::BodySensorRollOffset},                                             // 10
    {u"BoomSensorPitchOffset", &L::BoomSensorPitchOffset},                                           // 11
    {u"BoomSensorRollOffset", &L::BoomSensorRollOffset},                                             // 12
    {u"BucketSensorPitchOffset", &L::BucketSensorPitchOffset},                                       // 13
    {u"BucketSensorRollOffset", &L::BucketSensorRollOffset},                                         // 14
    {u"CurrentBucket", &L::CurrentBucket},                                                           // 15
};
// Extract and modify: the two switches, the inclinometers, the rest.
const int kLoaderOrder[] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

using Buckets = machinexml::BesideList<&L::Buckets>;

} // namespace

// CalculatedAngle and CalculatedLength have no rows, so they are not stored; extract works them
// out again once the rows have been read.
MC_MACHINE_RECORD_TYPE(XMLWheelLoaderBucket) {
  static const machinexml::RecordType<B> type{
      .kind = xmldoc::RecordKind::Standard(u"WheelLoaderBucket"),
      .fields = kBucket,
      .extractOrder = kBucketExtractOrder,
      .afterExtract =
          [](B &b) {
            // All four inputs come from the document, which is why this cannot run before the rows
            // are done.
            const machinexml::TiltGeometry g =
                machinexml::CalculateTiltGeometry(b.Flags, b.Length, b.TiltPivotOffset, b.SensorRotationOffset);
            // Both results overwrite what the caller held. As operator== compares them, a record
            // filled by hand can differ from its read-back copy in these two members alone.
            b.CalculatedAngle = g.angle;
            b.CalculatedLength = g.length;
          },
  };
  return type;
}

// The buckets are siblings of the loader's element, so they have no row in kLoader and go through
// the three beside hooks instead. No hook is set for remove, which is why they outlive a removed
// loader.
MC_MACHINE_RECORD_TYPE(XMLWheelLoader) {
  static const machinexml::RecordType<L> type{
      .kind = xmldoc::RecordKind::Standard(u"WheelLoader"),
      .fields = kLoader,
      .extractOrder = kLoaderOrder,
      .modifyOrder = kLoaderOrder,
      .createBeside = Buckets::Create,
      .extractBeside = Buckets::Extract,
      .modifyBeside = Buckets::Modify,
  };
  return type;
}
