// TIN selection and the isolation of a smooth region (with its grade extension).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPolyLine.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/TinQuadTree.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

std::set<uint32_t> BoundaryEdges(const CGeoTIN &tin) {
  std::set<uint32_t> out;
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e)
    if (tin.NthEdge(e)->flags & geotin_EdgeBoundary) out.insert(e);
  return out;
}

TEST(CGeoTINIsolation, StartOutsideIsolatesNothing) {
  CGeoTIN tin;
  GridMesh(tin, 4, 4, 10, Tilted);
  EXPECT_FALSE(tin.IsolateSurfaceRegion(geo_nee{-5, 20, 0}, 0.1, 5, 0, geo_null));
  EXPECT_FALSE(tin.SurfaceIsIsolated());
  EXPECT_TRUE(tin.IsolatedTriangles().empty());
  EXPECT_TRUE(tin.IsolatedEdges().empty());
  EXPECT_EQ(tin.GetGradeExtensionFromIsolatedRegion(), nullptr);
  EXPECT_TRUE(Flagged(tin, geotin_EdgeIsolated).empty());
}

TEST(CGeoTINIsolation, PlanarTinIsIsolatedWhole) {
  CGeoTIN tin;
  GridMesh(tin, 6, 5, 10, Tilted);
  for (double maxDeflection : {1e-9, 0.01, 1.0}) {
    SCOPED_TRACE(maxDeflection);
    ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{23, 37, 0}, maxDeflection, 0, 0, geo_null));
    EXPECT_EQ(tin.IsolatedTriangles().size(), tin.NumberOfTriangles());
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) EXPECT_TRUE(tin.NthTriangle(t)->flags & geotin_TriangleIsolated);
    EXPECT_EQ(tin.IsolatedEdges(), BoundaryEdges(tin));
    EXPECT_EQ(Flagged(tin, geotin_EdgeIsolated), BoundaryEdges(tin));
    const CGeoTIN *region = tin.GetIsolatedRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->NumberOfRegions(), 1u);
    EXPECT_EQ(region->NumberOfHoles(), 0u);
    EXPECT_EQ(region->NthRegion(0)->ringSize, 22u); // 2 x (6 + 5) outline points
    CGeoPolyLine outline;
    ASSERT_TRUE(tin.GetIsolatedRegionPolygon(outline));
    EXPECT_NEAR(std::fabs(outline.ClosedArea()), 60 * 50, 1e-6);
    EXPECT_EQ(tin.GetGradeExtensionFromIsolatedRegion(), nullptr); // no width
  }
  tin.StopSurfaceIsolation();
  EXPECT_FALSE(tin.SurfaceIsIsolated());
  EXPECT_TRUE(Flagged(tin, geotin_EdgeIsolated).empty());
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t)
    EXPECT_FALSE(tin.NthTriangle(t)->flags & geotin_TriangleIsolated);
}

TEST(CGeoTINIsolation, ZeroDeflectionIsolatesTheStartTriangle) {
  CGeoTIN tin;
  GridMesh(tin, 4, 4, 10, Tilted);
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{12, 17, 0}, 0.0, 0, 0, geo_null));
  ASSERT_EQ(tin.IsolatedTriangles().size(), 1u);
  const geotin_Triangle &start = *tin.NthTriangle(tin.IsolatedTriangles()[0]);
  EXPECT_EQ(tin.IsolatedEdges(), (std::set<uint32_t>{start.edge[0], start.edge[1], start.edge[2]}));
  ASSERT_EQ(tin.GetIsolatedRegion()->NumberOfRegions(), 1u);
  EXPECT_EQ(tin.GetIsolatedRegion()->NthRegion(0)->ringSize, 3u);
  // The cell (10..20, 10..20) cut from its south-west to its north-east corner: the start
  // position lies in its south-east half.
  std::set<uint32_t> corners(start.vertex, start.vertex + 3);
  std::set<std::pair<double, double>> positions;
  for (uint32_t v : corners) positions.insert({tin.NthPoint(v)->easting, tin.NthPoint(v)->northing});
  EXPECT_EQ(positions, (std::set<std::pair<double, double>>{{10, 10}, {20, 10}, {20, 20}}));
}

