// Contours, grid points, sections and deletions of a TIN.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/Progress.h"
#include "surfaces/CGeoSection.h"
#include "tests/TempFolder.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

std::vector<geo_nee> Triangle(double z0, double z1, double z2) {
  return Corners({{0, 0, z0}, {10, 0, z1}, {0, 10, z2}});
}

void Make(CGeoTIN &tin, const std::vector<geo_nee> &corners) {
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), nullptr, nullptr, nullptr,
                                1e-6),
            1);
}

// A 2 x 2 grid of 10 m squares, two triangles each, on z = E / 10.
std::vector<geo_nee> Grid2x2() {
  std::vector<geo_nee> c;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const double E = i * 10.0, N = j * 10.0;
      const double q[4][2] = {{E, N}, {E + 10, N}, {E + 10, N + 10}, {E, N + 10}};
      for (int k : {0, 1, 2, 0, 2, 3}) c.push_back(geo_nee{q[k][1], q[k][0], q[k][0] / 10});
    }
  return c;
}

TEST(TINContours, LevelsOnEdgesAndSegmentsAcrossTriangles) {
  TestTIN tin;
  Make(tin, Triangle(10, 12, 12));
  tin.BuildContours(0.0005, 0);
  EXPECT_EQ(tin.GetContourPoints(), nullptr);
  tin.BuildContours(1, 0);
  ASSERT_NE(tin.GetContourPoints(), nullptr);
  EXPECT_FALSE(tin.ContoursNeedRebuilding());
  // Edges from 10 to 12 carry 10, 11 and 12, level 10 at the lower end itself; the edge from
  // 12 to 12 none: 3 + 3 points. Level 11 crosses the triangle; level 12 runs along the flat
  // edge; level 10 touches the lowest vertex only, and no segment has zero length.
  EXPECT_EQ(tin.NumberOfContourPoints(), 6u);
  ASSERT_EQ(tin.NumberOfContourSegments(), 2u);
  std::set<double> levels;
  for (uint32_t i = 0; i < 2; ++i) {
    const geotin_contourSegment &s = (*tin.GetContourSegments())[i];
    const geotin_contourPoint &a = tin.GetContourPoints()->At(s.firstPoint), &b = tin.GetContourPoints()->At(s.secondPoint);
    EXPECT_EQ(a.elevation, b.elevation);
    EXPECT_GT(std::hypot(a.easting - b.easting, a.northing - b.northing), 1);
    EXPECT_NEAR(a.easting + a.northing, 5 * (a.elevation - 10), 1e-9);
    EXPECT_EQ(s.triangle, 0u);
    levels.insert(a.elevation);
  }
  EXPECT_EQ(levels, std::set<double>({11, 12}));
  bool lowEnd = false;
  for (uint32_t i = 0; i < tin.NumberOfContourPoints(); ++i) {
    const geotin_contourPoint &p = (*tin.GetContourPoints())[i];
    lowEnd = lowEnd || (p.elevation == 10 && p.easting == 0 && p.northing == 0);
  }
  EXPECT_TRUE(lowEnd);
  // The same parameters again: nothing to do; 0.001 builds.
  tin.BuildContours(0.001, 0);
  EXPECT_GT(tin.NumberOfContourSegments(), 1000u);
  // The segments are in the triangle index.
  TinQuadTree::Selection sel(*tin.GetTinQuadTree());
  sel.Select(TinQuadTree::Rect{-1, 11, 11, -1});
  ASSERT_NE(sel.GetSelectedContourSegments(), nullptr);

  TestTIN flat;
  Make(flat, Triangle(5, 5, 5));
  flat.BuildContours(1, 0);
  EXPECT_EQ(flat.NumberOfContourPoints(), 0u);
  EXPECT_EQ(flat.NumberOfContourSegments(), 0u);
}

