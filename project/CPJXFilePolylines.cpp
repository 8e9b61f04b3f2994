// Polylines of the project's layers: creating and editing them, the bulge convention of their
// arcs, lengths, azimuths and grades, finding and densifying them, and keeping the edge index
// and the layers' polyline extents in step with every change.
#include <algorithm>
#include <cmath>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "project/ProjectTimes.h"

namespace {

// Shortest radius BulgeArc accepts. A bulged segment whose chord is so short that its radius falls
// below this is reported as no arc, and FindPLine and PLineVAzimuth then treat it as a straight
// line.
constexpr double kMinimumRadius = 0.001;
constexpr size_t kMaxIndex = 0xFFFF; // u16 indices; 0xFFFF means none

// Bulge is the tangent of a quarter of the included angle, so the angle is 4·atan(|bulge|): a
// bulge of 1 gives 4·π/4 = π, a half circle. The sign is dropped here; it carries the turning
// direction, which the callers read separately.
double BulgeAngle(double bulge) { return bulge == 0 ? 0 : 4 * std::atan(std::fabs(bulge)); }

// Follows from chord = 2·r·sin(angle/2). With a chord of 10 and a bulge of 1 the angle is π and
// the radius 10/(2·1) = 5. A zero bulge has to leave early, because its sine is 0 and the division
// would fail. The result is positive for either sign of bulge.
double BulgeRadius(const geo_nee &a, const geo_nee &b, double bulge) {
  if (bulge == 0) return geo_straight_radius;
  return geo_horz_dist(a, b) / (2 * std::sin(BulgeAngle(bulge) / 2));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Accessors.

uint16_t CPJXFile::PLineVCount(uint16_t layer, uint16_t pline) const {
  return static_cast<uint16_t>(PLineAt(layer, pline).vertices.size());
}
uint16_t CPJXFile::PLineFlags(uint16_t layer, uint16_t pline) const { return PLineAt(layer, pline).flags; }
int CPJXFile::PLineClosed(uint16_t layer, uint16_t pline) const {
  return (PLineAt(layer, pline).flags & pjxfile_PLineClosed) ? 1 : 0;
}
int CPJXFile::PLineInView(uint16_t layer, uint16_t pline) const {
  return (PLineAt(layer, pline).flags & pjxfile_PLineInView) ? 1 : 0;
}
void CPJXFile::SetPLineInView(uint16_t layer, uint16_t pline, int on) {
  uint16_t &flags = PLineAt(layer, pline).flags;
  flags = static_cast<uint16_t>(on ? flags | pjxfile_PLineInView : flags & ~pjxfile_PLineInView);
}
FILETIME CPJXFile::PLineCreationTime(uint16_t layer, uint32_t pline) const {
  return LayerAt(layer).plines.at(pline).creationTime;
}
uint8_t CPJXFile::PLineColorIdx(uint16_t layer, uint16_t pline) const { return PLineAt(layer, pline).colorIdx; }
// Storing the index is not enough: PLineColor consults it only while pjxfile_PLineColorSet is on,
// so both are set together.
void CPJXFile::PLineSetColorIdx(uint16_t layer, uint16_t pline, uint8_t colorIdx) {
  pjxfile_PLine &p = PLineAt(layer, pline);
  p.colorIdx = colorIdx;
  p.flags |= pjxfile_PLineColorSet;
}
bool CPJXFile::PLineIsColorSet(uint16_t layer, uint16_t pline) const {
  return (PLineAt(layer, pline).flags & pjxfile_PLineColorSet) != 0;
}
// Drops the flag and leaves colorIdx as it was; from then on PLineColor falls back to the layer's
// colour.
void CPJXFile::PLineClearColor(uint16_t layer, uint16_t pline) {
  PLineAt(layer, pline).flags &= static_cast<uint16_t>(~pjxfile_PLineColorSet);
}
COLORREF CPJXFile::PLineColor(uint16_t layer, uint16_t pline) const {
  const pjxfile_PLine &p = PLineAt(layer, pline);
  return (p.flags & pjxfile_PLineColorSet) ? m_palette[p.colorIdx] : LayerColor(layer);
}
const geo_nee &CPJXFile::PLineNEZ(uint16_t layer, uint16_t pline, uint16_t vertex) const {
  return PLineAt(layer, pline).vertices.at(vertex).position;
}
double CPJXFile::PLineBulge(uint16_t layer, uint16_t pline, uint16_t vertex) const {
  return PLineAt(layer, pline).vertices.at(vertex).bulge;
}
uint16_t CPJXFile::PLineVertexFlags(uint16_t layer, uint16_t pline, uint16_t vertex) const {
  return PLineAt(layer, pline).vertices.at(vertex).flags;
}
// A segment has no record of its own. Its flag, like its bulge, sits on the vertex it starts from,
// so the vertex index also names the segment.
void CPJXFile::SetPLineSegInView(uint16_t layer, uint16_t pline, uint16_t vertex, int on) {
  uint16_t &flags = PLineAt(layer, pline).vertices.at(vertex).flags;
  flags = static_cast<uint16_t>(on ? flags | pjxfile_VertexInView : flags & ~pjxfile_VertexInView);
}
int CPJXFile::PLineSegInView(uint16_t layer, uint16_t pline, uint16_t vertex) const {
  return (PLineAt(layer, pline).vertices.at(vertex).flags & pjxfile_VertexInView) ? 1 : 0;
}
void CPJXFile::SetPLineZ(uint16_t layer, uint16_t pline, uint16_t vertex, double z) {
  PLineAt(layer, pline).vertices.at(vertex).position.elevation = z;
}

// Counts by the flag on the polylines, not by the entries of m_selection.
uint16_t CPJXFile::NumberOfSelectedPLines(uint16_t layer) const {
  const std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
  return static_cast<uint16_t>(
      std::count_if(plines.begin(), plines.end(), [](const pjxfile_PLine &p) { return p.flags & pjxfile_PLineSelected; }));
}

// The count without deleted polylines is not an index bound: deleted ones keep their slots until
// purged, so a loop over indices needs includeDeleted.
uint16_t CPJXFile::NumberOfPLines(uint16_t layer, int includeDeleted) const {
  if (layer == pjxfile_AllLayers) {
    size_t total = 0;
    for (uint16_t i = 0; i < NumberOfLayers(); ++i) total += NumberOfPLines(i, includeDeleted);
    return static_cast<uint16_t>(total);
  }
  if (!LayerExists(layer)) return 0;
  const std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
  if (includeDeleted) return static_cast<uint16_t>(plines.size());
  return static_cast<uint16_t>(
      std::count_if(plines.begin(), plines.end(), [](const pjxfile_PLine &p) { return !(p.flags & pjxfile_PLineDeleted); }));
}

// Range-checked counterpart of the accessors above: a missing polyline or vertex gives 0 and
// leaves out untouched, where vertices.at would throw.
int CPJXFile::GetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, pjxfile_PLVertex &out) {
  if (!PLineExists(layer, pline)) return 0;
  const std::vector<pjxfile_PLVertex> &v = PLineAt(layer, pline).vertices;
  if (vertex >= v.size()) return 0;
  out = v[vertex];
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Bulge geometry.

bool CPJXFile::SegmentEnd(const pjxfile_PLine &pline, uint16_t v, uint16_t &end) const {
  // Finds the vertex at which the segment starting at v ends. With 4 vertices, v = 1 gives 2; v =
  // 3 gives 0, and the result is true only if the polyline is closed. A closed polyline with a
  // single vertex yields a segment from 0 to 0, which callers that need a real segment must rule
  // out by the vertex count.
  const size_t n = pline.vertices.size();
  if (v >= n) return false;
  if (v + 1u < n) {
    end = static_cast<uint16_t>(v + 1);
    return true;
  }
  end = 0;
  return (pline.flags & pjxfile_PLineClosed) != 0;
}

// Builds the arc from a to b, turning right for a negative bulge and left for a positive one.
// False means the caller should take the segment as straight, or as having no arc, and arc is then
// left unset.
bool CPJXFile::BulgeArc(const geo_nee &a, const geo_nee &b, double bulge, CGeoArc &arc) {
  if (bulge == 0 || !std::isfinite(bulge)) return false;
  const double radius = BulgeRadius(a, b, bulge);
  // Written as a negated comparison so that a NaN radius is refused too. Coinciding end points
  // give a chord and radius of 0 and also stop here.
  if (!(radius >= kMinimumRadius) || !std::isfinite(radius)) return false;
  arc.Set(CGeoPoint(a), CGeoPoint(b), radius, BulgeAngle(bulge), bulge < 0 ? geodef_Right : geodef_Left);
  return true;
}

double CPJXFile::PLineBulgeAngle(uint16_t layer, uint16_t pline, uint16_t v) const {
  return BulgeAngle(PLineAt(layer, pline).vertices.at(v).bulge);
}

double CPJXFile::PLineBulgeRadius(uint16_t layer, uint16_t pline, uint16_t v) const {
  const pjxfile_PLine &p = PLineAt(layer, pline);
  const pjxfile_PLVertex &from = p.vertices.at(v);
  // The last vertex is paired with vertex 0 without asking whether the polyline is closed;
  // SegmentEnd is the function that makes that distinction.
  const pjxfile_PLVertex &to = p.vertices[v + 1u < p.vertices.size() ? v + 1u : 0];
  return BulgeRadius(from.position, to.position, from.bulge);
}

geodef_Direction CPJXFile::PLineBulgeDirection(uint16_t layer, uint16_t pline, uint16_t v) const {
  return PLineAt(layer, pline).vertices.at(v).bulge < 0 ? geodef_Right : geodef_Left;
}

bool CPJXFile::GetPLineBulgeArc(uint16_t layer, uint16_t pline, uint16_t v, CGeoArc &arc) const {
  if (!PLineExists(layer, pline)) return false;
  const pjxfile_PLine &p = PLineAt(layer, pline);
  if (v >= p.vertices.size()) return false;
  const pjxfile_PLVertex &to = p.vertices[v + 1u < p.vertices.size() ? v + 1u : 0];
  return BulgeArc(p.vertices[v].position, to.position, p.vertices[v].bulge, arc);
}

// ---------------------------------------------------------------------------------------------
// Extents.

void CPJXFile::GrowExtents(pjxfile_Layer &layer, const geo_nee &p) {
  // Extents can only widen here. An edit that moves or removes vertices may need them to shrink,
  // which takes RecomputePLineExtents.
  layer.maxE = std::max(layer.maxE, p.easting);
  layer.maxN = std::max(layer.maxN, p.northing);
  layer.minE = std::min(layer.minE, p.easting);
  layer.minN = std::min(layer.minN, p.northing);
}

// Rebuilds the layer's extents from its undeleted polylines, at the cost of a pass over their
// vertices.
void CPJXFile::RecomputePLineExtents(uint16_t layer) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  pjxfile_Layer &l = LayerAt(layer);
  // Starts with the limits inverted so that the first vertex sets all four. A layer without
  // undeleted vertices keeps them that way, with min greater than max, which marks it as empty.
  l.maxE = l.maxN = -1e308;
  l.minE = l.minN = 1e308;
  for (const pjxfile_PLine &p : l.plines)
    if (!(p.flags & pjxfile_PLineDeleted))
      for (const pjxfile_PLVertex &v : p.vertices) GrowExtents(l, v.position);
}

// ---------------------------------------------------------------------------------------------
// Creating and editing.

uint16_t CPJXFile::CreateNewPLine(uint16_t layer, uint64_t time, uint16_t flags, uint8_t colorIdx) {
  Guard guard(m_lock);
  // Stopping at 0xFFFF polylines makes 0xFFFE the highest index handed out, so a valid index
  // cannot be mistaken for pjxfile_None.
  if (!LayerExists(layer) || LayerAt(layer).plines.size() >= kMaxIndex) return pjxfile_None;
  pjxfile_PLine pline;
  pline.flags = flags;
  pline.colorIdx = colorIdx;
  pline.creationTime = pjxfile_FileTime(pjxfile_TimeOrNow(time));
  // The new polyline has no vertices and therefore no edges, so the edge index is not touched
  // until AddPLineVertex supplies a second vertex or, if the flags say closed, the first.
  LayerAt(layer).plines.push_back(std::move(pline));
  m_modified = 1;
  return static_cast<uint16_t>(LayerAt(layer).plines.size() - 1);
}

// Appends a vertex; bulge describes the segment that will leave it, not the one arriving. The
// segment arriving takes its shape from the bulge already stored on the previous vertex. Returns 0
// if the polyline is missing or full.
int CPJXFile::AddPLineVertex(uint16_t layer, uint16_t pline, const geo_nee &position, double bulge) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return 0;
  pjxfile_PLine &p = PLineAt(layer, pline);
  if (p.vertices.size() >= kMaxIndex) return 0;
  GrowExtents(LayerAt(layer), position);
  p.vertices.push_back(pjxfile_PLVertex{position, bulge, 0});
  const int n = static_cast<int>(p.vertices.size());
  if (!(p.flags & pjxfile_PLineDeleted)) {
    // A closed polyline's closing segment now starts at the new vertex.
    const bool closed = (p.flags & pjxfile_PLineClosed) != 0;
    // Edges are keyed by their start vertex, so the old closing edge must go before another is
    // inserted under the same number. Adding a fourth vertex to a closed polyline gives n = 4:
    // edge 2 (2 to 0) is deleted, then 2 to 3 and 3 to 0 are inserted.
    if (closed && n >= 2) m_edgeIndex->DeleteEdge(layer, pline, n - 2);
    if (n >= 2) m_edgeIndex->InsertEdge(layer, pline, n - 2, n - 1);
    if (closed) m_edgeIndex->InsertEdge(layer, pline, n - 1, 0);
  }
  m_modified = 1;
  return 1;
}