TEST(CGeoTINIsolation, GrowthStopsAtACrease) {
  // Two planes meeting along the line E = 30: level to the west, rising 1:2 to the east.
  CGeoTIN tin;
  GridMesh(tin, 6, 3, 10, [](double e, double) { return e <= 30 ? 10.0 : 10.0 + (e - 30) / 2; });
  const double crease = std::atan(0.5);
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{15, 5, 0}, crease * 0.9, 0, 0, geo_null));
  EXPECT_EQ(tin.IsolatedTriangles().size(), tin.NumberOfTriangles() / 2);
  for (uint32_t t : tin.IsolatedTriangles())
    for (uint32_t v : tin.NthTriangle(t)->vertex) EXPECT_LE(tin.NthPoint(v)->easting, 30);
  CGeoPolyLine outline;
  ASSERT_TRUE(tin.GetIsolatedRegionPolygon(outline));
  EXPECT_NEAR(std::fabs(outline.ClosedArea()), 30 * 30, 1e-6);

  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{15, 5, 0}, crease * 1.1, 0, 0, geo_null));
  EXPECT_EQ(tin.IsolatedTriangles().size(), tin.NumberOfTriangles());
}

TEST(CGeoTINIsolation, RegionWithAHole) {
  CGeoTIN tin;
  const std::vector<geo_nee> corners = SquareWithHole();
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{0.5, 0.5, 0}, 0.1, 0, 0, geo_null));
  EXPECT_EQ(tin.IsolatedTriangles().size(), 8u);
  const CGeoTIN *region = tin.GetIsolatedRegion();
  ASSERT_EQ(region->NumberOfRegions(), 1u);
  ASSERT_EQ(region->NumberOfHoles(), 1u);
  EXPECT_EQ(region->NthRegion(0)->ringSize, 4u);
  EXPECT_EQ(region->NthHole(0)->ringSize, 4u);
  const geo_nee &seed = region->NthHole(0)->seed;
  EXPECT_TRUE(seed.northing > 1 && seed.northing < 2 && seed.easting > 1 && seed.easting < 2);
  CGeoPolyLine outline;
  ASSERT_TRUE(tin.GetIsolatedRegionPolygon(outline));
  EXPECT_NEAR(std::fabs(outline.ClosedArea()), 9, 1e-9);
}

// Where the isolated region's outline touches its holes at a point, the triangles in many
// orders: one region, the outline alone (the grade extension grows from it), and each hole a
// ring of its own. Taken by the list, the outline could go on round a hole it touches.
TEST(CGeoTINIsolation, OutlineThatTouchesItsHolesKeepsThemApartInAnyOrder) {
  for (const TouchingRings &form : TouchingRingForms()) {
    if (form.regions != 1) continue; // isolated from one piece, the other is not reached
    SCOPED_TRACE(form.what);
    std::mt19937 rng(79);
    for (int variant = 0; variant < 40; ++variant) {
      CGeoTIN tin;
      ASSERT_EQ(CreateShuffled(tin, form.mesh.kept, rng, variant % 2 == 1), 1);
      ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{0.3, 0.6, 0}, 0.1, 0, 0, geo_null));
      ASSERT_EQ(tin.IsolatedTriangles().size(), form.mesh.kept.size());
      const CGeoTIN &region = *tin.GetIsolatedRegion();
      EXPECT_EQ(region.NumberOfRegions(), 1u) << "variant " << variant;
      EXPECT_EQ(region.NumberOfHoles(), form.holes) << "variant " << variant;
      CGeoPolyLine polygon;
      ASSERT_TRUE(tin.GetIsolatedRegionPolygon(polygon));
      EXPECT_NEAR(std::fabs(polygon.ClosedArea()), form.outline, 1e-9) << "variant " << variant;
      for (uint32_t h = 0; h < region.NumberOfHoles(); ++h) {
        EXPECT_NEAR(RingArea(tin, *region.NthHole(h)), 1, 1e-9) << "variant " << variant;
        const geo_nee &s = region.NthHole(h)->seed;
        EXPECT_TRUE(InCells(form.mesh.left, s.easting, s.northing)) << "variant " << variant;
      }
    }
  }
}

TEST(CGeoTINIsolation, LargeRegionGrowsWithoutDeepRecursion) {
  CGeoTIN tin;
  GridMesh(tin, 300, 300, 1, Tilted);
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{150.3, 150.6, 0}, 0.01, 0, 0, geo_null));
  EXPECT_EQ(tin.IsolatedTriangles().size(), tin.NumberOfTriangles());
  EXPECT_EQ(tin.GetIsolatedRegion()->NthRegion(0)->ringSize, 1200u);
}

