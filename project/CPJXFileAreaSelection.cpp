// Selecting the project's content inside or across a polygon, and under a pick position.
#include <algorithm>
#include <set>
#include <vector>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"

namespace {

// The plan box of the polygon's vertices.
yaqt::CRect Bounds(const geo_nee *poly, int n) {
  // The box starts inside out, so the first vertex replaces all four limits. Top is the larger
  // northing and bottom the smaller. With no vertices the box would stay inside out, which is why
  // the callers return on n <= 0 before asking for it.
  yaqt::CRect r(1e308, -1e308, -1e308, 1e308);
  for (int i = 0; i < n; ++i) {
    r.left = std::min(r.left, poly[i].easting);
    r.right = std::max(r.right, poly[i].easting);
    r.top = std::max(r.top, poly[i].northing);
    r.bottom = std::min(r.bottom, poly[i].northing);
  }
  return r;
}

// The excluded bits win over the required ones. One required bit is enough, not all of them: with
// required 0x6 and excluded 0x1, flags 0x2 pass, while 0x3 and 0x8 fail. A required mask of 0 asks
// for nothing.
bool PassesMasks(uint32_t flags, uint32_t required, uint32_t excluded) {
  if (flags & excluded) return false;
  return !required || (flags & required);
}

bool Inside(int n, const geo_nee *poly, const geo_nee &p) { return geo_point_in_poly(n, poly, &p) != 0; }

// Whether the straight segment crosses a side of the polygon (strictly).
bool CrossesPolygon(const geo_nee &a, const geo_nee &b, const geo_nee *poly, int n) {
  // The remainder closes the ring: with four vertices, k = 3 tests the side from vertex 3 back to
  // vertex 0.
  for (int k = 0; k < n; ++k)
    if (geo_lines_cross(a, b, poly[k], poly[(k + 1) % n])) return true;
  // A segment lying wholly inside the polygon meets no side and also ends here, so a caller that
  // wants such segments has to test a vertex as well.
  return false;
}

// The polygon's vertices (northing and easting; elevation 0) as an array.
std::vector<geo_nee> Vertices(CGeoPolyLine &poly) {
  std::vector<geo_nee> v;
  for (int i = 0; i < poly.GetSize(); ++i) v.push_back(poly[i].Grid());
  return v;
}

// The square of half side t around the position, corners north-west, north-east, south-east,
// south-west.
std::array<geo_nee, 4> PickSquare(const geo_nee &p, double t) {
  // The corners run round the square in order, so neighbours in the array are sides of it. For t =
  // 2 around northing 100 and easting 50 the square spans northings 98 to 102 and eastings 48 to
  // 52.
  return {geo_nee{p.northing + t, p.easting - t, 0}, geo_nee{p.northing + t, p.easting + t, 0},
          geo_nee{p.northing - t, p.easting + t, 0}, geo_nee{p.northing - t, p.easting - t, 0}};
}

// Callback for the quadtree search. The second argument is the layer handed to FindAll along with
// this function, so the answer depends on the layer alone and is the same for each of its points.
int VisibleLayerFilter(uint32_t, void *layer) {
  return (static_cast<CPJXFile::pjxfile_Layer *>(layer)->state & pjxfile_LayerVisible) != 0;
}

} // namespace

// An item takes part when its layer is the wanted one (or all are wanted), exists and is visible.
// LayerExists has to come before LayerAt, because layer numbers read from the edge index are
// passed in unchecked.
bool CPJXFile::LayerTakesPart(uint16_t itemLayer, uint16_t layer) const {
  return (layer == pjxfile_AllLayers || itemLayer == layer) && LayerExists(itemLayer) &&
         (LayerAt(itemLayer).state & pjxfile_LayerVisible);
}

// ---------------------------------------------------------------------------------------------
// Points.