void CPJXFile::ClosePLine(uint16_t layer, uint16_t pline) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  // A polyline that is closed already has its closing edge; one without vertices has none.
  if (p.flags & pjxfile_PLineClosed) return;
  p.flags |= pjxfile_PLineClosed;
  m_modified = 1;
  if (!p.vertices.empty() && !(p.flags & pjxfile_PLineDeleted))
    m_edgeIndex->InsertEdge(layer, pline, static_cast<int>(p.vertices.size() - 1), 0);
}

// Opens the polyline by removing the edge that starts at its last vertex.
void CPJXFile::UnclosePLine(uint16_t layer, uint16_t pline) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  if (!(p.flags & pjxfile_PLineClosed)) return;
  if (!p.vertices.empty()) {
    // The last bulge shaped the closing segment. Left in place, it would curve the next segment if
    // AddPLineVertex later extended the polyline.
    p.vertices.back().bulge = 0;
    m_edgeIndex->DeleteEdge(layer, pline, static_cast<int>(p.vertices.size() - 1));
  }
  p.flags &= static_cast<uint16_t>(~pjxfile_PLineClosed);
  m_modified = 1;
}

// Turns the vertex order round while keeping the shape. Edge numbers change as well, so the
// polyline is taken out of the index first and put back afterwards, and vertex members of the
// selection sets are renumbered to follow their points.
void CPJXFile::ReversePLine(uint16_t layer, uint16_t pline) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  const size_t n = p.vertices.size();
  if (n < 2) return;
  m_edgeIndex->DeletePolyline(layer, pline);
  // New vertex j is old vertex n - 1 - j; the segment from it is the old segment into that
  // vertex run backwards, so it takes that segment's bulge negated. The last vertex starts the
  // closing arc of a closed polyline: the old closing arc reversed.
  std::vector<pjxfile_PLVertex> reversed(p.vertices.rbegin(), p.vertices.rend());
  // With n = 3, new vertex 0 is old vertex 2 and takes the negated bulge of old vertex 1, which
  // started the segment between them. The sign flips because an arc that turns left turns right
  // when run backwards.
  for (size_t j = 0; j + 1 < n; ++j) reversed[j].bulge = -p.vertices[n - 2 - j].bulge;
  reversed[n - 1].bulge = (p.flags & pjxfile_PLineClosed) ? -p.vertices[n - 1].bulge : 0;
  p.vertices = std::move(reversed);
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  ForEachSelectionSet([&](CPJXSelectionSet &set) {
    std::vector<uint16_t> map(n);
    for (size_t i = 0; i < n; ++i) map[i] = static_cast<uint16_t>(n - 1 - i);
    set.RenumberVertices(layer, pline, map);
  });
  m_modified = 1;
}