TEST(TINContours, NextContourIndexAndDeletedTriangles) {
  TestTIN tin;
  Make(tin, Grid2x2());
  tin.BuildContours(1, 0.5); // base floor(0 / 1) * 1 + 0.5
  EXPECT_EQ(tin.GetContourIndexElevation(0), 0.5);
  EXPECT_EQ(tin.GetNextContourIndex(0.4), 0);
  EXPECT_EQ(tin.GetNextContourIndex(0.5), 1);
  EXPECT_EQ(tin.GetNextContourIndex(1.49), 1);
  EXPECT_EQ(tin.GetNextContourIndex(1.5), 2);
  // Levels 0.5 .. 1.5 on z = E / 10 cross every column: two triangles of a square per level.
  const uint32_t before = tin.NumberOfContourSegments();
  ASSERT_GT(before, 0u);
  vrx_lib::vlVector<uint32_t> one{0};
  tin.DeleteTriangles(one);
  // The deleted triangle (still in the arrays) gets no contour segments.
  EXPECT_LT(tin.NumberOfContourSegments(), before);
  for (uint32_t i = 0; i < tin.NumberOfContourSegments(); ++i) EXPECT_NE((*tin.GetContourSegments())[i].triangle, 0u);
}

TEST(TINDeletions, DeletingTrianglesTurnsEdgesIntoBoundaries) {
  TestTIN tin;
  Make(tin, Grid2x2());
  // An interior triangle: all three edges shared.
  uint32_t inner = geo_no_index;
  for (uint32_t t = 0; t < tin.NumberOfTriangles() && inner == geo_no_index; ++t) {
    bool shared = true;
    for (uint32_t e : tin.NthTriangle(t)->edge) shared = shared && tin.NthEdge(e)->flags == geotin_EdgeInterior;
    if (shared) inner = t;
  }
  ASSERT_NE(inner, geo_no_index);
  const double area = tin.Area();
  vrx_lib::vlVector<uint32_t> list{inner, inner, 999};
  tin.DeleteTriangles(list);
  EXPECT_EQ(tin.NumberOfActiveTriangles(), 7u);
  EXPECT_NEAR(tin.Area(), area - 50, 1e-9);
  for (uint32_t e : tin.NthTriangle(inner)->edge) EXPECT_EQ(tin.NthEdge(e)->flags, geotin_EdgeBoundary);
  EXPECT_TRUE(tin.IsModified());
  // A triangle on the boundary: its boundary edge gets flags 0.
  uint32_t outer = geo_no_index, boundaryEdge = geo_no_index;
  for (uint32_t t = 0; t < tin.NumberOfTriangles() && outer == geo_no_index; ++t)
    for (uint32_t e : tin.NthTriangle(t)->edge)
      if (t != inner && tin.NthEdge(e)->secondTriangle == geo_no_index && tin.NthEdge(e)->flags == geotin_EdgeBoundary &&
          tin.NthEdge(e)->firstTriangle == t) {
        outer = t;
        boundaryEdge = e;
      }
  ASSERT_NE(outer, geo_no_index);
  vrx_lib::vlVector<uint32_t> second{outer};
  tin.DeleteTriangles(second);
  EXPECT_EQ(tin.NthEdge(boundaryEdge)->flags, 0);
}

TEST(TINDeletions, LongSidesStrictlyLonger) {
  TestTIN tin;
  Make(tin, Grid2x2());
  tin.DeleteTrianglesWithLongSides(std::sqrt(200.0) + 1e-9); // the diagonals' length
  EXPECT_EQ(tin.NumberOfActiveTriangles(), 8u);
  tin.DeleteTrianglesWithLongSides(10);
  EXPECT_EQ(tin.NumberOfActiveTriangles(), 0u);
}