void CPJXFile::SelectPointsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint32_t required,
                                      uint32_t excluded, CPJXSelectionSet *set) {
  // Works in two steps: each layer's quadtree gives the points in the polygon's plan box, then the
  // flags and the exact polygon test thin them out. An absent or empty polygon selects nothing.
  if (!poly || n <= 0) return;
  // Without a set from the caller the project's own selection is filled, and the points are
  // flagged to match it. With a caller's set the points' flags stay as they are.
  const bool mark = set == nullptr;
  CPJXSelectionSet &members = set ? *set : m_selection;
  const yaqt::CRect box = Bounds(poly, n);
  CArray<uint32_t, uint32_t &> candidates;
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    pjxfile_Layer &lr = LayerAt(l);
    // Layers without a point index are passed over, since the candidates come only from the index.
    if (!lr.pointIndex.Exists() || lr.points.empty() || (layer != pjxfile_AllLayers && l != layer)) continue;
    CGeoQuadTree *tree = lr.pointIndex.Tree();
    if (!tree) continue;
    // The corners are the box's south-west and north-east. The layer goes along as the filter's
    // argument.
    tree->FindAll(geo_nee{box.bottom, box.left, 0}, geo_nee{box.top, box.right, 0}, VisibleLayerFilter, &lr, candidates);
    for (uint32_t index : candidates) {
      // An index from the tree is checked against the point array before it is used to reach into
      // it.
      if (index >= lr.points.size()) continue;
      pjxfile_Point &point = lr.points[index];
      if (!PassesMasks(point.flags, required, excluded) || !Inside(n, poly, point.position)) continue;
      // The flag and the membership added on the next line belong together for the project's own
      // selection; changing one without the other would leave them disagreeing.
      if (mark) point.flags |= pjxfile_PtSelected;
      members.AddPoint(l, index);
      // Ends the whole search, not only this layer's, so the result is the first point found and
      // not the nearest one.
      if (stop) return;
    }
  }
}

// An empty polyline gives n = 0, which the array form turns away. The other CGeoPolyLine forms
// that forward to an array form rely on the same check.
void CPJXFile::SelectPointsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, uint32_t required,
                                      uint32_t excluded, CPJXSelectionSet *set) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectPointsWithinPoly(v.data(), static_cast<int>(v.size()), stop, layer, required, excluded, set);
}

// Selected points are excluded along with deleted ones, so with stop set a repeated call goes on
// to a point not yet selected.
void CPJXFile::SelectVisiblePointsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer) {
  SelectPointsWithinPoly(poly, n, stop, layer, 0, pjxfile_PtDeleted | pjxfile_PtSelected, nullptr);
}

void CPJXFile::SelectVisiblePointsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectVisiblePointsWithinPoly(v.data(), static_cast<int>(v.size()), stop, layer);
}

// ---------------------------------------------------------------------------------------------
// Polylines, vertices, segments.

void CPJXFile::TakePLine(uint16_t layer, uint16_t pline, bool mark, CPJXSelectionSet &set) {
  // A whole polyline replaces a partial selection of its vertices.
  for (size_t v = 0; v < PLineAt(layer, pline).vertices.size(); ++v)
    if (PLineAt(layer, pline).vertices[v].flags & pjxfile_VertexSelected)
      DeselectPLineVertex(layer, pline, static_cast<uint16_t>(v));
  // Only the project's own selection is mirrored in the polyline's flag; for a caller's set just
  // the membership is recorded.
  if (mark) PLineAt(layer, pline).flags |= pjxfile_PLineSelected;
  set.AddPLine(layer, pline);
}