// Moves one vertex. The whole polyline is reindexed because both the segment arriving at the
// vertex and the one leaving it change. Extents are recomputed, not grown, since the old position
// may have been the one that set a limit.
void CPJXFile::SetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, const geo_nee &position,
                              double bulge) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || vertex >= PLineAt(layer, pline).vertices.size()) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  m_edgeIndex->DeletePolyline(layer, pline);
  p.vertices[vertex].position = position;
  // A null bulge means keep the present one, so a caller can move a point without knowing the
  // shape of its segment; 0 would straighten it.
  if (!geo_is_null(bulge)) p.vertices[vertex].bulge = bulge;
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  RecomputePLineExtents(layer);
  m_modified = 1;
}

// Replaces the vertices as a whole; fewer than 2 or more than 0xFFFF are refused and leave the
// polyline as it was. The closed flag is not kept but derived anew: it is set when the first and
// last positions are equal.
void CPJXFile::SetPLine(uint16_t layer, uint16_t pline, const std::vector<pjxfile_PLVertex> &vertices) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || vertices.size() < 2 || vertices.size() > kMaxIndex) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  m_edgeIndex->DeletePolyline(layer, pline);
  p.flags &= static_cast<uint16_t>(~pjxfile_PLineClosed);
  if (nee_equal(vertices.front().position, vertices.back().position)) p.flags |= pjxfile_PLineClosed;
  const size_t before = p.vertices.size();
  p.vertices = vertices;
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  // Vertex members past the new end go.
  std::vector<uint16_t> map(before);
  // Maps old vertex numbers to new ones. Going from 5 vertices to 3 gives 0, 1, 2, none, none, so
  // selection entries keep their number, not their position.
  for (size_t i = 0; i < before; ++i) map[i] = i < vertices.size() ? static_cast<uint16_t>(i) : pjxfile_None;
  ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberVertices(layer, pline, map); });
  RecomputePLineExtents(layer);
  m_modified = 1;
}

