// Selection by polygon and by pick.
#include <gtest/gtest.h>

#include <random>

#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "project/CPJXFile.h"
#include "tests/project/ProjectTestSupport.h"

namespace {


// The corners run round the square, so no edges cross, and Close supplies the side from the last
// corner back to the first.
CGeoPolyLine Square(double n0, double e0, double n1, double e1) {
  CGeoPolyLine poly;
  for (auto [n, e] : {std::pair{n0, e0}, {n0, e1}, {n1, e1}, {n1, e0}}) poly.Add(CGeoPoint(n, e, 0));
  poly.Close(1);
  return poly;
}

TEST(CPJXFileAreaSelection, APickOnASharedVertexTakesBothPolylines) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{10, 10, 0}, {20, 10, 0}});
  AddPLine(p, l, {{10, 10, 0}, {10, 20, 0}});
  // Both polylines start at (10, 10), so the vertex under the pick belongs to each of them.
  p.SelectVisiblePLine(geo_nee{10, 10, 0}, 0.5, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 2);
  // A pick that only crosses two polylines takes one.
  CPJXFile q;
  const uint16_t m = q.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(q, m, {{0, 5, 0}, {10, 5, 0}});
  AddPLine(q, m, {{0, 5.2, 0}, {10, 5.2, 0}});
  // The pick lies 0.1 from both lines, well within 0.5, but the nearest ends are 5 away, so no
  // vertex is in reach.
  q.SelectVisiblePLine(geo_nee{5, 5.1, 0}, 0.5, 0);
  EXPECT_EQ(q.TotalNumberSelectedPLines(), 1);
}

TEST(CPJXFileAreaSelection, ToggleAndRepeatedPicks) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t k = AddPLine(p, l, {{0, 5, 0}, {10, 5, 0}, {10, 15, 0}});
  p.SelectPLineVertex(l, k, 1, false);
  p.SelectVisiblePLine(geo_nee{5, 5, 0}, 0.5, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 0); // the whole polyline replaces its vertices
  // The last argument is the toggle: with 0 a second pick leaves the polyline selected, with 1 it
  // takes the selection off again.
  p.SelectVisiblePLine(geo_nee{5, 5, 0}, 0.5, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  p.SelectVisiblePLine(geo_nee{5, 5, 0}, 0.5, 1);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 0);
  EXPECT_EQ(p.PLineFlags(l, k) & pjxfile_PLineSelected, 0);
  // A hidden layer takes no part.
  p.SetLayerState(l, 0);
  p.SelectVisiblePLine(geo_nee{5, 5, 0}, 0.5, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 0);
}

TEST(CPJXFileAreaSelection, SegmentsCrossPolylinesHaveAVertexInside) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t k = AddPLine(p, l, {{4, 4, 0}, {6, 6, 0}});
  const geo_nee poly[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  // Both ends lie inside the square and the segment meets none of its sides, so there is no
  // crossing to find. The polyline selection below also accepts a vertex inside.
  p.SelectVisibleSegmentsWithinPoly(poly, 4, 0, 0xFFFE);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 0);
  p.SelectVisiblePLinesWithinPoly(poly, 4, 0, 0xFFFE, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  // A crossing segment is taken, as a segment.
  const uint16_t crossing = AddPLine(p, l, {{5, -5, 0}, {5, 15, 0}});
  p.SelectVisibleSegmentsWithinPoly(poly, 4, 0, 0xFFFE);
  ASSERT_EQ(p.TotalNumberSelectedVertices(), 1);
  // Both ends are outside, at eastings -5 and 15. A selected segment is recorded on its start
  // vertex, which therefore carries two flags.
  EXPECT_EQ(p.PLineVertexFlags(l, crossing, 0), pjxfile_VertexSelected | pjxfile_VertexSegmentSelected);
  // Vertices: only start vertices inside.
  p.SelectVisibleVerticesWithinPoly(poly, 4, 0, 0xFFFE);
  EXPECT_EQ(p.PLineVertexFlags(l, k, 0) & pjxfile_VertexSelected, pjxfile_VertexSelected);
  // Vertex 1 at (6, 6) is inside the square as well, but it ends the open polyline and starts no
  // segment, so it is not taken.
  EXPECT_EQ(p.PLineVertexFlags(l, k, 1) & pjxfile_VertexSelected, 0);
}