void CPJXFile::SelectPLinesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint16_t required,
                                      uint16_t excluded, CPJXSelectionSet *set, int toggle) {
  // The edge index gives the edges near the polygon, and one edge that starts inside it or crosses
  // it takes the whole polyline.
  if (!poly || n <= 0) return;
  const bool mark = set == nullptr;
  // Toggling goes by the selected flag, which mirrors the project's own selection, so it has no
  // meaning for a caller's set.
  if (set) toggle = 0;
  CPJXSelectionSet &members = set ? *set : m_selection;
  // The count at the start lets stop recognise a polyline added by this call among those selected
  // earlier.
  const int before = members.NumberOfPLines();
  yaqt::CSelection<CEdge, 256> edges;
  m_edgeIndex->Search(Bounds(poly, n), 0, &edges);
  // Each polyline is taken (or toggled) once, however many of its edges meet the polygon.
  std::set<std::pair<uint16_t, uint16_t>> handled;
  for (const CEdge *edge : std::vector<CEdge *>(edges.begin(), edges.end())) {
    const uint16_t l = static_cast<uint16_t>(edge->Layer()), k = static_cast<uint16_t>(edge->Polyline());
    // The existence test comes before PLineAt, and a polyline already dealt with is passed over
    // whatever its other edges do.
    if (!LayerTakesPart(l, layer) || !PLineExists(l, k) || handled.count({l, k})) continue;
    const pjxfile_PLine &p = PLineAt(l, k);
    const bool selected = (p.flags & pjxfile_PLineSelected) != 0;
    // When toggling, a selected polyline gets past the excluded mask. Otherwise
    // SelectVisiblePLinesWithinPoly, which excludes selected polylines, could never deselect one.
    // The required mask still applies.
    if (!(toggle && selected) && (p.flags & excluded)) continue;
    if (required && !(p.flags & required)) continue;
    const uint16_t s = static_cast<uint16_t>(edge->StartVertex()), e = static_cast<uint16_t>(edge->EndVertex());
    // Both vertex numbers come from the index and are checked before the positions are read.
    if (s >= p.vertices.size() || e >= p.vertices.size()) continue;
    const geo_nee &a = p.vertices[s].position, &b = p.vertices[e].position;
    // Testing the start vertex is enough: a straight edge that starts outside and ends inside has
    // to cross a side, which the test further down finds.
    bool hit = Inside(n, poly, a);
    const bool byVertex = hit;
    if (!hit) {
      CGeoArc arc;
      // BulgeArc tells whether the edge is an arc and fills it in; otherwise the edge is treated
      // as a straight segment.
      if (BulgeArc(a, b, p.vertices[s].bulge, arc)) {
        // The null value marks that there is no earlier vertex yet, so the first vertex only
        // supplies an offset to compare with.
        double previous = geo_null;
        const double length = arc.GridArcLength();
        for (int i = 0; i < n && !hit; ++i) {
          CGeoPoint at(poly[i].northing, poly[i].easting, 0);
          double station = 0, offset = 0, azimuth = 0;
          arc.GridDeltas(at, station, offset, azimuth);
          // The arc is hit when two successive polygon vertices lie on opposite sides of it and
          // the later one is alongside it. For an arc 30 long, an offset of 2 followed by one of
          // -1 at station 12 is a hit; at station 35 it is not.
          hit = !geo_is_null(previous) && station > 0 && station < length &&
                ((previous > 0 && offset < 0) || (previous < 0 && offset > 0));
          previous = offset;
        }
      } else {
        hit = CrossesPolygon(a, b, poly, n);
      }
    }
    if (hit) {
      // Recorded only on a hit, so an edge that misses leaves the polyline open to its other
      // edges. Without the record, toggling a polyline with two hit edges would deselect it and
      // then select it again.
      handled.insert({l, k});
      if (toggle && selected)
        DeselectPLine(l, k);
      else
        TakePLine(l, k, mark, members);
    }
    // An edge that starts inside the polygon does not end the search itself; the next edge to get
    // this far without doing so ends it, once the count has grown. A deselection by toggle lowers
    // the count and so does not end the search.
    if (!byVertex && stop && members.NumberOfPLines() > before) return;
  }
}

// This form never toggles, so selected polylines are subject to the excluded mask like the rest.
void CPJXFile::SelectPLinesWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, uint16_t required,
                                      uint16_t excluded, CPJXSelectionSet *set) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectPLinesWithinPoly(v.data(), static_cast<int>(v.size()), stop, layer, required, excluded, set, 0);
}

