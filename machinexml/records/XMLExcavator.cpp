// The excavator record and the angle of its attachment.
#include "machinexml/records/XMLExcavator.h"

#include <cmath>
#include <numbers>

#include "machinexml/records/MachineBodyRows.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using E = XMLExcavator;

namespace {

// Describes as data how an excavator is stored, and computes an attachment's angle from the bucket
// and stick angles. One table pairs the child elements with members; the two order arrays hold row
// positions in that table, so a row inserted in the middle shifts the later numbers and both
// arrays must change with it. The attachments are outside the table and go through the Buckets
// functions named by the record type. The angle calculation touches no document: it reads lengths,
// offsets and flags from records already filled in.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
// These tags are named arrays because the rows pass them to SensorOrNumber as template arguments,
// where C++ does not accept a string literal.
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";
constexpr WCHAR kSecondaryBoomSensorID[] = u"SecondaryBoomSensorID";
constexpr WCHAR kStickSensorID[] = u"StickSensorID";
constexpr WCHAR kBucketSensorID[] = u"BucketSensorID";

// Rows 40 to 52 carry this, each together with Optional. A row added after them leaves the
// existing positions valid, but has to be entered in both order arrays.
constexpr auto Later = AppendOnFailure; // appended after a stored element that cannot be rewritten

// In the order create writes them (the attachments follow the excavator, beside it).
const FieldDef<E> kExcavator[] = {
    {u"Inclinometer", machinexml::SensorOrNumber<&E::BodyInclinometer, kBodySensorID, true>()},                   // 0
    {u"Inclinometer", machinexml::SensorOrNumber<&E::BoomInclinometer, kBoomSensorID, true>()},                   // 1
    {u"Inclinometer", machinexml::SensorOrNumber<&E::SecondaryBoomInclinometer, kSecondaryBoomSensorID, true>()}, // 2
    {u"Inclinometer", machinexml::SensorOrNumber<&E::StickInclinometer, kStickSensorID, true>()},                 // 3
    {u"Inclinometer", machinexml::SensorOrNumber<&E::BucketInclinometer, kBucketSensorID, true>()},               // 4
    {u"BoomLength", &E::BoomLength},                                                                              // 5
    {u"StickLength", &E::StickLength},                                                                            // 6
    {u"BoomPivotHeightAboveTracks", &E::BoomPivotHeightAboveTracks},                                              // 7
    {u"BoomPivotAheadOfCenterOfRotation", &E::BoomPivotAheadOfCenterOfRotation},                                  // 8
    {u"BoomPivotRightOfCenterOfRotation", &E::BoomPivotRightOfCenterOfRotation},                                  // 9
    {u"BucketPOI", &E::BucketPOI},                                                                                // 10
    {u"CurrentBucket", &E::CurrentBucket},                                                                        // 11
    {u"Flags", &E::Flags},                                                                                        // 12
    {u"PlanViewFocusDistFromExcavatorBoomPivot", &E::PlanViewFocusDistFromExcavatorBoomPivot},                    // 13
    {u"ProfileViewFocusDistFromExcavatorBoomPivot", &E::ProfileViewFocusDistFromExcavatorBoomPivot},              // 14
    {u"DogboneLen1", &E::DogboneLen1},                                                                            // 15
    {u"DogboneLen2", &E::DogboneLen2},                                                                            // 16
    {u"DogboneLen3", &E::DogboneLen3},                                                                            // 17
    {u"DogboneLen4", &E::DogboneLen4},                                                                            // 18
    {u"DogboneA2", &E::DogboneA2},                                                                                // 19
    {u"DogboneA5", &E::DogboneA5},                                                                                // 20
    {u"SecondaryBoomLength", &E::SecondaryBoomLength},                                                            // 21
    {u"BoomSensorPitchOffset", &E::BoomSensorPitchOffset},                                                        // 22
    {u"BoomSensorRollOffset", &E::BoomSensorRollOffset},                                                          // 23
    {u"StickSensorPitchOffset", &E::StickSensorPitchOffset},                                                      // 24
    {u"StickSensorRollOffset", &E::StickSensorRollOffset},                                                        // 25
    {u"SecondaryBoomSensorPitchOffset", &E::SecondaryBoomSensorPitchOffset},                                      // 26
    {u"SecondaryBoomSensorRollOffset", &E::SecondaryBoomSensorRollOffset},                                        // 27
    {u"BucketSensorPitchOffset", &E::BucketSensorPitchOffset},                                                    // 28
    {u"BucketSensorRollOffset", &E::BucketSensorRollOffset},                                                      // 29
    {u"BodySensorPitchOffset", &E::BodySensorPitchOffset},                                                        // 30
    {u"BodySensorRollOffset", &E::BodySensorRollOffset},                                                          // 31
    {u"MainOffsetAbove", &E::MainOffsetAbove},                                                                    // 32
    {u"MainOffsetAhead", &E::MainOffsetAhead},                                                                    // 33
    {u"MainOffsetRight", &E::MainOffsetRight},                                                                    // 34
    {u"AuxOffsetAbove", &E::AuxOffsetAbove},                                                                      // 35
    {u"AuxOffsetAhead", &E::AuxOffsetAhead},                                                                      // 36
    {u"AuxOffsetRight", &E::AuxOffsetRight},                                                                      // 37
    {u"IMUOffsetRight", &E::IMUOffsetRight},                                                                      // 38
    {u"IMUOffsetAhead", &E::IMUOffsetAhead},                                                                      // 39
    {u"KomatsuInterface", &E::KomatsuInterface, Optional, Later},                                                 // 40
    {u"UseKomatsuPitchRoll", &E::UseKomatsuPitchRoll, Optional, Later},                                           // 41
    {u"KomatsuBoomPivotAheadZeroPoint", &E::KomatsuBoomPivotAheadZeroPoint, Optional, Later},                     // 42
    {u"KomatsuBoomPivotRightZeroPoint", &E::KomatsuBoomPivotRightZeroPoint, Optional, Later},                     // 43
    {u"KomatsuBoomPivotAboveZeroPoint", &E::KomatsuBoomPivotAboveZeroPoint, Optional, Later},                     // 44
    {u"KomatsuBodyWidth", &E::KomatsuBodyWidth, Optional, Later},                                                 // 45
    {u"KomatsuMovementThreshold", &E::KomatsuMovementThreshold, Optional, Later},                                 // 46
    {u"KomatsuGpsOffsetX", &E::KomatsuGpsOffsetX, Optional, Later},                                               // 47
    {u"KomatsuGpsOffsetY", &E::KomatsuGpsOffsetY, Optional, Later},                                               // 48
    {u"KomatsuGpsOffsetZ", &E::KomatsuGpsOffsetZ, Optional, Later},                                               // 49
    {u"ZT2", &E::ZT2, Optional, Later},                                                                           // 50
    {u"LogTest", &E::LogTest, Optional, Later},                                                                   // 51
    {u"QH1ScaleFactor", &E::QH1ScaleFactor, Optional, Later},                                                     // 52
};
// Extract: the two lengths, the inclinometers, then in create order.
const int kExtractOrder[] = {5,  6,  0,  1,  2,  3,  4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                             18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                             36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
// Modify: as extract, but the sensor offsets body first (then boom, stick, secondary boom,
// bucket).
const int kModifyOrder[] = {5,  6,  0,  1,  2,  3,  4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            18, 19, 20, 21, 30, 31, 22, 23, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35,
                            36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};

using Buckets = machinexml::BesideList<&E::Buckets>;

} // namespace

// The attachments need functions of their own because the rows work on children of the excavator's
// element, while the attachments are its siblings.
MC_MACHINE_RECORD_TYPE(XMLExcavator) {
  static const machinexml::RecordType<E> type{
      .kind = xmldoc::RecordKind::Standard(u"Excavator"),
      .fields = kExcavator,
      .extractOrder = kExtractOrder,
      .modifyOrder = kModifyOrder,
      .createBeside = Buckets::Create,
      .extractBeside = Buckets::Extract,
      .modifyBeside = Buckets::Modify,
  };
  return type;
}

// Two flag words decide the path. The attachment's low bits choose how its own pitch offset takes
// part; the excavator's bit 0 chooses between the plain bucket angle and the linkage. Angles are
// in radians, the records are only read, and the result is not brought back into one turn.
double CXMLMachineFile::CalculateExcavatorAttachmentAngle(const XMLExcavator &excavator,
                                                          const XMLExcavatorAttachment &attachment, double bucketAngle,
                                                          double stickAngle) {
  constexpr double pi = std::numbers::pi;
  // Drops the higher bits, so the mode is 0 to 3: flags of 5 give 1, flags of 7 give 3. Modes 0
  // and 2 are handled alike, without the pitch offset.
  const unsigned mode = attachment.Flags & 3u;
  // The excavator and the stick angle play no part here. A bucket angle of pi/2 with both offsets
  // at 0 gives 0.
  if (mode == 3) return bucketAngle + attachment.TiltBucketSensorPitchOffset - pi / 2 + attachment.SensorRotationOffset;

  // Stays 0 when the linkage branch finds no triangle to solve; the attachment's offsets are then
  // added to 0.
  double angle = 0.0;
  if ((excavator.Flags & 1u) == 0) {
    angle = bucketAngle + excavator.BucketSensorPitchOffset;
  } else {
    // The four-bar linkage: links L1 and L4 meet at the angle t; the diagonal e closes the
    // triangle of L1 and L4 and, with L2 and L3, the second triangle.
    const double l1 = excavator.DogboneLen1, l2 = excavator.DogboneLen2, l3 = excavator.DogboneLen3,
                 l4 = excavator.DogboneLen4;
    // Each reading is corrected by its own sensor offset before the subtraction, so t follows the
    // bucket relative to the stick. A bucket at pi/2 with the other four values at 0 gives t =
    // pi/2.
    const double t = (bucketAngle + excavator.BucketSensorPitchOffset) -
                     (stickAngle + excavator.StickSensorPitchOffset) - excavator.DogboneA2;
    // Together with c this is the law of cosines, e squared = s - c. With l1 = 3, l4 = 4 and t =
    // pi/2, s is 25, c is 0 and e becomes 5. When geo_is_null reports l1 or l4, s is 0 instead.
    const double s = (!geo_is_null(l1) && !geo_is_null(l4)) ? l1 * l1 + l4 * l4 : 0.0;
    const double d = (!geo_is_null(l2) && !geo_is_null(l3)) ? l2 * l2 - l3 * l3 : 0.0;
    const double c = 2.0 * l1 * l4 * std::cos(t);
    // Keeps a negative value out of the square root. With s as the full sum of squares, c can
    // exceed it only by rounding; with s set to 0, a positive c ends here. A NaN in t fails the
    // test too and leaves the angle at 0.
    if (c <= s) {
      const double e = std::sqrt(s - c);
      // These are the divisors of the two cosines. e is 0, for example, when l1 equals l4 and t is
      // 0.
      if (e != 0.0 && l3 != 0.0 && l4 != 0.0) {
        // Not clamped: a linkage that cannot close at this angle gives a NaN.
        const double alpha = std::acos((l4 * l4 + e * e - l1 * l1) / (2.0 * l4 * e));
        // The angle between l3 and the diagonal, opposite l2, since e * e - d equals e * e + l3 *
        // l3 - l2 * l2. With e = 5 and l2 = l3 = 5 the cosine is 25 / 50 and beta is pi/3, about
        // 1.047. With l2 = l3 = 1 it would be 2.5, and the NaN from acos passes through the later
        // sums to the caller.
        const double beta = std::acos((e * e - d) / (2.0 * l3 * e));
        // Ends the example: with the stick angle, its offset and DogboneA2 at 0, pi - pi/2 - 0.644
        // - 1.047 is about -0.120.
        angle = (stickAngle + excavator.StickSensorPitchOffset + pi) - (excavator.DogboneA2 + pi / 2) - alpha - beta;
      }
    }
  }
  if (mode == 1) angle += attachment.TiltBucketSensorPitchOffset;
  return angle + attachment.SensorRotationOffset;
}
