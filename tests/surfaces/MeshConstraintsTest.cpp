// The constraint segments handed to the mesh generator: overlapping, crossing, nearly collinear
// and touching segments made into a set the generator inserts safely, case by case and as a
// property of random sets (checked by brute force against the rules), and breaklines of such
// shapes triangulated through the TIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshConstraints.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

struct SeparateCase {
  const char *what;
  std::vector<double> xy;      // x, y of each point
  std::vector<int> segments;   // pairs
  std::vector<int> markers;    // one a segment
  std::vector<int> separated;  // pairs expected
  std::vector<int> markersOut; // their markers
};

TEST(MeshConstraints, SegmentsMeetOnlyAtCommonEndsOrCleanCrossings) {
  const double nan = std::nan("");
  const SeparateCase cases[] = {
      {"two chains of one line with different vertices become one chain",
       {0, 0, 2, 0, 4, 0, 1, 1e-13, 3, -1e-13, 5, 0},
       {0, 1, 1, 2, 3, 4, 4, 5},
       {102, 102, 102, 102},
       {0, 3, 3, 1, 1, 4, 4, 2, 2, 5},
       {102, 102, 102, 102, 102}},
      {"a segment again, reversed", {0, 0, 1, 0}, {0, 1, 1, 0}, {102, 102}, {0, 1}, {102}},
      {"a vertex within rounding of a segment splits it",
       {0, 0, 2, 0, 1, 1e-12, 1, 1},
       {0, 1},
       {102},
       {0, 2, 2, 1},
       {102, 102}},
      {"a third segment through a crossing is left out",
       {-1, 0, 1, 0, 0, -1, 0, 1, -1, -1, 1, 1},
       {0, 1, 2, 3, 4, 5},
       {102, 102, 102},
       {0, 1, 2, 3},
       {102, 102}},
      {"a crossing at too small an angle is left out",
       {0, 0, 10, 0, 0, 0.001, 10, -0.001},
       {0, 1, 2, 3},
       {102, 102},
       {0, 1},
       {102}},
      {"a crossing at a clean angle stays",
       {0, 0, 10, 0, 0, 1, 10, -1},
       {0, 1, 2, 3},
       {102, 102},
       {0, 1, 2, 3},
       {102, 102}},
      {"the sides of a ring come first; the rest keeps the order given",
       {0, 0, 1, 0, 2, 0, 1, 1},
       {0, 2, 0, 1, 1, 3, 3, 0},
       {102, 101, 101, 101},
       {1, 2, 0, 1, 1, 3, 3, 0},
       {102, 101, 101, 101}},
      {"ends within rounding of each other become one vertex",
       {0, 0, 1, 0, 1 + 1e-12, 0, 2, 1},
       {0, 1, 2, 3},
       {102, 102},
       {0, 1, 1, 3},
       {102, 102}},
      {"a segment on a missing or unplaced point is left out",
       {0, 0, 1, 0, nan, 1},
       {0, 1, 1, 9, 2, 0, -1, 1},
       {102, 102, 102, 102},
       {0, 1},
       {102}},
      {"a segment whose ends coincide is left out", {0, 0, 0, 0, 1, 1}, {0, 1, 1, 2}, {102, 102}, {0, 2}, {102}},
      {"two chains and the sections across them, meeting at their ends only, go in as given",
       {0, 0, 0, 3, 0, 6, 2, 0, 2.1, 3, 2, 6},
       {0, 1, 1, 2, 3, 4, 4, 5, 0, 3, 1, 4, 2, 5},
       {102, 102, 102, 102, 102, 102, 102},
       {0, 1, 1, 2, 3, 4, 4, 5, 0, 3, 1, 4, 2, 5},
       {102, 102, 102, 102, 102, 102, 102}},
  };
  for (const SeparateCase &c : cases) {
    SCOPED_TRACE(c.what);
    const int points = static_cast<int>(c.xy.size() / 2), count = static_cast<int>(c.markers.size());
    std::vector<int> segments, markers;
    meshconstraints::Separate(c.xy.data(), points, c.segments.data(), c.markers.data(), count, 100, 101, segments,
                              markers);
    EXPECT_EQ(segments, c.separated);
    EXPECT_EQ(markers, c.markersOut);
    // Only a set that changes is written; one that does not is left to go in as given.
    std::vector<int> written = {-7}, writtenMarkers = {-7};
    const bool changed = segments != c.segments || markers != c.markers;
    EXPECT_EQ(meshconstraints::SeparateWhereNeeded(c.xy.data(), points, c.segments.data(), c.markers.data(), count,
                                                   100, 101, written, writtenMarkers),
              changed);
    if (changed) {
      EXPECT_EQ(written, c.separated);
      EXPECT_EQ(writtenMarkers, c.markersOut);
    } else {
      EXPECT_EQ(written, std::vector<int>{-7});
    }
  }
}

