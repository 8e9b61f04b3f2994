// The Kinelo control interface.
#include "machinexml/records/XMLKinelo.h"

#include <charconv>
#include <cmath>
#include <string>

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::FieldPart;
using xmldoc::RecordIO;
using R = XMLKinelo;
using Entry = XMLKinelo::FOPDTEntry;

namespace {

// This one constant is both the text create writes into Type and the text FixedTypeKey searches
// for, so a record written here can be found again. It is a named array because it also serves as
// a template argument.
constexpr WCHAR kType[] = u"Kinelo";

// ---- The points of interest: slot i (0 to 4) written, read and updated as its own record
// with the interface as parent, read and updated by the Name the slot holds ----

template <size_t Slot>
const FieldPart<R> *PointOfInterest() {
  // Each Slot value gets its own static part, which lives as long as the program, so the table can
  // keep the pointer. The lambdas capture nothing; the slot reaches them through the template
  // argument.
  static const FieldPart<R> part{
      [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        // The interface element e is passed as parent, which puts the point inside this interface
        // and not directly under the machine. The nested result is handed back, so a point that
        // fails to write fails its row.
        return machinexml::Machine(io).CreateRecord(r.PointOfInterest[Slot], e);
      },
      [](RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
        // The index is 0 for every slot, since the slot number is not a position in the document.
        // A caller who wants five different points must fill in the five names before extracting.
        return machinexml::Machine(io).ExtractRecord(r.PointOfInterest[Slot], 0, e);
      },
      [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        // A failure here is judged by the row: slots 1 and 4 count it at once, while slots 2, 3
        // and 5 carry Created and fall back on creating the point.
        return machinexml::Machine(io).ModifyRecord(r.PointOfInterest[Slot], 0, e);
      }};
  return &part;
}

// ---- The nine maximum blade offsets: optional when read; one that cannot be rewritten is
// removed and appended anew; none counts ----

constexpr const WCHAR *kMaxBladeOffset[9] = {u"MaxBladeOffset_a1", u"MaxBladeOffset_a2", u"MaxBladeOffset_a3",
                                             u"MaxBladeOffset_a4", u"MaxBladeOffset_a5", u"MaxBladeOffset_a6",
                                             u"MaxBladeOffset_a7", u"MaxBladeOffset_a8", u"MaxBladeOffset_a9"};

// One table row stands for all nine elements, and the loops keep kMaxBladeOffset[i] and
// MaxBladeOffset[i] in step: index 0 is _a1 and index 8 is _a9. The name array and the member
// array must keep the same length.
const FieldPart<R> kMaxBladeOffsets{
    [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
      // Create is the strict case: the first failed append ends the loop and fails the row,
      // leaving the offsets before it in place.
      for (size_t i = 0; i < r.MaxBladeOffset.size(); ++i)
        if (!io.AppendDouble(e, kMaxBladeOffset[i], r.MaxBladeOffset[i])) return false;
      return true;
    },
    [](RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
      // The result of each read is dropped on purpose, so that one missing offset does not keep
      // the later ones from being read.
      for (size_t i = 0; i < r.MaxBladeOffset.size(); ++i) io.ExtractDouble(e, kMaxBladeOffset[i], r.MaxBladeOffset[i]);
      return true;
    },
    [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
      for (size_t i = 0; i < r.MaxBladeOffset.size(); ++i) {
        // If only _a5 is missing, the other eight are rewritten where they stand; for _a5 the
        // rewrite fails, the removal finds nothing and the append adds it after the existing
        // children.
        if (io.ModifyDouble(e, kMaxBladeOffset[i], r.MaxBladeOffset[i])) continue;
        io.RemoveElement(e, kMaxBladeOffset[i], 0);
        io.AppendDouble(e, kMaxBladeOffset[i], r.MaxBladeOffset[i]);
      }
      return true;
    },
};

// ---- The FOPDT lists: written and rewritten, never read ----

// "%.8f" of the six values, comma-separated, with a decimal point whatever the locale.
CString EntryText(const Entry &entry) {
  // For values starting 1.5 and -2 the text begins "1.50000000,-2.00000000". The comma is added
  // only once the text is non-empty, so there is none before the first value or after the last.
  std::string text;
  char buffer[400]; // the longest double in fixed notation with eight decimals is 318 characters
  for (double v : {entry.Value1, entry.Value2, entry.Value3, entry.Value4, entry.Value5, entry.Value6}) {
    if (!text.empty()) text += ',';
    // std::to_chars ignores the locale; a decimal comma would be indistinguishable from the
    // separators. It writes no terminating zero, so the text is taken up to result.ptr, and the
    // buffer holds any finite double in this format, so the error code needs no test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 8);
    text.append(buffer, result.ptr);
  }
  return CString::FromUtf8(text);
}

// Create and modify share this routine. An empty list still yields its element, without children.
// Nothing checks the Index values: two entries with Index 7 give two children named Index7, in
// list order. When an entry fails, the element and the entries already appended stay in the
// document.
bool AppendList(RecordIO &io, const std::vector<Entry> &list, const IXMLDOMNodePtr &e, const WCHAR *name,
                const WCHAR *context) {
  IXMLDOMNodePtr element;
  if (!io.AppendElement(e, name, element, context)) return false;
  for (const Entry &entry : list)
    if (!io.AppendString(element, CString::FromUtf8("Index" + std::to_string(entry.Index)), EntryText(entry)))
      return false;
  return true;
}

template <std::vector<Entry> R::*List, const WCHAR *Name, const WCHAR *Context>
const FieldPart<R> *FOPDTList() {
  // Every combination of list, name and context gets its own static part, as with the points of
  // interest. The empty middle slot means there is no reader, so the rows using this part must
  // keep Skip in their read column.
  static const FieldPart<R> part{
      [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return AppendList(io, r.*List, e, Name, Context); },
      nullptr,
      [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        // The removal has to come before the append. In the other order index 0 would still be the
        // old list, but an absent old list would make it the new one, which would then be deleted.
        io.RemoveElement(e, Name, 0); // the first one only; none is no error
        return AppendList(io, r.*List, e, Name, Context);
      }};
  return &part;
}

constexpr WCHAR kElevationFOPDT[] = u"ElevationFOPDT";
constexpr WCHAR kSlopeFOPDT[] = u"SlopeFOPDT";
constexpr WCHAR kElevationContext[] = u"CreateRecord (Kinelo Elevation FOPDT)";
constexpr WCHAR kSlopeContext[] = u"CreateRecord (Kinelo Slope FOPDT)";

// ---- The gains of older documents ----

// The three gains read as integers; one that is not an integer but a number other than 0
// takes that number truncated toward zero (passed over when it is beyond the int range).
// Never counts.
const FieldPart<R> kGainsOfOlderDocuments{
    nullptr,
    [](RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
      // The braces need three pairs of one type. std::pair deduces each name as a pointer, so
      // literals of different lengths still match, and the three members are all int32_t.
      for (auto [name, gain] : {std::pair{u"ElevationValveRaiseGain", &R::ElevationValveRaiseGain},
                                std::pair{u"ElevationValveLowerGain", &R::ElevationValveLowerGain},
                                std::pair{u"SlopeValveGain", &R::SlopeValveGain}}) {
        // Zero doubles as the mark for "no usable number", which is why a gain written as 0.0 is
        // passed over below.
        double number = 0.0;
        io.ExtractDouble(e, name, number);
        // The integer form wins when it can be read. Otherwise the number decides: 12.7 gives 12,
        // -3.9 gives -3, and 0.4, being other than 0, sets the gain to 0.
        if (io.ExtractInt(e, name, r.*gain) || number == 0.0) continue;
        const double truncated = std::trunc(number);
        // The range is tested before the cast because converting a double beyond int32_t is
        // undefined behaviour. The test follows the truncation, so 2147483647.9 is accepted as
        // 2147483647 while 2147483648.0 is not; a NaN fails both comparisons and is passed over
        // too.
        if (truncated >= -2147483648.0 && truncated <= 2147483647.0) r.*gain = static_cast<int32_t>(truncated);
      }
      return true;
    },
    nullptr,
};

// Short names to keep the table's columns readable: Opt goes in the read column, OptW and Created
// in the write column.
constexpr auto Opt = Optional;
constexpr auto OptW = WriteOptional;
constexpr auto Created = AppendOnFailureCounted; // a point that cannot be updated is created

// In the order create writes them.
const FieldDef<R> kKinelo[] = {
    {u"Type", Constant(kType)},                                                                // 0
    {u"IMUTrackDistance", &R::IMUTrackDistance},                                               // 1
    {u"ElevationValveRaiseGain", &R::ElevationValveRaiseGain, Skip},                           // 2
    {u"ElevationValveLowerGain", &R::ElevationValveLowerGain, Skip},                           // 3
    {u"SlopeValveGain", &R::SlopeValveGain, Skip},                                             // 4
    {u"ElevationValveRaiseOffset", &R::ElevationValveRaiseOffset},                             // 5
    {u"ElevationValveLowerOffset", &R::ElevationValveLowerOffset},                             // 6
    {u"SlopeValveLowerOffset", &R::SlopeValveLowerOffset},                                     // 7
    {u"SlopeValveRaiseOffset", &R::SlopeValveRaiseOffset},                                     // 8
    {u"ValveType", &R::ValveType},                                                             // 9
    {u"BladeType", &R::BladeType, Opt, OptW},                                                  // 10
    {u"BodyIMUOrientation", &R::BodyIMUOrientation, Opt, OptW},                                // 11
    {u"IMUOrientation", &R::IMUOrientation, Opt, OptW},                                        // 12
    {u"PointOfInterest", PointOfInterest<0>()},                                                // 13
    {u"PointOfInterest", PointOfInterest<1>(), Opt, Created},                                  // 14
    {u"PointOfInterest", PointOfInterest<2>(), Opt, Created},                                  // 15
    {u"PointOfInterest", PointOfInterest<3>()},                                                // 16
    {u"PointOfInterest", PointOfInterest<4>(), Opt, Created},                                  // 17
    {u"BodyCrossSlopeOffset", &R::BodyCrossSlopeOffset, Opt, OptW},                            // 18
    {u"BodyMainSlopeOffset", &R::BodyMainSlopeOffset, Opt, OptW},                              // 19
    {u"BodyYawOffset", &R::BodyYawOffset, Opt, OptW},                                          // 20
    {u"FrameCrossSlopeOffset", &R::FrameCrossSlopeOffset, Opt, OptW},                          // 21
    {u"FrameMainSlopeOffset", &R::FrameMainSlopeOffset, Opt, OptW},                            // 22
    {u"FrameYawOffset", &R::FrameYawOffset, Opt, OptW},                                        // 23
    {u"CrossSlopeOffset", &R::CrossSlopeOffset, Opt, OptW},                                    // 24
    {u"MainSlopeOffset", &R::MainSlopeOffset, Opt, OptW},                                      // 25
    {u"YawOffset", &R::YawOffset, Opt, OptW},                                                  // 26
    {u"HeadingCalibration1", &R::HeadingCalibration1, Opt, OptW},                              // 27
    {u"HeadingCalibration2", &R::HeadingCalibration2, Opt, OptW},                              // 28
    {u"HeadingCalibration3", &R::HeadingCalibration3, Opt, OptW},                              // 29
    {u"LastElevationValveRaiseGain", &R::LastElevationValveRaiseGain, Skip, OptW},             // 30
    {u"LastElevationValveLowerGain", &R::LastElevationValveLowerGain, Skip, OptW},             // 31
    {u"LastSlopeValveRaiseGain", &R::LastSlopeValveRaiseGain, Skip, OptW},                     // 32
    {u"LastSlopeValveLowerGain", &R::LastSlopeValveLowerGain, Skip, OptW},                     // 33
    {u"LastElevationValveRaiseOffset", &R::LastElevationValveRaiseOffset, Skip, OptW},         // 34
    {u"LastElevationValveLowerOffset", &R::LastElevationValveLowerOffset, Skip, OptW},         // 35
    {u"LastSlopeValveLowerOffset", &R::LastSlopeValveLowerOffset, Skip, OptW},                 // 36
    {u"LastSlopeValveRaiseOffset", &R::LastSlopeValveRaiseOffset, Skip, OptW},                 // 37
    {u"Use3IMU", &R::Use3IMU, Opt, OptW},                                                      // 38
    {u"BladeMinEdgeDistance", &R::BladeMinEdgeDistance, Opt, OptW},                            // 39
    {u"BladeMaxEdgeDistance", &R::BladeMaxEdgeDistance, Opt, OptW},                            // 40
    {u"WorkingWindow", &R::WorkingWindow, Opt, OptW},                                          // 41
    {u"MaxBladeOffset_a1", &kMaxBladeOffsets, Opt, OptW},                                      // 42
    {kElevationFOPDT, FOPDTList<&R::ElevationFOPDT, kElevationFOPDT, kElevationContext>(), Skip}, // 43
    {kSlopeFOPDT, FOPDTList<&R::SlopeFOPDT, kSlopeFOPDT, kSlopeContext>(), Skip},                // 44
    {u"ElevationValveRaiseGain", &kGainsOfOlderDocuments, Opt, WriteSkip, nullptr, false},       // 45
};
// Extract: the gains (older forms first), the distance, the valve offsets and kinds, the
// points of interest, the rest.
const int kExtractOrder[] = {45, 1,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                             23, 24, 25, 26, 27, 28, 29, 38, 39, 40, 41, 42};
// Modify: the points of interest in the slot order 1, 4, 2, 3, 5; the lists last.
const int kModifyOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 14, 15, 17, 18, 19, 20, 21, 22,
                            23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};

} // namespace

// The three paths use different parts of kKinelo. Create follows the table. Extract starts with
// row 45, which reads the gains in place of rows 2 to 4, and leaves out the rows marked Skip.
// Modify leaves out row 0, since Type is what the interface is found by, and row 45, which only
// reads.
MC_MACHINE_RECORD_TYPE(XMLKinelo) {
  // Both orders are indexes into kKinelo: a row inserted in the middle shifts every later number,
  // and a new row has to be entered in each order that should handle it. The lookup by type is
  // needed because ControlInterface is an element name shared by different kinds of interface.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"Kinelo"),
      .fields = kKinelo,
      .extractOrder = kExtractOrder,
      .modifyOrder = kModifyOrder,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