// Removes a vertex, which joins its neighbours by a single segment. The preceding vertex keeps its
// bulge, and that now shapes the joined segment.
void CPJXFile::DeletePLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || vertex >= PLineAt(layer, pline).vertices.size()) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  m_edgeIndex->DeletePolyline(layer, pline);
  const size_t before = p.vertices.size();
  p.vertices.erase(p.vertices.begin() + vertex);
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  std::vector<uint16_t> map(before);
  // Later vertices move down by one: deleting vertex 1 of 4 gives the map 0, none, 1, 2. It is
  // sized by the count before the erase, since the selection sets still hold the old numbers.
  for (size_t i = 0; i < before; ++i)
    map[i] = i < vertex ? static_cast<uint16_t>(i) : i == vertex ? pjxfile_None : static_cast<uint16_t>(i - 1);
  ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberVertices(layer, pline, map); });
  RecomputePLineExtents(layer);
  m_modified = 1;
}

// Marks the polyline and takes its edges out of the index, but keeps its slot, so the indices of
// the others stay valid until PurgeDeletedPLines runs.
void CPJXFile::DeletePLine(uint16_t layer, uint16_t pline) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return;
  PLineAt(layer, pline).flags |= pjxfile_PLineDeleted;
  m_edgeIndex->DeletePolyline(layer, pline);
  m_modified = 1;
}

