// The trencher.
#include "machinexml/records/XMLTrencher.h"

#include "machinexml/records/InclinometerOrNodeID.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::FieldPart;
using xmldoc::RecordIO;
using xmldoc::RecordKind;
using T = XMLTrencher;

namespace {

// Maps the trencher to its document element and keeps older documents readable. A table of rows
// drives create, extract and modify, with a separate order for modify. Each entry of this type
// links an older offset element to one inclinometer of the trencher and one value inside it, so a
// single loop can read all the older children and another can remove them. Their row stands after
// the two inclinometer rows, so that an older offset replaces the one just read from the nested
// inclinometer.
struct OlderOffset {
  const WCHAR *element;
  XMLInclinometer T::*inclinometer;
  double XMLInclinometer::*value;
};
// Two member pointers are applied in turn: for "BoomRollOffset" the first selects BoomInclinometer
// in the trencher and the second selects RollOffset in that inclinometer. Supporting another older
// child takes only a new entry, since reading and removing both loop over this table.
constexpr OlderOffset kOlderOffsets[] = {
    {u"BodyPitchOffset", &T::BodyInclinometer, &XMLInclinometer::PitchOffset},
    {u"BodyRollOffset", &T::BodyInclinometer, &XMLInclinometer::RollOffset},
    {u"BoomPitchOffset", &T::BoomInclinometer, &XMLInclinometer::PitchOffset},
    {u"BoomRollOffset", &T::BoomInclinometer, &XMLInclinometer::RollOffset},
};

// The older pitch and roll children: never written; read over the inclinometers' offsets
// when present (their absence changes nothing); removed, every one, by modify.
const FieldPart<T> kOlderOffsetRows{
    nullptr,
    [](RecordIO &io, T &r, const IXMLDOMNodePtr &e) {
      for (const OlderOffset &o : kOlderOffsets) {
        // Reading into a local keeps the inclinometer's offset as it was when the older element is
        // present but its text cannot be read as a number.
        double value = 0.0;
        // The presence test comes first, so an absent child is not even tried. With
        // <BodyPitchOffset> holding 1.5, BodyInclinometer.PitchOffset becomes 1.5 whatever the
        // nested inclinometer gave.
        if (e.ChildElement(o.element) && io.ExtractDouble(e, o.element, value)) (r.*o.inclinometer).*o.value = value;
      }
      // Returned whatever the loop met, so the older children cannot make an extract fail.
      return true;
    },
    [](RecordIO &io, const T &, const IXMLDOMNodePtr &e) {
      // Once modify has written the inclinometers, an older child left behind would override the
      // new offsets at the next extract.
      for (const OlderOffset &o : kOlderOffsets) io.RemoveAll(e, o.element);
      return true;
    },
};

// Both names are arrays because they are passed as template arguments, where a string literal is
// not allowed.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";

// In document order. The values after the offsets are optional when read; modify writes one
// that cannot be rewritten in place anew (every stored element of the name removed), and only
// a failed fresh write counts.
const FieldDef<T> kTrencher[] = {
    {u"Model", &T::Model, Optional, ReplaceAllOnFailureCounted},                                      // 0
    {u"BoomLength", &T::BoomLength},                                                                  // 1
    {u"PivotHeight", &T::PivotHeight},                                                                // 2
    {u"WheelRadius", &T::WheelRadius},                                                                // 3
    {u"Inclinometer", machinexml::InclinometerOrNodeID<&T::BodyInclinometer, kBodySensorID>()},       // 4
    {u"Inclinometer", machinexml::InclinometerOrNodeID<&T::BoomInclinometer, kBoomSensorID>()},       // 5
    {u"MainOffsetRight", &T::MainOffsetRight},                                                        // 6
    {u"MainOffsetAhead", &T::MainOffsetAhead},                                                        // 7
    {u"MainOffsetAbove", &T::MainOffsetAbove},                                                        // 8
    {u"AuxOffsetRight", &T::AuxOffsetRight},                                                          // 9
    {u"AuxOffsetAhead", &T::AuxOffsetAhead},                                                          // 10
    {u"AuxOffsetAbove", &T::AuxOffsetAbove},                                                          // 11
    {u"BodyPitchOffset", &kOlderOffsetRows, Optional, WriteOptional, nullptr, false},                 // 12
    {u"PlanFocus", &T::PlanFocus, Optional, ReplaceAllOnFailureCounted},                              // 13
    {u"ProfileFocus", &T::ProfileFocus, Optional, ReplaceAllOnFailureCounted},                        // 14
    {u"OffsetRight", &T::OffsetRight, Optional, ReplaceAllOnFailureCounted},                          // 15
    {u"BoomSlopeAtZero", &T::BoomSlopeAtZero, Optional, ReplaceAllOnFailureCounted},                  // 16
    {u"BoomPivotFloats", &T::BoomPivotFloats, Optional, ReplaceAllOnFailureCounted},                  // 17
    {u"BoomSlideAngle", &T::BoomSlideAngle, Optional, ReplaceAllOnFailureCounted},                    // 18
    {u"TrackPivotOffset", &T::TrackPivotOffset, Optional, ReplaceAllOnFailureCounted},                // 19
};
// Modify: the required values first, the older children removed, then Model and the rest.
const int kTrencherModifyOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, 14, 15, 16, 17, 18, 19};

} // namespace

// The modify order refers to rows by position and lists all twenty, 0 to 19. A row added to the
// table needs its index added there too, or modify would pass it by.
MC_MACHINE_RECORD_TYPE(XMLTrencher) {
  static const RecordType<XMLTrencher> type{
      .kind = RecordKind::Standard(u"Trencher"),
      .fields = kTrencher,
      .modifyOrder = kTrencherModifyOrder,
      .whenMissing = machinexml::WhenMissing::ReplaceAlways,
  };
  return type;
}
