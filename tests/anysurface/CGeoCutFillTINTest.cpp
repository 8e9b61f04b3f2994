#include "anysurface/CGeoCutFillTIN.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "anysurface/CGeoCutFillTINIterator.h"
#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/anysurface/CutFillTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

CGeoTIN *NewBoxTIN(double e0, double n0, double e1, double n1, int inner, uint32_t seed, const ElevationFn &f) {
  auto *tin = new CGeoTIN;
  BoxTIN(*tin, e0, n0, e1, n1, inner, seed, f);
  return tin;
}

// A flat plane at elevation z; with a perimeter when the box is given.
CGeoPlane *NewFlatPlane(double z, const std::vector<geo_nee> &perimeter = {}) {
  auto *plane = new CGeoPlane;
  plane->SetFlatPlane(geo_nee{0, 0, z});
  if (!perimeter.empty()) plane->SetPerimeter(CGeoPolyLine(perimeter, true));
  return plane;
}

// A progress control that records what it was given.
class RecordingProgress : public CProgressCtrl {
public:
  void SetRange32(int lower, int upper) override {
    ++ranges;
    CProgressCtrl::SetRange32(lower, upper);
  }
  int SetPos(int pos) override {
    if (pos < lowest) lowest = pos;
    if (pos > highest) highest = pos;
    return CProgressCtrl::SetPos(pos);
  }
  int ranges = 0, lowest = 1 << 30, highest = -(1 << 30);
};

} // namespace

TEST(CGeoCutFillTIN, AFreshOneIsAnEmptyCutFillKind) {
  CGeoCutFillTIN cf;
  EXPECT_EQ(cf.GetSurfaceType(), geosurf_CutFillTIN);
  EXPECT_EQ(std::u16string(cf.GetFileExtension()), u"CUX");
  EXPECT_EQ(cf.DesignSurface(), nullptr);
  EXPECT_EQ(cf.ExistingSurface(), nullptr);
  EXPECT_EQ(cf.CutVolume(), 0);
  EXPECT_EQ(cf.FillVolume(), 0);
  EXPECT_EQ(cf.BalancedVolume(), 0);
  EXPECT_TRUE(geo_is_null(cf.NthPointSeparation(0)));
}