// For all layers it calls itself with the lock already held, so m_lock has to be one that the same
// thread can take again; ExplodePLine relies on this as well.
void CPJXFile::DeletePLines(uint16_t layer, bool purge) {
  Guard guard(m_lock);
  if (layer == pjxfile_AllLayers) {
    for (uint16_t i = 0; i < NumberOfLayers(); ++i) DeletePLines(i, purge);
    return;
  }
  if (!LayerExists(layer)) return;
  pjxfile_Layer &l = LayerAt(layer);
  if (purge) {
    l.plines.clear();
    // The empty map stands for a layer that has no polylines left for the sets to refer to.
    ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberPLines(layer, {}); });
    RecomputePLineExtents(layer);
  } else {
    for (pjxfile_PLine &p : l.plines) p.flags |= pjxfile_PLineDeleted;
  }
  m_edgeIndex->DeleteLayer(layer);
  m_modified = 1;
}

// Removes the marked polylines for good, on all layers. Indices after a removed one shift down, so
// any index a caller still holds is out of date afterwards; the selection sets are renumbered
// here.
void CPJXFile::PurgeDeletedPLines() {
  Guard guard(m_lock);
  bool purged = false;
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) {
    std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
    std::vector<uint16_t> map(plines.size(), pjxfile_None);
    size_t kept = 0;
    // Compacts in place, in order. With the middle one of three deleted, the map becomes 0, none,
    // 1 and kept ends at 2. The test for kept != i avoids moving an element onto itself.
    for (size_t i = 0; i < plines.size(); ++i) {
      if (plines[i].flags & pjxfile_PLineDeleted) continue;
      map[i] = static_cast<uint16_t>(kept);
      if (kept != i) plines[kept] = std::move(plines[i]);
      ++kept;
    }
    if (kept == plines.size()) continue;
    plines.resize(kept);
    ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberPLines(layer, map); });
    RecomputePLineExtents(layer);
    m_modified = 1;
    purged = true;
  }
  // Index entries are keyed by polyline number, and those have shifted, so the index is emptied
  // and rebuilt, once after the last layer and not per layer.
  if (purged) {
    m_edgeIndex->Reset();
    BuildPolyLineQuadTree();
  }
}

