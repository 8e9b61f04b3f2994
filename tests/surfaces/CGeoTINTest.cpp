// The TIN model: defaults, points, triangle edges and planes, deflection and grades, centroid,
// transformation, copy.
#include "surfaces/CGeoTIN.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/CGeo7PTrans.h"
#include "surfaces/TinQuadTree.h"
#include "tests/MemoryLimit.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

// Two triangles over the unit square, sharing the side (1,0)-(0,1): (E, N, Z).
std::vector<geo_nee> TwoTriangles(double z0 = 0, double z1 = 0, double z2 = 0, double z3 = 0) {
  return Corners({{0, 0, z0}, {1, 0, z1}, {0, 1, z2}, {1, 0, z1}, {1, 1, z3}, {0, 1, z2}});
}

TEST(TinModel, FreshTinAndReset) {
  CGeoTIN tin;
  EXPECT_EQ(tin.GetSurfaceType(), geosurf_TIN);
  EXPECT_EQ(CString(tin.GetFileExtension()), CString(u"TIX"));
  EXPECT_EQ(tin.TriangleColor(), 0x00FF00u);
  EXPECT_EQ(tin.ContourColor(), 0x00FFFFu);
  EXPECT_EQ(tin.SegmentColor(), 0x0000FFu);
  EXPECT_EQ(tin.ContourInterval(), 1.7976931348623157e308);
  EXPECT_EQ(tin.ContourOffset(), 0.0);
  EXPECT_EQ(tin.IsAUsefulSurface(), 0);
  EXPECT_EQ(tin.MaxNorthing(), -1e308);
  EXPECT_EQ(tin.MinElevation(), 1e308);
  EXPECT_TRUE(tin.ContoursNeedRebuilding());
  EXPECT_EQ(tin.IsModified(), 0);
  const geo_nee c = tin.Centroid();
  EXPECT_EQ(c.northing, 0.0);
  EXPECT_EQ(c.elevation, 0.0);

  const auto corners = TwoTriangles();
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  tin.SetName(u"ground");
  tin.SetTriangleColor(0x123456);
  const uint32_t token = tin.GetIteratorSessionToken();
  tin.Reset();
  EXPECT_EQ(tin.NumberOfPoints() + tin.NumberOfTriangles() + tin.NumberOfEdges() + tin.NumberOfLineSegments() +
                tin.NumberOfRegions(),
            0u);
  EXPECT_NE(tin.GetIteratorSessionToken(), token);
  EXPECT_EQ(tin.Name(), CString(u"ground")); // identity and colours stay
  EXPECT_EQ(tin.TriangleColor(), 0x123456u);
  EXPECT_EQ(tin.IsModified(), 0);
  EXPECT_EQ(tin.GetTinQuadTree()->GetRoot(), nullptr);
}

TEST(TinModel, AddPointsSkipsExactDuplicatesOnlyWithFlagsOne) {
  CGeoTIN tin;
  geotin_Error error = geotin_ErrorCancelled;
  const geo_nee first[] = {{10, 20, 1}, {10, 20, 5}, {11, 20, 2}}; // the second repeats the first in plan
  ASSERT_EQ(tin.AddPoints(3, first, &error, 1), 1);
  EXPECT_EQ(error, geotin_ErrorNone);
  EXPECT_EQ(tin.NumberOfPoints(), 2u);
  EXPECT_EQ(tin.NthPoint(0)->elevation, 1.0);

  const geo_nee again{11, 20, 9};
  ASSERT_EQ(tin.AddPoints(1, &again, &error, 1), 1); // already there: nothing added, still success
  EXPECT_EQ(tin.NumberOfPoints(), 2u);
  ASSERT_EQ(tin.AddPoints(1, &again, &error, 0), 1); // flags 0: added all the same
  EXPECT_EQ(tin.NumberOfPoints(), 3u);
  EXPECT_EQ(tin.NthPoint(2)->flags, 0);
  EXPECT_EQ(tin.MaxNorthing(), 11.0);
  EXPECT_EQ(tin.MaxElevation(), 9.0);

  EXPECT_EQ(tin.AddPoints(0, first, &error, 1), 0);
  EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
  EXPECT_EQ(tin.AddPoints(1, nullptr, nullptr, 1), 0); // the error may be null

  // AddUniquePoint finds the nearest point in use within the tolerance, else adds one.
  EXPECT_EQ(tin.AddUniquePoint(geo_nee{10.0004, 20, 0}, 0.001), 0u);
  EXPECT_EQ(tin.AddUniquePoint(geo_nee{30, 30, 0}, 0.001), 3u);
  EXPECT_EQ(tin.NumberOfPoints(), 4u);
}