// With toggle 0 the polylines already selected are passed over; with toggle set those that are hit
// are deselected.
void CPJXFile::SelectVisiblePLinesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, int toggle) {
  SelectPLinesWithinPoly(poly, n, stop, layer, 0, pjxfile_PLineSelected, nullptr, toggle);
}

void CPJXFile::SelectVisiblePLinesWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, int toggle) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectVisiblePLinesWithinPoly(v.data(), static_cast<int>(v.size()), stop, layer, toggle);
}

void CPJXFile::SelectPLineVerticesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer,
                                             uint16_t required, uint16_t excluded) {
  // Each edge found stands for its start vertex, so a vertex shared by two edges is considered
  // once, through the edge that leaves it.
  if (!poly || n <= 0) return;
  const int before = m_selection.NumberOfVertices();
  yaqt::CSelection<CEdge, 256> edges;
  m_edgeIndex->Search(Bounds(poly, n), 0, &edges);
  for (const CEdge *edge : std::vector<CEdge *>(edges.begin(), edges.end())) {
    const uint16_t l = static_cast<uint16_t>(edge->Layer()), k = static_cast<uint16_t>(edge->Polyline());
    const uint16_t s = static_cast<uint16_t>(edge->StartVertex());
    if (!LayerTakesPart(l, layer) || !PLineExists(l, k) || s >= PLineAt(l, k).vertices.size()) continue;
    const pjxfile_PLVertex &v = PLineAt(l, k).vertices[s];
    // The last argument tells a vertex (false) from the segment that starts at it (true).
    if (PassesMasks(v.flags, required, excluded) && Inside(n, poly, v.position)) SelectPLineVertex(l, k, s, false);
    // The selection is changed inside SelectPLineVertex, so the growth of the count shows whether
    // something was taken.
    if (stop && m_selection.NumberOfVertices() > before) return;
  }
}

void CPJXFile::SelectPLineSegmentsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer,
                                             uint16_t required, uint16_t excluded) {
  // A segment is identified by its start vertex: the masks are tested on that vertex's flags, and
  // the selection is recorded there too.
  if (!poly || n <= 0) return;
  const int before = m_selection.NumberOfVertices();
  // For arcs: the centre of the polygon's box, and a tolerance of half the mean side of the
  // open chain of its vertices.
  const yaqt::CRect box = Bounds(poly, n);
  CGeoPoint centre((box.top + box.bottom) / 2, (box.left + box.right) / 2, 0);
  double chain = 0;
  for (int i = 0; i + 1 < n; ++i) chain += geo_horz_dist(poly[i], poly[i + 1]);
  // For a pick square of half side 2 the three open sides add up to 12, so t = 12 / 4 / 2 = 1.5. A
  // single vertex gives a chain of 0 and a tolerance of 0.
  const double t = chain / n / 2.0;
  yaqt::CSelection<CEdge, 256> edges;
  m_edgeIndex->Search(box, 0, &edges);
  for (const CEdge *edge : std::vector<CEdge *>(edges.begin(), edges.end())) {
    const uint16_t l = static_cast<uint16_t>(edge->Layer()), k = static_cast<uint16_t>(edge->Polyline());
    const uint16_t s = static_cast<uint16_t>(edge->StartVertex()), e = static_cast<uint16_t>(edge->EndVertex());
    if (!LayerTakesPart(l, layer) || !PLineExists(l, k)) continue;
    const pjxfile_PLine &p = PLineAt(l, k);
    // Both ends must exist, because the arc and the crossing tests each need the two positions.
    if (s >= p.vertices.size() || e >= p.vertices.size()) continue;
    if (!PassesMasks(p.vertices[s].flags, required, excluded)) continue;
    const geo_nee &a = p.vertices[s].position, &b = p.vertices[e].position;
    CGeoArc arc;
    bool taken;
    if (BulgeArc(a, b, p.vertices[s].bulge, arc)) {
      double station = 0, offset = 0, azimuth = 0;
      arc.GridDeltas(centre, station, offset, azimuth);
      // An arc is taken by its distance from the centre of the box, not by crossing sides. With t
      // = 1.5 and a length of 30, the centre must have a station between -1.5 and 31.5 and an
      // offset under 1.5 to either side.
      taken = -t < station && station < arc.GridArcLength() + t && std::fabs(offset) < t;
    } else {
      // A straight segment has to cross a side of the polygon.
      taken = CrossesPolygon(a, b, poly, n);
    }
    if (taken) SelectPLineVertex(l, k, s, true);
    if (stop && m_selection.NumberOfVertices() > before) return;
  }
}