// Shifts the polyline by the given deltas. Bulges stay as they are, because moving all vertices
// alike changes neither chords nor angles.
int CPJXFile::MovePolyline(uint16_t layer, uint16_t pline, double dN, double dE, double dZ) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return 0;
  pjxfile_PLine &p = PLineAt(layer, pline);
  m_edgeIndex->DeletePolyline(layer, pline);
  for (pjxfile_PLVertex &v : p.vertices) {
    v.position.northing += dN;
    v.position.easting += dE;
    if (!geo_is_null(v.position.elevation)) v.position.elevation += dZ; // none stays none
  }
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  RecomputePLineExtents(layer);
  m_modified = 1;
  return 1;
}

// Shared by CopyPLine and ChangeLayerSelectedPLines. It takes no lock, does not check the layer,
// and leaves the extents and m_modified to its caller.
uint16_t CPJXFile::AppendPLine(uint16_t layer, const pjxfile_PLine &pline) {
  std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
  if (plines.size() >= kMaxIndex) return pjxfile_None;
  plines.push_back(pline);
  const uint16_t index = static_cast<uint16_t>(plines.size() - 1);
  if (!(pline.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, index);
  return index;
}

uint16_t CPJXFile::CopyPLine(uint16_t layer, uint16_t pline, uint16_t target) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || !LayerExists(target)) return pjxfile_None;
  // A copy by value, so that clearing the flag leaves the source alone and its vertices can still
  // be read after the append, which may reallocate the layer's vector when target is the same
  // layer.
  pjxfile_PLine copy = PLineAt(layer, pline);
  // The copy is no member of the selection.
  copy.flags &= static_cast<uint16_t>(~pjxfile_PLineSelected);
  const uint16_t index = AppendPLine(target, copy);
  if (index == pjxfile_None) return index;
  if (target != layer)
    for (const pjxfile_PLVertex &v : copy.vertices) GrowExtents(LayerAt(target), v.position);
  m_modified = 1;
  return index;
}

// Replaces a polyline by one two-vertex polyline per segment. The pieces inherit its flags, except
// closed, and its colour. A polyline with fewer than 2 vertices has no segments and simply
// disappears. The purge covers all layers, so other polyline indices may change too.
void CPJXFile::ExplodePLine(uint16_t layer, uint16_t pline) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return;
  // Must be a full copy: the purge below destroys the original or moves another polyline into its
  // slot.
  const pjxfile_PLine old = PLineAt(layer, pline);
  m_selection.clearplines(pjxfile_AllLayers);
  DeletePLine(layer, pline);
  PurgeDeletedPLines();
  const size_t n = old.vertices.size();
  // A closed polyline of 4 vertices gives 4 pieces, an open one 3. In the closed case the last
  // piece runs from vertex 3 to vertex (3 + 1) % 4 = 0.
  const size_t segments = n < 2 ? 0 : (old.flags & pjxfile_PLineClosed) ? n : n - 1;
  const uint16_t flags = static_cast<uint16_t>(old.flags & ~pjxfile_PLineClosed);
  for (size_t s = 0; s < segments; ++s) {
    const uint16_t created = CreateNewPLine(layer, 0, flags, old.colorIdx);
    if (created == pjxfile_None) continue;
    // The bulge goes on the first vertex, where a segment's shape is kept; the second starts
    // nothing and gets 0.
    AddPLineVertex(layer, created, old.vertices[s].position, old.vertices[s].bulge);
    AddPLineVertex(layer, created, old.vertices[(s + 1) % n].position, 0);
    if (old.flags & pjxfile_PLineSelected) m_selection.AddPLine(layer, created);
  }
  RecomputePLineExtents(layer);
}

// Moves the selected polylines to target by appending a copy there and marking the original
// deleted. Those already on target are skipped.
void CPJXFile::ChangeLayerSelectedPLines(uint16_t target, CProgressCtrl *) {
  Guard guard(m_lock);
  if (!LayerExists(target)) return;
  for (INT_PTR i = 0; i < m_selection.m_plineLayers.GetSize(); ++i) {
    const uint16_t layer = m_selection.m_plineLayers[i];
    const uint16_t pline = m_selection.m_plineIndices[i];
    // The deleted test also covers a polyline listed twice in the selection: the first pass marks
    // it, so the second does not copy it again.
    if (layer == target || !PLineExists(layer, pline) || (PLineAt(layer, pline).flags & pjxfile_PLineDeleted)) continue;
    pjxfile_PLine copy = PLineAt(layer, pline);
    copy.flags &= static_cast<uint16_t>(~(pjxfile_PLineSelected | pjxfile_PLineInView));
    PLineAt(layer, pline).flags |= pjxfile_PLineDeleted;
    m_edgeIndex->DeletePolyline(layer, pline);
    if (AppendPLine(target, copy) != pjxfile_None)
      for (const pjxfile_PLVertex &v : copy.vertices) GrowExtents(LayerAt(target), v.position);
  }
  // Purging has to wait until the loop is done. Doing it inside would shift the indices that the
  // remaining selection entries refer to.
  PurgeDeletedPLines();
  m_selection.clearplines(pjxfile_AllLayers);
  m_modified = 1;
}

