// The trencher control interfaces: Trencor, Vermeer and Tesmec.
#include "machinexml/records/XMLTrencherInterfaces.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;

namespace {

// Describes three trencher control interfaces that share one element name and differ by the text
// in <Type>. Each has a constant type text, a table of rows in create order and a descriptor
// joining the two with the rules for a missing or failed record. The text is used both as the
// constant first row and as the lookup key, so what create writes is what extract, modify and
// remove search for. Where modify needs another sequence, an array of row positions gives it, and
// it must be kept in step with its table.
constexpr WCHAR kTrencor[] = u"Trencor";
// A named array and not a literal at each use, since FixedTypeKey takes it as a template argument.
constexpr WCHAR kVermeer[] = u"Vermeer";
constexpr WCHAR kTesmec[] = u"Tesmec";

// In the order create writes them: the multipliers last.
const FieldDef<XMLTrencor> kTrencorRows[] = {
    {u"Type", Constant(kTrencor)},                                              // 0
    {u"NoplexoTimeout", &XMLTrencor::NoplexoTimeout},                           // 1
    {u"BodySensorInUse", &XMLTrencor::BodySensorInUse},                         // 2
    {u"LeftRaiseValveGain", &XMLTrencor::LeftRaiseValveGain},                   // 3
    {u"LeftLowerValveGain", &XMLTrencor::LeftLowerValveGain},                   // 4
    {u"RightRaiseValveGain", &XMLTrencor::RightRaiseValveGain},                 // 5
    {u"RightLowerValveGain", &XMLTrencor::RightLowerValveGain},                 // 6
    {u"LeftRaiseValveOffset", &XMLTrencor::LeftRaiseValveOffset},               // 7
    {u"LeftLowerValveOffset", &XMLTrencor::LeftLowerValveOffset},               // 8
    {u"RightRaiseValveOffset", &XMLTrencor::RightRaiseValveOffset},             // 9
    {u"RightLowerValveOffset", &XMLTrencor::RightLowerValveOffset},             // 10
    {u"LeftDeadband", &XMLTrencor::LeftDeadband},                               // 11
    {u"RightDeadband", &XMLTrencor::RightDeadband},                             // 12
    {u"ElevationWorkingWindow", &XMLTrencor::ElevationWorkingWindow},           // 13
    {u"SteeringWorkingWindow", &XMLTrencor::SteeringWorkingWindow},             // 14
    {u"ExternalSwitches", &XMLTrencor::ExternalSwitches},                       // 15
    {u"Multipliers", machinexml::Nested<&XMLTrencor::Multipliers>()},           // 16
};
// Modify rewrites the multipliers right after the time-out.
const int kTrencorModifyOrder[] = {1, 16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// No order array points into this table, so its rows carry no numbers and can be moved without
// renumbering. Moving one still changes the order in which create writes the elements.
const FieldDef<XMLVermeer> kVermeerRows[] = {
    {u"Type", Constant(kVermeer)},
    {u"CanPort", &XMLVermeer::CanPort},
    {u"ElevationRaiseValveGain", &XMLVermeer::ElevationRaiseValveGain},
    {u"ElevationLowerValveGain", &XMLVermeer::ElevationLowerValveGain},
    {u"TiltRaiseValveGain", &XMLVermeer::TiltRaiseValveGain},
    {u"TiltLowerValveGain", &XMLVermeer::TiltLowerValveGain},
    {u"ElevationRaiseValveOffset", &XMLVermeer::ElevationRaiseValveOffset},
    {u"ElevationLowerValveOffset", &XMLVermeer::ElevationLowerValveOffset},
    {u"TiltRaiseValveOffset", &XMLVermeer::TiltRaiseValveOffset},
    {u"TiltLowerValveOffset", &XMLVermeer::TiltLowerValveOffset},
};

// The body-sensor switch: optional when read; when it cannot be rewritten, every one goes and
// one is appended, and only a failed append counts.
const FieldDef<XMLTesmec> kTesmecRows[] = {
    {u"Type", Constant(kTesmec)},                                                          // 0
    {u"NoplexoTimeout", &XMLTesmec::NoplexoTimeout},                                       // 1
    {u"BodySensorInUse", &XMLTesmec::BodySensorInUse, Optional, ReplaceAllOnFailureCounted}, // 2
    {u"Multipliers", machinexml::Nested<&XMLTesmec::Multipliers>()},                       // 3
};
// Row 0 is left out, since an interface found by its type already holds the right <Type>. The
// switch comes last, so the required values are rewritten before the one that may be removed and
// appended again; an appended switch can then stand after <Multipliers>, unlike in a newly created
// interface.
const int kTesmecModifyOrder[] = {1, 3, 2};

} // namespace

// AtAnyIndex makes the rebuild reach further than the element addressed: a modify failing at index
// 2 with the create flag removes every Trencor interface of the parent and leaves one new one.
// Interfaces of other types are untouched, because the lookup key limits the replacement to this
// type.
MC_MACHINE_RECORD_TYPE(XMLTrencor) {
  static const RecordType<XMLTrencor> type{
      .kind = machinexml::ControlInterfaceKind(u"Trencor"),
      .fields = kTrencorRows,
      .modifyOrder = kTrencorModifyOrder,
      .lookup = machinexml::FixedTypeKey<XMLTrencor, kTrencor>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}

// A missing Vermeer interface is created whatever the flag says, and nothing is removed first.
MC_MACHINE_RECORD_TYPE(XMLVermeer) {
  // The two rules differ in what they remove. A missing interface is simply added, whereas a
  // failed modify at index 0 with the flag clears the stored Vermeer interfaces first. At index 1
  // a failed modify just fails.
  static const RecordType<XMLVermeer> type{
      .kind = machinexml::ControlInterfaceKind(u"Vermeer"),
      .fields = kVermeerRows,
      .lookup = machinexml::FixedTypeKey<XMLVermeer, kVermeer>,
      .whenMissing = machinexml::WhenMissing::CreateAlways,
      .rebuild = machinexml::Rebuild::AtIndexZero,
  };
  return type;
}

// Follows the Trencor rules for missing and failed records. The append context changes only the
// wording of error texts; the element written and the type searched for stay the same.
MC_MACHINE_RECORD_TYPE(XMLTesmec) {
  static const RecordType<XMLTesmec> type{
      .kind = machinexml::ControlInterfaceKind(u"Tesmec").WithAppendContext(u"CreateRecord (tesmec)"),
      .fields = kTesmecRows,
      .modifyOrder = kTesmecModifyOrder,
      .lookup = machinexml::FixedTypeKey<XMLTesmec, kTesmec>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