// One AddUniquePoint call against a look at every point: the closest point in use within the
// tolerance (the last of equally near ones) is found, else the point is added.
::testing::AssertionResult FindsOrAdds(CGeoTIN &tin, const geo_nee &q, double tolerance) {
  uint32_t truth = geo_no_index;
  double best = tolerance;
  for (uint32_t k = 0; k < tin.NumberOfPoints(); ++k) {
    const geotin_Point *p = tin.NthPoint(k);
    const double d = std::hypot(p->northing - q.northing, p->easting - q.easting);
    if ((p->flags & geotin_PointInUse) && d <= best) {
      truth = k;
      best = d;
    }
  }
  const uint32_t before = tin.NumberOfPoints();
  const uint32_t got = tin.AddUniquePoint(q, tolerance);
  const uint32_t expected = truth == geo_no_index ? before : truth;
  const uint32_t count = truth == geo_no_index ? before + 1 : before;
  if (got == expected && tin.NumberOfPoints() == count) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " and " << tin.NumberOfPoints() << " points, expected "
                                       << expected << " and " << count;
}

// A thousand AddUniquePoint calls, near points already there and far from them, give the
// closest point in use within the tolerance that a look at every point gives, else a new point.
TEST(TinModel, AddUniquePointAgreesWithALookAtEveryPoint) {
  uint64_t s = 17;
  const auto uniform = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  CGeoTIN tin;
  std::vector<geo_nee> first;
  for (int i = 0; i < 2000; ++i) first.push_back(geo_nee{uniform() * 100, uniform() * 100, 0});
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(first.size()), first.data(), nullptr, geotin_PointInUse), 1);
  tin.NthPoint(5)->flags = 0; // not in use: never found
  const double tolerance = 0.5;
  for (int i = 0; i < 1000; ++i) {
    geo_nee q{uniform() * 100, uniform() * 100, 0};
    if (i % 2 == 0) {
      const geotin_Point *near = tin.NthPoint(static_cast<uint32_t>(uniform() * tin.NumberOfPoints()));
      q = geo_nee{near->northing + uniform() * 0.6 - 0.3, near->easting + uniform() * 0.6 - 0.3, 0};
    }
    ASSERT_TRUE(FindsOrAdds(tin, q, tolerance)) << i;
  }
}

// The same from an empty TIN, the points filed one call at a time: in random order, sorted by
// position (every later point north of the first, or in reverse south-west of it), and with a
// fifth of the calls far outside the square around the first point.
TEST(TinModel, AddUniquePointFromEmptyAgreesWithALookAtEveryPoint) {
  struct Case {
    const char *name;
    int order; // 0 random, 1 sorted by northing then easting, 2 the reverse
    bool far;
  };
  for (const Case c : {Case{"random", 0, false}, Case{"sorted", 1, false}, Case{"reversed", 2, false},
                       Case{"far", 0, true}, Case{"far, sorted", 1, true}}) {
    SCOPED_TRACE(c.name);
    uint64_t s = 29;
    const auto uniform = [&s]() {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    // Every other call near an earlier position (within the tolerance or just beyond it).
    std::vector<geo_nee> calls;
    for (int i = 0; i < 3000; ++i) {
      geo_nee q{uniform() * 100, uniform() * 100, 0};
      if (c.far && i % 5 == 1) {
        const double offsets[] = {-1e12, -3e11, 3e11, 1e12};
        q.northing += offsets[static_cast<int>(uniform() * 4)];
        q.easting += offsets[static_cast<int>(uniform() * 4)];
      }
      if (i % 2 == 1) {
        const geo_nee &near = calls[static_cast<size_t>(uniform() * static_cast<double>(calls.size()))];
        q = geo_nee{near.northing + uniform() * 0.6 - 0.3, near.easting + uniform() * 0.6 - 0.3, 0};
      }
      calls.push_back(q);
    }
    const auto before = [](const geo_nee &a, const geo_nee &b) {
      return a.northing != b.northing ? a.northing < b.northing : a.easting < b.easting;
    };
    if (c.order == 1) std::sort(calls.begin(), calls.end(), before);
    if (c.order == 2) std::sort(calls.begin(), calls.end(), [&](const geo_nee &a, const geo_nee &b) { return before(b, a); });

    CGeoTIN tin;
    const double tolerance = 0.5;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (i == 100) tin.NthPoint(5)->flags = 0; // not in use: never found again
      ASSERT_TRUE(FindsOrAdds(tin, calls[i], tolerance)) << i;
    }
  }
}

