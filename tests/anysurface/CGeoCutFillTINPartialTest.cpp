#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/anysurface/CutFillTestSupport.h"

namespace {

constexpr double kMark = 2e300;

double RippledHeight(double e, double n) { return 5 + std::sin(e) + std::cos(1.3 * n); }
double Planar(double e, double n) { return 5 + 0.1 * e + 0.2 * n; }

// A closed perimeter of (E, N, Z) vertices.
CGeoPolyLine Perimeter(std::initializer_list<std::initializer_list<double>> eastNorthElev) {
  std::vector<geo_nee> v;
  for (const auto &c : eastNorthElev) v.push_back(geo_nee{c.begin()[1], c.begin()[0], c.begin()[2]});
  return CGeoPolyLine(v, true);
}

// The positions of the first region's ring.
std::vector<geo_nee> Ring(const CGeoTIN &tin) {
  std::vector<geo_nee> out;
  if (tin.NumberOfRegions() == 0) return out;
  const geotin_Polygon &r = *tin.NthRegion(0);
  for (uint32_t k = 0; k < r.ringSize; ++k) {
    const geotin_Point &p = *tin.NthPoint(r.ringPoints[k]);
    out.push_back(geo_nee{p.northing, p.easting, p.elevation});
  }
  return out;
}

double DistanceToSegment(const geo_nee &p, const geo_nee &a, const geo_nee &b) {
  const double dE = b.easting - a.easting, dN = b.northing - a.northing;
  double t = ((p.easting - a.easting) * dE + (p.northing - a.northing) * dN) / (dE * dE + dN * dN);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p.easting - a.easting - t * dE, p.northing - a.northing - t * dN);
}

} // namespace

// Every crossing of a marked perimeter edge with a triangle edge of the ground, found here by
// intersecting the segments directly, is a point of the new region's ring with the ground's
// elevation there, and the ring has no other points but the perimeter's vertices.
TEST(CGeoCutFillTINPartial, MarkedEdgesFollowTheGround) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, RippledHeight);
  CGeoPolyLine perimeter =
      Perimeter({{2.5, 2.5, kMark}, {7.5, 2.7, kMark}, {7.3, 7.5, -kMark}, {2.5, 7.5, kMark}});
  const std::vector<geo_nee> corners = {{2.5, 2.5, 0}, {2.7, 7.5, 0}, {7.5, 7.3, 0}, {7.5, 2.5, 0}};

  std::vector<geo_nee> crossings;
  for (uint32_t e = 0; e < ground.NumberOfEdges(); ++e) {
    const geotin_Edge &edge = *ground.NthEdge(e);
    const geotin_Point &p = *ground.NthPoint(edge.firstPoint), &q = *ground.NthPoint(edge.secondPoint);
    for (size_t k = 0; k < corners.size(); ++k) {
      const geo_nee &u = corners[k], &v = corners[(k + 1) % corners.size()];
      const double rE = q.easting - p.easting, rN = q.northing - p.northing;
      const double sE = v.easting - u.easting, sN = v.northing - u.northing;
      const double d = rE * sN - rN * sE;
      if (d == 0) continue;
      const double t = ((u.easting - p.easting) * sN - (u.northing - p.northing) * sE) / d;
      const double s = ((u.easting - p.easting) * rN - (u.northing - p.northing) * rE) / d;
      if (t > 1e-9 && t < 1 - 1e-9 && s > 1e-9 && s < 1 - 1e-9)
        crossings.push_back(geo_nee{p.northing + t * rN, p.easting + t * rE, p.elevation + t * (q.elevation - p.elevation)});
    }
  }
  ASSERT_GT(crossings.size(), 20u);

  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
  ASSERT_EQ(cf.NumberOfRegions(), 1u);
  const std::vector<geo_nee> ring = Ring(cf);
  EXPECT_EQ(ring.size(), crossings.size() + 4);
  for (const geo_nee &c : crossings) {
    bool found = false;
    for (const geo_nee &r : ring)
      if (std::hypot(r.easting - c.easting, r.northing - c.northing) < 1e-8) {
        found = true;
        EXPECT_NEAR(r.elevation, c.elevation, 1e-9);
      }
    EXPECT_TRUE(found) << c.easting << " " << c.northing;
  }
  for (const geo_nee &r : ring) {
    double nearest = 1e9;
    for (size_t k = 0; k < corners.size(); ++k)
      nearest = std::min(nearest, DistanceToSegment(r, corners[k], corners[(k + 1) % corners.size()]));
    EXPECT_LT(nearest, 1e-9);
  }
  for (uint32_t k = 0; k < cf.NthRegion(0)->ringSize; ++k)
    EXPECT_TRUE(cf.NthPoint(cf.NthRegion(0)->ringPoints[k])->flags & geotin_PointOnBoundary);
  // The region is the perimeter's: the quadrilateral's area.
  CGeoPolyLine plan(corners, true);
  EXPECT_NEAR(cf.Area(), plan.ClosedArea(), 1e-9);
}

