// The line-work file's selection (polylines and vertices, picking by polygon, hiding and
// deleting what is selected) and the copies from a project, from another line-work file and of
// a whole file.
#include <algorithm>
#include <array>

#include "datafiles/CLIXFile.h"
#include "datafiles/CLIXProjectSource.h"
#include "geometry/CGeoArc.h"
#include "geometry/GeoFunctions.h"

namespace {

using Vertex = CLIXFile::lixfile_PLVertex;

// Removes entry i of every list.
template <typename... Lists>
void EraseAt(size_t i, Lists &...lists) {
  (lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i)), ...);
}

// True when the segment from vertex j to the next (the first after the last) meets the
// polygon: a straight one crossing an edge, an arc with one of its twentieth points inside.
bool SegmentHits(const Vertex &a, const Vertex &b, const geo_nee *polygon, int corners) {
  // A pending arc is tested as a straight chord, like a segment of angle 0. The modulo closes the
  // polygon, so with 4 corners the last edge tested runs from corner 3 back to corner 0.
  if (a.angle == 0 || a.pending) {
    for (int k = 0; k < corners; ++k)
      if (geo_lines_cross(a.position, b.position, polygon[k], polygon[(k + 1) % corners])) return true;
    return false;
  }
  // Written as a negated comparison so that a NaN radius is turned away together with one below
  // 0.001. Such an arc never hits, and no CGeoArc is built from it.
  if (!(a.radius >= 0.001)) return false;
  CGeoArc arc(CGeoPoint(a.position), CGeoPoint(b.position), a.radius, a.angle, static_cast<geodef_Direction>(a.direction));
  const double length = arc.GridArcLength();
  // The ends are left out: for a length of 40 the points stand at 2, 4 and so on up to 38.
  for (int k = 1; k < 20; ++k) {
    const double s = length * k / 20.0;
    // Ends the walk for an arc of zero or NaN length, where no point lies strictly before the end.
    if (!(s < length)) break;
    CGeoPoint at;
    arc.GridHorzPoint(s, at);
    if (geo_point_in_poly(corners, polygon, &at.Grid())) return true;
  }
  return false;
}

// The first vertex j of the polyline (from `from`) that lies in the polygon or starts a segment
// that meets it; -1 when none. `skip` passes over vertices.
template <typename Skip>
int FirstHit(const std::vector<Vertex> &vs, bool closed, const geo_nee *polygon, int corners, Skip skip) {
  // Returns an index into the vertex list, so a hit on a segment is reported as the vertex that
  // starts it. An empty polyline never enters the loop and gives -1.
  const size_t n = vs.size();
  for (size_t j = 0; j < n; ++j) {
    // A skipped vertex takes the segment it starts with it, but it can still be the end of the
    // previous vertex's segment.
    if (skip(vs[j])) continue;
    // Only the point test asks for the vertex to be in view. A vertex out of view can still be
    // returned through its segment, which may pass through the polygon.
    if (vs[j].clip.inView == 1 && geo_point_in_poly(corners, polygon, &vs[j].position)) return static_cast<int>(j);
    // The last vertex of an open polyline starts no segment. In a closed one the modulo below
    // joins it to the first: with 4 vertices, vertex 3 pairs with vertex 0.
    if (j + 1 == n && !closed) return -1;
    if (SegmentHits(vs[j], vs[(j + 1) % n], polygon, corners)) return static_cast<int>(j);
  }
  return -1;
}

