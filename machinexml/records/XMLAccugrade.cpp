// The Accugrade control interface.
#include "machinexml/records/XMLAccugrade.h"

#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;
using R = XMLAccugrade;

namespace {

// The type texts by the flags' code; a text outside them reads as "Cat CAN" (no flag).
enum : int32_t { kPlus1, kHBM, kKBX7SLR4, kCatCAN };
// Codes and texts are paired explicitly, so row order need not follow the enum: Cat CAN stands
// first here although its code is 3.
constexpr xmldoc::EnumText kTypeTexts[] = {
    {kCatCAN, u"Cat CAN"}, {kPlus1, u"Plus1"}, {kHBM, u"HBM"}, {kKBX7SLR4, u"KBX7-SLR4"}};
// Shared by the Type row and AccugradeLookup, so the text create writes and the text modify
// searches for come from the same pairs.
const xmldoc::EnumTable kTypes{kTypeTexts};

// Tests the flags in a fixed order, so a record with several set still yields one type: IsPlus1
// and IsHBM together give kPlus1, written as "Plus1". With no flag set the result is kCatCAN,
// which has no flag of its own.
int32_t TypeOf(const R &r) {
  if (r.IsPlus1) return kPlus1;
  if (r.IsHBM) return kHBM;
  if (r.IsKBX7SLR4) return kKBX7SLR4;
  return kCatCAN;
}

// Assigns all three flags, so one left over from earlier use of the record is cleared. Reading
// "HBM" passes 1 and leaves only IsHBM true; "Cat CAN" passes 3, which matches no comparison and
// clears them all. TypeOf then returns the same code again.
void SetType(R &r, int32_t type) {
  r.IsPlus1 = type == kPlus1;
  r.IsHBM = type == kHBM;
  r.IsKBX7SLR4 = type == kKBX7SLR4;
}

// In the order create writes them; the type is written from the flags, read into them and
// never rewritten.
const FieldDef<R> kAccugrade[] = {
    {u"Type", xmldoc::EnumMember<R>{nullptr, TypeOf, SetType, &kTypes}, Required, WriteSkip},
    {u"CanPort", &R::CanPort},
    {u"SideShiftValveType", &R::SideShiftValveType},
    {u"SideShiftValvePWMFrequency", &R::SideShiftValvePWMFrequency},
    {u"SideShiftValveDither", &R::SideShiftValveDither},
    {u"SideShiftValveDitherFrequency", &R::SideShiftValveDitherFrequency},
    {u"SideShiftValveMaxCurrent", &R::SideShiftValveMaxCurrent},
    {u"SideShiftValveHysteresis", &R::SideShiftValveHysteresis},
    {u"SideShiftLeftValveGain", &R::SideShiftLeftValveGain},
    {u"SideShiftRightValveGain", &R::SideShiftRightValveGain},
    {u"SideShiftLeftValveOffset", &R::SideShiftLeftValveOffset},
    {u"SideShiftRightValveOffset", &R::SideShiftRightValveOffset},
    {u"SideShiftDeadband", &R::SideShiftDeadband},
    {u"LeftRaiseValveGain", &R::LeftRaiseValveGain},
    {u"LeftLowerValveGain", &R::LeftLowerValveGain},
    {u"RightRaiseValveGain", &R::RightRaiseValveGain},
    {u"RightLowerValveGain", &R::RightLowerValveGain},
    {u"LeftRaiseValveOffset", &R::LeftRaiseValveOffset},
    {u"LeftLowerValveOffset", &R::LeftLowerValveOffset},
    {u"RightRaiseValveOffset", &R::RightRaiseValveOffset},
    {u"RightLowerValveOffset", &R::RightLowerValveOffset},
    {u"LeftDeadband", &R::LeftDeadband},
    {u"RightDeadband", &R::RightDeadband},
    {u"ExternalSwitches", &R::ExternalSwitches},
    {u"CrossSlopeOffset", &R::CrossSlopeOffset},
    {u"MainSlopeOffset", &R::MainSlopeOffset},
    {u"BladeMainSlopeOffset", &R::BladeMainSlopeOffset},
    {u"RotationOffset", &R::RotationOffset},
    {u"InvertCrossSlope", &R::InvertCrossSlope, Optional},
    {u"InvertMainSlope", &R::InvertMainSlope, Optional},
    {u"InvertBladeMainSlope", &R::InvertBladeMainSlope, Optional},
    {u"InvertRotation", &R::InvertRotation, Optional},
};

// Extract: any of the four texts; modify and remove: the one the flags choose.
RecordLookup AccugradeLookup(const R &r, Operation op, int index) {
  // The flags are a result of the extract, so they cannot narrow the search yet.
  if (op == Operation::Extract) return machinexml::TypeKey({u"Plus1", u"HBM", u"KBX7-SLR4", u"Cat CAN"}, index);
  // A record read as "HBM" whose flags are then changed to Plus1 is looked up as "Plus1", not as
  // the element it was read from.
  return machinexml::TypeKey({xmldoc::EnumToText(kTypes, TypeOf(r))}, index);
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLAccugrade) {
  // Built on the first call and kept for later ones, so nothing here may depend on a particular
  // record; the choice by flags is left to AccugradeLookup, which receives the record.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"Accugrade"),
      .fields = kAccugrade,
      .lookup = AccugradeLookup,
      .whenMissing = machinexml::WhenMissing::CreateAlways,
      .rebuild = machinexml::Rebuild::AtIndexZero,
  };
  return type;
}