// Ordinary vertices are draped and taken as they are (the edges are not densified); a vertex
// off the ground is left out; a marked vertex whose edge onwards is ordinary is draped too.
TEST(CGeoCutFillTINPartial, OrdinaryVerticesAreDrapedAndOffGroundOnesLeftOut) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, RippledHeight);
  struct Case {
    const char *name;
    CGeoPolyLine perimeter;
    std::vector<geo_nee> expected; // the ring's plan positions, in order
  };
  const std::vector<geo_nee> square = {{2.5, 2.5, 0}, {2.5, 7.5, 0}, {7.5, 7.5, 0}, {7.5, 2.5, 0}};
  const Case cases[] = {
      {"ordinary", Perimeter({{2.5, 2.5, 0}, {7.5, 2.5, 0}, {7.5, 7.5, 0}, {2.5, 7.5, 0}}), square},
      {"one vertex off the ground", Perimeter({{2.5, 2.5, 0}, {7.5, 2.5, 0}, {20, 5, 0}, {7.5, 7.5, 0}, {2.5, 7.5, 0}}),
       square},
      {"marked then ordinary", Perimeter({{2.5, 2.5, 0}, {7.5, 2.5, kMark}, {7.5, 7.5, 0}, {2.5, 7.5, 0}}), square},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoPolyLine perimeter = c.perimeter;
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
    // The ground's points inside the square and the square's four: nothing else is added, and
    // the ground's points outside go with its triangles there.
    uint32_t inside = 0;
    for (uint32_t i = 0; i < ground.NumberOfPoints(); ++i) {
      const geotin_Point &p = *ground.NthPoint(i);
      inside += p.easting > 2.5 && p.easting < 7.5 && p.northing > 2.5 && p.northing < 7.5;
    }
    EXPECT_EQ(inside, 25u);
    EXPECT_EQ(cf.NumberOfPoints(), inside + 4);
    const std::vector<geo_nee> ring = Ring(cf);
    ASSERT_EQ(ring.size(), 4u);
    CGeoTINIterator at(&ground, 0);
    for (const geo_nee &r : ring) {
      bool listed = false;
      for (const geo_nee &e : c.expected) listed = listed || (r.easting == e.easting && r.northing == e.northing);
      EXPECT_TRUE(listed);
      CGeoPoint probe(r.northing, r.easting, 0);
      EXPECT_NEAR(r.elevation, at.Elevation(probe), 1e-6);
    }
    EXPECT_NEAR(cf.Area(), 25, 1e-9);
  }
}