// The hand-worked volumes: a flat design 1 m below flat ground over 10 x 10, built between
// TINs, with an unbounded design plane, and over an unbounded existing plane; and identical
// surfaces.
TEST(CGeoCutFillTIN, FlatSurfacesGiveTheirPrismVolumes) {
  struct Case {
    const char *name;
    CGeoSurfaceImpl *design;
    geosurf_SurfaceType designKind;
    CGeoSurfaceImpl *existing;
    geosurf_SurfaceType existingKind;
    double cut, fill;
  };
  const auto box = [](double z) { return NewBoxTIN(0, 0, 10, 10, 6, 3, [z](double, double) { return z; }); };
  const Case cases[] = {
      {"two TINs", box(9), geosurf_TIN, box(10), geosurf_TIN, 100, 0},
      {"design TIN above", box(11), geosurf_TIN, box(10), geosurf_TIN, 0, 100},
      {"unbounded design plane", NewFlatPlane(9), geosurf_Plane, box(10), geosurf_TIN, 100, 0},
      {"unbounded existing plane", box(9), geosurf_TIN, NewFlatPlane(10), geosurf_Plane, 100, 0},
      {"bounded design plane", NewFlatPlane(9, {{0, 0, 9}, {0, 10, 9}, {10, 10, 9}, {10, 0, 9}}), geosurf_Plane,
       box(10), geosurf_TIN, 100, 0},
      {"identical TINs", box(10), geosurf_TIN, box(10), geosurf_TIN, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoSurface design(c.design, c.designKind), existing(c.existing, c.existingKind);
    CGeoCutFillTIN cf;
    RecordingProgress progress;
    ASSERT_EQ(cf.SetSurfaces(&design, &existing, &progress, 0), 1);
    EXPECT_NEAR(cf.CutVolume(), c.cut, 1e-9);
    EXPECT_NEAR(cf.FillVolume(), c.fill, 1e-9);
    EXPECT_NEAR(cf.BalancedVolume(), c.cut - c.fill, 1e-9);
    EXPECT_NEAR(cf.Area(), 100, 1e-9);
    EXPECT_EQ(cf.DesignSurface(), &design);
    EXPECT_EQ(cf.ExistingSurface(), &existing);
    EXPECT_EQ(progress.ranges, 1);
    EXPECT_GE(progress.lowest, 0);
    EXPECT_LE(progress.highest, 100);
    for (uint32_t i = 0; i < cf.NumberOfPoints(); ++i)
      if (!geo_is_null(cf.NthPointSeparation(i))) {
        EXPECT_NEAR(cf.NthPointSeparation(i), (c.cut - c.fill) / 100, 1e-12);
      }
    EXPECT_TRUE(geo_is_null(cf.NthPointSeparation(cf.NumberOfPoints())));
  }
}

TEST(CGeoCutFillTIN, ATriangleCrossingZeroSplitsAtTheZeroLine) {
  // Separations (1, 1, -2): the zero line crosses both edges from the odd corner at 2/3, so
  // the corner piece is 4A/9 in plan and -8A/27 in volume; the rest is cut.
  CGeoTIN separations;
  const std::vector<geo_nee> corners = {{0, 0, 1}, {0, 6, 1}, {4, 2, -2}};
  separations.AddPoints(3, corners.data(), nullptr, geotin_PointInUse);
  geotin_Error error;
  ASSERT_EQ(separations.Triangulate(0x42, 0, 0, &error), 1);
  const double A = 12;
  CGeoCutFillTIN cf;
  cf = separations;
  EXPECT_NEAR(cf.CutVolume(), 8 * A / 27, 1e-12);
  EXPECT_NEAR(cf.FillVolume(), 8 * A / 27, 1e-12);
  EXPECT_NEAR(cf.BalancedVolume(), 0, 1e-12);
}

TEST(CGeoCutFillTIN, CutShareOfATriangle) {
  TestCutFillTIN cf;
  struct Case {
    double z[3];
    double share;
  };
  // (2, 2, -1): the corner piece is A/9 x -1/3 = -A/27 of a volume A; the cut is 28A/27.
  const Case cases[] = {{{1, 1, -2}, -1}, {{2, 2, -1}, 28.0 / 29}, {{-1, 2, 2}, 28.0 / 29},
                        {{1, 2, 3}, 1},   {{-1, -2, -3}, 0},        {{0, 0, 0}, -1}};
  for (const Case &c : cases) {
    geo_nee t[3] = {{0, 0, c.z[0]}, {0, 6, c.z[1]}, {4, 2, c.z[2]}};
    EXPECT_NEAR(cf.CutVolRatio(t), c.share, 1e-12) << c.z[0] << " " << c.z[1] << " " << c.z[2];
  }
}

// Volumes against the closed-form prism volumes of each triangle, computed independently.
TEST(CGeoCutFillTIN, VolumesOfRandomSeparationsAgreeWithClosedForm) {
  CGeoTIN separations;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> z(-10, 10);
  BoxTIN(separations, 1000, 5000, 1400, 5300, 400, 11, [&](double, double) { return z(rng); });
  double cut, fill;
  ClosedFormVolumes(separations, [](const geotin_Point &p) { return p.elevation; }, cut, fill);
  ASSERT_GT(cut, 1000);
  ASSERT_GT(fill, 1000);
  CGeoCutFillTIN cf;
  cf = separations;
  EXPECT_NEAR(cf.CutVolume(), cut, 1e-9 * cut);
  EXPECT_NEAR(cf.FillVolume(), fill, 1e-9 * fill);
  EXPECT_NEAR(cf.BalancedVolume(), cut - fill, 1e-9 * (cut + fill));
}

// The volumes of a TIN of many chunks of triangles (worked out over the processors) are the
// sums, added in the triangles' order, of each triangle's shares: those of a plain loop over
// the triangles, to the last bit, whatever the number of threads.
TEST(CGeoCutFillTIN, VolumesAreTheTrianglesSharesAddedInOrder) {
  CGeoTIN separations;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> z(-3, 2);
  BoxTIN(separations, 301000, 4100000, 301400, 4100300, 12000, 3, [&](double, double) { return z(rng); });
  separations.NthPoint(5)->flags &= static_cast<uint16_t>(~geotin_PointInUse); // its triangles add nothing
  separations.SelectTriangle(7);
  separations.DeleteSelectedTriangles();
  ASSERT_GT(separations.NumberOfTriangles(), 3u * 4096);
  double cut = 0, fill = 0, balanced = 0;
  for (uint32_t t = 0; t < separations.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *separations.NthTriangle(t);
    if (tri.flags & geotin_TriangleDeleted) continue;
    geo_nee c[3];
    bool inUse = true;
    for (int k = 0; k < 3; ++k) {
      const geotin_Point &p = *separations.NthPoint(tri.vertex[k]);
      inUse = inUse && (p.flags & geotin_PointInUse);
      c[k] = geotin_Position(p);
    }
    if (!inUse) continue;
    const double V = geo_triangle_area(c[0], c[1], c[2]) * (c[0].elevation + c[1].elevation + c[2].elevation) / 3;
    const int positive = (c[0].elevation >= 0) + (c[1].elevation >= 0) + (c[2].elevation >= 0);
    const double piece = positive % 3 ? TestCutFillTIN::CornerPiece(c) : 0;
    if (positive == 3) cut += V;
    if (positive == 0) fill += V;
    if (positive % 3 && piece < 0) fill += piece, cut += V - piece;
    if (positive % 3 && piece >= 0) cut += piece, fill += V - piece;
    balanced += V;
  }
  for (const unsigned threads : {1u, 0u}) {
    platform::SetWorkerThreadLimit(threads);
    CGeoCutFillTIN cf;
    cf = separations;
    EXPECT_EQ(cf.CutVolume(), cut);
    EXPECT_EQ(cf.FillVolume(), std::fabs(fill));
    EXPECT_EQ(cf.BalancedVolume(), balanced);
  }
  platform::SetWorkerThreadLimit(0);
}

TEST(CGeoCutFillTIN, RandomGroundUnderAnUnboundedSlopingPlaneAgreesWithClosedForm) {
  auto *ground = NewBoxTIN(200, 300, 500, 520, 300, 5, [](double e, double n) {
    return 100 + 3 * std::sin(e / 17) + 2 * std::cos(n / 11);
  });
  auto *plane = new CGeoPlane;
  const double bN = 0.004, bE = -0.003;
  plane->SetSlopingPlane(geo_nee{400, 350, 100.5}, 0, std::atan(bN), std::atan(bE));
  const auto planeAt = [&](double e, double n) { return 100.5 + bN * (n - 400) + bE * (e - 350); };
  double cut, fill;
  ClosedFormVolumes(*ground, [&](const geotin_Point &p) { return p.elevation - planeAt(p.easting, p.northing); }, cut,
                    fill);
  CGeoSurface design(plane, geosurf_Plane), existing(ground, geosurf_TIN);
  for (int quick = 0; quick < 2; ++quick) {
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.SetSurfaces(&design, &existing, nullptr, quick), 1);
    EXPECT_NEAR(cf.CutVolume(), cut, 1e-9 * cut);
    EXPECT_NEAR(cf.FillVolume(), fill, 1e-9 * fill);
    EXPECT_EQ(cf.NumberOfPoints(), ground->NumberOfPoints());
  }
}