TEST(CGeoTINIsolation, GradeExtensionContinuesTheSurface) {
  CGeoTIN tin;
  GridMesh(tin, 4, 4, 10, Tilted);
  // The grade at each outline point: the band lies in the plane of the TIN.
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{15, 15, 0}, 0.01, 5, 0, geo_null));
  const CGeoTIN *band = tin.GetGradeExtensionFromIsolatedRegion();
  ASSERT_NE(band, nullptr);
  ASSERT_NE(tin.GetGradeExtensionFromIsolatedRegionQtSel(), nullptr);
  EXPECT_GT(band->NumberOfTriangles(), 0u);
  EXPECT_EQ(band->NumberOfRegions(), 1u);
  EXPECT_EQ(band->NumberOfHoles(), 1u);
  for (uint32_t p = 0; p < band->NumberOfPoints(); ++p) {
    const geotin_Point &pt = *band->NthPoint(p);
    EXPECT_NEAR(pt.elevation, Tilted(pt.easting, pt.northing), 1e-9);
  }
  // The band's area: the square 40 m across grown by 5 m with rounded corners (chords of
  // 30 degrees), less the square.
  const double corners = 4 * 0.5 * 25 * std::sin(M_PI / 6) * 3;
  EXPECT_NEAR(band->Area(), 4 * 40 * 5 + corners, 1e-6);

  // A fixed grade: level.
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{15, 15, 0}, 0.01, 5, 0, 0.0));
  band = tin.GetGradeExtensionFromIsolatedRegion();
  ASSERT_NE(band, nullptr);
  CGeoPolyLine outline;
  ASSERT_TRUE(tin.GetIsolatedRegionPolygon(outline));
  for (uint32_t p = 0; p < band->NumberOfPoints(); ++p) {
    const geotin_Point &pt = *band->NthPoint(p);
    const bool onOutline = pt.easting >= 0 && pt.easting <= 40 && pt.northing >= 0 && pt.northing <= 40;
    if (!onOutline) {
      // A new vertex keeps the elevation of the outline point it came from.
      const double e = std::clamp(pt.easting, 0.0, 40.0), n = std::clamp(pt.northing, 0.0, 40.0);
      EXPECT_NEAR(pt.elevation, Tilted(e, n), 1e-9);
    }
  }
  tin.StopSurfaceIsolation();
  EXPECT_EQ(tin.GetGradeExtensionFromIsolatedRegion(), nullptr);
  EXPECT_EQ(tin.GetGradeExtensionFromIsolatedRegionQtSel(), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST(CGeoTINSelection, VisibleTrianglesWithinAPolygon) {
  CGeoTIN tin;
  GridMesh(tin, 4, 4, 10, Tilted);
  TinQuadTree::Selection everything(*tin.GetTinQuadTree());
  everything.Select(TinQuadTree::Rect{-1, 41, 41, -1});
  // A small square around (E 15, N 15), inside one cell and touching no vertex: only the two
  // triangles of that cell, whose sides cross it.
  const geo_nee box[4] = {{14, 14, 0}, {16, 14, 0}, {16, 16, 0}, {14, 16, 0}};
  tin.SelectVisibleTrisWithinPoly(everything, box, 4, 0);
  EXPECT_EQ(tin.SelectedTriangles().size(), 2u);
  tin.ClearSelection();
  tin.SelectVisibleTrisWithinPoly(everything, box, 4, 1);
  EXPECT_EQ(tin.SelectedTriangles().size(), 1u);
  tin.ClearSelection();

  // A polygon around the vertex (E 20, N 20): the six triangles on it.
  const geo_nee around[4] = {{19, 19, 0}, {19, 21, 0}, {21, 21, 0}, {21, 19, 0}};
  tin.SelectVisibleTrisWithinPoly(everything, around, 4, 0);
  EXPECT_EQ(tin.SelectedTriangles().size(), 6u);
  tin.ClearSelection();

  // Triangles whose three edges are hidden are not visible.
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) tin.NthEdge(e)->flags |= geotin_EdgeHidden;
  tin.SelectVisibleTrisWithinPoly(everything, around, 4, 0);
  EXPECT_TRUE(tin.SelectedTriangles().empty());
}