// A breakline over a row of 2,000 points (on its line to within rounding) takes in every one of
// them, in order along it; a second one over the same row again adds nothing.
TEST(MeshConstraints, ABreaklineOverARowOfPointsTakesInEachOfThem) {
  std::vector<double> xy;
  for (int i = 0; i < 2000; ++i) {
    xy.push_back(500000 + 0.25 * i);
    xy.push_back(5000000 + 0.1 * i + (i % 3 - 1) * 1e-9);
  }
  const std::vector<int> segments = {0, 1999, 1999, 0}, markers = {102, 102};
  std::vector<int> out, outMarkers;
  meshconstraints::Separate(xy.data(), 2000, segments.data(), markers.data(), 2, 100, 101, out, outMarkers);
  ASSERT_EQ(out.size(), 2 * 1999u);
  for (int i = 0; i < 1999; ++i) {
    EXPECT_EQ(out[2 * i], i);
    EXPECT_EQ(out[2 * i + 1], i + 1);
  }
}

// No segments (a null list or a count of none or below) give an empty set; segments spanning
// the whole range of doubles are taken without an overflow in the grid that sorts them.
TEST(MeshConstraints, NoSegmentsAndSegmentsAcrossTheWholeRangeOfDoubles) {
  const std::vector<double> xy = {0, 0, 1, 0, 0, 1};
  for (int count : {2, 0, -1}) {
    std::vector<int> out = {7}, outMarkers = {7};
    meshconstraints::Separate(xy.data(), 3, nullptr, nullptr, count, 100, 101, out, outMarkers);
    EXPECT_TRUE(out.empty() && outMarkers.empty()) << count;
  }
  const std::vector<double> far = {-1e308, 0, 1e308, 0, 0, -1e308, 0, 1e308};
  const std::vector<int> segments = {0, 1, 2, 3}, markers = {102, 103};
  std::vector<int> out, outMarkers;
  meshconstraints::Separate(far.data(), 4, segments.data(), markers.data(), 2, 100, 101, out, outMarkers);
  EXPECT_EQ(out.size(), 2 * outMarkers.size());
}

// Random sets of the shapes that upset the generator: chains along one line or arc with
// different vertices and noise from 1e-13 to 1e-3 of a metre, stars through one point without
// a vertex there (some rays turned by a billionth of a radian), segments again, reversed, and
// vertices on segments; near the origin and at national grid coordinates.
struct RandomConstraints {
  std::vector<double> xy;
  std::vector<int> segments, markers;
};