// Inserts the undeleted polylines without emptying the index first, so it expects an empty one, as
// PurgeDeletedPLines provides by calling Reset.
void CPJXFile::BuildPolyLineQuadTree() {
  Guard guard(m_lock);
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) {
    const std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
    for (size_t i = 0; i < plines.size(); ++i)
      if (!(plines[i].flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, static_cast<int>(i));
  }
}

// ---------------------------------------------------------------------------------------------
// Measuring and searching.

double CPJXFile::SegmentLength(const pjxfile_PLine &pline, uint16_t v, bool slope) const {
  // Length of the segment leaving v, or 0 where none does, as at the last vertex of an open
  // polyline. An arc is measured along its curve, not its chord.
  uint16_t end = 0;
  if (!SegmentEnd(pline, v, end)) return 0;
  const pjxfile_PLVertex &a = pline.vertices[v];
  const geo_nee &b = pline.vertices[end].position;
  const double plan = a.bulge != 0 ? geo_arc_angle_to_length(BulgeAngle(a.bulge), BulgeRadius(a.position, b, a.bulge))
                                   : geo_horz_dist(a.position, b);
  if (!slope) return plan;
  const double g = geo_gradient(a.position, b);
  // A vertical segment has no plan length, so dividing by the cosine would lose its height; the
  // height difference is used instead. Otherwise a plan length of 3 rising by 4 has a cosine of
  // 0.6 and gives 3/0.6 = 5.
  if (std::fabs(g) == geo_half_pi) return std::fabs(geo_vert_dist(a.position, b));
  return plan / std::cos(g);
}

double CPJXFile::PLineLength(uint16_t layer, uint16_t pline, bool slope) const {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return 0;
  const pjxfile_PLine &p = PLineAt(layer, pline);
  double total = 0;
  // Runs over the last vertex too: SegmentLength adds the closing segment there if the polyline is
  // closed and 0 if not.
  for (size_t v = 0; v < p.vertices.size(); ++v) total += SegmentLength(p, static_cast<uint16_t>(v), slope);
  return total;
}

double CPJXFile::PLineVLength(uint16_t layer, uint16_t pline, uint16_t v, bool slope) const {
  Guard guard(m_lock);
  return PLineExists(layer, pline) ? SegmentLength(PLineAt(layer, pline), v, slope) : 0;
}

// Direction on leaving v. On an arc this is the azimuth at its start, which differs from the
// chord's bearing; the chord serves only when BulgeArc finds no arc.
double CPJXFile::PLineVAzimuth(uint16_t layer, uint16_t pline, uint16_t v) const {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline)) return 0;
  const pjxfile_PLine &p = PLineAt(layer, pline);
  if (v >= p.vertices.size() || p.vertices.size() < 2) return 0;
  const pjxfile_PLVertex &a = p.vertices[v];
  const geo_nee &b = p.vertices[v + 1u < p.vertices.size() ? v + 1u : 0].position;
  CGeoArc arc;
  if (BulgeArc(a.position, b, a.bulge, arc)) return arc.EntryAzimuth();
  return geo_grid_bearing(a.position, b);
}

double CPJXFile::PLineVGrade(uint16_t layer, uint16_t pline, uint16_t v) const {
  if (!PLineExists(layer, pline)) return 0;
  const pjxfile_PLine &p = PLineAt(layer, pline);
  if (v >= p.vertices.size() || p.vertices.size() < 2) return 0;
  return geo_gradient(p.vertices[v].position, p.vertices[v + 1u < p.vertices.size() ? v + 1u : 0].position);
}