// Excluding selected vertices makes a repeated pick go on to another vertex.
void CPJXFile::SelectVisibleVerticesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer) {
  SelectPLineVerticesWithinPoly(poly, n, stop, layer, 0, pjxfile_VertexSelected);
}

// Segments have a flag of their own, so a vertex selected as a vertex can still have its segment
// selected.
void CPJXFile::SelectVisibleSegmentsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer) {
  SelectPLineSegmentsWithinPoly(poly, n, stop, layer, 0, pjxfile_VertexSegmentSelected);
}

// ---------------------------------------------------------------------------------------------
// Labels, calibration points, closed polygons.

void CPJXFile::SelectVisibleLabelsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer) {
  // Labels are searched one by one, layer by layer, without an index. Only a label's position
  // counts, not the room its text takes up.
  if (!poly || n <= 0) return;
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!LayerTakesPart(l, layer)) continue;
    std::vector<pjxfile_Label> &labels = LayerAt(l).labels;
    for (size_t i = 0; i < labels.size(); ++i) {
      // Selected labels are skipped, so with stop set a repeated call reaches the next one.
      if (labels[i].flags & (pjxfile_LabelDeleted | pjxfile_LabelSelected)) continue;
      if (!Inside(n, poly, labels[i].position)) continue;
      // The flag and the entry in the selection are set together, as for points.
      labels[i].flags |= pjxfile_LabelSelected;
      m_selection.AddLabel(l, static_cast<uint16_t>(i));
      if (stop) return;
    }
  }
}

void CPJXFile::SelectVisibleLabelsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectVisibleLabelsWithinPoly(v.data(), static_cast<int>(v.size()), stop, layer);
}

void CPJXFile::SelectVisibleControlWithinPoly(const geo_nee *poly, int n, int stop) {
  // Calibration points belong to no layer, so there is no layer or visibility test here.
  if (!poly || n <= 0) return;
  for (int i = 0; i < m_transformation.NumberOfPoints(); ++i) {
    const geotrans_CalibrationPoint *point = m_transformation.NthPoint(i);
    // A point without local coordinates has no place in the plan, and this must be settled before
    // the polygon test uses them.
    if (geo_is_null(point->local.northing) || geo_is_null(point->local.easting)) continue;
    if (!Inside(n, poly, point->local) || (point->flags & geotrans_Selected)) continue;
    // The flag is read here but the selecting is left to SelectControlPoint.
    SelectControlPoint(i);
    if (stop) return;
  }
}

void CPJXFile::SelectVisibleControlWithinPoly(CGeoPolyLine &poly, int stop) {
  const std::vector<geo_nee> v = Vertices(poly);
  SelectVisibleControlWithinPoly(v.data(), static_cast<int>(v.size()), stop);
}