TEST(TinModel, BuildTriangleEdgesSharedSideAndDegenerateTriangle) {
  TestTIN tin;
  const geo_nee pts[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
  ASSERT_EQ(tin.AddPoints(4, pts, nullptr, 1), 1);
  // Triangle 0 is degenerate; triangles 1 and 2 share the side 1-2; triangle 2 names the
  // degenerate one as a neighbour and must make its own edge there.
  tin.AppendTriangles({0, 0, 1, 0, 1, 2, 2, 1, 3});
  tin.PrepareEdges();
  geotin_Triangle *t = tin.NthTriangle(0);
  tin.BuildTriangleEdges(&t[0], nullptr, nullptr, nullptr);
  EXPECT_EQ(t[0].vertex[0], geo_no_index);
  EXPECT_EQ(tin.NumberOfEdges(), 0u);
  tin.BuildTriangleEdges(&t[1], nullptr, &t[2], nullptr); // edge 1 of triangle 1 joins 1 and 2
  tin.BuildTriangleEdges(&t[2], &t[1], nullptr, &t[0]);
  ASSERT_EQ(tin.NumberOfEdges(), 5u);
  int interior = 0;
  for (uint32_t e = 0; e < 5; ++e) {
    const geotin_Edge &edge = *tin.NthEdge(e);
    if (edge.flags == geotin_EdgeInterior) {
      ++interior;
      EXPECT_EQ(edge.firstTriangle, 1u);
      EXPECT_EQ(edge.secondTriangle, 2u);
      EXPECT_EQ(t[2].edge[0], e); // triangle 2's side 2-1 is its edge 0
    } else {
      EXPECT_EQ(edge.flags, geotin_EdgeBoundary);
      EXPECT_EQ(edge.secondTriangle, geo_no_index);
    }
  }
  EXPECT_EQ(interior, 1);
  for (int k = 0; k < 3; ++k) {
    const geotin_Edge &edge = *tin.NthEdge(t[2].edge[k]);
    EXPECT_TRUE((edge.firstPoint == t[2].vertex[k] && edge.secondPoint == t[2].vertex[(k + 1) % 3]) ||
                (edge.secondPoint == t[2].vertex[k] && edge.firstPoint == t[2].vertex[(k + 1) % 3]));
  }
  // The same triangle given twice as a neighbour invalidates the triangle.
  tin.AppendTriangles({1, 3, 0});
  t = tin.NthTriangle(0);
  tin.PrepareEdges();
  tin.BuildTriangleEdges(&t[3], &t[1], &t[1], nullptr);
  EXPECT_EQ(t[3].vertex[0], geo_no_index);
}

TEST(TinModel, CheckTriangleEdgeAssociationsRepairsAMissingSlot) {
  TestTIN tin;
  const geo_nee pts[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 5, 0}, {5, 6, 0}, {6, 5, 0}, {-1, 1, 0}};
  ASSERT_EQ(tin.AddPoints(7, pts, nullptr, 1), 1);
  tin.AppendTriangles({0, 1, 2, 3, 4, 5, 1, 0, 6});
  tin.PrepareEdges();
  geotin_Triangle *t = tin.NthTriangle(0);
  tin.BuildTriangleEdges(&t[0], nullptr, nullptr, nullptr);
  tin.BuildTriangleEdges(&t[1], nullptr, nullptr, nullptr);
  // Triangle 2's side 1-0 is shared with triangle 0, but the neighbour given for it is
  // triangle 1, which shares no side: the slot stays open for the repair.
  tin.BuildTriangleEdges(&t[2], &t[1], nullptr, nullptr);
  EXPECT_EQ(t[2].edge[0], geo_no_index);
  tin.CheckTriangleEdgeAssociations();
  EXPECT_EQ(t[2].edge[0], t[0].edge[0]);
  EXPECT_EQ(tin.NthEdge(t[0].edge[0])->firstTriangle, 0u);
  EXPECT_EQ(tin.NthEdge(t[0].edge[0])->secondTriangle, 2u);
}

