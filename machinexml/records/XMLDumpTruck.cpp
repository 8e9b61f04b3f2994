// The dump truck and the removal of its haul list.
#include "machinexml/records/XMLDumpTruck.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using T = XMLDumpTruck;

namespace {

// In the order create writes them; the DWORDs are optional when read.
const FieldDef<T> kDumpTruck[] = {
    {u"CheckForStopped", &T::CheckForStopped},
    {u"CheckForAutoHaulCount", &T::CheckForAutoHaulCount},
    {u"CheckForPreviousArea", &T::CheckForPreviousArea},
    {u"CheckForInsidePolygon", &T::CheckForInsidePolygon},
    {u"SaveHaulTracks", &T::SaveHaulTracks},
    {u"SaveDumpLoadSpots", &T::SaveDumpLoadSpots},
    {u"ShowAllHaulTracks", &T::ShowAllHaulTracks},
    {u"StoppingDistanceTolerance", &T::StoppingDistanceTolerance},
    {u"StoppingTimeTolerance", &T::StoppingTimeTolerance, Optional},
    {u"PreviousAreaDistanceTolerance", &T::PreviousAreaDistanceTolerance},
    {u"MinimumHaulTrackDistance", &T::MinimumHaulTrackDistance},
    {u"MinimumLoadDumpSpotSeparation", &T::MinimumLoadDumpSpotSeparation},
    {u"MinimumHaulTrackDuration", &T::MinimumHaulTrackDuration, Optional},
    {u"LoadCount", &T::LoadCount, Optional},
    {u"LastLoadDumpCycle", &T::LastLoadDumpCycle, Optional},
    {u"LastDumpLoadCycle", &T::LastDumpLoadCycle, Optional},
    {u"FirstLoadTimeHigh", &T::FirstLoadTimeHigh, Optional},
    {u"FirstLoadTimeLow", &T::FirstLoadTimeLow, Optional},
    {u"LastLoadTimeHigh", &T::LastLoadTimeHigh, Optional},
    {u"LastLoadTimeLow", &T::LastLoadTimeLow, Optional},
    {u"LastDumpTimeHigh", &T::LastDumpTimeHigh, Optional},
    {u"LastDumpTimeLow", &T::LastDumpTimeLow, Optional},
    {u"HasLoad", &T::HasLoad},
    {u"NewStart", &T::NewStart},
    {u"NewPosLogged", &T::NewPosLogged},
    {u"TotalTravelDistance", &T::TotalTravelDistance},
    {u"LastLoadDumpDistance", &T::LastLoadDumpDistance},
    {u"LastDumpLoadDistance", &T::LastDumpLoadDistance},
    {u"LastLoadPositionN", &T::LastLoadPositionN},
    {u"LastLoadPositionE", &T::LastLoadPositionE},
    {u"LastLoadPositionElev", &T::LastLoadPositionElev},
    {u"LastDumpPositionN", &T::LastDumpPositionN},
    {u"LastDumpPositionE", &T::LastDumpPositionE},
    {u"LastDumpPositionElev", &T::LastDumpPositionElev},
    {u"LastPositionN", &T::LastPositionN},
    {u"LastPositionE", &T::LastPositionE},
    {u"LastPositionElev", &T::LastPositionElev},
    {u"LastLoggedPositionN", &T::LastLoggedPositionN},
    {u"LastLoggedPositionE", &T::LastLoggedPositionE},
    {u"LastLoggedPositionElev", &T::LastLoggedPositionElev},
    {u"CurPLLayer", &T::CurPLLayer},
    {u"PrevPLLayer", &T::PrevPLLayer},
};

// Every <HaulList> of the truck's element removed, one at a time by the haul item's removal
// (the last, failing lookup leaves its not-found text as the last error).
void RemoveHaulList(CXMLMachineFile &doc, const IXMLDOMNodePtr &truck) {
  // The index stays 0 because the next <HaulList> moves into first place after each removal;
  // counting up would skip every second one. Three lists take four calls, the last returning
  // false. The empty XMLHaulItem only selects the record type.
  while (doc.RemoveRecord(XMLHaulItem{}, 0, truck)) {
  }
}

using Engine = machinexml::RecordEngine<T>;

// Reading a dump truck also changes the open document, so it cannot be treated as a read-only
// operation.
bool ExtractDumpTruck(CXMLMachineFile &doc, T &r, int index, IXMLDOMNodePtr parent) {
  return Engine::ExtractWith(doc, r, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    // The result is kept before the cleanup, whose loop always ends on a failed removal and must
    // not decide what the caller gets.
    const bool ok = io.ReadFields(e, xmldoc::BindFields(r, kDumpTruck));
    // Runs even when a required field was missing, so a failed read deletes the lists too. The
    // last error afterwards speaks of the haul list lookup; judge success by the returned value.
    RemoveHaulList(doc, e);
    return ok;
  });
}

// Binds the same rows as the extract, so a member added to kDumpTruck is covered by both.
bool ModifyDumpTruck(CXMLMachineFile &doc, const T &r, bool createIfMissing, int index, IXMLDOMNodePtr parent) {
  return Engine::ModifyWith(doc, r, createIfMissing, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    const bool ok = io.ModifyFields(e, xmldoc::BindFields(r, kDumpTruck));
    // As in the extract, the lists go whether or not the fields could be written, and ok was taken
    // beforehand.
    RemoveHaulList(doc, e);
    return ok;
  });
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLDumpTruck) {
  // Just extract and modify are replaced. Create has no hook and still works from .fields, so the
  // rows are needed here as well as inside the two functions.
  static const RecordType<T> type{
      .kind = RecordKind::Standard(u"DumpTruck"),
      .fields = kDumpTruck,
      .extract = ExtractDumpTruck,
      .modify = ModifyDumpTruck,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLHaulItem) {
  // RemoveHaulList reaches its elements through this kind, so the name HaulList here decides what
  // is deleted from a truck. With no rows, a created element stays empty and the members of
  // XMLHaulItem never reach the document. A removal without an open document has a text of its
  // own.
  static const RecordType<XMLHaulItem> type{
      .kind = RecordKind::Standard(u"HaulList")
                  .WithRemoveText(u"Remove HaulList Record: No DOM Document open")
                  .WithLookups(u"Extract Record", u"Modify Record", u"Extract Record"),
      .fields = {},
  };
  return type;
}
