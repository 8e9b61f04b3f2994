// The crane and its payloads.
#include "machinexml/records/XMLCrane.h"

#include "machinexml/records/InclinometerOrNodeID.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::FieldPart;
using xmldoc::RecordIO;
using xmldoc::RecordKind;
using C = XMLCrane;

namespace {

// Name is also the key of the crane's payload map, so two payloads of one crane cannot share a
// name there.
const FieldDef<XMLPayload> kPayload[] = {
    {u"Name", &XMLPayload::Name},
    {u"Height", &XMLPayload::Height},
    {u"Width", &XMLPayload::Width},
};

// The payloads as a keyed set of <Payload>.
const FieldPart<C> &PayloadSet() { return *machinexml::MapOf<&C::Payloads, &XMLPayload::Name>(); }

// The payloads: written as the keyed set; read from the older <Screed> children first, then
// from <Payload>; modify removes the older form and writes the keyed set anew.
const FieldPart<C> kPayloads{
    [](RecordIO &io, const C &r, const IXMLDOMNodePtr &e) { return PayloadSet().create(io, r, e); },
    [](RecordIO &io, C &r, const IXMLDOMNodePtr &e) {
      // The helpers below read whole records through the machine document, not through the
      // field-level io.
      CXMLMachineFile &doc = machinexml::Machine(io);
      // Cleared once, before both passes, because the second pass adds to what the first one
      // found.
      r.Payloads.clear();
      // This pass must come first. Both store by name, and the later assignment wins, so a
      // <Payload> replaces a <Screed> of the same name. With screeds A and B and a payload B, the
      // map ends up with A from the screed and B from the payload.
      machinexml::detail::ReadAll<XMLPaverScreed>(doc, e, [&](XMLPaverScreed &&screed) {
        r.Payloads[screed.Name] = XMLPayload{screed.Name, screed.Width, 0.0};
      });
      machinexml::detail::ReadAll<XMLPayload>(doc, e, [&](XMLPayload &&payload) {
        // The key is copied before the payload is moved into the map, so it does not depend on an
        // object that has been given away.
        const CString name = payload.Name;
        r.Payloads[name] = std::move(payload);
      });
      // True even when neither form is present, which leaves the crane with an empty map.
      return true;
    },
    [](RecordIO &io, const C &r, const IXMLDOMNodePtr &e) {
      CXMLMachineFile &doc = machinexml::Machine(io);
      // The index stays 0 because each removal brings the next screed to the front; counting
      // upwards would skip every second one. The loop ends at the first call that removes nothing.
      // Screeds left behind would be read again by the next extract, bringing back payloads the
      // record no longer holds.
      while (doc.RemoveRecord(XMLPaverScreed{}, 0, e)) {
      }
      // Only this result counts for the row; the end of the removal loop above is not taken as a
      // failure.
      return PayloadSet().modify(io, r, e);
    },
};

// Both inclinometer rows use the element name Inclinometer, so this ID and the next, along with
// the member, are what tell the body's row from the boom's. They are named arrays because a string
// literal cannot be a template argument.
constexpr WCHAR kBodySensorID[] = u"BodySensorID";
constexpr WCHAR kBoomSensorID[] = u"BoomSensorID";

// In document order.
const FieldDef<C> kCrane[] = {
    {u"BoomLength", &C::BoomLength},                                                               // 0
    {u"NeedleBoomLength", &C::NeedleBoomLength},                                                   // 1
    {u"PivotHeight", &C::PivotHeight},                                                             // 2
    {u"Windings", &C::Windings},                                                                   // 3
    {u"CableCalibrationLength", &C::CableCalibrationLength},                                       // 4
    {u"UseLiebherrBodySensor", &C::UseLiebherrBodySensor, Optional},                               // 5
    {u"UseLiebherrBoomSensor", &C::UseLiebherrBoomSensor},                                         // 6
    {u"Inclinometer", machinexml::InclinometerOrNodeID<&C::BodyInclinometer, kBodySensorID>()},    // 7
    {u"Inclinometer", machinexml::InclinometerOrNodeID<&C::BoomInclinometer, kBoomSensorID>()},    // 8
    {u"Distance", machinexml::Nested<&C::Distance>(), Optional},                                   // 9
    {u"MainOffsetRight", &C::MainOffsetRight},                                                     // 10
    {u"MainOffsetAhead", &C::MainOffsetAhead},                                                     // 11
    {u"MainOffsetAbove", &C::MainOffsetAbove},                                                     // 12
    {u"AuxOffsetRight", &C::AuxOffsetRight},                                                       // 13
    {u"AuxOffsetAhead", &C::AuxOffsetAhead},                                                       // 14
    {u"AuxOffsetAbove", &C::AuxOffsetAbove},                                                       // 15
    {u"BodyPitchOffset", &C::BodyPitchOffset},                                                     // 16
    {u"BodyRollOffset", &C::BodyRollOffset},                                                       // 17
    {u"BoomPitchOffset", &C::BoomPitchOffset},                                                     // 18
    {u"BoomRollOffset", &C::BoomRollOffset},                                                       // 19
    {u"PlanFocus", &C::PlanFocus},                                                                 // 20
    {u"ProfileFocus", &C::ProfileFocus},                                                           // 21
    {u"CurrentLoad", &C::CurrentLoad, Optional, WriteOptional},                                    // 22
    {u"Payload", &kPayloads, Optional},                                                            // 23
    {u"Hostname", &C::Hostname, Optional, WriteOptional},                                          // 24
    {u"Prefix", &C::Prefix, Optional, WriteOptional},                                              // 25
};
// Modify writes the payloads last.
const int kCraneModifyOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 23};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLPayload) {
  // No orders and no lookup are given, so the table order holds throughout. The crane's payload
  // row relies on this description when it reads <Payload> records.
  static const RecordType<XMLPayload> type{.kind = RecordKind::Standard(u"Payload"), .fields = kPayload};
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLCrane) {
  // Create and extract follow the table, where the payloads stand at row 23, before Hostname and
  // Prefix. Modify instead ends 22, 24, 25, 23, so those two values are handled before the payload
  // set is removed and rewritten. A row added to kCrane needs its position in kCraneModifyOrder
  // too, and rows behind it must be renumbered there.
  static const RecordType<XMLCrane> type{
      .kind = RecordKind::Standard(u"Crane").WithRemoveText(u"Remove Crame Record: No DOM Document open"),
      .fields = kCrane,
      .modifyOrder = kCraneModifyOrder,
      .whenMissing = machinexml::WhenMissing::ReplaceAlways,
  };
  return type;
}