// The square of half-side t about the point.
std::array<geo_nee, 4> Square(const geo_nee &p, double t) {
  // The corners go round the square, because the polygon tests take consecutive corners as edges.
  // For northing 100, easting 50 and t = 2 they are (102, 48), (102, 52), (98, 52) and (98, 48).
  return {geo_nee{p.northing + t, p.easting - t, 0}, geo_nee{p.northing + t, p.easting + t, 0},
          geo_nee{p.northing - t, p.easting + t, 0}, geo_nee{p.northing - t, p.easting - t, 0}};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selecting polylines and vertices

void CLIXFile::SelectPLine(uint16_t l, uint16_t p) {
  // The flag on the polyline and the entry in the two parallel lists must change together. The
  // flag test keeps a polyline from being listed twice, which DeselectPLine relies on when it
  // removes a single entry.
  lixfile_PLine &pl = PL(l, p);
  if (pl.flags & lixfile_PLineSelected) return;
  pl.flags |= lixfile_PLineSelected;
  m_selection.plines.push_back(p);
  m_selection.plineLayers.push_back(l);
}

// Clears the flag, then searches the lists for the pair of layer and polyline, since the same
// polyline index can occur under several layers.
void CLIXFile::DeselectPLine(uint16_t l, uint16_t p) {
  lixfile_PLine &pl = PL(l, p);
  if (!(pl.flags & lixfile_PLineSelected)) return;
  pl.flags &= ~lixfile_PLineSelected;
  lixfile_Selection &s = m_selection;
  for (size_t i = 0; i < s.plines.size(); ++i)
    if (s.plines[i] == p && s.plineLayers[i] == l) {
      EraseAt(i, s.plines, s.plineLayers);
      return;
    }
}

// Refuses an index past the end, a vertex already selected, and any vertex of a polyline that is
// selected as a whole. Three parallel lists hold the entry, so they must grow and shrink together.
void CLIXFile::SelectVertex(uint16_t l, uint16_t p, uint16_t v) {
  lixfile_PLine &pl = PL(l, p);
  if (v >= pl.vertices.size() || (pl.vertices[v].flags & lixfile_VertexSelected) || (pl.flags & lixfile_PLineSelected))
    return;
  pl.vertices[v].flags |= lixfile_VertexSelected;
  m_selection.vertices.push_back(v);
  m_selection.vertexPLines.push_back(p);
  m_selection.vertexLayers.push_back(l);
  // Once every vertex but the last is selected, the whole polyline is selected too: of 4 vertices,
  // 0, 1 and 2 are enough. With a single vertex the loop does not run and the polyline is selected
  // at once. The vertex entries stay in their lists.
  for (size_t k = 0; k + 1 < pl.vertices.size(); ++k)
    if (!(pl.vertices[k].flags & lixfile_VertexSelected)) return;
  SelectPLine(l, p);
}

// Undoes only the vertex's own flag and entry. A polyline that SelectVertex selected as a whole
// keeps its flag and its place in the polyline lists.
void CLIXFile::DeselectVertex(uint16_t l, uint16_t p, uint16_t v) {
  lixfile_PLine &pl = PL(l, p);
  if (v >= pl.vertices.size() || !(pl.vertices[v].flags & lixfile_VertexSelected)) return;
  pl.vertices[v].flags &= ~lixfile_VertexSelected;
  lixfile_Selection &s = m_selection;
  for (size_t i = 0; i < s.vertices.size(); ++i)
    if (s.vertexPLines[i] == p && s.vertexLayers[i] == l && s.vertices[i] == v) {
      EraseAt(i, s.vertices, s.vertexPLines, s.vertexLayers);
      return;
    }
}

// A request with the selected bit goes wholly to SelectVertex, so that the lists follow the flag;
// its other bits are not applied.
void CLIXFile::SetVertexFlag(uint16_t l, uint16_t p, uint16_t v, uint16_t flags) {
  if (flags & lixfile_VertexSelected) {
    SelectVertex(l, p, v);
    return;
  }
  if (v >= PL(l, p).vertices.size()) return;
  uint16_t &f = PL(l, p).vertices[v].flags;
  // Bits 0x0002, 0x0004 and 0x0008 displace one another when one of them is asked for: a vertex
  // holding 0x0004 that is given 0x0002 ends with 0x0002. Other bits are only added, never cleared
  // here.
  if (flags & 0x0002) f &= ~uint16_t(0x0008 | 0x0004);
  if (flags & 0x0004) f &= ~uint16_t(0x0008 | 0x0002);
  if (flags & 0x0008) f &= ~uint16_t(0x0002 | 0x0004);
  f |= flags;
}

// The lists are the only guide to which flags are set, so the flags are cleared before the lists
// are dropped. Each entry is checked first, and one that no longer names an existing polyline or
// vertex is passed over.
void CLIXFile::ClearSelection() {
  lixfile_Selection &s = m_selection;
  for (size_t i = 0; i < s.plines.size(); ++i)
    if (ValidPLine(s.plineLayers[i], s.plines[i])) PL(s.plineLayers[i], s.plines[i]).flags &= ~lixfile_PLineSelected;
  for (size_t i = 0; i < s.vertices.size(); ++i)
    if (ValidPLine(s.vertexLayers[i], s.vertexPLines[i])) {
      std::vector<Vertex> &vs = PL(s.vertexLayers[i], s.vertexPLines[i]).vertices;
      if (s.vertices[i] < vs.size()) vs[s.vertices[i]].flags &= ~lixfile_VertexSelected;
    }
  s = lixfile_Selection{};
}

// Starting from an empty selection lets the loop append entries without looking at the old flags;
// otherwise a polyline already selected would be listed twice.
void CLIXFile::SelectAllVisible(CProgressCtrl *) {
  ClearSelection();
  for (size_t l = 0; l < m_layers.size(); ++l) {
    if (!(m_layers[l].flags & lixfile_LayerVisible)) continue;
    for (size_t p = 0; p < m_layers[l].plines.size(); ++p) {
      m_layers[l].plines[p].flags |= lixfile_PLineSelected;
      m_selection.plineLayers.push_back(static_cast<uint16_t>(l));
      m_selection.plines.push_back(static_cast<uint16_t>(p));
    }
  }
}

// Without toggle, a polyline already selected is passed over before any geometry is tested, so a
// pick can reach an unselected one behind it. With toggle, a hit on a selected polyline deselects
// it.
void CLIXFile::SelectVisiblePLinesWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, int toggle) {
  if (!polygon || corners < 1) return;
  const size_t before = m_selection.plines.size();
  for (size_t l = 0; l < m_layers.size(); ++l) {
    if (!(m_layers[l].flags & lixfile_LayerVisible)) continue;
    for (size_t p = 0; p < m_layers[l].plines.size(); ++p) {
      const lixfile_PLine &pl = m_layers[l].plines[p];
      if ((pl.flags & lixfile_PLineDeleted) || !(pl.flags & lixfile_PLineInView)) continue;
      const bool selected = pl.flags & lixfile_PLineSelected;
      if (selected && !toggle) continue;
      if (FirstHit(pl.vertices, pl.flags & lixfile_PLineClosed, polygon, corners, [](const Vertex &) { return false; }) < 0)
        continue;
      if (selected)
        DeselectPLine(static_cast<uint16_t>(l), static_cast<uint16_t>(p));
      else
        SelectPLine(static_cast<uint16_t>(l), static_cast<uint16_t>(p));
      // The scan stops when the list has grown past its length on entry, so a deselection alone
      // does not end it.
      if (stopAtFirst && m_selection.plines.size() > before) return;
    }
  }
}

