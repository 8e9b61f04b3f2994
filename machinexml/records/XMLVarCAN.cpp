// The VarCAN control interface.
#include "machinexml/records/XMLVarCAN.h"

#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;
using R = XMLVarCAN;

namespace {

// In the order create writes them; the type is the key, not a value.
const FieldDef<R> kVarCAN[] = {
    {u"Type", &R::Type, Skip, WriteSkip},
    {u"NoplexoTimeout", &R::NoplexoTimeout},
    {u"LeftRearRaiseValveGain", &R::LeftRearRaiseValveGain},
    {u"LeftRearLowerValveGain", &R::LeftRearLowerValveGain},
    {u"RightRearRaiseValveGain", &R::RightRearRaiseValveGain},
    {u"RightRearLowerValveGain", &R::RightRearLowerValveGain},
    {u"LeftRearRaiseValveOffset", &R::LeftRearRaiseValveOffset},
    {u"LeftRearLowerValveOffset", &R::LeftRearLowerValveOffset},
    {u"RightRearRaiseValveOffset", &R::RightRearRaiseValveOffset},
    {u"RightRearLowerValveOffset", &R::RightRearLowerValveOffset},
    {u"LeftFrontRaiseValveGain", &R::LeftFrontRaiseValveGain},
    {u"LeftFrontLowerValveGain", &R::LeftFrontLowerValveGain},
    {u"RightFrontRaiseValveGain", &R::RightFrontRaiseValveGain},
    {u"RightFrontLowerValveGain", &R::RightFrontLowerValveGain},
    {u"LeftFrontRaiseValveOffset", &R::LeftFrontRaiseValveOffset},
    {u"LeftFrontLowerValveOffset", &R::LeftFrontLowerValveOffset},
    {u"RightFrontRaiseValveOffset", &R::RightFrontRaiseValveOffset},
    {u"RightFrontLowerValveOffset", &R::RightFrontLowerValveOffset},
    {u"SteeringGainFront", &R::SteeringGainFront},
    {u"SteeringGainRear", &R::SteeringGainRear},
    {u"CrossTrackGainFront", &R::CrossTrackGainFront},
    {u"CrossTrackGainRear", &R::CrossTrackGainRear},
    {u"LeftRearDeadband", &R::LeftRearDeadband},
    {u"RightRearDeadband", &R::RightRearDeadband},
    {u"LeftFrontDeadband", &R::LeftFrontDeadband},
    {u"RightFrontDeadband", &R::RightFrontDeadband},
    {u"ExternalSwitches", &R::ExternalSwitches},
};

// The record's own type text; an empty one is refused rather than searched for.
RecordLookup VarCANLookup(const R &r, Operation op, int index) {
  // Checked before any search, so an empty text never becomes a key. A caller has to fill in Type
  // before extract as well, since extract does not supply it.
  if (r.Type.IsEmpty()) {
    // Each refusal carries the text of its own operation. The default branch takes extract and
    // whatever else is neither modify nor remove, so every path returns.
    switch (op) {
    case Operation::Modify: return RecordLookup::Refuse(u"Modify VarCAN Record: Type is empty");
    case Operation::Remove: return RecordLookup::Refuse(u"Remove VarCAN Record: Type is empty");
    default: return RecordLookup::Refuse(u"Extract VarCAN Record: Type is empty");
    }
  }
  // The key list holds just the one text, and index is where the search starts, not a count of
  // matches. With types A, B, A at positions 0 to 2, Type A and index 1 give position 2.
  return machinexml::TypeKey({r.Type}, index);
}

} // namespace

// The lookup and the skipped Type row depend on each other: the key is already in the record, so
// reading or rewriting it would add nothing. The last two settings make a failed modify
// far-reaching: with the create flag, two interfaces of this Type become one if a single required
// gain cannot be written.
MC_MACHINE_RECORD_TYPE(XMLVarCAN) {
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"VarCAN"),
      .fields = kVarCAN,
      .lookup = VarCANLookup,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
