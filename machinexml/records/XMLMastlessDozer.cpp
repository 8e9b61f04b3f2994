// The mastless dozer record.
#include "machinexml/records/XMLMastlessDozer.h"

using namespace machinexml::rows;
using xmldoc::FieldDef;
using D = XMLMastlessDozer;

namespace {

// Every row counts when modified; the reference points and MeasureSlant, added later, are
// optional when read.
const FieldDef<D> kMastlessDozer[] = {
    {u"LeftSlantHeight", &D::LeftSlantHeight},
    {u"RightSlantHeight", &D::RightSlantHeight},
    {u"TrackHeightLeft", &D::TrackHeightLeft},
    {u"TrackHeightRight", &D::TrackHeightRight, Required, WriteRequired, u"TrackHeight"},
    {u"TrackToTrack", &D::TrackToTrack},
    {u"LeftBladeOffset", &D::LeftBladeOffset},
    {u"RightBladeOffset", &D::RightBladeOffset},
    {u"MeasureSlant", &D::MeasureSlant, Optional},
    {u"Ahead", &D::Ahead, Optional},
    {u"Above", &D::Above, Optional},
    {u"Right", &D::Right, Optional},
    {u"RearAhead", &D::RearAhead, Optional},
    {u"RearAbove", &D::RearAbove, Optional},
    {u"RearRight", &D::RearRight, Optional},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLMastlessDozer) {
  // With no lookup and no separate orders, the dozer is found by position and its rows are handled
  // in table order. An older document holding only the seven required values can still be read.
  // Optional eases reading alone, though: when modifying, an absent MeasureSlant or reference
  // point still counts as a failure.
  static const machinexml::RecordType<D> type{
      .kind = xmldoc::RecordKind::Standard(u"MastlessDozer"),
      .fields = kMastlessDozer,
  };
  return type;
}