// Two planes over overlapping boxes, each a TIN of its own random triangles: the separation is
// linear, so the cut/fill TIN over the overlap gives the exact volumes of the overlap clipped
// at the zero line, and its points lie in the overlap.
TEST(CGeoCutFillTIN, PlanarTINsOverOverlappingBoxesGiveTheExactOverlapVolumes) {
  const ElevationFn designZ = [](double e, double n) { return 50 + 0.02 * (e - 1000) - 0.01 * (n - 2000); };
  const ElevationFn separation = [](double e, double n) { return 1.5 - 0.05 * (e - 1030) + 0.02 * (n - 2000); };
  const ElevationFn groundZ = [&](double e, double n) { return designZ(e, n) + separation(e, n); };
  CGeoSurface design(NewBoxTIN(1000, 2000, 1100, 2080, 40, 1, designZ), geosurf_TIN);
  CGeoSurface existing(NewBoxTIN(1030, 1990, 1160, 2050, 40, 2, groundZ), geosurf_TIN);
  const double e0 = 1030, n0 = 2000, e1 = 1100, n1 = 2050; // the overlap
  const double cut = PositiveOverBox(e0, n0, e1, n1, separation);
  const double fill = PositiveOverBox(e0, n0, e1, n1, [&](double e, double n) { return -separation(e, n); });
  ASSERT_GT(cut, 100);
  ASSERT_GT(fill, 100);

  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.SetSurfaces(&design, &existing, nullptr, 0), 1);
  EXPECT_NEAR(cf.CutVolume(), cut, 1e-9 * cut);
  EXPECT_NEAR(cf.FillVolume(), fill, 1e-9 * fill);
  EXPECT_NEAR(cf.Area(), (e1 - e0) * (n1 - n0), 1e-9);
  EXPECT_EQ(cf.NumberOfRegions(), 1u);
  for (uint32_t i = 0; i < cf.NumberOfPoints(); ++i) {
    const geotin_Point &p = *cf.NthPoint(i);
    EXPECT_TRUE(p.easting > e0 - 1e-9 && p.easting < e1 + 1e-9 && p.northing > n0 - 1e-9 && p.northing < n1 + 1e-9);
    EXPECT_NEAR(p.elevation, separation(p.easting, p.northing), 1e-9);
  }
  // The overlap's corners where the boundaries cross are among the points.
  for (const geo_nee corner : {geo_nee{n0, e1, 0}, geo_nee{n1, e0, 0}}) {
    CGeoPoint at(corner);
    EXPECT_NE(cf.ClosestPointWithinTolerance(at, 1e-8, 1), geo_no_index);
  }
}