TEST(TinModel, PlaneNormalDeflectionAndGrades) {
  CGeoTIN tin;
  // Folded along the side (1,0)-(0,1): the first triangle is level at 0, the second rises.
  const auto corners = Corners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}});
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  uint32_t shared = geo_no_index;
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) {
    if (tin.NthEdge(e)->flags == geotin_EdgeBoundary) {
      EXPECT_TRUE(geo_is_null(tin.EdgeDeflection(e)));
    } else {
      shared = e;
    }
  }
  ASSERT_NE(shared, geo_no_index);
  // The second plane is z = E + N - 1: across the shared side (bearing 45 degrees) it rises
  // sqrt(2) per metre; the first is level.
  EXPECT_NEAR(tin.EdgeDeflection(shared), std::atan(std::sqrt(2.0)), 1e-6);
  EXPECT_TRUE(geo_is_null(tin.EdgeDeflection(tin.NumberOfEdges())));

  // Elevation from the stored normal at a position: z = Z0 - (nE dE + nN dN) / nZ.
  const geotin_Triangle &t = *tin.NthTriangle(1);
  const geotin_Point &v0 = *tin.NthPoint(t.vertex[0]);
  const double z = v0.elevation - (t.normal[0] * (0.7 - v0.easting) + t.normal[1] * (0.8 - v0.northing)) / t.normal[2];
  EXPECT_NEAR(z, 0.5, 1e-6);

  double along = 0, across = 0;
  ASSERT_EQ(tin.TriangleFastIntersection(1, M_PI / 2, along, across), 1); // east, then south
  EXPECT_NEAR(along, M_PI / 4, 1e-6);
  EXPECT_NEAR(across, -M_PI / 4, 1e-6);
  EXPECT_EQ(tin.TriangleFastIntersection(1, geo_null, along, across), 0);
  EXPECT_EQ(tin.TriangleFastIntersection(2, 0, along, across), 0);

  // Two coplanar triangles do not deflect.
  CGeoTIN flat;
  const auto level = TwoTriangles(3, 3, 3, 3);
  ASSERT_EQ(flat.CreateTriangles(2, level.data(), 0.001, nullptr), 1);
  for (uint32_t e = 0; e < flat.NumberOfEdges(); ++e)
    if (flat.NthEdge(e)->flags == geotin_EdgeInterior) {
      EXPECT_EQ(flat.EdgeDeflection(e), 0.0);
    }
}

TEST(TinModel, QueriesAndDeletedTriangle) {
  CGeoTIN tin;
  const auto corners = TwoTriangles();
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  uint32_t e0, e1, e2, v0, v1, v2;
  ASSERT_EQ(tin.GetTriangle(1, e0, e1, e2, v0, v1, v2), 1);
  EXPECT_EQ(v0, tin.NthTriangle(1)->vertex[0]);
  EXPECT_EQ(e2, tin.NthTriangle(1)->edge[2]);
  tin.NthTriangle(1)->flags |= geotin_TriangleDeleted;
  EXPECT_EQ(tin.GetTriangle(1, e0, e1, e2, v0, v1, v2), 0);
  EXPECT_EQ(tin.GetTriangle(2, e0, e1, e2, v0, v1, v2), 0);
  geo_nee p{};
  EXPECT_EQ(tin.GetNEE(3, p), 1);
  EXPECT_EQ(tin.GetNEE(4, p), 0);
  uint32_t a, b;
  uint16_t f;
  EXPECT_EQ(tin.GetEdge(4, a, b, f), 1);
  EXPECT_EQ(tin.GetEdge(5, a, b, f), 0);
  EXPECT_EQ(tin.GetSegment(3, a, b), 1); // the region ring's four sides
  EXPECT_EQ(tin.GetSegment(4, a, b), 0);
}

TEST(TinModel, CentroidOfANegativeTin) {
  CGeoTIN tin;
  const auto corners = TwoTriangles(-10, -12, -14, -20);
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  const geo_nee c = tin.Centroid();
  // Triangle centroids: (E 1/3, N 1/3, Z -12) and (E 2/3, N 2/3, Z -46/3): the box's middle.
  EXPECT_NEAR(c.easting, 0.5, 1e-12);
  EXPECT_NEAR(c.northing, 0.5, 1e-12);
  EXPECT_NEAR(c.elevation, (-12 - 46.0 / 3) / 2, 1e-12);
  EXPECT_LT(c.elevation, 0);
}