// Planar ground, so that every clipped triangle lies on it: the volumes have closed forms.
TEST(CGeoCutFillTINPartial, DesignPlaneClipsAndOptionallyTurnsHeightsIntoSeparations) {
  auto *ground = new CGeoTIN;
  GridTIN(*ground, 0, 0, 10, 10, 1, Planar);
  const ElevationFn aboveSix = [](double e, double n) { return Planar(e, n) - 6; };
  const double cut = PositiveOverBox(2.5, 2.5, 7.5, 7.5, aboveSix);
  const double fill = PositiveOverBox(2.5, 2.5, 7.5, 7.5, [&](double e, double n) { return -aboveSix(e, n); });
  for (double z : {0.0, kMark}) {
    SCOPED_TRACE(z);
    auto *plane = new CGeoPlane;
    plane->SetFlatPlane(geo_nee{0, 0, 6});
    plane->SetPerimeter(Perimeter({{2.5, 2.5, z}, {7.5, 2.5, z}, {7.5, 7.5, z}, {2.5, 7.5, z}}));
    CGeoSurface design(plane, geosurf_Plane), existing(new CGeoTIN(*ground), geosurf_TIN);

    CGeoCutFillTIN heights;
    ASSERT_EQ(heights.PartialCutFillTIN(&design, &existing, 0, 0), 1);
    EXPECT_NEAR(heights.CutVolume(), 25 * Planar(5, 5), 1e-9);
    EXPECT_EQ(heights.FillVolume(), 0);

    CGeoCutFillTIN separations;
    ASSERT_EQ(separations.PartialCutFillTIN(&design, &existing, 1, 0), 1);
    EXPECT_NEAR(separations.CutVolume(), cut, 1e-9 * cut);
    EXPECT_NEAR(separations.FillVolume(), fill, 1e-9 * fill);
    EXPECT_EQ(separations.DesignSurface(), &design);

    // A clip by a full build against a flat TIN gives the same heights.
    CGeoCutFillTIN clipped;
    CGeoPolyLine perimeter = plane->Perimeter();
    ASSERT_EQ(clipped.PartialTIN(ground, &perimeter, nullptr), 1);
    EXPECT_NEAR(clipped.CutVolume(), 25 * Planar(5, 5), 1e-9);
    EXPECT_NEAR(clipped.Area(), 25, 1e-9);
    for (uint32_t i = 0; i < clipped.NumberOfPoints(); ++i) {
      const geotin_Point &p = *clipped.NthPoint(i);
      EXPECT_NEAR(p.elevation, Planar(p.easting, p.northing), 1e-9);
    }
    EXPECT_EQ(clipped.DesignSurface(), nullptr);
    EXPECT_EQ(clipped.ExistingSurface(), nullptr);
  }
  // Wrong kinds, an empty perimeter, a perimeter off the ground.
  CGeoSurface tinHolder(ground, geosurf_TIN);
  CGeoCutFillTIN cf;
  EXPECT_EQ(cf.PartialCutFillTIN(&tinHolder, &tinHolder, 0, 0), 0);
  CGeoPolyLine empty, far = Perimeter({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}});
  EXPECT_EQ(cf.PartialCutFillTIN(ground, &empty, 0), 0);
  EXPECT_EQ(cf.PartialTIN(ground, &far, nullptr), 0);
}

TEST(CGeoCutFillTINPartial, ABreakLineCrossedInItsMiddleIsSplitInTwo) {
  CGeoTIN ground;
  const std::vector<geo_nee> corners = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  ground.AddPoints(4, corners.data(), nullptr, geotin_PointInUse);
  const std::vector<geo_nee> breakLine = {{5, 1, 2}, {5, 9, 6}};
  ASSERT_EQ(ground.AddBreakLine(2, breakLine.data()), 1);
  geotin_Error error;
  ASSERT_EQ(ground.Triangulate(0x42, 0, 0, &error), 1);
  const auto breakLines = [](const CGeoTIN &tin) {
    std::vector<geotin_LineSegment> out;
    for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s)
      if (tin.NthSegment(s)->marker == geotin_MarkerBreakLine) out.push_back(*tin.NthSegment(s));
    return out;
  };
  ASSERT_EQ(breakLines(ground).size(), 1u);

  CGeoCutFillTIN cf;
  cf = ground;
  CGeoLine missing(geo_nee{0, 0.5, 0}, geo_nee{10, 0.5, 0}), atTheEnd(geo_nee{0, 9, 0}, geo_nee{10, 9, 0});
  EXPECT_EQ(cf.BreakLineInsertions(missing), 0);
  EXPECT_EQ(cf.BreakLineInsertions(atTheEnd), 0);
  ASSERT_EQ(breakLines(cf).size(), 1u);

  CGeoLine across(geo_nee{0, 3, 0}, geo_nee{10, 3, 0});
  EXPECT_EQ(cf.BreakLineInsertions(across), 1);
  const std::vector<geotin_LineSegment> halves = breakLines(cf);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].secondPoint, halves[1].firstPoint);
  const geotin_Point &middle = *cf.NthPoint(halves[0].secondPoint);
  EXPECT_NEAR(middle.easting, 3, 1e-12);
  EXPECT_NEAR(middle.northing, 5, 1e-12);
  EXPECT_NEAR(middle.elevation, 3, 1e-12);
}