// A build large enough to be spread over several threads gives, point for point and triangle
// for triangle, the TIN and the volumes that one thread gives (the work is cut into the same
// chunks whatever the number of threads); the planar case keeps its exact volumes.
TEST(CGeoCutFillTIN, ABuildOnManyThreadsIsTheBuildOnOne) {
  const ElevationFn designZ = [](double e, double n) { return 50 + 0.02 * (e - 1000) - 0.01 * (n - 2000); };
  const ElevationFn groundZ = [&](double e, double n) { return designZ(e, n) + 2 * std::sin(e / 7) * std::cos(n / 11); };
  CGeoSurface design(NewBoxTIN(1000, 2000, 1300, 2240, 12000, 1, designZ), geosurf_TIN);
  CGeoSurface existing(NewBoxTIN(1030, 1990, 1360, 2150, 12000, 2, groundZ), geosurf_TIN);
  CGeoCutFillTIN one, many;
  platform::SetWorkerThreadLimit(1);
  ASSERT_EQ(one.SetSurfaces(&design, &existing, nullptr, 0), 1);
  platform::SetWorkerThreadLimit(0);
  ASSERT_EQ(many.SetSurfaces(&design, &existing, nullptr, 0), 1);
  ASSERT_GT(one.NumberOfPoints(), 15000u); // several chunks of points and of triangles
  ASSERT_EQ(many.NumberOfPoints(), one.NumberOfPoints());
  ASSERT_EQ(many.NumberOfTriangles(), one.NumberOfTriangles());
  for (uint32_t i = 0; i < one.NumberOfPoints(); ++i) {
    const geotin_Point &a = *one.NthPoint(i), &b = *many.NthPoint(i);
    ASSERT_TRUE(a.northing == b.northing && a.easting == b.easting && a.elevation == b.elevation && a.flags == b.flags) << i;
  }
  for (uint32_t t = 0; t < one.NumberOfTriangles(); ++t)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(many.NthTriangle(t)->vertex[k], one.NthTriangle(t)->vertex[k]) << t;
  EXPECT_EQ(many.CutVolume(), one.CutVolume());
  EXPECT_EQ(many.FillVolume(), one.FillVolume());
  EXPECT_GT(one.CutVolume(), 1000);
  EXPECT_GT(one.FillVolume(), 1000);
}

