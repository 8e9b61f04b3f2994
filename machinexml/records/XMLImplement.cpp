// The implement record.
#include "machinexml/records/XMLImplement.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using I = XMLImplement;

namespace {

// Both fallbacks land on 0, so "Left" has to keep that value. A Mounted of 3 is written as "Left"
// and comes back as 0: the round trip does not preserve a value outside the table.
const xmldoc::EnumText kMountedTexts[] = {{0, u"Left"}, {1, u"Mid"}, {2, u"Right"}};
// Defined ahead of kImplement, whose Mounted row uses it: objects at namespace scope in one source
// file are initialised from top to bottom. Mounted is a plain int32_t, so this table is what ties
// its numbers to texts.
const xmldoc::EnumTable kMounted{kMountedTexts};

// Used twice in one row, as the element's name and as the template argument of GroupOf, which a
// string literal could not be. Sharing the array keeps the two equal. The group holds the same
// XMLOffset3D type as PointOfInterest, and the enclosing element is what tells the two lists
// apart.
constexpr WCHAR kAdditional[] = u"Additional";

// Lets modify bring an implement stored without the newer settings up to date. If <Length> is
// missing, its rewrite fails and the value, 0.01 by default, is appended, so the element then
// stands at the end of the implement and not in its create position. Optional rows without a
// policy, such as CrossSlopeOffset, get no such help, and a missing element fails their write.
constexpr auto Replace = ReplaceOnFailure; // the first stored element removed, the value appended
// Used by BladeControlEnabled alone. Unlike Replace it removes nothing, so a stored element that
// could not be rewritten stays in front of the new one.
constexpr auto Append = AppendOnFailure;   // the value appended after the stored element

// In the order create writes them. Extract reads them in this order; modify in its own below.
const FieldDef<I> kImplement[] = {
    {u"Name", &I::Name},                                                                   // 0
    {u"Type", &I::Type},                                                                   // 1
    {u"Width", &I::Width},                                                                 // 2
    {u"Length", &I::Length, Optional, Replace},                                            // 3
    {u"RightOffset", &I::RightOffset},                                                     // 4
    {u"BladeControlEnabled", &I::BladeControlEnabled, Optional, Append},                   // 5
    {u"UseBestFit", &I::UseBestFit},                                                       // 6
    {u"ControlOffsetMid", &I::ControlOffsetMid},                                           // 7
    {u"AdditionalOffsetLeft", &I::AdditionalOffsetLeft},                                   // 8
    {u"AdditionalOffsetRight", &I::AdditionalOffsetRight},                                 // 9
    {u"WearAdjustment", &I::WearAdjustment, Optional, Replace},                            // 10
    {u"ElevControlAxis", &I::ElevControlAxis, Optional, Replace},                          // 11
    {u"CrossControl", &I::CrossControl, Optional, Replace},                                // 12
    {u"MainControl", &I::MainControl, Optional, Replace},                                  // 13
    {u"SecondaryMainControl", &I::SecondaryMainControl, Optional, Replace},                // 14
    {u"CrossSlopeOffset", &I::CrossSlopeOffset, Optional},                                 // 15
    {u"CrossHeightOffset", &I::CrossHeightOffset, Optional, Replace},                      // 16
    {u"CrossSlopeFixed", &I::CrossSlopeFixed, Optional},                                   // 17
    {u"MainSlopeOffset", &I::MainSlopeOffset, Optional},                                   // 18
    {u"MainHeightOffset", &I::MainHeightOffset, Optional, Replace},                        // 19
    {u"MainSlopeFixed", &I::MainSlopeFixed, Optional},                                     // 20
    {u"BaseElevationOffset", &I::BaseElevationOffset, Optional, Replace},                  // 21
    {u"SecondaryMainSlopeOffset", &I::SecondaryMainSlopeOffset, Optional},                 // 22
    {u"SecondaryMainHeightOffset", &I::SecondaryMainHeightOffset, Optional, Replace},      // 23
    {u"SecondaryMainSlopeFixed", &I::SecondaryMainSlopeFixed, Optional},                   // 24
    {u"LockElevationOffsets", &I::LockElevationOffsets, Optional},                         // 25
    {u"SideShiftEnabled", &I::SideShiftEnabled, Optional},                                 // 26
    {u"ControlAtFront", &I::ControlAtFront, Optional, Replace},                            // 27
    {u"CrossSlopeFromSensor", &I::CrossSlopeFromSensor, Optional, Replace},                // 28
    {u"MainSlopeFromSensor", &I::MainSlopeFromSensor, Optional, Replace},                  // 29
    {u"AveragingEnabled", &I::AveragingEnabled, Optional, Replace},                        // 30
    {u"LeftAveraging", &I::LeftAveraging, Optional, Replace},                              // 31
    {u"RightAveraging", &I::RightAveraging, Optional, Replace},                            // 32
    {u"AdvancedSlopePageActive", &I::AdvancedSlopePageActive, Optional, Replace},          // 33
    {u"ThicknessPercentage", &I::ThicknessPercentage, Optional, Replace},                  // 34
    {u"SensorLagFactor", &I::SensorLagFactor, Optional, Replace},                          // 35
    {u"ElevCalcPerpendicular", Constant(u"no")},                                           // 36
    {u"Mounted", Text(&I::Mounted, kMounted), Optional, Replace},                          // 37
    {u"PointOfInterest", machinexml::ListInPlaceOf<&I::PointOfInterest>(), Optional},      // 38
    {u"RoadFeature", machinexml::ListInPlaceOf<&I::RoadFeature>(), Optional},              // 39
    {kAdditional, machinexml::GroupOf<&I::Additional, kAdditional>(), Optional},           // 40
    {u"TwoDimensionalWearAdjustment",                                                      // 41
     machinexml::MapOf<&I::TwoDimensionalWearAdjustment, &BladeWearAdjustment2D::Name>(), Optional},
};

// Modify: the settings that count first, then those replaced when they cannot be rewritten,
// the lists last (the wear adjustments always written anew).
const int kModifyOrder[] = {0,  1,  2,  4,  5,  6,  7,  8,  9,  25, 26, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                            22, 23, 24, 27, 28, 29, 3,  10, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41};

} // namespace

// NameKeyFirst has a consequence for callers: a default-constructed record already carries the
// name "Implement", so asking for index 2 with it searches for that name and ignores the 2. Clear
// Name to go by position. For the same reason modify is no way to rename an implement, because a
// new name in the record is taken as the key to search for.
MC_MACHINE_RECORD_TYPE(XMLImplement) {
  // Extract has no list of its own and follows the table, while kModifyOrder names rows by
  // position and leaves out 36, the constant. A row inserted after 3 would shift the later ones:
  // entry 25 would then mean SecondaryMainSlopeFixed instead of LockElevationOffsets,
  // SensorLagFactor would move to 36 and drop out of modify, and entry 37 would address the
  // constant. Renumber the list together with the table.
  static const machinexml::RecordType<I> type{
      .kind = xmldoc::RecordKind::Standard(u"Implement"),
      .fields = kImplement,
      .modifyOrder = kModifyOrder,
      .lookup = machinexml::NameKeyFirst<I>,
  };
  return type;
}
