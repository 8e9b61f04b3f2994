// The steering guidance records.
#include "machinexml/records/XMLGuidanceRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using P = XMLPropulsion;
using N = XMLNavigation;
using D = XMLDesignTransitions;

namespace {

// No row is Optional, so a stored feature has to hold all five elements to be read. The same table
// serves wherever a feature is nested: the propulsion and navigation tables reach it through
// Nested, and a row changed here changes the stored form of those records too.
const FieldDef<XMLRoadFeature> kRoadFeature[] = {
    {u"ApplysTo", &XMLRoadFeature::ApplysTo},
    {u"Name", &XMLRoadFeature::Name},
    {u"Index", &XMLRoadFeature::Index},
    {u"Side", &XMLRoadFeature::Side},
    {u"Type", &XMLRoadFeature::Type},
};

// Every row counts when modified; the later additions are optional when read. The offsets
// are kept in place when the element holds as many as the list (each found by its name, or
// by its position when none has a name), else written anew at the end of the element.
const FieldDef<P> kPropulsion[] = {
    {u"Type", &P::Type},
    {u"RadiusSteering", &P::RadiusSteering},
    {u"CrossTrackOnly", &P::CrossTrackOnly},
    {u"ImplementAtFront", &P::ImplementAtFront},
    {u"RoadFeature", machinexml::Nested<&P::RoadFeature>()},
    {u"TrackLength", &P::TrackLength, Optional},
    {u"SoftWand", &P::SoftWand},
    {u"SoftWandInRadius", &P::SoftWandInRadius},
    {u"SteerOffsetAhead", &P::SteerOffsetAhead},
    {u"AdditionalSteerOffset", &P::AdditionalSteerOffset},
    {u"RearSoftWand", &P::RearSoftWand},
    {u"RearSoftWandInRadius", &P::RearSoftWandInRadius},
    {u"TransitionEntryLength", &P::TransitionEntryLength, Optional},
    {u"TransitionEntryRatio", &P::TransitionEntryRatio, Optional},
    {u"TransitionExitLength", &P::TransitionExitLength, Optional},
    {u"TransitionExitRatio", &P::TransitionExitRatio, Optional},
    {u"TransitionEntryMaxError", &P::TransitionEntryMaxError, Optional},
    {u"TransitionExitMaxError", &P::TransitionExitMaxError, Optional},
    {u"TransitionAutoAdjustEnabled", &P::TransitionAutoAdjustEnabled, Optional},
    {u"HeadingOverride", Text<&P::HeadingOverride>(machinexml::kHeadingOverrideTexts), Optional},
    {u"OverrideAzimuth", &P::OverrideAzimuth, Optional},
    {u"TrackWidth", &P::TrackWidth, Optional},
    {u"FrontAxleAhead", &P::FrontAxleAhead, Optional},
    {u"Offset2D", machinexml::ListInPlaceOf<&P::Offsets, machinexml::ItemRead::StopAtFirstUnread>(), Optional},
};

// Unlike kPropulsion, this table has no Optional row. Its road feature is required as well, so a
// modify at index 1 of a <Navigation> without <RoadFeature> fails even with the create flag, since
// a rebuild is limited to index 0.
const FieldDef<N> kNavigation[] = {
    {u"Mode", Text<&N::Mode>(machinexml::kNavigationModeTexts)},
    {u"TargetStation", &N::TargetStation},
    {u"SteeringEqualsStationing", &N::SteeringEqualsStationing},
    {u"ElevationMode", Text<&N::ElevationMode>(machinexml::kNavigationElevationModeTexts)},
    {u"FeatureVOffset", &N::FeatureVOffset},
    {u"UserdefinedGrade", &N::UserdefinedGrade},
    {u"AddUserdefinedGradeToCL", &N::AddUserdefinedGradeToCL},
    {u"ExtendFeatureOffset", &N::ExtendFeatureOffset},
    {u"RoadFeature", machinexml::Nested<&N::RoadFeature>()},
};

// The last three rows are lenient both ways: Optional lets extract pass without them, and
// WriteOptional keeps a failed write from failing the modify. A successful modify is therefore no
// proof that the three thresholds were stored. TrackLength in kPropulsion is Optional alone, so
// there a failed write does count and can lead to a rebuild.
const FieldDef<D> kDesignTransitions[] = {
    {u"Flags", &D::Flags},
    {u"MinSurfaceSwitchSeparationAny", &D::MinSurfaceSwitchSeparationAny},
    {u"MinSurfaceSwitchSeparationHigher", &D::MinSurfaceSwitchSeparationHigher},
    {u"MinSurfaceSwitchSeparationLower", &D::MinSurfaceSwitchSeparationLower},
    {u"MinSurfaceSwitchTravelDistance", &D::MinSurfaceSwitchTravelDistance},
    {u"MinTargetPointSwitchProximity", &D::MinTargetPointSwitchProximity, Optional, WriteOptional},
    {u"MinTargetPointSwitchViewDistance", &D::MinTargetPointSwitchViewDistance, Optional, WriteOptional},
    {u"MinTargetPointSwitchViewDeadband", &D::MinTargetPointSwitchViewDeadband, Optional, WriteOptional},
};

// A steering offset that reads as unset ("NULL", or unset by the caller and missing) is 0.
void SteerOffsetsSet(P &r) {
  // Zero stands for no offset, so code that adds the value need not test for the unset marker. A
  // stored "NULL" becomes 0.0, while 1.25 stays 1.25. The soft wand members get no such treatment
  // and can still hold geo_null after an extract.
  if (geo_is_null(r.SteerOffsetAhead)) r.SteerOffsetAhead = 0.0;
  // Tested on its own: with 0.8 ahead and an unset additional offset, the result is 0.8 and 0.0.
  if (geo_is_null(r.AdditionalSteerOffset)) r.AdditionalSteerOffset = 0.0;
}

} // namespace

// Fail and Never make a missing or unwritable feature a plain failure, in keeping with the
// declaration WithoutCreateFlag. When the feature is nested, that failure reaches the parent's
// row, and it is the parent record that may be rebuilt under its own create flag.
MC_MACHINE_RECORD_TYPE(XMLRoadFeature) {
  static const RecordType<XMLRoadFeature> type{
      .kind = RecordKind::Standard(u"RoadFeature"),
      .fields = kRoadFeature,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

// SteerOffsetsSet is attached to extract alone, so create and modify take the two steering offsets
// from the caller without this clean-up. With no order lists, the rows are handled in table order,
// which puts the offset list last.
MC_MACHINE_RECORD_TYPE(XMLPropulsion) {
  static const RecordType<P> type{
      .kind = RecordKind::Standard(u"Propulsion"),
      .fields = kPropulsion,
      .afterExtract = SteerOffsetsSet,
  };
  return type;
}

// No lookup is set, so the record is found by position, and the order of kNavigation serves
// create, extract and modify alike.
MC_MACHINE_RECORD_TYPE(XMLNavigation) {
  static const RecordType<N> type{
      .kind = RecordKind::Standard(u"Navigation"),
      .fields = kNavigation,
  };
  return type;
}

// Also found by position. The order of the stored elements comes from kDesignTransitions, so
// rearranging the struct's members does not alter the document, while rearranging the rows does.
MC_MACHINE_RECORD_TYPE(XMLDesignTransitions) {
  static const RecordType<D> type{
      .kind = RecordKind::Standard(u"DesignTransitions"),
      .fields = kDesignTransitions,
  };
  return type;
}