RandomConstraints MakeRandomConstraints(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0, 1);
  RandomConstraints c;
  const auto add = [&](double x, double y) {
    c.xy.push_back(x);
    c.xy.push_back(y);
    return static_cast<int>(c.xy.size() / 2 - 1);
  };
  const auto segment = [&](int a, int b) {
    c.segments.push_back(a);
    c.segments.push_back(b);
    c.markers.push_back(U(rng) < 0.1 ? 101 : 102);
  };
  const double X0 = (seed % 3 == 0 ? 0.001 : 500000) * U(rng), Y0 = (seed % 3 == 0 ? 0.001 : 5000000) * U(rng);
  for (int i = 0; i < 30; ++i) add(X0 + 200 * U(rng), Y0 + 200 * U(rng));
  for (int line = 0; line < 4; ++line) {
    const bool arc = U(rng) < 0.5;
    const double cx = X0 + 200 * U(rng), cy = Y0 + 200 * U(rng), az = 6.283 * U(rng), R = 50 + 500 * U(rng);
    const auto at = [&](double s, double &x, double &y) {
      if (!arc) {
        x = cx + s * std::cos(az);
        y = cy + s * std::sin(az);
      } else {
        const double a = az + s / R;
        x = cx - R * std::cos(az) + R * std::cos(a);
        y = cy - R * std::sin(az) + R * std::sin(a);
      }
    };
    for (int chain = 0, chains = 2 + static_cast<int>(3 * U(rng)); chain < chains; ++chain) {
      double s = 100 * U(rng) - 50;
      int previous = -1;
      const double noise = std::pow(10.0, -13 + 10 * U(rng));
      for (int k = 0; k < 12; ++k) {
        double x, y;
        at(s, x, y);
        const int p = add(x + noise * (U(rng) - 0.5), y + noise * (U(rng) - 0.5));
        if (previous >= 0) segment(previous, p);
        previous = p;
        s += 0.5 + 5 * U(rng);
      }
    }
  }
  for (int star = 0; star < 2; ++star) {
    const double cx = X0 + 200 * U(rng), cy = Y0 + 200 * U(rng), base = 6.283 * U(rng);
    const int rays = 2 + static_cast<int>(5 * U(rng));
    const bool turned = U(rng) < 0.3;
    for (int k = 0; k < rays; ++k) {
      const double a = base + (turned ? 1e-9 * k : 3.14159 * k / rays), r1 = 1 + 50 * U(rng), r2 = 1 + 50 * U(rng);
      segment(add(cx + r1 * std::cos(a), cy + r1 * std::sin(a)), add(cx - r2 * std::cos(a), cy - r2 * std::sin(a)));
    }
  }
  const int m = static_cast<int>(c.markers.size());
  for (int k = 0; k < 8; ++k) {
    const int s = std::min(m - 1, static_cast<int>(m * U(rng)));
    const int a = c.segments[2 * s], b = c.segments[2 * s + 1];
    if (U(rng) < 0.5) segment(b, a);
    const double t = U(rng);
    const int v =
        add(c.xy[2 * a] + t * (c.xy[2 * b] - c.xy[2 * a]), c.xy[2 * a + 1] + t * (c.xy[2 * b + 1] - c.xy[2 * a + 1]));
    if (U(rng) < 0.5) segment(a, v);
  }
  return c;
}