// The compaction: no deleted triangle, valid references, unused points gone, and the breaklines
// renumbered with the points, so that the file written afterwards names the right points.
TEST(TINDeletions, ApplyTriangleDeletionsRenumbersEverything) {
  TestTIN tin;
  Make(tin, Grid2x2());
  // A breakline along the right column's middle line (E = 20 boundary excluded), and one to a
  // point that the deletion leaves unused.
  const auto pointAt = [&](double E, double N) {
    return tin.ClosestPointWithinTolerance(*std::make_unique<CGeoPoint>(N, E, 0), 1e-6, 1);
  };
  ASSERT_EQ(tin.AddSegment(pointAt(20, 0), pointAt(20, 10), geotin_MarkerBreakLine), 1);
  ASSERT_EQ(tin.AddSegment(pointAt(0, 0), pointAt(0, 10), geotin_MarkerBreakLine), 1);
  // Delete the left column (the four triangles with a vertex at E = 0).
  vrx_lib::vlVector<uint32_t> left;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t)
    for (uint32_t v : tin.NthTriangle(t)->vertex)
      if (tin.NthPoint(v)->easting == 0) {
        left.push_back(t);
        break;
      }
  ASSERT_EQ(left.size(), 4u);
  tin.DeleteTriangles(left);
  tin.ApplyTriangleDeletions();
  EXPECT_EQ(tin.NumberOfTriangles(), 4u);
  EXPECT_EQ(tin.NumberOfActiveTriangles(), 4u);
  EXPECT_EQ(tin.NumberOfPoints(), 6u); // the E = 0 column is gone
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    EXPECT_EQ(tin.NthTriangle(t)->flags & geotin_TriangleDeleted, 0);
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(tin.NthTriangle(t)->vertex[k], tin.NumberOfPoints());
      const geotin_Edge *e = tin.NthEdge(tin.NthTriangle(t)->edge[k]);
      EXPECT_TRUE(e->firstTriangle == t || e->secondTriangle == t);
    }
  }
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) {
    const geotin_Edge *edge = tin.NthEdge(e);
    EXPECT_LT(edge->firstTriangle, tin.NumberOfTriangles());
    EXPECT_TRUE(edge->secondTriangle == geo_no_index || edge->secondTriangle < tin.NumberOfTriangles());
  }
  EXPECT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 6u);
  // The breakline whose end points are kept is renumbered; the other one is gone.
  std::vector<const geotin_LineSegment *> breaklines;
  for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s)
    if (tin.NthSegment(s)->marker == geotin_MarkerBreakLine) breaklines.push_back(tin.NthSegment(s));
  ASSERT_EQ(breaklines.size(), 1u);
  const geotin_Point *a = tin.NthPoint(breaklines[0]->firstPoint), *b = tin.NthPoint(breaklines[0]->secondPoint);
  EXPECT_EQ(a->easting, 20);
  EXPECT_EQ(b->easting, 20);
  EXPECT_EQ(std::set<double>({a->northing, b->northing}), std::set<double>({0, 10}));
  // Nothing more to apply.
  const uint32_t points = tin.NumberOfPoints();
  tin.ApplyTriangleDeletions();
  EXPECT_EQ(tin.NumberOfPoints(), points);
}

TEST(TINDeletions, DeletePointsFlagsOrRemoves) {
  TestTIN triangulated;
  Make(triangulated, Grid2x2());
  CArray<uint32_t, uint32_t &> list;
  for (uint32_t i : {0u, 12345u}) list.Add(i); // the second lies beyond the points: skipped
  triangulated.DeletePoints(list);
  EXPECT_EQ(triangulated.NumberOfPoints(), 9u);
  EXPECT_TRUE(triangulated.NthPoint(0)->flags & geotin_PointDeleted);

  TestTIN points;
  const std::vector<geo_nee> p = Corners({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}});
  points.AddPoints(6, p.data(), nullptr, geotin_PointInUse);
  ASSERT_EQ(points.AddSegment(0, 5, geotin_MarkerBreakLine), 1);
  ASSERT_EQ(points.AddSegment(1, 2, geotin_MarkerBreakLine), 1);
  CArray<uint32_t, uint32_t &> three;
  for (uint32_t i : {1u, 2u, 3u}) three.Add(i);
  points.DeletePoints(three);
  ASSERT_EQ(points.NumberOfPoints(), 3u);
  EXPECT_EQ(points.NthPoint(1)->elevation, 4);
  EXPECT_EQ(points.MaxElevation(), 5);
  // The segment between kept points follows them; the one to removed points is gone.
  ASSERT_EQ(points.NumberOfLineSegments(), 1u);
  EXPECT_EQ(points.NthSegment(0)->firstPoint, 0u);
  EXPECT_EQ(points.NthSegment(0)->secondPoint, 2u);
}