// Returns the lowest-numbered undeleted polyline with a segment near the position, not the nearest
// one. The tolerance applies sideways; along the segment the point must project between its two
// ends.
uint16_t CPJXFile::FindPLine(uint16_t layer, const geo_nee &position, double tolerance) const {
  if (!LayerExists(layer)) return pjxfile_None;
  const std::vector<pjxfile_PLine> &plines = LayerAt(layer).plines;
  CGeoPoint at(position);
  for (size_t i = 0; i < plines.size(); ++i) {
    const pjxfile_PLine &p = plines[i];
    if (p.flags & pjxfile_PLineDeleted) continue;
    for (size_t j = 0; j < p.vertices.size(); ++j) {
      uint16_t end = 0;
      // Skips the last vertex of an open polyline, and the segment from 0 to 0 of a closed one
      // with a single vertex.
      if (!SegmentEnd(p, static_cast<uint16_t>(j), end) || (end == 0 && p.vertices.size() < 2)) continue;
      const geo_nee &a = p.vertices[j].position, &b = p.vertices[end].position;
      CGeoArc arc;
      bool found;
      if (BulgeArc(a, b, p.vertices[j].bulge, arc)) {
        double station = 0, offset = 0, azimuth = 0;
        arc.GridDeltas(at, station, offset, azimuth);
        found = station >= 0 && station <= arc.GridArcLength() && std::fabs(offset) <= tolerance;
      } else {
        CGeoLine line(a, b);
        const double station = line.GridStation(at);
        found = station >= 0 && station <= line.GridHDistance() && std::fabs(line.GridOffset(at)) <= tolerance;
      }
      if (found) return static_cast<uint16_t>(i);
    }
  }
  return pjxfile_None;
}

// Replaces an arc by points whose chords stay within tolerance of it, both end points included.
// The list comes back empty for a straight segment or a missing one, so the caller must supply the
// end points itself then.
void CPJXFile::ExplodePLineBulge(uint16_t layer, uint16_t pline, uint16_t v, double tolerance,
                                 std::vector<geo_nee> &points) const {
  points.clear();
  if (!PLineExists(layer, pline)) return;
  const pjxfile_PLine &p = PLineAt(layer, pline);
  uint16_t end = 0;
  if (p.vertices.size() < 2 || !SegmentEnd(p, v, end)) return;
  const double angle = BulgeAngle(p.vertices[v].bulge);
  CGeoArc arc;
  if (std::fabs(angle) <= 0.0001 || !GetPLineBulgeArc(layer, pline, v, arc)) return;
  const double t = std::max(tolerance, 0.001);
  const double r = arc.Radius();
  // A chord spanning an angle s lies at most r·(1 − cos(s/2)) off the arc; solving for t gives
  // this step. With r = 10 and t = 0.1 it is about 0.283, so a half circle gets 11 points between
  // its ends. A radius no larger than t uses quarter turns, which also keeps acos within its
  // domain.
  const double step = r <= t ? geo_half_pi : 2 * std::acos(1 - t / r);
  // Refuses a NaN step and one so small that the loop would produce a huge number of points. At
  // the smallest tolerance, 0.001, this happens from a radius of roughly 800,000.
  if (!(step >= 0.0001)) return;
  points.push_back(p.vertices[v].position);
  for (double a = step; a < angle; a += step) {
    CGeoPoint on;
    arc.GridHorzPointByAngle(a, on);
    points.push_back(on.Grid());
  }
  // The end is taken from the stored vertex, so it matches exactly. The last chord is usually
  // shorter than the others.
  points.push_back(p.vertices[end].position);
}

void CPJXFile::QueryPolylinesUpdate(const yaqt::CRect &rect, double resolution,
                                    yaqt::CSelection<CEdge, 256> *selection) {
  m_edgeIndex->Search(rect, resolution, selection);
}

// Passes on positions and the closed state but no bulges, so arcs become their chords. With fewer
// than 2 vertices, out is left empty.
bool CPJXFile::PLineToGeoPolyline(const std::vector<pjxfile_PLVertex> &vertices, bool closed, CGeoPolyLine &out) {
  out.Reset();
  if (vertices.size() < 2) return false;
  for (const pjxfile_PLVertex &v : vertices) out.Add(CGeoPoint(v.position));
  if (closed) out.Close(1);
  return true;
}

bool CPJXFile::PLineToGeoPolyline(uint16_t layer, uint32_t pline, CGeoPolyLine &out) const {
  // Leaves here with out unchanged, unlike a polyline with too few vertices, which resets it.
  if (!LayerExists(layer) || pline >= LayerAt(layer).plines.size()) return false;
  const pjxfile_PLine &p = LayerAt(layer).plines[pline];
  return PLineToGeoPolyline(p.vertices, (p.flags & pjxfile_PLineClosed) != 0, out);
}
