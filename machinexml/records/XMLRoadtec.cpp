// The Roadtec control interface.
#include "machinexml/records/XMLRoadtec.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using R = XMLRoadtec;

namespace {

// A named array because a string literal cannot be a template argument. The <Type> row and
// FixedTypeKey share it, so the text written and the text searched for cannot drift apart.
constexpr WCHAR kType[] = u"Roadtec";

// The <Type> row is bound to a constant and has no member in the record. No row is marked
// Optional, so a new row added here also becomes required in documents already stored.
const FieldDef<R> kRoadtec[] = {
    {u"Type", Constant(kType)},
    {u"NoplexoTimeout", &R::NoplexoTimeout},
    {u"LeftRaiseValveGain", &R::LeftRaiseValveGain},
    {u"LeftLowerValveGain", &R::LeftLowerValveGain},
    {u"RightRaiseValveGain", &R::RightRaiseValveGain},
    {u"RightLowerValveGain", &R::RightLowerValveGain},
    {u"LeftRaiseValveOffset", &R::LeftRaiseValveOffset},
    {u"LeftLowerValveOffset", &R::LeftLowerValveOffset},
    {u"RightRaiseValveOffset", &R::RightRaiseValveOffset},
    {u"RightLowerValveOffset", &R::RightLowerValveOffset},
    {u"SteeringGainFront", &R::SteeringGainFront},
    {u"SteeringGainRear", &R::SteeringGainRear},
    {u"CrossTrackGainFront", &R::CrossTrackGainFront},
    {u"CrossTrackGainRear", &R::CrossTrackGainRear},
    {u"LeftDeadband", &R::LeftDeadband},
    {u"RightDeadband", &R::RightDeadband},
    {u"ExternalSwitches", &R::ExternalSwitches},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLRoadtec) {
  // No order arrays are given, so moving a row changes the order of create, extract and modify
  // together. The lookup depends on kType alone, not on the record's values.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"Roadtec"),
      .fields = kRoadtec,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
