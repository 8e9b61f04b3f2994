// Points of the project's layers: adding, changing, reading, deleting and purging them, their
// names, the layers' point quadtrees, the sorted point list and the cuts against the current
// surfaces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/CGeoPoint.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/ProjectTimes.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

// A null text is copied as an empty one, so the field is cleared and never keeps what an earlier
// point left there.
void CopyDescriptor(WCHAR (&field)[65], const WCHAR *text) {
  platform::WideCopyTruncate(field, std::size(field), text ? std::u16string_view(text) : std::u16string_view());
}

bool HasText(const WCHAR *text) { return text && *text; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Record helpers.

void CPJXFile::SetPtName(const WCHAR *name, pjxfile_Point &point) { point.name = HasText(name) ? name : u""; }

// An explicit name restarts the layer's numbering from itself: taking "P099" leaves "P099" as the
// last name and "P100" as the next one. The increment works on the copy in nextPtName, so
// lastPtName keeps the name as given.
void CPJXFile::TakeName(pjxfile_Layer &layer, const CString &name) {
  layer.lastPtName = name;
  layer.nextPtName = name;
  IncrementPtName(layer.nextPtName);
}

// Hands out the name prepared by TakeName and moves the counter on at once, so two calls in a row
// give different names. lastPtName is left alone, as only TakeName sets it.
bool CPJXFile::AssignNextPtName(uint16_t layer, pjxfile_Point &point) {
  if (!LayerExists(layer)) return false;
  pjxfile_Layer &l = LayerAt(layer);
  point.name = l.nextPtName;
  IncrementPtName(l.nextPtName);
  return true;
}

// Only appends the record and returns its index, or -1 for a negative or unknown layer; the
// quadtree, the sorted list and the lock are the caller's business. The append may move the
// layer's records, so references to them must not be used afterwards.
int CPJXFile::AddPoint(int layer, pjxfile_Point point) {
  if (layer < 0 || !LayerExists(static_cast<uint16_t>(layer))) return -1;
  auto &points = LayerAt(static_cast<uint16_t>(layer)).points;
  points.push_back(std::move(point));
  return static_cast<int>(points.size() - 1);
}

// Makes an empty tree and files nothing in it. StorePoint calls this before it appends, then files
// the new point itself.
void CPJXFile::EnsurePointIndex(pjxfile_Layer &layer) {
  if (!layer.pointIndex.Exists()) layer.pointIndex.Make(64, PointPosition, &layer);
}

// Files every record again, those marked deleted included, so the tree's numbers match the indices
// in the points vector. Needed whenever a position changes or records shift.
void CPJXFile::RebuildPointIndex(pjxfile_Layer &layer) {
  layer.pointIndex.Make(64, PointPosition, &layer);
  if (!layer.points.empty()) layer.pointIndex.AddPoints(0, static_cast<uint32_t>(layer.points.size()));
}

// The shared end of AddPoint and AddNEZ: appends the record, files it in the quadtree and, if it
// may be shown, in the sorted list. The layer must exist and the caller holds the lock.
uint32_t CPJXFile::StorePoint(uint16_t layer, pjxfile_Point point) {
  pjxfile_Layer &l = LayerAt(layer);
  EnsurePointIndex(l);
  // Worked out first, because the record is moved away by the next statement.
  const bool listed = (l.state & pjxfile_LayerVisible) && !(point.flags & pjxfile_PtDeleted);
  const uint32_t index = static_cast<uint32_t>(AddPoint(layer, std::move(point)));
  // The tree is given an index and no position, so the record has to be in the vector before it is
  // filed.
  l.pointIndex.AddPoints(index, 1);
  if (listed) m_sortedList->AddPoint(layer, index);
  return index;
}

// The texts live in string tables picked by number: 0 holds descriptions, 1 holds formats, and
// code k is in table k + 2. The third code (k = 2) is thus read from table 4; the writers in
// AddPoint and SetPoint use the same shift.
std::vector<CString> CPJXFile::CodeTexts(const pjxfile_Point &point) const {
  std::vector<CString> texts;
  for (size_t k = 0; k < point.codes.size(); ++k)
    texts.emplace_back(StringTableText(static_cast<uint16_t>(k + 2), point.codes[k]));
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Adding, changing, reading.

int CPJXFile::AddPoint(const WCHAR *name, const WCHAR *description, CGeoPoint &position, uint16_t layer,
                       uint32_t flags, uint64_t time, uint8_t colorIdx, const WCHAR *format,
                       const std::vector<CString> *codes) {
  // Returns 1 when the point was stored and 0 when the layer does not exist. Name, description,
  // format and codes may each be absent.
  if (!LayerExists(layer)) return 0;
  Guard guard(m_lock);
  pjxfile_Layer &l = LayerAt(layer);
  pjxfile_Point point;
  SetPtName(name, point);
  point.flags = flags;
  point.colorIdx = colorIdx;
  // Taken once, so the point and the description and format it brings in are stamped with the same
  // time.
  const uint64_t t = pjxfile_TimeOrNow(time);
  point.creationTime = pjxfile_FileTime(t);
  // An unnamed point leaves the layer's numbering as it was.
  if (!point.name.IsEmpty()) {
    point.flags |= pjxfile_PtAttributes;
    TakeName(l, point.name);
  }
  if (HasText(description)) {
    point.flags |= pjxfile_PtAttributes;
    point.descIdx = AddPointDescription(description, t);
  }
  if (HasText(format)) {
    point.flags |= pjxfile_PtExtendedFormat;
    point.formatIdx = AddPointExtendedCodeFormat(format, t);
    // The layer keeps a running total of drilled depth. SetPoint takes a point's old share out
    // again with the same function, so both must pass the format together with the codes that
    // belong to it.
    l.drilledDepth += ExtractDrilledDepthData(format, codes, layer);
  }
  if (codes) {
    // The codes are saved with the point's attributes, as SetPoint makes them.
    point.flags |= pjxfile_PtAttributes | pjxfile_PtExtendedCodes;
    for (size_t k = 0; k < codes->size(); ++k)
      point.codes.push_back(AddPointExtendedCode(static_cast<uint16_t>(k + 2), (*codes)[k], 0));
  }
  // Runs for a point without a description too, which empties the layer's last descriptor.
  CopyDescriptor(l.lastPtDescriptor, description);
  if (flags & pjxfile_PtGrid) position.GetGrid(point.position);
  const uint32_t index = StorePoint(layer, std::move(point));
  // The record already carries the selected flag from the flags argument; the selection set also
  // needs the index, which is known only once the point is stored.
  if (flags & pjxfile_PtSelected) m_selection.AddPoint(layer, index);
  m_modified = 1;
  return 1;
}

// The number is the total capacity wanted, not an addition to the points already there; a smaller
// number changes nothing. No point is created, but existing records may move in memory.
void CPJXFile::ReservePoints(uint16_t layer, uint32_t points) {
  Guard guard(m_lock);
  if (LayerExists(layer)) LayerAt(layer).points.reserve(points);
}

// The short way in for bare coordinates: no name, description or codes, so the layer's numbering
// and last descriptor stay as they are.
int CPJXFile::AddNEZ(const geo_nee &position, uint16_t layer, uint32_t flags, uint64_t time, uint8_t colorIdx) {
  if (!LayerExists(layer)) return 0;
  Guard guard(m_lock);
  pjxfile_Point point;
  // Only a grid position is supplied here, so the flags are made to say so whatever the caller
  // passed.
  point.flags = (flags | pjxfile_PtGrid) & ~(pjxfile_PtHVD | pjxfile_PtWGS84);
  point.colorIdx = colorIdx;
  point.creationTime = pjxfile_FileTime(pjxfile_TimeOrNow(time));
  point.position = position;
  StorePoint(layer, std::move(point));
  m_modified = 1;
  return 1;
}

// Replaces the contents of a record at its index, so other indices stay valid. An absent name,
// description, format or code list clears the old one instead of keeping it. Returns 0 if the
// layer or the point does not exist.
int CPJXFile::SetPoint(uint16_t layer, uint32_t index, const WCHAR *name, const WCHAR *description,
                       CGeoPoint &position, uint32_t flags, uint64_t time, uint8_t colorIdx, const WCHAR *format,
                       const std::vector<CString> *codes) {
  Guard guard(m_lock);
  if (!LayerExists(layer) || index >= LayerAt(layer).points.size()) return 0;
  pjxfile_Layer &l = LayerAt(layer);
  pjxfile_Point &point = l.points[index];
  // The time the point already has; texts added to the string tables below are stamped with it.
  uint64_t t = 0;
  pjxfile_Milliseconds(point.creationTime, t);
  SetPtName(name, point);
  // An unchanged description keeps its table index, so setting the same text again adds no entry.
  // The test for pjxfile_None comes before the lookup, which needs a real index.
  if (!HasText(description))
    point.descIdx = pjxfile_None;
  else if (point.descIdx == pjxfile_None || CString(description) != StringTableText(0, point.descIdx))
    point.descIdx = AddPointDescription(description, t);
  // The old share of the drilled depth must come out while the old format and codes are still in
  // the record; both are overwritten just below. With a layer total of 30, an old depth of 12 and
  // a new one of 15, the total goes to 18 and then 33.
  if (point.formatIdx != pjxfile_None) {
    const std::vector<CString> old = CodeTexts(point);
    l.drilledDepth -= ExtractDrilledDepthData(StringTableText(1, point.formatIdx), &old, layer);
  }
  point.formatIdx = pjxfile_None;
  if (HasText(format)) {
    point.formatIdx = AddPointExtendedCodeFormat(format, t);
    l.drilledDepth += ExtractDrilledDepthData(format, codes, layer);
  }
  point.codes.clear();
  if (codes)
    for (size_t k = 0; k < codes->size(); ++k)
      point.codes.push_back(AddPointExtendedCode(static_cast<uint16_t>(k + 2), (*codes)[k], t));
  CopyDescriptor(l.lastPtDescriptor, description);
  bool moved = false;
  if (flags & pjxfile_PtGrid) {
    const geo_nee &to = position.Grid();
    // The comparison is by bytes, so even 0.0 against -0.0 counts as a move. That costs a rebuild
    // of the tree but cannot overlook a real change.
    moved = std::memcmp(&to, &point.position, sizeof to) != 0;
    point.position = to;
  }
  // These three flags describe what the record holds, so they are derived from the arguments and
  // not accepted from the caller. A code list that is present but empty still sets the code flags.
  point.flags = flags & ~(pjxfile_PtAttributes | pjxfile_PtExtendedCodes | pjxfile_PtExtendedFormat);
  if (HasText(name) || HasText(description) || codes) point.flags |= pjxfile_PtAttributes;
  if (codes) point.flags |= pjxfile_PtExtendedCodes;
  if (HasText(format)) point.flags |= pjxfile_PtExtendedFormat;
  point.colorIdx = colorIdx;
  // A time of zero keeps the creation time the point had.
  if (time) point.creationTime = pjxfile_FileTime(time);
  // The quadtree files a point under the position it had when it was indexed.
  if (moved) RebuildPointIndex(l);
  m_modified = 1;
  return 1;
}

// The colour, format and code outputs may be null when not wanted. A format buffer needs room for
// 65 characters and is left untouched if the point has no format; likewise the position is written
// only for a point with a grid position. Callers should therefore initialise both.
int CPJXFile::GetPoint(uint16_t layer, uint32_t index, CString &name, CString &description, CGeoPoint &position,
                       uint32_t &flags, uint64_t &time, uint8_t *colorIdx, WCHAR *format,
                       std::vector<CString> *codes) const {
  if (!LayerExists(layer) || index >= LayerAt(layer).points.size()) return 0;
  const pjxfile_Point &point = LayerAt(layer).points[index];
  name = PointName(layer, index);
  description = PointDescription(layer, index);
  flags = point.flags;
  if (codes) PointExtendedCodes(layer, index, *codes);
  if (format && point.formatIdx != pjxfile_None)
    platform::WideCopyTruncate(format, 65, std::u16string_view(StringTableText(1, point.formatIdx)));
  if (colorIdx) *colorIdx = point.colorIdx;
  if (point.flags & pjxfile_PtGrid) position.SetGrid(point.position);
  pjxfile_Milliseconds(point.creationTime, time);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Deleting and purging.

void CPJXFile::SortedListRemove(pjxfile_Point &point, uint16_t) {
  // Points can be outside the sorted list, for example because StorePoint does not list those of a
  // hidden layer; they have no position to remove.
  if (point.listPosition != ptlist_NoPosition) m_sortedList->Remove(point.listPosition);
}

// Marks the record and takes it out of the current selection and the sorted list. It keeps its
// index and its place in the quadtree until a purge, so the indices of other points remain valid.
void CPJXFile::DeletePoint(uint16_t layer, uint32_t index) {
  Guard guard(m_lock);
  if (!LayerExists(layer) || index >= LayerAt(layer).points.size()) return;
  pjxfile_Point &point = LayerAt(layer).points[index];
  point.flags |= pjxfile_PtDeleted;
  if (point.flags & pjxfile_PtSelected) DeselectPoint(layer, index, pjxfile_CurrentSelection);
  SortedListRemove(point, layer);
  m_modified = 1;
}

// Without purge the points are only marked and can still be counted as deleted; with it the
// layer's records are removed altogether.
void CPJXFile::DeletePoints(uint16_t layer, bool purge) {
  Guard guard(m_lock);
  if (layer == pjxfile_AllLayers) {
    // Each call takes the lock again while this one holds it, so m_lock has to allow the same
    // thread in more than once.
    for (uint16_t i = 0; i < NumberOfLayers(); ++i) DeletePoints(i, purge);
    return;
  }
  if (!LayerExists(layer)) return;
  pjxfile_Layer &l = LayerAt(layer);
  if (!purge) {
    for (pjxfile_Point &point : l.points) {
      point.flags |= pjxfile_PtDeleted;
      SortedListRemove(point, layer);
    }
  } else if (!l.points.empty()) {
    // Passing false drops every record, marked or not. The sorted list is rebuilt afterwards
    // because its entries refer to points by layer and index.
    PurgePoints(layer, false);
    RecalcPointSurfaceCuts(nullptr);
    RebuildSortedPointList(1);
  }
  m_modified = 1;
}

// Closes the gaps by moving kept records forward in their order, and notes where each went. With
// points 1 and 3 of five deleted, newIndex becomes 0, none, 1, none, 2 and three records remain.
// The layer must exist, the caller holds the lock, and the caller rebuilds the sorted list, whose
// entries still use the old indices.
void CPJXFile::PurgePoints(uint16_t layer, bool deletedOnly) {
  pjxfile_Layer &l = LayerAt(layer);
  std::vector<uint32_t> newIndex(l.points.size(), pjxfile_NoPoint);
  size_t kept = 0;
  for (size_t i = 0; i < l.points.size(); ++i) {
    if (deletedOnly && !(l.points[i].flags & pjxfile_PtDeleted)) {
      newIndex[i] = static_cast<uint32_t>(kept);
      // Before the first gap a record is already in place, and moving it onto itself could lose
      // its contents.
      if (kept != i) l.points[kept] = std::move(l.points[i]);
      ++kept;
    }
  }
  l.points.resize(kept);
  // Selection sets store point indices, so each one is translated; pjxfile_NoPoint stands for a
  // point that is gone.
  ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberPoints(layer, newIndex); });
  // The tree also refers to points by index and cannot outlive the shift. An emptied layer has no
  // tree until EnsurePointIndex makes one for its next point.
  if (deletedOnly)
    RebuildPointIndex(l);
  else
    l.pointIndex.Drop();
}

void CPJXFile::PurgeDeletedPoints(CProgressCtrl *) {
  Guard guard(m_lock);
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) {
    const auto &points = LayerAt(layer).points;
    // A layer with nothing to remove keeps its indices and its tree, which spares the renumbering
    // and the rebuild.
    if (std::none_of(points.begin(), points.end(), [](const pjxfile_Point &p) { return p.flags & pjxfile_PtDeleted; }))
      continue;
    PurgePoints(layer, true);
    m_modified = 1;
  }
  if (m_modified) RebuildSortedPointList(1);
  m_modified = 1;
}

