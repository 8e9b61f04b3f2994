// The point file's selection (selecting, picking by polygon or around a point, hiding and
// deleting what is selected) and its copies: from another point file, from the project, and the
// deep copy of a whole file.
#include <algorithm>
#include <limits>
#include <mutex>

#include "datafiles/CPointFile.h"
#include "datafiles/CPointFileProject.h"
#include "geometry/GeoFunctions.h"
#include "platform/Progress.h"

namespace {

// The filter of the picking: the points of visible layers only (the layer is the filter data).
int VisibleLayerFilter(uint32_t, void *filterData) {
  // The state belongs to the layer, so the point index is ignored: a hidden layer has all its
  // points rejected, whatever their own flags.
  return (static_cast<const pnxfile_Layer *>(filterData)->state & pnxfile_LayerVisible) ? 1 : 0;
}

} // namespace

// Reads a leading whole number: blanks, at most one sign, then digits up to the first other
// character. "12A" gives 12, while "A12", "--5", an empty text and null give 0, so a result of 0
// does not prove that the text held a number.
int32_t CPointFile::ParseNumber(const WCHAR *text) {
  if (!text) return 0;
  const WCHAR *c = text;
  while (*c == u' ' || (*c >= u'\t' && *c <= u'\r')) ++c;
  bool negative = false;
  if (*c == u'+' || *c == u'-') negative = *c++ == u'-';
  int64_t value = 0;
  for (; *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + (*c - u'0');
    // Capping after each digit keeps a long run of digits from overflowing the 64 bits. The cap is
    // 2147483648, one above the largest int32_t, so that "-2147483648" can still be reached;
    // without a minus sign the clamp below brings it down to 2147483647.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Null and empty texts leave the point's number or description as it was. The attribute bit is
// added to the flags already there, so a caller must assign the flags before calling this, or the
// assignment wipes the bit out.
void CPointFile::TakeNumberAndDescription(pnxfile_Layer &layer, pnxfile_Point &point, const WCHAR *number,
                                          const WCHAR *description) {
  if (number && *number) {
    point.number = ParseNumber(number);
    NoteNumber(layer, point.number);
    point.flags |= pnxfile_PointAttribute;
  }
  if (description && *description) {
    point.descriptionIndex = PoolDescription(layer, description);
    point.flags |= pnxfile_PointAttribute;
  }
}

// ---- selection

void CPointFile::SelectPoint(uint16_t l, uint32_t p) {
  // The selected flag stands for an entry in the lists, so testing it keeps a point from being
  // entered twice without searching them. The two lists run in parallel: entry i of one belongs to
  // entry i of the other, and both must change together.
  if (!ValidPoint(l, p) || (Pt(l, p).flags & pnxfile_PointSelected)) return;
  Pt(l, p).flags |= pnxfile_PointSelected;
  m_selection.layers.Add(l);
  m_selection.points.Add(p);
}

// Removes the first matching entry only, which is enough while a point is entered once. The entry
// goes even where the pair no longer names a valid point.
void CPointFile::DeselectPoint(uint16_t l, uint32_t p) {
  if (ValidPoint(l, p)) Pt(l, p).flags &= ~uint32_t(pnxfile_PointSelected);
  for (INT_PTR i = 0; i < m_selection.points.GetSize(); ++i) {
    if (m_selection.layers[i] == l && m_selection.points[i] == p) {
      m_selection.layers.RemoveAt(i);
      m_selection.points.RemoveAt(i);
      return;
    }
  }
}

// Drops every entry of the point but leaves its selected flag to the caller.
void CPointFile::RemoveSelectionEntries(uint16_t l, uint32_t p) {
  // Runs from the end because RemoveAt moves the later entries down; going forward, the entry
  // after a removed one would be skipped.
  for (INT_PTR i = m_selection.points.GetSize() - 1; i >= 0; --i) {
    if (m_selection.layers[i] == l && m_selection.points[i] == p) {
      m_selection.layers.RemoveAt(i);
      m_selection.points.RemoveAt(i);
    }
  }
}

// The lists are what tells which points carry the flag, so the flags are cleared before the lists
// are emptied. An entry that names no valid point is simply dropped.
void CPointFile::ClearSelection() {
  for (INT_PTR i = 0; i < m_selection.points.GetSize(); ++i) {
    const uint16_t l = m_selection.layers[i];
    const uint32_t p = m_selection.points[i];
    if (ValidPoint(l, p)) Pt(l, p).flags &= ~uint32_t(pnxfile_PointSelected);
  }
  m_selection.layers.RemoveAll();
  m_selection.points.RemoveAll();
}

void CPointFile::SelectAllVisible(CProgressCtrl *) {
  // The points selected before lose their flag, so that flags and lists agree.
  ClearSelection();
  for (size_t l = 0; l < m_layers.size(); ++l) {
    if (m_layers[l].state == 0) continue;
    for (uint32_t p = 0; p < m_layers[l].Count(); ++p) {
      pnxfile_Point &pt = m_layers[l].points[p];
      if (pt.flags & pnxfile_PointDeleted) continue;
      pt.flags |= pnxfile_PointSelected;
      // The lists were emptied above and each point is visited once, so no search for an earlier
      // entry is needed.
      m_selection.layers.Add(static_cast<uint16_t>(l));
      m_selection.points.Add(p);
    }
  }
}

// Works in two stages: each layer's quad tree gives the points in the polygon's bounding box, then
// the exact test keeps those inside the polygon. With `toggle` a selected point found there is
// deselected; without it, earlier selections stay and new points are added to them.
void CPointFile::SelectVisiblePointsWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, int toggle) {
  if (!polygon || corners <= 0) return;
  geo_nee lo = polygon[0], hi = polygon[0];
  for (int i = 1; i < corners; ++i) {
    lo.northing = std::min(lo.northing, polygon[i].northing);
    lo.easting = std::min(lo.easting, polygon[i].easting);
    hi.northing = std::max(hi.northing, polygon[i].northing);
    hi.easting = std::max(hi.easting, polygon[i].easting);
  }
  for (size_t l = 0; l < m_layers.size(); ++l) {
    pnxfile_Layer &layer = m_layers[l];
    CGeoQuadTree *tree = layer.quadTree.Tree();
    // A layer without a tree adds no points, even if it holds some.
    if (!tree) continue;
    CArray<uint32_t, uint32_t &> found;
    tree->FindAll(lo, hi, &VisibleLayerFilter, &layer, found);
    for (INT_PTR i = 0; i < found.GetSize(); ++i) {
      const uint32_t p = found[i];
      if (p >= layer.Count()) continue;
      pnxfile_Point &pt = layer.points[p];
      const bool selected = (pt.flags & pnxfile_PointSelected) != 0;
      // Without `toggle`, selected points are passed over before they can count as a hit, so with
      // `stopAtFirst` a repeated call moves on to the next unselected point.
      if ((selected && !toggle) || (pt.flags & pnxfile_PointDeleted)) continue;
      if (!geo_point_in_poly(corners, polygon, &pt.position)) continue;
      if (toggle && selected) {
        pt.flags &= ~uint32_t(pnxfile_PointSelected);
        RemoveSelectionEntries(static_cast<uint16_t>(l), p);
      } else {
        pt.flags |= pnxfile_PointSelected;
        m_selection.layers.Add(static_cast<uint16_t>(l));
        m_selection.points.Add(p);
      }
      // Ends the search across all layers, after one point has really changed; candidates that
      // failed a test above do not count.
      if (stopAtFirst) return;
    }
  }
}

// Toggles the first point found in a square reaching `tolerance` to each side. For northing 100,
// easting 200 and tolerance 0.5 it spans 99.5 to 100.5 and 199.5 to 200.5. The corners go round in
// order, so that the outline does not cross itself.
void CPointFile::SelectVisiblePoint(geo_nee &point, double tolerance) {
  const double n = point.northing, e = point.easting, t = tolerance;
  const geo_nee square[4] = {{n + t, e - t, 0}, {n + t, e + t, 0}, {n - t, e + t, 0}, {n - t, e - t, 0}};
  SelectVisiblePointsWithinPoly(square, 4, 1, 1);
}

// Points are only flagged as deleted and stay in their layer's array, so the indices of the other
// points, including those still to come in the selection, remain right.
void CPointFile::DeleteSelectedPoints() {
  vrx_util::AutoCriticalSection lock(m_lock);
  for (INT_PTR i = 0; i < m_selection.points.GetSize(); ++i) {
    const uint16_t l = m_selection.layers[i];
    const uint32_t p = m_selection.points[i];
    if (!ValidPoint(l, p)) continue;
    pnxfile_Point &pt = Pt(l, p);
    pt.flags = (pt.flags & ~uint32_t(pnxfile_PointSelected)) | pnxfile_PointDeleted;
    UnlistPoint(l, p);
  }
  m_selection.layers.RemoveAll();
  m_selection.points.RemoveAll();
  m_modified = 1;
}

// One selected point is enough to hide its whole layer. The selection is emptied as well, so its
// points lose their flags in the same pass.
void CPointFile::HideSelectedLayers() {
  vrx_util::AutoCriticalSection lock(m_lock);
  for (INT_PTR i = 0; i < m_selection.points.GetSize(); ++i) {
    const uint16_t l = m_selection.layers[i];
    const uint32_t p = m_selection.points[i];
    if (!ValidPoint(l, p)) continue;
    // Clears the visible bit alone; the layer's other state bits survive, and a second point of
    // the same layer changes nothing more.
    m_layers[l].state &= ~uint16_t(pnxfile_LayerVisible);
    Pt(l, p).flags &= ~uint32_t(pnxfile_PointSelected);
  }
  m_selection.layers.RemoveAll();
  m_selection.points.RemoveAll();
  RebuildSortedPointList();
  m_modified = 1;
}

// ---- copies

uint16_t CPointFile::CopyTargetLayer(const WCHAR *name, uint8_t colourIndex) {
  // Layers are matched by name. One that exists keeps its own colour and state; `colourIndex`
  // counts only for a new one. Callers must check for pnxfile_NoLayer, which comes back when none
  // can be created.
  const uint16_t l = NamedLayerIndex(name);
  if (l != pnxfile_NoLayer) return l;
  return CreateNewLayer(CString(name), colourIndex, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
}

// Takes over the layers' settings without any points. A layer whose name is already here is left
// untouched, so running it again adds nothing.
void CPointFile::CopyEmptyLayers(CPointFileProject &project) {
  vrx_util::AutoCriticalSection lock(m_lock);
  for (uint16_t L = 0; L < project.NumberOfLayers(); ++L) {
    if (NamedLayerIndex(project.LayerName(L)) != pnxfile_NoLayer) continue;
    const uint16_t l = CreateNewLayer(CString(project.LayerName(L)), project.LayerColorIdx(L),
                                      ParseNumber(project.NextPtName(L)), project.LastPtDescriptor(L),
                                      project.LayerState(L));
    if (l == pnxfile_NoLayer) break; // no room for more layers
    project.LayerSymbol(L, m_layers[l].symbol);
  }
  m_modified = 1;
}

int CPointFile::CopySelectedPoints(CPointFile &other, CProgressCtrl *) {
  vrx_util::AutoCriticalSection lock(m_lock);
  const pnxfile_Selection selection = other.m_selection; // `other` may be this file
  for (INT_PTR i = 0; i < selection.points.GetSize(); ++i) {
    const uint16_t L = selection.layers[i];
    const uint32_t P = selection.points[i];
    if (!other.ValidPoint(L, P)) continue;
    const uint16_t l = CopyTargetLayer(other.LayerName(L), other.LayerColorIdx(L));
    if (l == pnxfile_NoLayer) continue; // the file holds 400 layers already
    const pnxfile_Point &source = other.Pt(L, P);
    pnxfile_Point pt;
    pt.position = source.position;
    pt.clip = source.clip;
    pt.clip.inView = 255;
    // The copy is not entered in this file's selection lists, so it must not carry the flag.
    pt.flags = source.flags & ~uint32_t(pnxfile_PointSelected);
    pt.creationTime = source.creationTime;
    pt.colorIndex = source.colorIndex;
    pt.secondElevation = source.secondElevation;
    pnxfile_Layer &layer = m_layers[l];
    pt.number = source.number;
    if (pt.number != pnxfile_NoNumber) {
      NoteNumber(layer, pt.number);
      pt.flags |= pnxfile_PointAttribute;
    }
    // A description index counts within its own layer's pool, so the text is looked up in the
    // source and pooled anew in the target layer.
    if (source.descriptionIndex != pnxfile_NoDescription)
      pt.descriptionIndex = PoolDescription(layer, other.PointDescription(L, P));
    StorePoint(layer, pt);
  }
  RebuildSortedPointList();
  m_modified = 1;
  return 1;
}

namespace {

// A point of the project as the copies add it: position, time, number from its name and
// description from its code.
struct ProjectPoint {
  pnxfile_Point pt;
  const WCHAR *name;
  const WCHAR *code;
};

// Leaves the flags to the caller, as the two copies set them differently, and hands the name and
// code on as the project's own pointers for TakeNumberAndDescription to read.
ProjectPoint ReadProjectPoint(const CPointFileProject &project, uint16_t L, uint32_t P) {
  ProjectPoint r;
  r.pt.position = project.PointNEZ(L, P);
  r.pt.creationTime = project.PointCreationTime(L, P);
  r.pt.clip.inView = 255;
  r.pt.secondElevation = 0;
  r.pt.colorIndex = 0;
  r.name = project.PointName(L, P);
  r.code = project.PointCodeText(L, P);
  return r;
}

} // namespace

int CPointFile::CopySelectedPoints(CPointFileProject &project, CProgressCtrl *) {
  vrx_util::AutoCriticalSection lock(m_lock);
  for (uint32_t i = 0; i < project.SelectedPointCount(); ++i) {
    uint16_t L = 0;
    uint32_t P = 0;
    project.SelectedPoint(i, L, P);
    // The selection's index counts deleted points too, so it is checked against the full count.
    // With 10 points, 3 of them deleted, index 8 is valid, but a count without the deleted ones
    // (7) would reject it.
    if (L >= project.NumberOfLayers() || P >= project.NumberOfPoints(L, 1)) continue;
    const uint16_t l = CopyTargetLayer(project.LayerName(L), project.LayerColorIdx(L));
    if (l == pnxfile_NoLayer) continue;
    ProjectPoint source = ReadProjectPoint(project, L, P);
    source.pt.flags = project.PointFlags(L, P) & ~uint32_t(pnxfile_PointSelected);
    pnxfile_Layer &layer = m_layers[l];
    TakeNumberAndDescription(layer, source.pt, source.name, source.code);
    StorePoint(layer, source.pt);
  }
  RebuildSortedPointList();
  m_modified = 1;
  return 1;
}

// Copies one project layer, or all of them for pnxfile_AllLayers, into the layers of the same
// names. A layer without points creates nothing here.
int CPointFile::CopyPJXPoints(CPointFileProject &project, CProgressCtrl *progress, uint16_t source, int includeDeleted) {
  vrx_util::AutoCriticalSection lock(m_lock);
  const uint32_t total = project.NumberOfPoints(pnxfile_AllLayers, 1);
  uint32_t added = 0;
  for (uint16_t L = 0; L < project.NumberOfLayers(); ++L) {
    if (source != pnxfile_AllLayers && source != L) continue;
    const uint32_t count = project.NumberOfPoints(L, 1);
    if (count == 0) continue;
    uint16_t l = NamedLayerIndex(project.LayerName(L));
    if (l == pnxfile_NoLayer) {
      l = CreateNewLayer(CString(project.LayerName(L)), project.LayerColorIdx(L), ParseNumber(project.NextPtName(L)),
                         project.LastPtDescriptor(L), pnxfile_LayerVisible);
      if (l == pnxfile_NoLayer) continue; // the file holds 400 layers already
      project.LayerSymbol(L, m_layers[l].symbol);
      // A new layer is visible and numbers automatically whatever the project says; just three of
      // the project's state bits are carried over. A layer that was already here keeps its state.
      m_layers[l].state = pnxfile_LayerVisible | pnxfile_LayerAutoNumber |
                          (project.LayerState(L) & (pnxfile_LayerProject04 | pnxfile_LayerProject08 | pnxfile_LayerProject10));
    }
    pnxfile_Layer &layer = m_layers[l];
    // Every point of the layer is looked at; the deleted ones are skipped unless asked for.
    for (uint32_t P = 0; P < count; ++P) {
      const uint32_t flags = project.PointFlags(L, P);
      if ((flags & pnxfile_PointFromProject) || ((flags & pnxfile_PointDeleted) && !includeDeleted)) continue;
      ProjectPoint point = ReadProjectPoint(project, L, P);
      // The flags start afresh instead of being taken from the project, so a deleted point let in
      // by `includeDeleted` arrives without its deleted flag.
      point.pt.flags = pnxfile_PointNEZ;
      if (project.PointIsColorSet(L, P)) {
        point.pt.flags |= pnxfile_PointColorSet;
        point.pt.colorIndex = project.PointColorIdx(L, P);
      }
      TakeNumberAndDescription(layer, point.pt, point.name, point.code);
      if (!StorePoint(layer, point.pt)) continue;
      // The product is formed in 64 bits, as `added` times 100 would overflow 32 bits from
      // 42,949,673 points on. The total covers every layer, so copying a single layer of 50 points
      // out of 200 stops at 24.
      if (progress && total) progress->SetPos(static_cast<int>(uint64_t(added) * 100 / total));
      ++added;
    }
  }
  RebuildSortedPointList();
  m_modified = 1;
  return 1;
}

void CPointFile::operator=(CPointFile &other) {
  if (&other == this) return;
  // Takes both locks together, so that two files assigned to each other at the same time cannot
  // deadlock. The self-assignment test must come first, or the same lock would be taken twice.
  std::scoped_lock locks(m_lock, other.m_lock);
  // The target keeps its own modified state: it is put back after Reset, and the other file's is
  // not taken over.
  const int32_t modified = m_modified;
  Reset();
  m_modified = modified;
  m_name = other.m_name;
  m_path = other.m_path;
  for (const pnxfile_Layer &source : other.m_layers) {
    m_layers.emplace_back();
    pnxfile_Layer &layer = m_layers.back();
    layer.name = source.name;
    layer.nextPtNumber = source.nextPtNumber;
    layer.lastPtNumber = source.lastPtNumber;
    layer.lastPtDescriptor = source.lastPtDescriptor;
    layer.colorIndex = source.colorIndex;
    layer.state = source.state;
    std::copy(source.symbol, source.symbol + 16, layer.symbol);
    layer.owner = this;
    layer.originE = source.originE;
    layer.originN = source.originN;
    // Reserves room in whole thousands: 1 to 1000 points give 1000, 1001 give 2000.
    layer.points.reserve((source.points.size() + 999) / 1000 * 1000);
    layer.points = source.points;
    layer.descriptions = source.descriptions;
    layer.quadTree.CopyFrom(source.quadTree, &layer);
  }
  // The copied points brought their selected flags along, so the lists must follow for the two to
  // agree.
  m_selection = other.m_selection;
  RebuildSortedPointList();
}