// The test is turned round compared with the other selections: each closed polyline is the ring,
// and the vertices of the given line are the points looked for in it. One vertex inside is enough.
void CPJXFile::SelectVisiblePGonsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer) {
  const std::vector<geo_nee> v = Vertices(poly);
  const int before = m_selection.NumberOfPLines();
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!LayerTakesPart(l, layer)) continue;
    std::vector<pjxfile_PLine> &plines = LayerAt(l).plines;
    for (size_t i = 0; i < plines.size(); ++i) {
      pjxfile_PLine &p = plines[i];
      // Besides being closed and not deleted, a polyline must be flagged as in view. Those already
      // selected are passed over, so this never toggles.
      if ((p.flags & (pjxfile_PLineDeleted | pjxfile_PLineSelected)) || !(p.flags & pjxfile_PLineClosed) ||
          !(p.flags & pjxfile_PLineInView) || p.vertices.empty())
        continue;
      // Only the vertex positions go into the ring, so an arc side counts as its chord.
      std::vector<geo_nee> ring;
      for (const pjxfile_PLVertex &x : p.vertices) ring.push_back(x.position);
      if (std::any_of(v.begin(), v.end(), [&](const geo_nee &q) { return Inside(static_cast<int>(ring.size()), ring.data(), q); })) {
        p.flags |= pjxfile_PLineSelected;
        m_selection.AddPLine(l, static_cast<uint16_t>(i));
      }
      if (stop && m_selection.NumberOfPLines() > before) return;
    }
  }
}

// Asks the same question as SelectVisiblePGonsWithinPoly without changing a flag or the selection.
// Selected polylines and those not flagged as in view count here too.
bool CPJXFile::PGonWithinPoly(CGeoPolyLine &poly, uint16_t layer) {
  const std::vector<geo_nee> v = Vertices(poly);
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!LayerTakesPart(l, layer)) continue;
    for (const pjxfile_PLine &p : LayerAt(l).plines) {
      if ((p.flags & pjxfile_PLineDeleted) || !(p.flags & pjxfile_PLineClosed) || p.vertices.empty()) continue;
      std::vector<geo_nee> ring;
      for (const pjxfile_PLVertex &x : p.vertices) ring.push_back(x.position);
      if (std::any_of(v.begin(), v.end(), [&](const geo_nee &q) { return Inside(static_cast<int>(ring.size()), ring.data(), q); }))
        return true;
    }
  }
  // Also the answer for a line without vertices.
  return false;
}

// ---------------------------------------------------------------------------------------------
// Picks.

void CPJXFile::SelectVisiblePoint(const geo_nee &position, double tolerance) {
  // The tolerance is half the side of the square, in the units of the coordinates. The 1 asks for
  // the first point found, which need not be the nearest.
  const auto square = PickSquare(position, tolerance);
  SelectVisiblePointsWithinPoly(square.data(), 4, 1, pjxfile_AllLayers);
}

void CPJXFile::SelectVisiblePLine(const geo_nee &position, double tolerance, int toggle) {
  const auto square = PickSquare(position, tolerance);
  // Picking works by the square, so a polyline is found when an edge passes through it even if no
  // vertex is near.
  SelectVisiblePLinesWithinPoly(square.data(), 4, 1, pjxfile_AllLayers, toggle);
}

void CPJXFile::SelectVisibleVertex(const geo_nee &position, double tolerance) {
  const auto square = PickSquare(position, tolerance);
  // The vertex itself has to lie in the square; an edge passing through is not enough.
  SelectVisibleVerticesWithinPoly(square.data(), 4, 1, pjxfile_AllLayers);
}

void CPJXFile::SelectVisibleSegment(const geo_nee &position, double tolerance) {
  const auto square = PickSquare(position, tolerance);
  // A straight segment must cross the square's outline, while an arc is judged by its distance
  // from the picked position, the centre of the square.
  SelectVisibleSegmentsWithinPoly(square.data(), 4, 1, pjxfile_AllLayers);
}

void CPJXFile::SelectVisibleLabel(const geo_nee &position, double tolerance) {
  const auto square = PickSquare(position, tolerance);
  // The picked position has to be near the label's own position.
  SelectVisibleLabelsWithinPoly(square.data(), 4, 1, pjxfile_AllLayers);
}

void CPJXFile::SelectVisibleControl(const geo_nee &position, double tolerance) {
  const auto square = PickSquare(position, tolerance);
  // No layer is passed, because calibration points have none.
  SelectVisibleControlWithinPoly(square.data(), 4, 1);
}