// A ground of three regions of unit cells on the planar heights: A over E 0..10, N 0..10 with
// a hole over 4..6 x 4..6, B over E 12..22, N 0..10 (2 m east of A), C over E 30..40,
// N 30..40. Squares over one region, over two (and the gap between them), over the hole, across
// the hole's side, and outside all: the cut keeps the ground inside the square and nothing else
// (the area by hand), its regions and holes as the cut makes them, every point inside the square
// on the ground's heights. Replacing only the ground's first region kept the other two: 200 m2
// more in every case.
TEST(CGeoCutFillTINPartial, TheGroundIsCutToThePerimeterWhateverItsRegionsAndHoles) {
  std::vector<geo_nee> corners;
  const auto cells = [&](int e0, int n0, int e1, int n1) {
    for (int n = n0; n < n1; ++n)
      for (int e = e0; e < e1; ++e) {
        if (e0 == 0 && e >= 4 && e < 6 && n >= 4 && n < 6) continue; // A's hole
        const auto at = [](double ce, double cn) { return geo_nee{cn, ce, Planar(ce, cn)}; };
        for (const geo_nee &c : {at(e, n), at(e + 1, n), at(e + 1, n + 1), at(e, n), at(e + 1, n + 1), at(e, n + 1)})
          corners.push_back(c);
      }
  };
  cells(0, 0, 10, 10);
  cells(12, 0, 22, 10);
  cells(30, 30, 40, 40);
  CGeoTIN ground;
  ASSERT_EQ(ground.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
  ASSERT_EQ(ground.NumberOfRegions(), 3u);
  ASSERT_EQ(ground.NumberOfHoles(), 1u);
  ASSERT_NEAR(ground.Area(), 296, 1e-9);

  struct Case {
    const char *name;
    double e0, n0, e1, n1;
    double area;
    uint32_t regions, holes;
  };
  const Case cases[] = {
      {"over one region", 1, 1, 3, 3, 4, 1, 0},
      {"over two regions", 8, 2, 14, 4, 8, 2, 0},
      {"over the hole", 3, 3, 7, 7, 12, 1, 1},
      {"across the hole's side", 5, 3, 8, 7, 10, 1, 0},
      {"in the third region", 32.5, 31, 35, 38.5, 18.75, 1, 0},
      {"outside all", 24, 24, 28, 28, 0, 0, 0},
  };
  for (const Case &c : cases)
    for (double z : {0.0, kMark}) {
      SCOPED_TRACE(::testing::Message() << c.name << (z == 0 ? ", draped" : ", following the ground"));
      CGeoPolyLine perimeter = Perimeter({{c.e0, c.n0, z}, {c.e1, c.n0, z}, {c.e1, c.n1, z}, {c.e0, c.n1, z}});
      CGeoCutFillTIN cf;
      if (c.area == 0) {
        EXPECT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 0);
        continue;
      }
      ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
      EXPECT_NEAR(cf.Area(), c.area, 1e-9);
      EXPECT_EQ(cf.NumberOfRegions(), c.regions);
      EXPECT_EQ(cf.NumberOfHoles(), c.holes);
      double area = 0;
      for (uint32_t t = 0; t < cf.NumberOfTriangles(); ++t) {
        const geotin_Triangle &tri = *cf.NthTriangle(t);
        area += std::fabs(geo_triangle_area(geotin_Position(*cf.NthPoint(tri.vertex[0])),
                                            geotin_Position(*cf.NthPoint(tri.vertex[1])),
                                            geotin_Position(*cf.NthPoint(tri.vertex[2]))));
      }
      EXPECT_NEAR(area, c.area, 1e-9);
      for (uint32_t i = 0; i < cf.NumberOfPoints(); ++i) {
        const geotin_Point &p = *cf.NthPoint(i);
        EXPECT_TRUE(p.easting >= c.e0 - 1e-9 && p.easting <= c.e1 + 1e-9 && p.northing >= c.n0 - 1e-9 &&
                    p.northing <= c.n1 + 1e-9)
            << "E " << p.easting << " N " << p.northing;
        EXPECT_NEAR(p.elevation, Planar(p.easting, p.northing), 1e-9);
      }
    }
}
