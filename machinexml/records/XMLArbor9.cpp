// The Arbor9 control interface.
#include "machinexml/records/XMLArbor9.h"

#include <algorithm>
#include <span>

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using R = XMLArbor9;
using Gain = XMLArbor9::DifferentialGain;

namespace {

// The constant <Type> row and the lookup key both take this array, so what create writes is what
// the lookup compares with. It is a named array because a string literal cannot be a template
// argument, as FixedTypeKey needs here.
constexpr WCHAR kType[] = u"Arbor9";
// Appending, reading and removing items must agree on this name; row 47 of the field table spells
// the same text out again.
constexpr WCHAR kGainElement[] = u"DifferentialGain";

// The table an empty one stands for: one item when created, this pair when modified (which
// is read back as the one item).
const Gain kCreatedDefault[] = {{0, 9999, 0}};
// ReadGains recognises this pair by its exact numbers. If they change, pairs already stored in
// documents no longer collapse and come back as an ordinary table of two items.
const Gain kModifiedDefault[] = {{0, 100, 0}, {101, 9999, 1500}};

// Appends one element per item, in table order, and puts the three values inside it. The first
// failed append ends the loop with false, and items appended before it stay in the parent, since
// nothing is undone here. Create and modify share this function and differ only in the span they
// pass for an empty table.
bool AppendGains(xmldoc::RecordIO &io, std::span<const Gain> gains, const IXMLDOMNodePtr &e) {
  for (const Gain &g : gains) {
    IXMLDOMNodePtr item;
    if (!io.AppendElement(e, kGainElement, item, u"CreateRecord (DifferentialGain)") ||
        !io.AppendInt(item, u"RangeStart", g.RangeStart) || !io.AppendInt(item, u"RangeEnd", g.RangeEnd) ||
        !io.AppendInt(item, u"Gain", g.Gain))
      return false;
  }
  // Neither caller passes an empty span, because an empty table is swapped for a default first, so
  // success means that at least one item was written.
  return true;
}

// Every item that holds its three values, in order; the stored form of the empty table read
// as the one default item. Never fails.
bool ReadGains(xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
  // The caller's record may already hold a table; without this, the stored items would be added
  // behind the old ones.
  r.DifferentialGains.clear();
  IXMLDOMNodePtr item;
  // k counts the elements found, not the items kept, so a passed-over item does not end the loop.
  // With three elements of which the second lacks Gain, k runs 0, 1, 2, the search at 3 fails, and
  // the table holds the first and third.
  for (int k = 0; io.FindElement(e, kGainElement, item, u"Extract Record", k); ++k) {
    Gain g;
    // The three results are kept apart so that every value is tried even when an earlier one is
    // missing; joining the calls with && would stop at the first failure.
    const bool start = io.ExtractInt(item, u"RangeStart", g.RangeStart);
    const bool end = io.ExtractInt(item, u"RangeEnd", g.RangeEnd);
    const bool gain = io.ExtractInt(item, u"Gain", g.Gain);
    if (start && end && gain) r.DifferentialGains.push_back(g);
  }
  // The match needs both items, in this order, with equal values. An empty table rewritten by
  // modify is stored as (0, 100, 0), (101, 9999, 1500) and becomes (0, 9999, 0) here. The record
  // is then no longer empty, so its next modify stores that one item instead of the pair. A
  // document with no items at all leaves the table empty; no default is filled in.
  if (std::ranges::equal(r.DifferentialGains, kModifiedDefault)) r.DifferentialGains.assign(1, kCreatedDefault[0]);
  // A constant true keeps missing or incomplete items from failing the extract of the whole
  // interface.
  return true;
}

// The three functions are, in order, those for create, read and modify. The field table keeps the
// address of this object, so it must live as long as the table does.
const xmldoc::FieldPart<R> kGainTable{
    [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
      // Both branches are spelled out as spans because an array and a vector have no common type
      // for the conditional operator. The span only refers to the static default or to the
      // record's own vector; no item is copied.
      return AppendGains(io, r.DifferentialGains.empty() ? std::span<const Gain>(kCreatedDefault)
                                                          : std::span<const Gain>(r.DifferentialGains),
                         e);
    },
    ReadGains,
    [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
      // The old items must go before the append, or the stored table would hold both sets. The
      // result is not tested, so an interface that had no items is handled like any other.
      io.RemoveAll(e, kGainElement);
      return AppendGains(io, r.DifferentialGains.empty() ? std::span<const Gain>(kModifiedDefault)
                                                          : std::span<const Gain>(r.DifferentialGains),
                         e);
    },
};

// In the order create writes them. The optional values count neither when read nor when
// rewritten.
constexpr auto Opt = Optional;
// The gain table's row takes Opt but not OptW: reading it never counts, while its rewrite is not
// marked optional.
constexpr auto OptW = WriteOptional;
// kReadOrder refers to these rows by position, so inserting or moving a row shifts the numbers
// there and in the trailing comments. Row 0 is absent from that order, as its text is constant and
// the lookup has already matched it. The other 47 rows appear once each, with 42 moved between 16
// and 17.
const FieldDef<R> kArbor9[] = {
    {u"Type", Constant(kType)},                                                        // 0
    {u"ConnectionType", machinexml::Nested<&R::Comms>()},                              // 1
    {u"CrossSlopeOffset", &R::CrossSlopeOffset},                                       // 2
    {u"MainSlopeOffset", &R::MainSlopeOffset},                                         // 3
    {u"BladeMainSlopeOffset", &R::BladeMainSlopeOffset, Opt, OptW},                    // 4
    {u"RotationOffset", &R::RotationOffset, Opt, OptW},                                // 5
    {u"LeftRaiseElevationValveOffset", &R::LeftRaiseElevationValveOffset},             // 6
    {u"LeftLowerElevationValveOffset", &R::LeftLowerElevationValveOffset},             // 7
    {u"RightRaiseElevationValveOffset", &R::RightRaiseElevationValveOffset},           // 8
    {u"RightLowerElevationValveOffset", &R::RightLowerElevationValveOffset},           // 9
    {u"LeftSideShiftValveOffset", &R::LeftSideShiftValveOffset, Opt, OptW},            // 10
    {u"RightSideShiftValveOffset", &R::RightSideShiftValveOffset, Opt, OptW},          // 11
    {u"RaiseElevationValveGain", &R::RaiseElevationValveGain},                         // 12
    {u"LowerElevationValveGain", &R::LowerElevationValveGain},                         // 13
    {u"SlopeValveGain", &R::SlopeValveGain},                                           // 14
    {u"LeftSideShiftValveGain", &R::LeftSideShiftValveGain, Opt, OptW},                // 15
    {u"RightSideShiftValveGain", &R::RightSideShiftValveGain, Opt, OptW},              // 16
    {u"LeftValveType", &R::LeftValveType},                                             // 17
    {u"LeftValveDrive", &R::LeftValveDrive},                                           // 18
    {u"LeftValvePWMFrequency", &R::LeftValvePWMFrequency},                             // 19
    {u"LeftDither", &R::LeftDither},                                                   // 20
    {u"LeftValveDitherFrequency", &R::LeftValveDitherFrequency},                       // 21
    {u"LeftValveMaxCurrent", &R::LeftValveMaxCurrent},                                 // 22
    {u"LeftValveHysteresis", &R::LeftValveHysteresis},                                 // 23
    {u"RightValveType", &R::RightValveType},                                           // 24
    {u"RightValveDrive", &R::RightValveDrive},                                         // 25
    {u"RightValvePWMFrequency", &R::RightValvePWMFrequency},                           // 26
    {u"RightDither", &R::RightDither},                                                 // 27
    {u"RightValveDitherFrequency", &R::RightValveDitherFrequency},                     // 28
    {u"RightValveMaxCurrent", &R::RightValveMaxCurrent},                               // 29
    {u"RightValveHysteresis", &R::RightValveHysteresis},                               // 30
    {u"JoystickElevNull", &R::JoystickElevNull},                                       // 31
    {u"JoystickTiltNull", &R::JoystickTiltNull},                                       // 32
    {u"ElevationDeadband", &R::ElevationDeadband},                                     // 33
    {u"Quickpair", &R::Quickpair},                                                     // 34
    {u"BladeTimeConstant", &R::BladeTimeConstant},                                     // 35
    {u"MainfallCutout", &R::MainfallCutout},                                           // 36
    {u"ValveBoostAmplitude", &R::ValveBoostAmplitude},                                 // 37
    {u"ValveBoostDuration", &R::ValveBoostDuration},                                   // 38
    {u"ValveBoostAmplitudeSlope", &R::ValveBoostAmplitudeSlope},                       // 39
    {u"ValveBoostDurationSlope", &R::ValveBoostDurationSlope},                         // 40
    {u"BoostRaiseOnly", &R::BoostRaiseOnly},                                           // 41
    {u"SwitchConfiguration", &R::SwitchConfiguration},                                 // 42
    {u"LeftAverage", &R::LeftAverage},                                                 // 43
    {u"RightAverage", &R::RightAverage},                                               // 44
    {u"WorkingWindow", &R::WorkingWindow, Opt, OptW},                                  // 45
    {u"SideShiftAutoEnable", &R::SideShiftAutoEnable, Opt, OptW},                      // 46
    {u"DifferentialGain", &kGainTable, Opt},                                           // 47
};
// Extract and modify: the switch configuration right after the side-shift gains.
const int kReadOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          42, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                          32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLArbor9) {
  // Built once, on the first call, and shared by later ones. It refers to the static tables above.
  // Extract and modify get the same explicit order; create has none and follows the table.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"Arbor9"),
      .fields = kArbor9,
      .extractOrder = kReadOrder,
      .modifyOrder = kReadOrder,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::CreateIfFlag,
      .rebuild = machinexml::Rebuild::AtIndexZero,
  };
  return type;
}