// Selects at most one vertex in each polyline, the first that FirstHit reports, which may be the
// start of a segment that crosses the polygon and not a vertex inside it.
void CLIXFile::SelectVerticesWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, uint16_t layer,
                                        uint16_t required, uint16_t excluded) {
  if (!polygon || corners < 1) return;
  const size_t before = m_selection.vertices.size();
  // One shared bit is enough for either mask: with required 0x0006, a vertex holding just 0x0004
  // passes. A mask of 0 turns that test off.
  const auto skip = [&](const Vertex &v) {
    return (excluded && (v.flags & excluded)) || (required && !(v.flags & required));
  };
  for (size_t l = 0; l < m_layers.size(); ++l) {
    if (!(m_layers[l].flags & lixfile_LayerVisible) || (layer != lixfile_AllLayers && layer != l)) continue;
    for (size_t p = 0; p < m_layers[l].plines.size(); ++p) {
      const lixfile_PLine &pl = m_layers[l].plines[p];
      if (pl.flags & lixfile_PLineDeleted) continue;
      const int j = FirstHit(pl.vertices, pl.flags & lixfile_PLineClosed, polygon, corners, skip);
      if (j < 0) continue;
      // SelectVertex may refuse the vertex, for instance when it is already selected. The list
      // then does not grow, and the stop test below lets the scan go on to the next polyline.
      SelectVertex(static_cast<uint16_t>(l), static_cast<uint16_t>(p), static_cast<uint16_t>(j));
      if (stopAtFirst && m_selection.vertices.size() > before) return;
    }
  }
}