TEST(TinModel, ShiftingGridTransformKeepsNormals) {
  CGeoTIN tin;
  const auto corners = TwoTriangles(1, 2, 3, 5);
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  const geotin_Triangle before = *tin.NthTriangle(1);
  const double maxE = tin.MaxEasting(), minN = tin.MinNorthing(), maxZ = tin.MaxElevation();
  const geo_nee seed = tin.NthRegion(0)->seed;
  tin.SetModifiedFlag(0);
  CGeo7PTrans shift(100, 200, 10); // easting, northing, elevation
  tin.GridTransform(shift);
  const geotin_Triangle &after = *tin.NthTriangle(1);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(after.normal[k], before.normal[k]);
  EXPECT_DOUBLE_EQ(tin.MaxEasting(), maxE + 100);
  EXPECT_DOUBLE_EQ(tin.MinNorthing(), minN + 200);
  EXPECT_DOUBLE_EQ(tin.MaxElevation(), maxZ + 10);
  EXPECT_DOUBLE_EQ(tin.NthRegion(0)->seed.easting, seed.easting + 100);
  EXPECT_EQ(tin.IsModified(), 1);
  // The triangle index follows the points.
  TinQuadTree::Selection sel(*tin.GetTinQuadTree());
  sel.Select(TinQuadTree::Rect{100.4, 200.6, 100.6, 200.4});
  ASSERT_NE(sel.GetSelectedTriangles(), nullptr);
  CGeoPoint q(200.5, 100.5, 0);
  EXPECT_NE(tin.ClosestPoint(q), geo_no_index);
}

TEST(TinModel, CopyIsIndependent) {
  CGeoTIN tin;
  const auto corners = TwoTriangles(1, 2, 3, 4);
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  tin.SetName(u"design");
  tin.SetSegmentColor(0x111111);
  tin.SetModifiedFlag(0);

  CGeoTIN copy(tin);
  CGeoTIN assigned;
  assigned = tin;
  for (CGeoTIN *c : {&copy, &assigned}) {
    EXPECT_EQ(c->NumberOfPoints(), 4u);
    EXPECT_EQ(c->NumberOfTriangles(), 2u);
    EXPECT_EQ(c->NumberOfEdges(), 5u);
    EXPECT_EQ(c->NumberOfLineSegments(), 4u);
    ASSERT_EQ(c->NumberOfRegions(), 1u);
    EXPECT_NE(c->NthRegion(0)->ringPoints, tin.NthRegion(0)->ringPoints);
    EXPECT_EQ(c->NthRegion(0)->ringPoints[2], tin.NthRegion(0)->ringPoints[2]);
    EXPECT_EQ(c->Name(), CString(u"design"));
    EXPECT_EQ(c->SegmentColor(), 0x111111u);
    EXPECT_EQ(c->IsModified(), 1);
    EXPECT_DOUBLE_EQ(c->Area(), 1.0);
    EXPECT_EQ(c->MaxElevation(), 4.0);
    EXPECT_NE(c->NthPoint(0), tin.NthPoint(0));
    // The copy's indexes work over the copy's own records.
    EXPECT_NE(c->GetTinQuadTree(), tin.GetTinQuadTree());
    TinQuadTree::Selection sel(*c->GetTinQuadTree());
    sel.Select(TinQuadTree::Rect{0, 1, 1, 0});
    ASSERT_NE(sel.GetSelectedTriangles(), nullptr);
    EXPECT_EQ(c->GetTinQuadTree()->GetTIN(), c);
    CGeoPoint q(1, 1, 0);
    EXPECT_EQ(c->ClosestPoint(q), tin.ClosestPoint(q));
  }
  tin.NthPoint(0)->elevation = 99;
  EXPECT_EQ(copy.NthPoint(0)->elevation, 1.0);
  tin.Reset();
  EXPECT_EQ(copy.NumberOfTriangles(), 2u);
  const auto &same = assigned; // the object itself, through a reference
  assigned = same; // self-assignment keeps the content
  EXPECT_EQ(assigned.NumberOfTriangles(), 2u);
}