TEST(CGeoTINSelection, IsolatedRegionBecomesTheSelection) {
  CGeoTIN tin;
  GridMesh(tin, 3, 3, 10, Tilted);
  tin.SelectTriangle(0);
  ASSERT_TRUE(tin.IsolateSurfaceRegion(geo_nee{15, 15, 0}, 0.0, 0, 0, geo_null));
  tin.SelectIsolatedRegionTriangles();
  EXPECT_EQ(tin.SelectedTriangles(), tin.IsolatedTriangles());
  EXPECT_FALSE(tin.NthTriangle(0)->flags & geotin_TriangleSelected);
  tin.SelectIsolatedRegionEdges();
  EXPECT_EQ(std::set<uint32_t>(tin.SelectedEdges().begin(), tin.SelectedEdges().end()), tin.IsolatedEdges());
  EXPECT_TRUE(std::is_sorted(tin.SelectedEdges().begin(), tin.SelectedEdges().end()));
  for (uint32_t e : tin.IsolatedEdges()) EXPECT_TRUE(tin.NthEdge(e)->flags & geotin_EdgeSelected);
}

TEST(CGeoTINSelection, DeleteSelectedTriangles) {
  CGeoTIN tin;
  GridMesh(tin, 2, 2, 10, Tilted);
  ASSERT_EQ(tin.SelectTriangle(1), 1);
  tin.DeleteSelectedTriangles();
  EXPECT_TRUE(tin.SelectedTriangles().empty());
  EXPECT_TRUE(tin.NthTriangle(1)->flags & geotin_TriangleDeleted);
  EXPECT_TRUE(Flagged(tin, geotin_EdgeSelected).empty());
}

// Deleting selected triangles rebuilds the rings without them: a position inside one is off
// the surface (its neighbours keep their elevations). Deleting triangles alone leaves the rings,
// which still hold the position, and the walk answers it from the deleted triangle's plane.
TEST(CGeoTINSelection, PositionInADeletedTriangleIsOffTheRebuiltSurface) {
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected);
    CGeoTIN tin;
    GridMesh(tin, 2, 2, 10, Tilted);
    const auto centroid = [&tin](uint32_t t) {
      geo_nee c{0, 0, 0};
      for (uint32_t v : tin.NthTriangle(t)->vertex) {
        c.northing += tin.NthPoint(v)->northing / 3;
        c.easting += tin.NthPoint(v)->easting / 3;
      }
      return c;
    };
    const geo_nee gone = centroid(1), kept = centroid(0);
    CGeoPoint atGone(gone.northing, gone.easting, 0), atKept(kept.northing, kept.easting, 0);
    CGeoTINIterator before(&tin, 0.0);
    ASSERT_FALSE(geo_is_null(before.Elevation(atGone)));
    if (selected) {
      ASSERT_EQ(tin.SelectTriangle(1), 1);
      tin.DeleteSelectedTriangles();
    } else {
      vrx_lib::vlVector<uint32_t> one;
      one.push_back(1);
      tin.DeleteTriangles(one);
    }
    // A fresh iterator, and one that stood on the deleted triangle before it went.
    CGeoTINIterator fresh(&tin, 0.0);
    EXPECT_EQ(geo_is_null(before.Elevation(atGone)), selected);
    EXPECT_EQ(geo_is_null(fresh.Elevation(atGone)), selected);
    EXPECT_NEAR(fresh.Elevation(atKept), Tilted(kept.easting, kept.northing), 1e-9);
    EXPECT_EQ(geo_is_null(fresh.Elevation(atGone)), selected);
    if (!selected) {
      EXPECT_NEAR(fresh.Elevation(atGone), Tilted(gone.easting, gone.northing), 1e-9);
    }
  }
}

TEST(CGeoTINSelection, MovedPointUpdatesItsTriangles) {
  CGeoTIN tin;
  GridMesh(tin, 2, 2, 10, [](double, double) { return 5.0; });
  uint32_t middle = geo_no_index;
  for (uint32_t p = 0; p < tin.NumberOfPoints(); ++p)
    if (tin.NthPoint(p)->easting == 10 && tin.NthPoint(p)->northing == 10) middle = p;
  ASSERT_NE(middle, geo_no_index);
  tin.NthPoint(middle)->elevation = 6;
  tin.UpdatePointReferences(middle);
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    const bool onIt = std::count(tri.vertex, tri.vertex + 3, middle) > 0;
    EXPECT_EQ(tri.normal[0] != 0 || tri.normal[1] != 0, onIt) << t;
  }
  EXPECT_TRUE(tin.ContoursNeedRebuilding());
}

} // namespace