void CLIXFile::SelectVisiblePLine(geo_nee &point, double tolerance) {
  const std::array<geo_nee, 4> square = Square(point, tolerance);
  // The square has sides of twice the tolerance. Stop and toggle are both on, so picking a lone
  // selected polyline again deselects it.
  SelectVisiblePLinesWithinPoly(square.data(), 4, 1, 1);
}

void CLIXFile::SelectVisibleVertex(geo_nee &point, double tolerance) {
  const std::array<geo_nee, 4> square = Square(point, tolerance);
  SelectVisibleVerticesWithinPoly(square.data(), 4, 1, lixfile_AllLayers);
}

// ---------------------------------------------------------------------------------------------
// The selection after deletions

void CLIXFile::SelectionPLineRemoved(uint16_t l, uint16_t p) {
  // Brings the lists in line after polyline p has left layer l: its entries go and higher indices
  // move down by one. With p = 3, entries 2, 3 and 5 become 2 and 4. Both walks run backwards so
  // that an erased entry does not make the next one be missed.
  lixfile_Selection &s = m_selection;
  for (size_t i = s.plines.size(); i-- > 0;) {
    if (s.plineLayers[i] != l || s.plines[i] < p) continue;
    if (s.plines[i] == p)
      EraseAt(i, s.plines, s.plineLayers);
    else
      --s.plines[i];
  }
  for (size_t i = s.vertices.size(); i-- > 0;) {
    if (s.vertexLayers[i] != l || s.vertexPLines[i] < p) continue;
    if (s.vertexPLines[i] == p)
      EraseAt(i, s.vertices, s.vertexPLines, s.vertexLayers);
    else
      --s.vertexPLines[i];
  }
}

// Same renumbering one level down, for a single polyline: after vertex 2 is removed, entries 1, 2
// and 4 become 1 and 3. The polyline lists are not affected, as polyline indices do not change.
void CLIXFile::SelectionVertexRemoved(uint16_t l, uint16_t p, uint16_t v) {
  lixfile_Selection &s = m_selection;
  for (size_t i = s.vertices.size(); i-- > 0;) {
    if (s.vertexLayers[i] != l || s.vertexPLines[i] != p || s.vertices[i] < v) continue;
    if (s.vertices[i] == v)
      EraseAt(i, s.vertices, s.vertexPLines, s.vertexLayers);
    else
      --s.vertices[i];
  }
}

// Handles many removals in one pass. The vector is indexed by the old polyline numbers: kept
// {true, false, true} gives new numbers 0, lixfile_NoLayer, 1, where lixfile_NoLayer marks an
// entry to erase. It must run once per compaction, since a second run would renumber entries that
// are already new.
void CLIXFile::SelectionPLinesCompacted(uint16_t l, const std::vector<bool> &kept) {
  std::vector<uint16_t> renumbered(kept.size());
  uint16_t next = 0;
  for (size_t p = 0; p < kept.size(); ++p) renumbered[p] = kept[p] ? next++ : lixfile_NoLayer;
  const auto fix = [&](uint16_t &p) {
    // An index beyond the vector is left as it is, which avoids reading past the end.
    if (p < renumbered.size()) p = renumbered[p];
  };
  lixfile_Selection &s = m_selection;
  for (size_t i = s.plines.size(); i-- > 0;) {
    if (s.plineLayers[i] != l) continue;
    fix(s.plines[i]);
    if (s.plines[i] == lixfile_NoLayer) EraseAt(i, s.plines, s.plineLayers);
  }
  for (size_t i = s.vertices.size(); i-- > 0;) {
    if (s.vertexLayers[i] != l) continue;
    fix(s.vertexPLines[i]);
    if (s.vertexPLines[i] == lixfile_NoLayer) EraseAt(i, s.vertices, s.vertexPLines, s.vertexLayers);
  }
}

// ---------------------------------------------------------------------------------------------
// Deleting and hiding what is selected