// AddPoints into a triangulated ground, its point index left for later by the triangulation or
// made by a search, with each allocation of the call failing in turn and with all from it on:
// the points go in as with memory enough (those at a ground point's position skipped), or none
// does, with error 4 and the ground as it was (its points, a search finds each, and the same
// points go in once memory is there). Before, an allocation that failed while the index was made
// left the call by bad_alloc.
TEST(TinModel, AddPointsWhereMemoryRunsOutAddsAllOrNothing) {
  memlimit::OneThread oneThread;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> at(0, 100);
  std::vector<geo_nee> ground(120), added(30);
  for (geo_nee &p : ground) p = geo_nee{6400000 + at(random), 150000 + at(random), at(random)};
  for (geo_nee &p : added) p = geo_nee{6400000 + at(random), 150000 + at(random), at(random)};
  for (size_t k = 0; k < added.size(); k += 6) added[k] = ground[k]; // five already there
  CGeoTIN triangulated;
  ASSERT_EQ(triangulated.AddPoints(static_cast<uint32_t>(ground.size()), ground.data(), nullptr, geotin_PointInUse), 1);
  ASSERT_EQ(triangulated.Triangulate(0x42, 0, 0, nullptr), 1);
  const auto make = [&](CGeoTIN &tin, bool searched) {
    tin = triangulated; // (the index as the triangulation left it)
    if (searched) {
      ASSERT_EQ(tin.AddUniquePoint(ground[1], 0), 1u);
    }
  };
  const auto add = [&](CGeoTIN &tin, geotin_Error &error) {
    return tin.AddPoints(static_cast<uint32_t>(added.size()), added.data(), &error, geotin_PointInUse);
  };
  const uint32_t whole = static_cast<uint32_t>(ground.size() + added.size() - 5);
  for (const bool searched : {false, true}) {
    SCOPED_TRACE(searched ? "index made" : "index left for later");
    const uint64_t total = memlimit::CountAllocations([&] {
      CGeoTIN tin;
      make(tin, searched);
      geotin_Error error = geotin_ErrorNone;
      EXPECT_EQ(add(tin, error), 1);
    });
    ASSERT_GT(total, 3u);
    int failed = 0;
    for (const bool once : {true, false})
      for (uint64_t from = 0; from < total && !HasFailure(); ++from) {
        SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << from);
        CGeoTIN tin;
        make(tin, searched);
        geotin_Error error = geotin_ErrorNone;
        int result = 0;
        const auto run = [&] { result = add(tin, error); };
        if (once)
          memlimit::FailingOnly(from, run);
        else
          memlimit::FailingFrom(from, run);
        if (result) {
          EXPECT_EQ(tin.NumberOfPoints(), whole);
          continue;
        }
        ++failed;
        EXPECT_EQ(error, geotin_ErrorNoMemory);
        ASSERT_EQ(tin.NumberOfPoints(), ground.size());
        for (uint32_t i = 0; i < ground.size(); ++i) {
          EXPECT_EQ(tin.NthPoint(i)->elevation, ground[i].elevation);
          EXPECT_EQ(tin.AddUniquePoint(ground[i], 0), i); // found, not added
        }
        EXPECT_EQ(add(tin, error), 1);
        EXPECT_EQ(tin.NumberOfPoints(), whole);
      }
    EXPECT_GT(failed, 0);
  }
}

TEST(TinModel, RecordBuffersGrowAndShrink) {
  CGeoTIN tin;
  geotin_Point *p = tin.ReSizePointBuffer(100000);
  ASSERT_NE(p, nullptr);
  p[99999].northing = 7;
  EXPECT_EQ(tin.NthPoint(99999)->northing, 7.0);
  geotin_Point *kept = tin.ReSizePointBuffer(10);
  ASSERT_NE(kept, nullptr);
  const uint32_t token = tin.GetIteratorSessionToken();
  EXPECT_NE(tin.ReSizeTriangleBuffer(5), nullptr);
  EXPECT_EQ(tin.GetIteratorSessionToken(), token + 1);
  // A size whose bytes do not fit 32 bits is refused and the array stays.
  EXPECT_EQ(tin.ReSizeEdgeBuffer(0x40000000), nullptr);
  EXPECT_EQ(tin.ReSizePointBuffer(0x10000000), nullptr);
  EXPECT_EQ(tin.NthPoint(0), kept);
}

} // namespace
