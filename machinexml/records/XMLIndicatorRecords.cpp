// The operator indicator records.
#include "machinexml/records/XMLIndicatorRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using G = XMLGradeIndicator;
using A = XMLAudibleGuidance;
using L = XMLLightBar;

namespace {

// Each row ties an element name to the member that holds its value. The string is what stands in
// the document, so changing it cuts off existing files, while a renamed member only needs its
// pointer changed here. A row without further columns is required when read and counts when
// modified.
const FieldDef<XMLSteeringButton> kSteeringButton[] = {
    {u"SetPointOffset", &XMLSteeringButton::SetPointOffset},
    {u"Extents", &XMLSteeringButton::Extents},
    {u"Zone1", &XMLSteeringButton::Zone1},
    {u"Zone2", &XMLSteeringButton::Zone2},
    {u"Flags", &XMLSteeringButton::Flags},
};

// The four later elements: optional when read; one that cannot be rewritten is removed
// (every element of its name) and appended anew, a failed append clearing the result.
const FieldDef<G> kGradeIndicator[] = {
    {u"LeftLateralOffset", &G::LeftLateralOffset},                                                     // 0
    {u"RightLateralOffset", &G::RightLateralOffset},                                                   // 1
    {u"Extents", &G::Extents},                                                                         // 2
    {u"Deadband", &G::Deadband},                                                                       // 3
    {u"SetPointIncrement", &G::SetPointIncrement},                                                     // 4
    {u"SetPointSteeringIncrement", &G::SetPointSteeringIncrement, Optional, ReplaceAllOnFailureCounted}, // 5
    {u"SetPointArrowsLeftEnabled", &G::SetPointArrowsLeftEnabled},                                     // 6
    {u"SetPointArrowsRightEnabled", &G::SetPointArrowsRightEnabled},                                   // 7
    {u"SetPointArrowsSteeringEnabled", &G::SetPointArrowsSteeringEnabled, Optional, ReplaceAllOnFailureCounted}, // 8
    {u"InvertColors", &G::InvertColors, Optional, ReplaceAllOnFailureCounted},                         // 9
    {u"ArrowStyle", &G::ArrowStyle, Optional, ReplaceAllOnFailureCounted},                             // 10
};
// Modify takes the steering increment after the arrows and colours (where an older document
// lacking them gets them appended).
const int kGradeIndicatorModifyOrder[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 5, 10};

// Rows bind by member pointer, so their order sets the order of the elements and owes nothing to
// the struct, which declares the three On times before the three Off times. The tones and times
// all share the type DWORD: a name paired with the wrong one still compiles and silently swaps two
// values.
const FieldDef<A> kAudibleGuidance[] = {
    {u"Enabled", &A::Enabled},
    {u"AboveGradeTone", &A::AboveGradeTone},
    {u"OnGradeTone", &A::OnGradeTone},
    {u"BelowGradeTone", &A::BelowGradeTone},
    {u"AboveGradeToneOn", &A::AboveGradeToneOn},
    {u"AboveGradeToneOff", &A::AboveGradeToneOff},
    {u"OnGradeToneOn", &A::OnGradeToneOn},
    {u"OnGradeToneOff", &A::OnGradeToneOff},
    {u"BelowGradeToneOn", &A::BelowGradeToneOn},
    {u"BelowGradeToneOff", &A::BelowGradeToneOff},
    {u"AboveGradeFrom", &A::AboveGradeFrom},
    {u"AboveGradeTo", &A::AboveGradeTo},
    {u"OnGradeFrom", &A::OnGradeFrom},
    {u"OnGradeTo", &A::OnGradeTo},
    {u"BelowGradeFrom", &A::BelowGradeFrom},
    {u"BelowGradeTo", &A::BelowGradeTo},
    {u"MasterVolume", &A::MasterVolume},
};

// These two supply the fallback for a missing 2-D value from the record being read, so Extents and
// Deadband must already have been extracted. With Extents 0.5 in the document and no
// Extents2DSlope, ExtentsOf returns 0.5 and the slope extent becomes 0.5 as well.
double ExtentsOf(const L &r) { return r.Extents; }
double DeadbandOf(const L &r) { return r.Deadband; }
// The names are arrays of their own because a string literal cannot be a template argument, and
// OrElse takes the name as one. Each must stay equal to the name in its row of kLightBar.
constexpr WCHAR kExtents2DSlope[] = u"Extents2DSlope";
constexpr WCHAR kDeadband2DSlope[] = u"Deadband2DSlope";
constexpr WCHAR kExtents2DElevation[] = u"Extents2DElevation";
constexpr WCHAR kDeadband2DElevation[] = u"Deadband2DElevation";

// Extents and Deadband have to stay above the four OrElse rows: no extract order is given for this
// record, so the rows are read as they stand and the fallbacks look at what the earlier rows
// stored.
const FieldDef<L> kLightBar[] = {
    {u"Name", &L::Name},
    {u"ImplementName", &L::ImplementName},
    {u"ID", &L::ID},
    {u"LateralOffset", &L::LateralOffset},
    {u"Extents", &L::Extents},
    {u"Deadband", &L::Deadband},
    {u"ColorPattern", &L::ColorPattern},
    {u"Inverted", &L::Inverted},
    {u"Centred", &L::Centred},
    {u"IsAutoLeft", &L::IsAutoLeft, Optional},
    {u"IsAutoRight", &L::IsAutoRight, Optional},
    {u"Is2DLeft", &L::Is2DLeft, Optional},
    {u"Is2DRight", &L::Is2DRight, Optional},
    {u"Extents2DSlope", machinexml::OrElse<&L::Extents2DSlope, kExtents2DSlope, ExtentsOf>()},
    {u"Deadband2DSlope", machinexml::OrElse<&L::Deadband2DSlope, kDeadband2DSlope, DeadbandOf>()},
    {u"Extents2DElevation", machinexml::OrElse<&L::Extents2DElevation, kExtents2DElevation, ExtentsOf>()},
    {u"Deadband2DElevation", machinexml::OrElse<&L::Deadband2DElevation, kDeadband2DElevation, DeadbandOf>()},
};

const FieldDef<XMLGradeSetPoint> kGradeSetPoint[] = {
    {u"Index", &XMLGradeSetPoint::Index},
    {u"ComboID", &XMLGradeSetPoint::ComboID},
    {u"ElevationOffset2DLeft", &XMLGradeSetPoint::ElevationOffset2DLeft},
    {u"ElevationOffset2DRight", &XMLGradeSetPoint::ElevationOffset2DRight},
    {u"ElevationOffset3D", &XMLGradeSetPoint::ElevationOffset3D},
    {u"Slope", &XMLGradeSetPoint::Slope},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLSteeringButton) {
  static const RecordType<XMLSteeringButton> type{
      .kind = RecordKind::Standard(u"SteeringButton"),
      .fields = kSteeringButton,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLGradeIndicator) {
  // The modify order holds indexes into kGradeIndicator, so inserting a row means renumbering it.
  // In a document lacking all four later elements, modify reaches rows 8, 9, 5 and 10 in turn and
  // appends SetPointArrowsSteeringEnabled, InvertColors, SetPointSteeringIncrement and ArrowStyle
  // in that sequence, whereas create follows the table.
  static const RecordType<G> type{
      .kind = RecordKind::Standard(u"GradeIndicator"),
      .fields = kGradeIndicator,
      .modifyOrder = kGradeIndicatorModifyOrder,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLAudibleGuidance) {
  static const RecordType<A> type{
      .kind = RecordKind::Standard(u"AudibleGuidance"),
      .fields = kAudibleGuidance,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLLightBar) {
  static const RecordType<L> type{
      .kind = RecordKind::Standard(u"LightBar"),
      .fields = kLightBar,
      .lookup = [](const L &r, machinexml::Operation, int index) {
        // The ID is taken from the record the caller passes, and the rule is the same for
        // whichever operation asks. Index 0 therefore means the first light bar only while ID is
        // empty: a record reused after an earlier extract still holds that ID and finds the same
        // bar again.
        return xmldoc::RecordLookup::KeyAtIndexZero(u"ID", r.ID, index);
      },
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLGradeSetPoint) {
  // No lookup is set, so the Index member is plain data and plays no part in finding the element;
  // the caller's position does. Fail and Never go with the WithoutCreateFlag declaration in the
  // header, and the two places must be changed together.
  static const RecordType<XMLGradeSetPoint> type{
      .kind = RecordKind::Standard(u"GradeSetPoint"),
      .fields = kGradeSetPoint,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