void CLIXFile::DeleteSelectedPLines() {
  // Deletion only sets flags; the polylines stay in their layers, so the remaining indices hold
  // and the selection lists need no renumbering while they are walked.
  CSingleLock lock(&m_lock, true);
  std::vector<bool> touched(m_layers.size());
  for (size_t i = 0; i < m_selection.plines.size(); ++i) {
    const uint16_t l = m_selection.plineLayers[i], p = m_selection.plines[i];
    if (!ValidPLine(l, p)) continue;
    // The vertex selection goes: its vertices may belong to the deleted polylines.
    lixfile_Selection &s = m_selection;
    while (!s.vertices.empty()) DeselectVertex(s.vertexLayers.back(), s.vertexPLines.back(), s.vertices.back());
    s.vertices.clear(), s.vertexPLines.clear(), s.vertexLayers.clear();
    lixfile_PLine &pl = PL(l, p);
    pl.flags = static_cast<uint16_t>((pl.flags & ~lixfile_PLineSelected) | lixfile_PLineDeleted);
    // Marks all vertices but the last, the same set that SelectVertex requires before it selects
    // the whole polyline.
    for (size_t v = 0; v + 1 < pl.vertices.size(); ++v) pl.vertices[v].flags |= lixfile_VertexMarkDeleted;
    touched[l] = true;
  }
  // Extents are recomputed after all the marking, once per touched layer however many of its
  // polylines were deleted.
  for (size_t l = 0; l < m_layers.size(); ++l)
    if (touched[l]) m_layers[l].RecomputeExtents();
  // Emptied only now because the loop above reads these lists. The matching flags were cleared
  // there.
  m_selection.plines.clear();
  m_selection.plineLayers.clear();
  m_modified = 1;
}

void CLIXFile::HideLayers(const std::vector<uint16_t> &layers) {
  CSingleLock lock(&m_lock, true);
  // The argument may be one of the selection's own lists, passed by reference, so this loop must
  // finish before ClearSelection empties it. A layer listed several times does no harm, as
  // clearing the bit again changes nothing.
  for (uint16_t l : layers)
    if (l < m_layers.size()) m_layers[l].flags &= ~lixfile_LayerVisible;
  ClearSelection();
  m_modified = 1;
}

void CLIXFile::HideSelectedLayers() { HideLayers(m_selection.plineLayers); }

void CLIXFile::HideSelectedVertexLayers() { HideLayers(m_selection.vertexLayers); }

// ---------------------------------------------------------------------------------------------
// Copies

uint16_t CLIXFile::LayerForName(const WCHAR *name, uint8_t colorIndex) {
  // The colour counts only when a layer has to be created; an existing layer of that name keeps
  // its own. The result can be lixfile_NoLayer, so callers must test it before using it as an
  // index.
  if (!name) return lixfile_NoLayer;
  const uint16_t l = NamedLayerIndex(name);
  return l != lixfile_NoLayer ? l : CreateNewLayer(CString(name), colorIndex);
}

// Brings over names and colours only. A project layer whose name already exists here is passed
// over, and a null name is ignored.
void CLIXFile::CopyEmptyLayers(CLIXProjectSource &project) {
  CSingleLock lock(&m_lock, true);
  for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) {
    const WCHAR *name = project.LayerName(l);
    if (name && NamedLayerIndex(name) == lixfile_NoLayer) CreateNewLayer(CString(name), project.LayerColorIdx(l));
  }
  m_modified = 1;
}

bool CLIXFile::AppendProjectPLine(CLIXProjectSource &project, uint16_t l, uint16_t p, uint16_t target,
                                  uint16_t keptFlags, bool vertexFlags) {
  const bool colored = project.PLineIsColorSet(l, p);
  // The colour flag does not come through the mask but is added from the project's own answer;
  // without it the colour index passed on is 0.
  const uint16_t flags = static_cast<uint16_t>((project.PLineFlags(l, p) & keptFlags) | (colored ? lixfile_ColorSet : 0));
  const uint16_t q = AppendPLine(target, flags, colored ? project.PLineColorIdx(l, p) : 0);
  if (q == lixfile_NoLayer) return false;
  // Both references are taken after AppendPLine, because adding a polyline may move the layer's
  // storage.
  lixfile_PLine &pl = PL(target, q);
  lixfile_Layer &layer = m_layers[target];
  // A polyline with more than lixfile_MaxItems vertices is cut to that many.
  const uint16_t n = std::min(project.PLineVCount(l, p), lixfile_MaxItems);
  pl.vertices.resize(n);
  for (uint16_t v = 0; v < n; ++v) {
    Vertex &x = pl.vertices[v];
    x.position = project.PLineNEZ(l, p, v);
    // A straight segment comes with radius 2e100, far beyond the range of a float (about 3.4e38),
    // so the value goes through lixfile_ToFloat and not a plain cast.
    x.radius = lixfile_ToFloat(project.PLineBulgeRadius(l, p, v));
    x.angle = lixfile_ToFloat(project.PLineBulgeAngle(l, p, v));
    x.direction = project.PLineBulgeDirection(l, p, v);
    // The copy is not selected: the selection lists do not name it.
    x.flags = vertexFlags ? static_cast<uint16_t>(project.PLineVertexFlags(l, p, v) & ~lixfile_VertexSelected) : 0;
    layer.Widen(x.position);
  }
  return true;
}