// The centroid filter's shortcut (a centroid strictly inside a usable triangle known at one of
// its corners, or a neighbour of one, is on that surface) keeps and deletes exactly the
// triangles that Elevation alone does: surfaces far from the origin, one with a hole, one with
// a notch that makes its boundary non-convex, and steep triangles (a normal turned horizontal,
// as a vertical face has it), whose areas are off the surfaces.
TEST(CGeoCutFillTIN, TheCentroidFiltersShortcutKeepsWhatElevationKeeps) {
  constexpr double E = 512000, N = 5401000;
  const ElevationFn designZ = [](double e, double n) { return 80 + 0.02 * (e - E) - 0.01 * (n - N); };
  const ElevationFn groundZ = [&](double e, double n) { return designZ(e, n) + 2 * std::sin(e / 7) * std::cos(n / 11); };
  using Ring = std::vector<std::pair<double, double>>; // easting, northing offsets from E, N
  // Random points over the box, triangulated inside the region ring less the hole ring (their
  // vertices become points too); the first triangle whose centroid `steep` takes turns
  // vertical.
  const auto shaped = [](double e0, double n0, double e1, double n1, uint32_t seed, const ElevationFn &f,
                         const Ring &region, const Ring &hole, const std::function<bool(double, double)> &steep) {
    auto *tin = new CGeoTIN;
    BoxTIN(*tin, E + e0, N + n0, E + e1, N + n1, 6000, seed, f);
    const auto outline = [&](const Ring &ring) {
      std::vector<geo_nee> v;
      for (const auto &[e, n] : ring) v.push_back(geo_nee{N + n, E + e, f(E + e, N + n)});
      return CGeoPolyLine(v.data(), static_cast<int>(v.size()), true);
    };
    CGeoPolyLine r = outline(region), h = outline(hole);
    EXPECT_EQ(tin->CreateRegion(r), 1);
    if (!hole.empty()) {
      EXPECT_EQ(tin->CreateHole(h), 1);
    }
    EXPECT_EQ(tin->Triangulate(0x40, 0, 0, nullptr), 1);
    for (uint32_t t = 0; t < tin->NumberOfTriangles(); ++t) {
      geotin_Triangle &tri = *tin->NthTriangle(t);
      double e = 0, n = 0;
      for (uint32_t v : tri.vertex) {
        e += (tin->NthPoint(v)->easting - E) / 3;
        n += (tin->NthPoint(v)->northing - N) / 3;
      }
      if (steep(e, n)) {
        tri.normal[0] = 1;
        tri.normal[1] = tri.normal[2] = 0;
        break;
      }
    }
    return tin;
  };
  const auto never = [](double, double) { return false; };
  const Ring designBox = {{0, 0}, {300, 0}, {300, 240}, {0, 240}}, groundBox = {{30, -10}, {360, -10}, {360, 150}, {30, 150}};
  const double overlap = 270.0 * 150.0;
  struct Case {
    const char *name;
    Ring designHole, groundHole; // a hole that crosses the ground's edge leaves a notch
    std::function<bool(double, double)> designSteep, groundSteep;
    double area, tolerance; // of the cut/fill TIN (the new triangles cut a non-convex
                            // boundary's corners a little); a steep triangle's is not known
  } cases[] = {
      {"the boxes' overlap", {}, {}, never, never, overlap, 1e-6},
      {"a hole in the design, a notch in the ground", {{100, 40}, {130, 40}, {130, 80}, {100, 80}},
       {{160, 60}, {200, 60}, {200, 150}, {160, 150}}, never,
       never, overlap - 30 * 40 - 40 * 90, 20},
      {"steep triangles on both", {}, {},
       [](double e, double n) { return e > 120 && e < 140 && n > 100 && n < 120; },
       [](double e, double n) { return e > 60 && e < 80 && n > 30 && n < 50; }, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoSurface design(shaped(0, 0, 300, 240, 1, designZ, designBox, c.designHole, c.designSteep), geosurf_TIN);
    CGeoSurface existing(shaped(30, -10, 360, 150, 2, groundZ, groundBox, c.groundHole, c.groundSteep), geosurf_TIN);
    CGeoCutFillTIN plain, shortcut;
    CGeoCutFillTIN::UsePlainCentroidFilter(true);
    ASSERT_EQ(plain.SetSurfaces(&design, &existing, nullptr, 0), 1);
    CGeoCutFillTIN::UsePlainCentroidFilter(false);
    ASSERT_EQ(shortcut.SetSurfaces(&design, &existing, nullptr, 0), 1);
    ASSERT_EQ(shortcut.NumberOfPoints(), plain.NumberOfPoints());
    ASSERT_EQ(shortcut.NumberOfTriangles(), plain.NumberOfTriangles());
    ASSERT_EQ(shortcut.NumberOfActiveTriangles(), plain.NumberOfActiveTriangles());
    for (uint32_t i = 0; i < plain.NumberOfPoints(); ++i) {
      const geotin_Point &a = *plain.NthPoint(i), &b = *shortcut.NthPoint(i);
      ASSERT_TRUE(a.northing == b.northing && a.easting == b.easting && a.elevation == b.elevation && a.flags == b.flags)
          << i;
    }
    for (uint32_t t = 0; t < plain.NumberOfTriangles(); ++t) {
      const geotin_Triangle &a = *plain.NthTriangle(t), &b = *shortcut.NthTriangle(t);
      ASSERT_EQ(a.flags, b.flags) << t;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(a.vertex[k], b.vertex[k]) << t;
    }
    EXPECT_EQ(shortcut.CutVolume(), plain.CutVolume());
    EXPECT_EQ(shortcut.FillVolume(), plain.FillVolume());
    // What is off either surface is off the cut/fill TIN (a steep triangle's area, about that
    // of a triangle of the surfaces, less a little where the new triangles straddle its sides).
    if (c.area > 0)
      EXPECT_NEAR(plain.Area(), c.area, c.tolerance);
    else
      EXPECT_LT(plain.Area(), overlap - 2);
  }
}

TEST(CGeoCutFillTIN, BuildsThatCannotStartFail) {
  CGeoSurface tin(NewBoxTIN(0, 0, 10, 10, 4, 1, [](double, double) { return 1.0; }), geosurf_TIN);
  CGeoSurface far(NewBoxTIN(100, 100, 110, 110, 4, 2, [](double, double) { return 1.0; }), geosurf_TIN);
  CGeoSurface unbounded1(NewFlatPlane(1), geosurf_Plane), unbounded2(NewFlatPlane(2), geosurf_Plane);
  CGeoSurface empty;
  auto *grid = new CGeoZGrid;
  CGeoSurface gridHolder(grid, geosurf_ZGrid);
  auto *other = new CGeoCutFillTIN;
  CGeoSurface cutFillHolder(other, geosurf_CutFillTIN);
  CGeoSurface emptyTIN(new CGeoTIN, geosurf_TIN);
  CGeoSurface bounded(NewFlatPlane(1, {{0, 0, 1}, {0, 10, 1}, {10, 10, 1}, {10, 0, 1}}), geosurf_Plane);
  struct Case {
    const char *name;
    CGeoSurface *design, *existing;
  };
  const Case cases[] = {{"null design", nullptr, &tin},           {"null existing", &tin, nullptr},
                        {"two unbounded planes", &unbounded1, &unbounded2},
                        {"nothing held", &empty, &tin},           {"a grid", &gridHolder, &tin},
                        {"a cut/fill TIN", &tin, &cutFillHolder}, {"no overlap", &tin, &far},
                        {"unbounded over nothing", &unbounded1, &empty},
                        {"unbounded design over an empty TIN", &unbounded1, &emptyTIN},
                        {"empty TIN over an unbounded plane", &emptyTIN, &unbounded1},
                        {"bounded plane over an empty TIN", &bounded, &emptyTIN}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoCutFillTIN cf;
    EXPECT_EQ(cf.SetSurfaces(c.design, c.existing, nullptr, 0), 0);
  }
}

TEST(CGeoCutFillTIN, SetCutFillSurfacesSubtractsThePlaneOnTheGroundsTriangles) {
  auto *ground = NewBoxTIN(0, 0, 40, 30, 60, 9, [](double e, double n) { return 10 + 0.1 * e + std::sin(n); });
  auto *plane = new CGeoPlane;
  plane->SetSlopingPlane(geo_nee{15, 20, 12}, 0.3, 0.02, -0.01);
  CGeoSurface design(plane, geosurf_Plane), existing(ground, geosurf_TIN);
  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.SetCutFillSurfaces(&design, &existing, 1), 1);
  ASSERT_EQ(cf.NumberOfPoints(), ground->NumberOfPoints());
  ASSERT_EQ(cf.NumberOfTriangles(), ground->NumberOfTriangles());
  CGeoSurfaceIterator planeAt;
  planeAt.Set(&design);
  for (uint32_t i = 0; i < cf.NumberOfPoints(); ++i) {
    const geotin_Point &p = *ground->NthPoint(i);
    CGeoPoint at(p.northing, p.easting, 0);
    EXPECT_NEAR(cf.NthPointSeparation(i), p.elevation - planeAt.Elevation(at), 1e-9);
  }
  double cut, fill;
  ClosedFormVolumes(*ground, [&](const geotin_Point &p) {
    CGeoPoint at(p.northing, p.easting, 0);
    return p.elevation - planeAt.Elevation(at);
  }, cut, fill);
  EXPECT_NEAR(cf.CutVolume(), cut, 1e-9 * cut);
  EXPECT_NEAR(cf.FillVolume(), fill, 1e-9 * fill);

  // A design that is not a plane, or ground that is not a useful TIN, is refused.
  CGeoSurface emptyTin(new CGeoTIN, geosurf_TIN);
  CGeoCutFillTIN other;
  EXPECT_EQ(other.SetCutFillSurfaces(&existing, &existing, 1), 0);
  EXPECT_EQ(other.SetCutFillSurfaces(&design, &emptyTin, 1), 0);
  EXPECT_EQ(other.SetCutFillSurfaces(&design, &design, 1), 0);
  EXPECT_EQ(other.DesignSurface(), nullptr);
}