// Moves the points by adding a copy to the target layer, marking the source deleted and purging at
// the end. Selected points already in the target stay where they are.
void CPJXFile::ChangeLayerSelectedPoints(uint16_t target, CProgressCtrl *progress) {
  Guard guard(m_lock);
  if (!LayerExists(target)) return;
  for (INT_PTR i = 0; i < m_selection.m_pointLayers.GetSize(); ++i) {
    const uint16_t layer = m_selection.m_pointLayers[i];
    const uint32_t index = m_selection.m_pointIndices[i];
    if (layer == target || !LayerExists(layer) || index >= LayerAt(layer).points.size()) continue;
    pjxfile_Point &point = LayerAt(layer).points[index];
    // Cleared before the flags are passed on: AddPoint would otherwise add the copy to
    // m_selection, the very list this loop walks.
    point.flags &= ~pjxfile_PtSelected;
    // The copy's texts (the source record may move while the target grows).
    const CString name = point.name, description = PointDescription(layer, index);
    CGeoPoint position(point.position);
    AddPoint(name, description, position, target, point.flags, 0, point.colorIdx, nullptr, nullptr);
    // Marked and not erased, since erasing would shift the indices that the rest of the selection
    // still refers to. The purge after the loop removes all the sources together.
    LayerAt(layer).points[index].flags |= pjxfile_PtDeleted;
  }
  PurgeDeletedPoints(progress);
  RebuildSortedPointList(1);
  m_selection.clearpoints(pjxfile_AllLayers);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Queries.

uint32_t CPJXFile::FindClosestPoint(uint16_t layer, const geo_nee &position, double radius,
                                    geoquad_FilterCallback filter, void *data, int flag) {
  // A missing layer and a layer without a tree, such as one just emptied by a purge, both answer
  // pjxfile_NoPoint.
  Guard guard(m_lock);
  CGeoQuadTree *tree = LayerExists(layer) ? LayerAt(layer).pointIndex.Tree() : nullptr;
  if (!tree) return pjxfile_NoPoint;
  return tree->FindClosest(position, radius, filter, data, flag);
}

// With deleted points included this is the number of records, and so the limit for valid indices
// in a layer. Without them the records are scanned: five records with two marked give 5 or 3.
uint32_t CPJXFile::NumberOfPoints(uint16_t layer, int includeDeleted) const {
  if (layer == pjxfile_AllLayers) {
    uint32_t total = 0;
    for (uint16_t i = 0; i < NumberOfLayers(); ++i) total += NumberOfPoints(i, includeDeleted);
    return total;
  }
  if (!LayerExists(layer)) return 0;
  const auto &points = LayerAt(layer).points;
  if (includeDeleted) return static_cast<uint32_t>(points.size());
  return static_cast<uint32_t>(
      std::count_if(points.begin(), points.end(), [](const pjxfile_Point &p) { return !(p.flags & pjxfile_PtDeleted); }));
}

// Searches the records in index order, so the first one wins if a name occurs twice. The position
// is 0 on failure as well; only the return value tells whether the name was found.
int CPJXFile::PointListIndexByName(uint16_t layer, const WCHAR *name, int &position) const {
  position = 0;
  if (!LayerExists(layer)) return 0;
  const CString wanted(name);
  for (const pjxfile_Point &point : LayerAt(layer).points) {
    if (point.name == wanted) {
      position = point.listPosition;
      return 1;
    }
  }
  return 0;
}

void CPJXFile::RebuildSortedPointList(int visibleOnly) {
  // The list asks for the size of each layer, whether a point belongs, and then reports the
  // position it gave the point. Storing that position in the record lets SortedListRemove take the
  // point out without a search.
  m_sortedList->Rebuild(
      NumberOfLayers(), [&](uint16_t l) { return static_cast<uint32_t>(LayerAt(l).points.size()); },
      [&](uint16_t l, uint32_t p) {
        const pjxfile_Layer &layer = LayerAt(l);
        return (!visibleOnly || (layer.state & pjxfile_LayerVisible)) && !(layer.points[p].flags & pjxfile_PtDeleted);
      },
      [&](uint16_t l, uint32_t p, int32_t position) { LayerAt(l).points[p].listPosition = position; });
}

// Recomputes the cuts of points on visible layers that have a cut flag set; deleted points and
// other layers keep their values. The surface iterators are set up once and reused for all the
// points.
void CPJXFile::RecalcPointSurfaceCuts(CProgressCtrl *progress) {
  CGeoPlane *plane = CurrentPlane();
  CGeoRoad *road = CurrentAlignment();
  CGeoTIN *tin = CurrentTin();
  CGeoPlaneIterator planeIterator;
  if (plane) planeIterator.Set(plane);
  CGeoRoadIterator roadIterator(road);
  CGeoTINIterator tinIterator;
  if (tin) tinIterator.Set(tin);
  // Counts every record, so the number of points done, which leaves out skipped ones, cannot
  // exceed it.
  const uint32_t total = NumberOfPoints(pjxfile_AllLayers, 1);
  uint32_t done = 0;
  // The cut is the point's elevation above the surface; unset where either is unknown.
  auto cut = [](double z, double e) { return geo_is_null(z) || geo_is_null(e) ? geo_null : z - e; };
  for (const auto &layer : m_layers) {
    const uint16_t state = layer->state;
    if (!(state & pjxfile_LayerVisible) ||
        !(state & (pjxfile_LayerCutTin | pjxfile_LayerCutAlignment | pjxfile_LayerCutPlane)))
      continue;
    for (pjxfile_Point &point : layer->points) {
      if (point.flags & pjxfile_PtDeleted) continue;
      CGeoPoint at(point.position);
      const double z = point.position.elevation;
      // The three surfaces share one field and are taken in the order plane, alignment, TIN, so
      // the last one flagged decides. A point at 105.2 above a surface at 103.0 gets 2.2, and one
      // below the surface gets a negative cut. If the flagged surface is not there, the cut is
      // unset and no old value remains.
      if (state & pjxfile_LayerCutPlane) point.surfaceCut = cut(z, plane ? planeIterator.Elevation(at) : geo_null);
      if (state & pjxfile_LayerCutAlignment) point.surfaceCut = cut(z, road ? roadIterator.Elevation(at) : geo_null);
      if (state & pjxfile_LayerCutTin) {
        double e = geo_null;
        if (tin) {
          CGeoPoint result;
          double along = 0, across = 0;
          tinIterator.FastIntersection(at, 0, result, along, across);
          e = result.Elevation();
        }
        point.surfaceCut = cut(z, e);
      }
      ReportProgress(progress, done, total);
      ++done;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Accessors.

const WCHAR *CPJXFile::PointName(uint16_t layer, uint32_t point) const { return PointAt(layer, point).name; }

const WCHAR *CPJXFile::PointDescription(uint16_t layer, uint32_t point) const {
  return StringTableText(0, PointAt(layer, point).descIdx);
}

const WCHAR *CPJXFile::PointExtendedCodeFormat(uint16_t layer, uint32_t point) const {
  return StringTableText(1, PointAt(layer, point).formatIdx);
}

const WCHAR *CPJXFile::PointExtendedCode(uint16_t layer, uint32_t point, uint16_t field) const {
  const pjxfile_Point &p = PointAt(layer, point);
  // Points may have fewer codes than the caller asks for; a missing one reads as an empty text.
  if (field >= p.codes.size()) return u"";
  return StringTableText(static_cast<uint16_t>(field + 2), p.codes[field]);
}

// Replaces what out held and returns its address, so the result needs no freeing.
std::vector<CString> *CPJXFile::PointExtendedCodes(uint16_t layer, uint32_t point, std::vector<CString> &out) const {
  out = CodeTexts(PointAt(layer, point));
  return &out;
}

// The reference points into the layer's vector: adding points or purging can invalidate it, so
// copy the position if it is to be kept.
const geo_nee &CPJXFile::PointNEZ(uint16_t layer, uint32_t point) const { return PointAt(layer, point).position; }
uint32_t CPJXFile::PointFlags(uint16_t layer, uint32_t point) const { return PointAt(layer, point).flags; }
double CPJXFile::PointSurfaceCut(uint16_t layer, uint32_t point) const { return PointAt(layer, point).surfaceCut; }
FILETIME CPJXFile::PointCreationTime(uint16_t layer, uint32_t point) const {
  return PointAt(layer, point).creationTime;
}
int CPJXFile::PointListIndex(uint16_t layer, uint32_t point) const { return PointAt(layer, point).listPosition; }
uint8_t CPJXFile::PointColorIdx(uint16_t layer, uint32_t point) const { return PointAt(layer, point).colorIdx; }

// The flag is what makes the index count: without it PointColor uses the layer's colour.
void CPJXFile::PointSetColorIdx(uint16_t layer, uint32_t point, uint8_t colorIdx) {
  pjxfile_Point &p = PointAt(layer, point);
  p.colorIdx = colorIdx;
  p.flags |= pjxfile_PtColorSet;
}

bool CPJXFile::PointIsColorSet(uint16_t layer, uint32_t point) const {
  return (PointAt(layer, point).flags & pjxfile_PtColorSet) != 0;
}

// Drops the flag only; the index stays in the record but has no effect until the flag is set
// again.
void CPJXFile::PointClearColor(uint16_t layer, uint32_t point) { PointAt(layer, point).flags &= ~pjxfile_PtColorSet; }

COLORREF CPJXFile::PointColor(uint16_t layer, uint32_t point) const {
  const pjxfile_Point &p = PointAt(layer, point);
  return (p.flags & pjxfile_PtColorSet) ? m_palette[p.colorIdx] : LayerColor(layer);
}

bool CPJXFile::PointIsSelected(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set) const {
  // Each selection set is looked up by its flag bit in the point. A set without a bit gives a zero
  // mark, and the answer is then false for any point.
  const uint32_t mark = PointMark(set);
  return mark && (PointAt(layer, point).flags & mark);
}

// ---------------------------------------------------------------------------------------------
// Names.

const WCHAR *CPJXFile::IncrementPtName(CString &name) {
  // Changes the name in place and returns a pointer to its own text, valid only until the name
  // changes again. Only the first run of digits counts, so "A9B7" becomes "A10B7".
  std::u16string &s = name.str();
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const auto first = std::find_if(s.begin(), s.end(), isDigit);
  if (first != s.end()) {
    // The first run of digits counts up by one, keeping at least its width.
    const auto end = std::find_if_not(first, s.end(), isDigit);
    // Counts from the right with a carry: in "P199" both nines turn to 0, then the 1 becomes 2,
    // giving "P200". The first digit that is not a nine ends it.
    auto digit = end;
    while (digit != first) {
      --digit;
      if (*digit != u'9') {
        ++*digit;
        return name.GetString();
      }
      *digit = u'0';
    }
    // Reached only when the run was all nines and is now all zeros, so it grows by a digit: "P99"
    // has become "P00" and ends as "P100".
    s.insert(first, u'1');
    return name.GetString();
  }
  // Without digits the last letter moves up by one and what follows it stays, so "AB-" becomes
  // "AC-". A name with neither digits nor letters, the empty one included, is returned unchanged.
  for (auto c = s.rbegin(); c != s.rend(); ++c) {
    if (platform::IsLetterUnit(*c)) {
      ++*c;
      break;
    }
  }
  return name.GetString();
}