struct PlanVec {
  double x, y;
};
double SegmentDistance(PlanVec p, PlanVec a, PlanVec b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
  const double t = dd > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / dd, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST(MeshConstraints, RandomSetsKeepTheRules) {
  for (unsigned seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    const RandomConstraints c = MakeRandomConstraints(seed);
    const int points = static_cast<int>(c.xy.size() / 2);
    std::vector<int> out, markers;
    meshconstraints::Separate(c.xy.data(), points, c.segments.data(), c.markers.data(),
                              static_cast<int>(c.markers.size()), 100, 101, out, markers);
    ASSERT_EQ(out.size(), 2 * markers.size());
    double largest = 1;
    for (double v : c.xy) largest = std::max(largest, std::fabs(v));
    const double eps = meshconstraints::kRelativeSeparation * largest;
    const auto at = [&](int p) { return PlanVec{c.xy[2 * p], c.xy[2 * p + 1]}; };
    const size_t n = markers.size();
    std::set<int> ends;
    for (int v : out) ends.insert(v);
    // Each piece runs along a segment given with its marker.
    for (size_t s = 0; s < n; ++s) {
      const PlanVec A = at(out[2 * s]), B = at(out[2 * s + 1]);
      bool along = false;
      for (size_t g = 0; g < c.markers.size() && !along; ++g)
        along = c.markers[g] == markers[s] &&
                SegmentDistance(A, at(c.segments[2 * g]), at(c.segments[2 * g + 1])) < 2 * eps &&
                SegmentDistance(B, at(c.segments[2 * g]), at(c.segments[2 * g + 1])) < 2 * eps;
      EXPECT_TRUE(along) << "piece " << s;
    }
    // Every point lies at an end, within the separation of one, or a separation from every piece.
    for (int p = 0; p < points; ++p) {
      if (ends.count(p)) continue;
      bool nearEnd = false;
      for (int e : ends) nearEnd = nearEnd || std::hypot(at(p).x - at(e).x, at(p).y - at(e).y) < eps;
      if (nearEnd) continue;
      for (size_t s = 0; s < n; ++s)
        EXPECT_GE(SegmentDistance(at(p), at(out[2 * s]), at(out[2 * s + 1])), eps) << "point " << p << " piece " << s;
    }
    // Two pieces share one end, or lie a separation apart, or cross cleanly.
    for (size_t s = 0; s < n; ++s)
      for (size_t q = s + 1; q < n; ++q) {
        const int a = out[2 * s], b = out[2 * s + 1], d0 = out[2 * q], d1 = out[2 * q + 1];
        ASSERT_NE(a, b);
        ASSERT_FALSE((a == d0 && b == d1) || (a == d1 && b == d0)) << s << " " << q;
        const PlanVec A = at(a), B = at(b), C = at(d0), D = at(d1);
        if (a == d0 || a == d1 || b == d0 || b == d1) {
          const PlanVec far1 = a == d0 || a == d1 ? B : A, far2 = d0 == a || d0 == b ? D : C;
          EXPECT_GE(SegmentDistance(far2, A, B), eps) << s << " " << q;
          EXPECT_GE(SegmentDistance(far1, C, D), eps) << s << " " << q;
          continue;
        }
        const double ex = B.x - A.x, ey = B.y - A.y, fx = D.x - C.x, fy = D.y - C.y;
        const double denom = ex * fy - ey * fx;
        const double t = ((C.x - A.x) * fy - (C.y - A.y) * fx) / denom,
                     u = ((C.x - A.x) * ey - (C.y - A.y) * ex) / denom;
        if (denom != 0 && t > 0 && t < 1 && u > 0 && u < 1) {
          EXPECT_GE(std::fabs(denom), meshconstraints::kMinSine * std::hypot(ex, ey) * std::hypot(fx, fy))
              << s << " " << q;
          const PlanVec X{A.x + t * ex, A.y + t * ey};
          // Clear of every point and every other piece.
          for (int p = 0; p < points; ++p) EXPECT_GE(std::hypot(at(p).x - X.x, at(p).y - X.y), eps) << s << " " << q;
          for (size_t r = 0; r < n; ++r) {
            if (r == s || r == q) continue;
            EXPECT_GE(SegmentDistance(X, at(out[2 * r]), at(out[2 * r + 1])), eps) << s << " " << q;
          }
        } else {
          const double gap = std::min(
              {SegmentDistance(C, A, B), SegmentDistance(D, A, B), SegmentDistance(A, C, D), SegmentDistance(B, C, D)});
          EXPECT_GE(gap, eps) << s << " " << q;
        }
      }
  }
}

// The same shapes as a TIN's breaklines (and a region's ring), each segment given as a
// breakline of its two positions: the triangulation succeeds, every breakline it keeps is an
// edge of the mesh, and the mesh's indices hold together.
TEST(MeshConstraints, CrossingOverlappingAndNearlyCollinearBreaklinesTriangulate) {
  for (unsigned seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    const RandomConstraints c = MakeRandomConstraints(seed);
    TestTIN tin;
    const auto position = [&](int p) { return geo_nee{c.xy[2 * p + 1], c.xy[2 * p], 0.01 * p}; };
    std::vector<geo_nee> points;
    for (int p = 0; p < static_cast<int>(c.xy.size() / 2); ++p) points.push_back(position(p));
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
    for (size_t s = 0; s < c.markers.size(); ++s) {
      const geo_nee line[2] = {position(c.segments[2 * s]), position(c.segments[2 * s + 1])};
      ASSERT_EQ(tin.AddBreakLine(2, line), 1);
    }
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(tin.Triangulate(0x42, 0, 0, &error), 1) << error;
    EXPECT_TRUE(tin.IndicesValid());
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) {
      const geotin_Edge *edge = tin.NthEdge(e);
      edges.insert(std::minmax(edge->firstPoint, edge->secondPoint));
    }
    uint32_t breaklines = 0;
    for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s) {
      const geotin_LineSegment *segment = tin.NthSegment(s);
      if (segment->marker != geotin_MarkerBreakLine) continue;
      ++breaklines;
      EXPECT_TRUE(edges.count(std::minmax(segment->firstPoint, segment->secondPoint))) << s;
    }
    EXPECT_GT(breaklines, 0u);
  }
}

} // namespace