TEST(CGeoCutFillTIN, IteratorGivesSeparationsOnlyOverPointsInUse) {
  CGeoTIN separations;
  BoxTIN(separations, 0, 0, 10, 10, 0, 1, [](double e, double n) { return e - n; });
  CGeoCutFillTIN cf;
  cf = separations;
  CGeoCutFillTINIterator it;
  it.SetTIN(&cf);
  EXPECT_EQ(it.GetCutFillTIN(), &cf);
  CGeoPoint inside(2, 7, 0), outside(20, 20, 0);
  EXPECT_NEAR(it.Separation(inside), 5, 1e-12);
  EXPECT_TRUE(geo_is_null(it.Separation(outside)));
  // A corner no longer in use leaves the triangles on it without separations.
  uint32_t t = geo_no_index;
  it.Elevation(inside, &t);
  ASSERT_LT(t, cf.NumberOfTriangles());
  cf.NthPoint(cf.NthTriangle(t)->vertex[0])->flags &= static_cast<uint16_t>(~geotin_PointInUse);
  EXPECT_TRUE(geo_is_null(it.Separation(inside)));
  EXPECT_TRUE(geo_is_null(cf.NthPointSeparation(cf.NthTriangle(t)->vertex[0])));
}

TEST(CGeoCutFillTIN, BoundaryPiecesBecomeRegionsAndHoles) {
  // An outer square 0..10 and an inner square 4..6, their pieces in any order and direction,
  // some given twice.
  TestCutFillTIN cf;
  const std::vector<geo_nee> points = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0},
                                       {4, 4, 0}, {4, 6, 0},  {6, 6, 0},   {6, 4, 0}};
  cf.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
  cf.m_boundarySegments = {{0, 1}, {5, 6}, {2, 1}, {4, 5}, {3, 0}, {1, 2}, {7, 4}, {2, 3}, {6, 7}, {6, 5}};
  cf.BuildCutFillHolesAndRegions();
  EXPECT_EQ(cf.NumberOfRegions(), 1u);
  EXPECT_EQ(cf.NumberOfHoles(), 1u);
  geotin_Error error;
  ASSERT_EQ(cf.Triangulate(0x40, 0, 0, &error), 1);
  EXPECT_NEAR(cf.Area(), 100 - 4, 1e-12);
}

namespace {

// The rings that BuildCutFillHolesAndRegions made, as their segments run (each polygon's one
// after another): the regions' areas less the holes', and whether a ring passes a point twice.
double SegmentRingsArea(const CGeoCutFillTIN &cf, bool &repeated) {
  double area = 0;
  repeated = false;
  for (uint32_t s = 0; s < cf.NumberOfLineSegments();) {
    const geotin_LineSegment &first = *cf.NthSegment(s);
    const geotin_Point &o = *cf.NthPoint(first.firstPoint);
    std::set<uint32_t> distinct;
    double twice = 0;
    uint32_t size = 0;
    for (bool closed = false; !closed && s < cf.NumberOfLineSegments(); ++s, ++size) {
      const geotin_LineSegment &side = *cf.NthSegment(s);
      const geotin_Point &a = *cf.NthPoint(side.firstPoint), &b = *cf.NthPoint(side.secondPoint);
      twice += (a.easting - o.easting) * (b.northing - o.northing) - (b.easting - o.easting) * (a.northing - o.northing);
      distinct.insert(side.firstPoint);
      closed = side.secondPoint == first.firstPoint;
    }
    repeated |= distinct.size() != size;
    area += (first.marker == geotin_MarkerHole ? -1 : 1) * std::fabs(twice) / 2;
  }
  return area;
}

} // namespace

