// The Gomaco G+ control interface.
#include "machinexml/records/XMLGomacoGPlus.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using R = XMLGomacoGPlus;

namespace {

// The text stands once here and serves two uses that have to agree: create writes it as <Type>
// through row 0, and FixedTypeKey finds the interface by it. FixedTypeKey takes it as a template
// argument, which a string literal cannot be, hence the named constexpr array. Row 0 is in neither
// order list below, so extract and modify leave <Type> alone. The name given to
// ControlInterfaceKind, "GomacoGPlus", is a different string and does not match the stored text.
constexpr WCHAR kType[] = u"Gomaco G+";
// Carried by the four steering and twelve bridge-deck rows. An interface stored without
// BridgeDeckX6, for example, still modifies: the rewrite fails, the value is appended, and the
// modify goes on as successful. Rows without this policy behave differently even when they are
// Optional, because Optional covers reading alone. A missing WorkingWindow is accepted by extract
// but fails modify.
constexpr auto Point = AppendOnFailureCounted; // a point that cannot be rewritten is appended anew

// In the order create writes them.
const FieldDef<R> kGomaco[] = {
    {u"Type", Constant(kType)},                                                                // 0
    {u"NoplexoTimeout", &R::NoplexoTimeout},                                                   // 1
    {u"HalfTrackLength", &R::HalfTrackLength},                                                 // 2
    {u"LeftCrossSlopeOffset", &R::LeftCrossSlopeOffset},                                       // 3
    {u"RightCrossSlopeOffset", &R::RightCrossSlopeOffset},                                     // 4
    {u"LeftMainSlopeOffset", &R::LeftMainSlopeOffset},                                         // 5
    {u"RightMainSlopeOffset", &R::RightMainSlopeOffset},                                       // 6
    {u"AzimuthPositionOffsetAhead", &R::AzimuthPositionOffsetAhead},                           // 7
    {u"WorkingWindow", &R::WorkingWindow, Optional},                                           // 8
    {u"HorizontalWorkingWindow", &R::HorizontalWorkingWindow, Optional},                       // 9
    {u"StopVelocity", &R::StopVelocity, Optional},                                             // 10
    {u"SteeringMainX", &R::SteeringMainX, Optional, Point},                                    // 11
    {u"SteeringMainY", &R::SteeringMainY, Optional, Point},                                    // 12
    {u"SteeringSecondaryX", &R::SteeringSecondaryX, Optional, Point},                          // 13
    {u"SteeringSecondaryY", &R::SteeringSecondaryY, Optional, Point},                          // 14
    {u"WorkingWindowTimeout", &R::WorkingWindowTimeout, Optional},                             // 15
    {u"HorizontalWorkingWindowTimeout", &R::HorizontalWorkingWindowTimeout, Optional},         // 16
    {u"BridgeDeckX1", &R::BridgeDeckX1, Optional, Point},                                      // 17
    {u"BridgeDeckY1", &R::BridgeDeckY1, Optional, Point},                                      // 18
    {u"BridgeDeckX2", &R::BridgeDeckX2, Optional, Point},                                      // 19
    {u"BridgeDeckY2", &R::BridgeDeckY2, Optional, Point},                                      // 20
    {u"BridgeDeckX3", &R::BridgeDeckX3, Optional, Point},                                      // 21
    {u"BridgeDeckY3", &R::BridgeDeckY3, Optional, Point},                                      // 22
    {u"BridgeDeckX4", &R::BridgeDeckX4, Optional, Point},                                      // 23
    {u"BridgeDeckY4", &R::BridgeDeckY4, Optional, Point},                                      // 24
    {u"BridgeDeckX5", &R::BridgeDeckX5, Optional, Point},                                      // 25
    {u"BridgeDeckY5", &R::BridgeDeckY5, Optional, Point},                                      // 26
    {u"BridgeDeckX6", &R::BridgeDeckX6, Optional, Point},                                      // 27
    {u"BridgeDeckY6", &R::BridgeDeckY6, Optional, Point},                                      // 28
    {u"Use125k", &R::Use125k},                                                                 // 29
    {u"Use11bit", &R::Use11bit, Optional},                                                     // 30
    {u"Multipliers", machinexml::Nested<&R::Multipliers>()},                                   // 31
};
// Extract: the half track length, the time-out, the offsets and Use125k (required), the
// optional values, the multipliers.
const int kExtractOrder[] = {2,  1,  3,  4,  5,  6,  7,  29, 8,  9,  10, 11, 12, 13, 14, 17,
                             18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 15, 16, 30, 31};
// Modify: both switches after the offsets, the window time-outs after the points.
const int kModifyOrder[] = {2,  1,  3,  4,  5,  6,  7,  29, 30, 8,  9,  10, 11, 12, 13, 14,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 15, 16, 31};

} // namespace

// Lookup goes by the fixed type text, so the index counts Gomaco G+ interfaces. Take care with the
// pair ReplaceIfFlag and AtAnyIndex: if a parent holds two of these interfaces and a modify of
// index 1 fails on a missing StopVelocity, the create flag makes it remove both and write a single
// one from the caller's record. The values stored at index 0 are then gone.
MC_MACHINE_RECORD_TYPE(XMLGomacoGPlus) {
  // Both order lists address kGomaco by position, so a new row means renumbering them. A row
  // inserted at 1 would push Multipliers from 31 to 32, a number neither list holds, and it would
  // be neither read nor modified. The designators must also keep the order in which RecordType
  // declares its members, as C++20 demands. The object is built on the first call and kept for
  // later ones.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"GomacoGPlus"),
      .fields = kGomaco,
      .extractOrder = kExtractOrder,
      .modifyOrder = kModifyOrder,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