TEST(CPJXFileAreaSelection, ArcsCrossingThePolygon) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  // A half circle bulging south, its ends well outside a box that its south point enters.
  const uint16_t k = AddPLine(p, l, {{0, 0, 1}, {0, 10, 0}});
  const geo_nee box[4] = {{-6, 4, 0}, {-6, 6, 0}, {-4, 6, 0}, {-4, 4, 0}};
  p.SelectVisiblePLinesWithinPoly(box, 4, 0, 0xFFFE, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.PLineFlags(l, k) & pjxfile_PLineSelected, pjxfile_PLineSelected);
  // The segment pick: the arc passes the pick square's centre.
  p.SelectVisibleSegment(geo_nee{-5, 5, 0}, 0.5);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 1);
  // The arc is still selected from the steps above and would spoil the zero count expected below.
  p.ClearSelection(0xFFFE, pjxfile_CurrentSelection);
  // North of the chord, the arc is not there.
  const geo_nee north[4] = {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}};
  // This box holds (5, 5), the mirror image of the arc's south point, so a bulge read with the
  // wrong sign would be caught here.
  p.SelectVisiblePLinesWithinPoly(north, 4, 0, 0xFFFE, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 0);
}

TEST(CPJXFileAreaSelection, PointsLabelsAndCalibrationPoints) {
  CPJXFile p;
  const uint16_t a = p.CreateNewLayer(u"A", 0, nullptr, nullptr);
  const uint16_t hidden = p.CreateNewLayer(u"H", 0, nullptr, nullptr);
  p.SetLayerState(hidden, 0);
  p.AddNEZ(geo_nee{5, 5, 0}, a, 0, 1, 0);
  p.AddNEZ(geo_nee{50, 5, 0}, a, 0, 1, 0);
  p.AddNEZ(geo_nee{6, 6, 0}, a, pjxfile_PtDeleted, 1, 0);
  p.AddNEZ(geo_nee{5, 5, 0}, hidden, 0, 1, 0);
  p.AddLabel(u"x", a, geo_nee{5, 5, 0}, 1, 0, 0, 0);
  p.AddLabel(u"y", hidden, geo_nee{5, 5, 0}, 1, 0, 0, 0);
  geotrans_CalibrationPoint cp{};
  cp.local = geo_nee{5, 5, 0};
  p.Transformation().AddPoint(&cp, nullptr);
  CGeoPolyLine box = Square(0, 0, 10, 10);
  // Into a caller's set: lists only, no marks.
  CPJXSelectionSet mine;
  // Of the four points, one is outside the box, one is excluded by its deleted flag and one is on
  // the hidden layer, which leaves point 0 alone.
  p.SelectPointsWithinPoly(box, 0, 0xFFFE, 0, pjxfile_PtDeleted, &mine);
  EXPECT_EQ(mine.NumberOfPoints(), 1);
  EXPECT_EQ(p.PointFlags(a, 0) & pjxfile_PtSelected, 0u);
  p.SelectVisiblePointsWithinPoly(box, 0, 0xFFFE);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 1u);
  EXPECT_TRUE(p.PointIsSelected(a, 0, pjxfile_CurrentSelection));
  p.SelectVisiblePointsWithinPoly(box, 0, 0xFFFE); // already selected: excluded
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 1u);
  p.SelectVisibleLabelsWithinPoly(box, 0, 0xFFFE);
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 1);
  p.SelectVisibleControl(geo_nee{5, 5, 0}, 1);
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 1);
  // A pick on an empty project selects nothing.
  CPJXFile empty;
  empty.SelectVisiblePoint(geo_nee{5, 5, 0}, 1);
  empty.SelectVisiblePLine(geo_nee{5, 5, 0}, 1, 1);
  empty.SelectVisibleVertex(geo_nee{5, 5, 0}, 1);
  empty.SelectVisibleLabel(geo_nee{5, 5, 0}, 1);
  EXPECT_EQ(empty.TotalNumberSelectedPoints() + empty.TotalNumberSelectedPLines() + empty.TotalNumberSelectedLabels(), 0u);
}