// Each polyline goes to the layer of the same name, created on demand. A failure skips only that
// polyline, since a later one may belong to a layer that still has room. The return value is 1 in
// either case.
int CLIXFile::CopySelectedPLines(CLIXProjectSource &project, CProgressCtrl *) {
  CSingleLock lock(&m_lock, true);
  for (uint32_t i = 0; i < project.SelectedPLineCount(); ++i) {
    uint16_t l = 0, p = 0;
    project.SelectedPLine(i, l, p);
    const uint16_t target = LayerForName(project.LayerName(l), project.LayerColorIdx(l));
    if (target == lixfile_NoLayer) continue; // no room for another layer
    AppendProjectPLine(project, l, p, target, lixfile_PLineClosed, true);
  }
  m_modified = 1;
  return 1;
}

int CLIXFile::CopySelectedPLines(CLIXFile &other, CProgressCtrl *) {
  CSingleLock lock(&m_lock, true);
  // The selection as it stands: copying into the same file must not see its own additions.
  const std::vector<uint16_t> layers = other.m_selection.plineLayers, plines = other.m_selection.plines;
  for (size_t i = 0; i < plines.size(); ++i) {
    const uint16_t l = layers[i], p = plines[i];
    if (!other.ValidPLine(l, p)) continue;
    // The name is copied before LayerForName can create a layer. When both files are the same
    // object, that may move the layers the name came from.
    const CString name(other.LayerName(l));
    const uint16_t target = LayerForName(name, other.LayerColorIdx(l));
    if (target == lixfile_NoLayer) continue;
    // Taken by value for the same reason: AppendPLine on the same file could move the polyline
    // while it is being read.
    const lixfile_PLine source = other.PL(l, p);
    // Only the closed and colour flags pass over, so the copy starts neither selected nor deleted.
    const uint16_t q = AppendPLine(target, source.flags & (lixfile_PLineClosed | lixfile_ColorSet), source.colorIndex);
    if (q == lixfile_NoLayer) continue;
    lixfile_PLine &pl = PL(target, q);
    pl.vertices = source.vertices;
    for (Vertex &v : pl.vertices) {
      v.flags &= ~lixfile_VertexSelected;
      m_layers[target].Widen(v.position);
    }
  }
  m_modified = 1;
  return 1;
}

// With target lixfile_NoLayer each project layer goes to its namesake; otherwise everything lands
// in the one target layer. The source argument picks a single project layer or all of them.
int CLIXFile::CopyPJXPLines(CLIXProjectSource &project, CProgressCtrl *, uint16_t target, uint16_t source) {
  CSingleLock lock(&m_lock, true);
  for (uint16_t L = 0; L < project.NumberOfLayers(); ++L) {
    if (source != lixfile_AllLayers && source != L) continue;
    // Counts undeleted polylines only, so a layer holding nothing but deleted ones does not create
    // an empty layer here.
    if (project.NumberOfPLines(L, 0) == 0) continue;
    const uint16_t t = target == lixfile_NoLayer ? LayerForName(project.LayerName(L), project.LayerColorIdx(L)) : target;
    // Catches both a target index out of range and the lixfile_NoLayer of a failed LayerForName.
    if (t >= m_layers.size()) continue;
    // Every live polyline of the layer, wherever it stands among the deleted ones.
    const uint16_t all = project.NumberOfPLines(L, 1);
    // With 5 polylines of which 1 and 3 are deleted, the undeleted count is 3, but the loop must
    // run to 5 to reach polyline 4.
    for (uint16_t p = 0; p < all; ++p) {
      const uint16_t projectFlags = project.PLineFlags(L, p);
      if (projectFlags & lixfile_PLineDeleted) continue;
      // A refusal ends this project layer only; the next may have a different target. Vertex flags
      // are not taken over and start at 0.
      if (!AppendProjectPLine(project, L, p, t, 0x001F, false)) break;
    }
  }
  m_modified = 1;
  return 1;
}