TEST(TINGridAndSections, GridPointsSectionsAndRotatedGrid) {
  TestTIN tin;
  Make(tin, Grid2x2());
  struct Counter : CProgressCtrl {
    int steps = 0;
    int SetPos(int pos) override {
      if (pos > GetPos()) ++steps;
      return CProgressCtrl::SetPos(pos);
    }
  } bar;
  tin.BuildGrid(5, &bar);
  int lower, upper;
  bar.GetRange(lower, upper);
  EXPECT_EQ(upper, 16);
  EXPECT_EQ(bar.steps, 25); // a 5 x 5 lattice over the extents
  // The eastern column and the northern row lie on the ring, where the ring test leaves them
  // out: 4 x 4 points.
  ASSERT_EQ(tin.NumberOfGridPoints(), 16u);
  for (uint32_t i = 0; i < tin.NumberOfGridPoints(); ++i)
    EXPECT_NEAR(tin.GridPoint(i)->elevation, tin.GridPoint(i)->easting / 10, 1e-9);
  tin.BuildGrid(0.0005, nullptr);
  EXPECT_EQ(tin.NumberOfGridPoints(), 0u);

  tin.BuildSections(10, nullptr);
  ASSERT_EQ(tin.NumberOfSections(), 3u);
  const CGeoSection &middle = tin.Section(1);
  EXPECT_EQ(middle.Start().easting, 10);
  EXPECT_NEAR(middle.Start().elevation, 1, 1e-9);
  ASSERT_GT(middle.NumberOfSegments(), 0);
  for (int i = 0; i < middle.NumberOfSegments(); ++i) EXPECT_NEAR(middle.NthElevation(i), 1, 1e-9);

  // A grid turned by 90 degrees about (5, 5): nodes 5 m apart through the origin.
  std::vector<geo_nee> out;
  CGeoPoint origin(5, 5, 0);
  tin.CalcPointsOnGrid(origin, M_PI / 2, 5, out, nullptr);
  ASSERT_FALSE(out.empty());
  bool hasOrigin = false;
  for (const geo_nee &q : out) {
    EXPECT_NEAR(q.elevation, q.easting / 10, 1e-6);
    EXPECT_NEAR(std::remainder(q.easting - 5, 5), 0, 1e-6);
    EXPECT_NEAR(std::remainder(q.northing - 5, 5), 0, 1e-6);
    hasOrigin = hasOrigin || (std::fabs(q.easting - 5) < 1e-6 && std::fabs(q.northing - 5) < 1e-6);
  }
  EXPECT_TRUE(hasOrigin);
}

// Writing applies the pending deletions: the file holds the compacted TIN.
TEST(TINDeletions, WriteAppliesDeletions) {
  TestTIN tin;
  Make(tin, Grid2x2());
  vrx_lib::vlVector<uint32_t> list{0, 1};
  tin.DeleteTriangles(list);
  TempFolder folder;
  const std::u16string path = folder.WideFile("deletions.tix");
  ASSERT_EQ(tin.Write(path.c_str(), nullptr, nullptr, nullptr), 1);
  TestTIN back;
  ASSERT_EQ(back.Read(path.c_str(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(back.NumberOfTriangles(), 6u);
  EXPECT_EQ(back.NumberOfActiveTriangles(), 6u);
  EXPECT_EQ(back.NumberOfPoints(), tin.NumberOfPoints());
}

} // namespace