// Boundary pieces of rings that touch at a point, in many orders, each piece either way round
// and some given twice: a region round the outside of the surface and a hole in each gap it
// closes in, every ring passing each of its points once, the regions less the holes covering
// the area worked out by hand, with each seed on its side of the surface. Taken by the list, a
// hole touching the outline was walked on into the outline's ring and lost as a hole; told by
// the rings' nesting, three triangles touching at their corners round a gap had the gap, whose
// corners all lie on the ring round it, as a region (2.5 square metres for 1.5, in 107 of these
// 200 orders).
TEST(CGeoCutFillTIN, BoundaryPiecesOfRingsThatTouchComeApartInAnyOrder) {
  struct Form {
    const char *what;
    std::vector<std::pair<double, double>> points; // (E, N)
    std::vector<std::vector<uint32_t>> rings;
    double area;
    uint32_t regions, holes;
  };
  const Form forms[] = {
      {"a hole touching the outline at a corner",
       {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 3}, {0, 3}, {1, 1}, {2, 1}, {1, 2}},
       {{0, 1, 2, 3, 4, 5}, {6, 7, 3, 8}}, 7, 1, 1},
      {"two holes touching at a corner",
       {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {3, 2}, {3, 3}, {2, 3}},
       {{0, 1, 2, 3}, {4, 5, 6, 7}, {6, 8, 9, 10}}, 14, 1, 2},
      {"two pieces touching at two corners",
       {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {4, 0}, {4, 2}, {3, 1}},
       {{0, 1, 2, 3, 4}, {1, 5, 6, 3, 7}}, 6, 1, 1},
      {"three triangles touching at their corners round a gap",
       {{1, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {2, 3}},
       {{0, 1, 2}, {2, 3, 4}, {1, 5, 3}}, 1.5, 1, 1},
  };
  for (const Form &form : forms) {
    SCOPED_TRACE(form.what);
    std::vector<std::pair<uint32_t, uint32_t>> given;
    for (const auto &ring : form.rings)
      for (size_t k = 0; k < ring.size(); ++k) given.emplace_back(ring[k], ring[(k + 1) % ring.size()]);
    std::mt19937 rng(80);
    for (int variant = 0; variant < 200; ++variant) {
      TestCutFillTIN cf;
      std::vector<geo_nee> points;
      for (const auto &[e, n] : form.points) points.push_back(geo_nee{n, e, 0});
      cf.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
      std::vector<std::pair<uint32_t, uint32_t>> pairs = given;
      for (size_t k = 0; k < 2; ++k) pairs.push_back(given[rng() % given.size()]);
      for (auto &p : pairs)
        if (rng() % 2) std::swap(p.first, p.second);
      std::shuffle(pairs.begin(), pairs.end(), rng);
      cf.m_boundarySegments = pairs;
      cf.BuildCutFillHolesAndRegions();
      EXPECT_EQ(cf.NumberOfRegions(), form.regions) << "variant " << variant;
      EXPECT_EQ(cf.NumberOfHoles(), form.holes) << "variant " << variant;
      bool repeated = false;
      EXPECT_NEAR(SegmentRingsArea(cf, repeated), form.area, 1e-9) << "variant " << variant;
      EXPECT_FALSE(repeated) << "variant " << variant;
      // The seeds: a region's on the surface, a hole's off it (inside an even number of the
      // given rings), both strictly inside the triangles or the gaps, not on a corner.
      const auto onSurface = [&](const geo_nee &at) {
        int inside = 0;
        for (const auto &ring : form.rings) {
          std::vector<geo_nee> corners;
          for (uint32_t p : ring) corners.push_back(points[p]);
          inside += geo_point_in_poly(static_cast<int>(corners.size()), corners.data(), &at) != 0;
        }
        return inside % 2 == 1;
      };
      for (uint32_t h = 0; h < cf.NumberOfHoles(); ++h) EXPECT_FALSE(onSurface(cf.NthHole(h)->seed)) << "variant " << variant;
      for (uint32_t r = 0; r < cf.NumberOfRegions(); ++r) EXPECT_TRUE(onSurface(cf.NthRegion(r)->seed)) << "variant " << variant;
    }
  }
}

namespace {

// Random holed grids (without slits: the pieces of a boundary never run along one another) as
// boundary pieces: the sides of the kept triangles that no other kept triangle shares, each
// either way round, some given twice, in any order, near the origin and at national grid
// coordinates turned and scaled. The grids where a hole seed lies on a kept triangle, a region
// seed on none, a ring passes a point twice, or the regions less the holes are not the kept
// triangles' area.
int CheckHoledGridBoundaries(uint64_t seed, int count, int &grids) {
  int wrong = 0;
  grids = ForHoledGrids(seed, count, false, [&](const CellMesh &grid, const Placement &placement, std::mt19937_64 &rng, int) {
    // The corners as points, and the kept triangles' sides by their corners.
    std::map<std::array<double, 2>, uint32_t> index;
    std::vector<geo_nee> points;
    const auto point = [&](const std::array<double, 2> &c) {
      const auto [at, added] = index.emplace(c, static_cast<uint32_t>(points.size()));
      if (added) points.push_back(placement.At(c));
      return at->second;
    };
    std::map<std::pair<uint32_t, uint32_t>, int> sides;
    for (const PlanTriangle &t : grid.kept)
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t a = point(t[k]), b = point(t[(k + 1) % 3]);
        ++sides[{std::min(a, b), std::max(a, b)}];
      }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto &[side, uses] : sides)
      if (uses == 1) pairs.push_back(rng() % 2 ? side : std::make_pair(side.second, side.first));
    for (size_t k = 0, n = pairs.size(); k < n / 8; ++k) pairs.push_back(pairs[rng() % n]);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    TestCutFillTIN cf;
    cf.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
    cf.m_boundarySegments = pairs;
    cf.BuildCutFillHolesAndRegions();
    const double area = PlanArea(grid.kept) * placement.scale * placement.scale;
    bool repeated = false;
    const bool off = std::fabs(SegmentRingsArea(cf, repeated) - area) > 1e-6 * std::max(1.0, area);
    wrong += off || repeated || !SeedsOnTheirSide(cf, grid.kept, placement);
  });
  return wrong;
}

} // namespace