// Points against the even-odd rule computed here, for random polygons.
TEST(CPJXFileAreaSelection, PointsInsideRandomPolygons) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> coord(0, 100);
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  std::vector<geo_nee> points;
  for (int i = 0; i < 400; ++i) {
    points.push_back(geo_nee{coord(rng), coord(rng), 0});
    p.AddNEZ(points.back(), l, 0, 1, 0);
  }
  for (int round = 0; round < 20; ++round) {
    // Polygons have 5 to 8 random vertices, so their edges may cross; the even-odd rule still
    // gives a definite answer for such shapes.
    std::vector<geo_nee> poly(5 + round % 4);
    for (geo_nee &v : poly) v = geo_nee{coord(rng), coord(rng), 0};
    // Without this, points taken in earlier rounds would still count as selected.
    p.ClearSelection(0xFFFE, pjxfile_CurrentSelection);
    p.SelectVisiblePointsWithinPoly(poly.data(), static_cast<int>(poly.size()), 0, 0xFFFE);
    for (size_t i = 0; i < points.size(); ++i) {
      bool inside = false;
      // b trails a and starts at the last vertex, so the closing edge is tested too.
      for (size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        const geo_nee &pa = poly[a], &pb = poly[b];
        // An edge counts if exactly one end is strictly north of the point, so edges of constant
        // northing drop out before the division by their northing difference. For the edge (0, 0)
        // to (10, 10) and the point (4, 2), the crossing is at easting 4; 2 is less, so inside
        // flips.
        if ((pa.northing > points[i].northing) != (pb.northing > points[i].northing) &&
            points[i].easting < (pb.easting - pa.easting) * (points[i].northing - pa.northing) / (pb.northing - pa.northing) + pa.easting)
          inside = !inside;
      }
      EXPECT_EQ(p.PointIsSelected(l, static_cast<uint32_t>(i), pjxfile_CurrentSelection), inside) << round << " " << i;
    }
  }
}

TEST(CPJXFileAreaSelection, ClosedPolygonsAroundThePick) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t ring = AddPLine(p, l, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, true);
  const uint16_t open = AddPLine(p, l, {{0, 0, 0}, {0, 20, 0}, {20, 20, 0}});
  CGeoPolyLine pick = Square(4, 4, 6, 6);
  // The pick square lies wholly within the ring and touches none of its vertices or sides: what is
  // tested is a closed polygon surrounding the pick. This query does not need the polygon to be in
  // view, unlike the selection below.
  EXPECT_TRUE(p.PGonWithinPoly(pick, 0xFFFE));
  p.SelectVisiblePGonsWithinPoly(pick, 0, 0xFFFE);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 0); // not in view
  p.SetPLineInView(l, ring, 1);
  p.SetPLineInView(l, open, 1);
  // Both polylines are now in view, and the extent of the open one also covers the pick, but only
  // the closed one is taken.
  p.SelectVisiblePGonsWithinPoly(pick, 0, 0xFFFE);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.PLineFlags(l, ring) & pjxfile_PLineSelected, pjxfile_PLineSelected);
  CGeoPolyLine away = Square(40, 40, 41, 41);
  EXPECT_FALSE(p.PGonWithinPoly(away, 0xFFFE));
}

} // namespace