bool CLIXFile::AppendProjectLabel(CLIXProjectSource &project, uint16_t l, uint16_t b, uint16_t target) {
  const bool colored = project.LabelIsColorSet(l, b);
  const uint16_t q = AppendLabel(target, project.LabelText(l, b), project.LabelNEZ(l, b), project.LabelRotation(l, b),
                                 project.LabelHeight(l, b), colored ? lixfile_ColorSet : 0,
                                 colored ? project.LabelColorIdx(l, b) : 0, 255);
  if (q == lixfile_NoLayer) return false;
  // The project's own strokes, in place of those of the text.
  std::vector<textlabel_Segment> &segments = LB(target, q).segments;
  // Cleared before the project's strokes are looked at, so a label for which the project gives a
  // null pointer or a count of 0 ends with no segments.
  segments.clear();
  const textlabel_Segment *given = project.LabelSegments(l, b);
  const uint32_t n = project.LabelSegmentCount(l, b);
  if (given && n) segments.assign(given, given + n);
  return true;
}

int CLIXFile::CopySelectedLabels(CLIXProjectSource &project, CProgressCtrl *) {
  CSingleLock lock(&m_lock, true);
  for (uint32_t i = 0; i < project.SelectedLabelCount(); ++i) {
    uint16_t l = 0, b = 0;
    project.SelectedLabel(i, l, b);
    const uint16_t target = LayerForName(project.LayerName(l), project.LayerColorIdx(l));
    if (target == lixfile_NoLayer) continue;
    AppendProjectLabel(project, l, b, target);
  }
  m_modified = 1;
  return 1;
}

// Chooses layers as CopyPJXPLines does, but a single label count serves both to skip empty layers
// and to bound the loop.
int CLIXFile::CopyPJXLabels(CLIXProjectSource &project, CProgressCtrl *, uint16_t target, uint16_t source) {
  CSingleLock lock(&m_lock, true);
  for (uint16_t L = 0; L < project.NumberOfLayers(); ++L) {
    if (source != lixfile_AllLayers && source != L) continue;
    const uint16_t n = project.NumberOfLabels(L);
    if (n == 0) continue;
    const uint16_t t = target == lixfile_NoLayer ? LayerForName(project.LayerName(L), project.LayerColorIdx(L)) : target;
    if (t >= m_layers.size()) continue;
    for (uint16_t b = 0; b < n; ++b) {
      if (!AppendProjectLabel(project, L, b, t)) break;
    }
  }
  m_modified = 1;
  return 1;
}

void CLIXFile::operator=(CLIXFile &other) {
  // Must come before Reset, which would otherwise discard the very data to be copied.
  if (&other == this) return;
  CSingleLock lock(&m_lock, true);
  // Everything read from the other file lies between this call and EndAtomicQuery, so a new member
  // to copy belongs inside the pair, and an early return must not be put between them.
  other.StartAtomicQuery();
  Reset();
  m_name = other.m_name;
  m_path = other.m_path;
  m_layers = other.m_layers;
  for (lixfile_Layer &layer : m_layers)
    for (lixfile_PLine &pl : layer.plines)
      for (Vertex &v : pl.vertices) v.flags &= ~lixfile_VertexSelected; // the vertex selection is not copied
  // The polyline flags came over with the layers, selected bit included, so these two lists must
  // be copied as well to keep flags and lists in step.
  m_selection.plineLayers = other.m_selection.plineLayers;
  m_selection.plines = other.m_selection.plines;
  other.EndAtomicQuery();
  m_modified = 1;
}