// Boundary pieces of random grids with holes, rings that touch at their corners and pieces of
// surface closed in by others: every region seed on the surface, every hole seed off it, and
// the rings' areas the triangles'. (Told by the rings' nesting, 1,483 of 10,000 such grids of
// this seed were wrong.)
TEST(CGeoCutFillTIN, BoundaryPiecesOfHoledGridsKeepTheirSurfaceInAnyOrder) {
  int grids = 0;
  EXPECT_EQ(CheckHoledGridBoundaries(81, 1000, grids), 0);
  EXPECT_GT(grids, 990);
}

class CGeoCutFillTINFile : public FolderTest {};

// The .cux file through the holder: probed as kind 3, read back with its volumes, copied
// deep, evaluated through the surface iterator; and neither kind's probe takes the other's.
TEST_F(CGeoCutFillTINFile, HolderReadsWritesCopiesAndEvaluatesIt) {
  CGeoTIN separations;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> z(-2, 2);
  BoxTIN(separations, 0, 0, 30, 20, 30, 4, [&](double, double) { return z(rng); });
  auto *cf = new CGeoCutFillTIN;
  *cf = separations;
  cf->SetName(u"Pad 4 earthworks");
  const double cut = cf->CutVolume(), fill = cf->FillVolume();
  CGeoSurface writer(cf, geosurf_CutFillTIN);
  const std::u16string cux = Path("pad.cux"), tix = Path("ground.tix");
  geosurf_Error error = geosurf_NoError;
  ASSERT_EQ(writer.Write(cux.c_str(), &error), 1);
  geotin_Error tinError;
  ASSERT_EQ(separations.Write(tix.c_str(), &tinError, nullptr, nullptr), 1);

  WCHAR name[33] = {}, description[65] = u"kept";
  geosurf_SurfaceType kind = geosurf_None;
  ASSERT_EQ(geosurf_GetNameAndType(cux.c_str(), name, description, kind), 1);
  EXPECT_EQ(kind, geosurf_CutFillTIN);
  EXPECT_EQ(std::u16string(name), u"Pad 4 earthworks");
  EXPECT_EQ(std::u16string(description), u"kept");
  WCHAR probe[33] = u"untouched";
  EXPECT_EQ(geocutfill_GetInternalName(tix.c_str(), probe), 0);
  EXPECT_EQ(std::u16string(probe), u"untouched");
  EXPECT_EQ(geotin_GetInternalName(cux.c_str(), nullptr, nullptr), 0);
  CGeoCutFillTIN wrongKind;
  EXPECT_EQ(wrongKind.Read(tix.c_str(), &tinError), 0);
  EXPECT_EQ(tinError, geotin_ErrorBadFile);

  CGeoSurface reader;
  ASSERT_EQ(reader.Read(cux.c_str(), &error), 1);
  ASSERT_EQ(reader.Type(), geosurf_CutFillTIN);
  auto *read = dynamic_cast<CGeoCutFillTIN *>(reader.Child());
  ASSERT_NE(read, nullptr);
  EXPECT_NEAR(read->CutVolume(), cut, 1e-12 * cut);
  EXPECT_NEAR(read->FillVolume(), fill, 1e-12 * fill);
  EXPECT_EQ(read->NumberOfTriangles(), separations.NumberOfTriangles());

  CGeoSurface copy;
  copy.Copy(reader);
  ASSERT_EQ(copy.Type(), geosurf_CutFillTIN);
  EXPECT_NE(copy.Child(), reader.Child());
  EXPECT_NEAR(dynamic_cast<CGeoCutFillTIN *>(copy.Child())->CutVolume(), cut, 1e-12 * cut);

  CGeoSurfaceIterator iterator;
  iterator.Set(&reader);
  auto *evaluator = static_cast<CGeoTINIterator *>(iterator.Child());
  auto *cutFillEvaluator = dynamic_cast<CGeoCutFillTINIterator *>(evaluator);
  ASSERT_NE(cutFillEvaluator, nullptr);
  CGeoPoint at(7, 11, 0);
  CGeoTINIterator direct(&separations, 0);
  EXPECT_NEAR(cutFillEvaluator->Separation(at), direct.Elevation(at), 1e-12);
  EXPECT_NEAR(iterator.Elevation(at), direct.Elevation(at), 1e-12);
}
