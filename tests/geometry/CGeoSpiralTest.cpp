// The spirals are checked against an independent construction: the heading of a clothoid is
// the integral of its linearly changing curvature, and its position the integral of the
// heading's direction, done here numerically (composite Simpson) rather than by the series.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

constexpr double kFull = 2e100;

// A clothoid leaving (n0, e0) at azimuth az0 whose curvature changes linearly from k0 at
// station 0 to k1 at station len (1/radius; 0 for a tangent); sign +1 turns right.
struct Clothoid {
  double n0, e0, az0, sign, k0, k1, len;

  double Heading(double s) const { return az0 + sign * (k0 * s + (k1 - k0) * s * s / (2 * len)); }

  geo_nee At(double s) const {
    const int steps = 4000;
    double h = s / steps, n = 0, e = 0;
    for (int i = 0; i <= steps; ++i) {
      double w = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
      double t = Heading(i * h);
      n += w * std::cos(t);
      e += w * std::sin(t);
    }
    return geo_nee{n0 + n * h / 3, e0 + e * h / 3, 0};
  }
};

double Curvature(double r) { return r == kFull ? 0.0 : 1.0 / r; }

// The clothoid that a spiral describes, from its own definition.
Clothoid Expected(bool exit, geo_nee start, double az, geodef_Direction dir, double r, double len, double r2) {
  double sign = dir == geodef_Right ? 1 : -1;
  return exit ? Clothoid{start.northing, start.easting, az, sign, Curvature(r), Curvature(r2), len}
              : Clothoid{start.northing, start.easting, az, sign, Curvature(r2), Curvature(r), len};
}

// A spiral of either kind, set from the start's tangent.
struct SpiralCase {
  bool exit;
  geodef_Direction dir;
  double r, r2;
};

struct AnySpiral {
  CGeoEntrySpiral entry;
  CGeoExitSpiral exit;
  CGeoSpiralBase &Set(const SpiralCase &c, geo_nee start, double az, double len) {
    if (c.exit) {
      exit.Set(CGeoPoint(start), az, c.dir, c.r, len, c.r2);
      return exit;
    }
    entry.Set(CGeoPoint(start), az, c.dir, c.r, len, c.r2);
    return entry;
  }
};

testing::Message Describe(const SpiralCase &c) {
  return testing::Message() << (c.exit ? "exit" : "entry") << " dir " << c.dir << " R " << c.r << " R2 " << c.r2;
}

double PlanGap(CGeoPoint p, const geo_nee &q) { return geo_horz_dist(p.Grid(), q); }

double AzimuthGap(double a, double b) { return geo_grid_divergence(a, b); }

} // namespace

TEST(CGeoSpiral, FullRightEntrySpiralEndsAtTheClothoidPoint) {
  CGeoEntrySpiral right(CGeoPoint(0, 0, 12), 0.0, geodef_Right, 100, 50, kFull);
  EXPECT_NEAR(right.ExitAzimuth(), 0.25, 1e-15);
  EXPECT_NEAR(right.EndPt().Northing(), 49.688402920, 1e-8);
  EXPECT_NEAR(right.EndPt().Easting(), 4.148102427, 1e-8);
  EXPECT_DOUBLE_EQ(right.EndPt().Elevation(), 12); // the start's elevation
  EXPECT_EQ(right.ValidateSpiral(), 1);

  CGeoEntrySpiral left(CGeoPoint(0, 0, 12), 0.0, geodef_Left, 100, 50, kFull);
  EXPECT_NEAR(left.ExitAzimuth(), 2 * kPi - 0.25, 1e-15);
  EXPECT_NEAR(left.EndPt().Northing(), 49.688402920, 1e-8);
  EXPECT_NEAR(left.EndPt().Easting(), -4.148102427, 1e-8);
}

TEST(CGeoSpiral, PointsAndAzimuthsAgreeWithTheIntegratedClothoid) {
  const geo_nee start{1000, 500, 0};
  const double az = 0.7;
  const SpiralCase cases[] = {
      {false, geodef_Right, 100, kFull}, {false, geodef_Left, 100, kFull}, {true, geodef_Right, 100, kFull},
      {true, geodef_Left, 100, kFull},   {false, geodef_Right, 100, 300}, {false, geodef_Left, 150, 400},
      {true, geodef_Right, 100, 300},    {true, geodef_Left, 150, 400},
  };
  for (const SpiralCase &c : cases) {
    SCOPED_TRACE(Describe(c));
    AnySpiral any;
    CGeoSpiralBase &spiral = any.Set(c, start, az, 50);
    Clothoid truth = Expected(c.exit, start, az, c.dir, c.r, 50, c.r2);

    for (double s : {0.0, 5.0, 17.5, 33.0, 49.0, 50.0}) {
      CGeoPoint p;
      spiral.GridHorzPoint(s, 1e-12, p);
      EXPECT_LT(PlanGap(p, truth.At(s)), 1e-6) << s;
      EXPECT_LT(AzimuthGap(spiral.GridAzimuth(s), geo_normalised_bearing(truth.Heading(s))), 1e-12) << s;
    }
    EXPECT_LT(PlanGap(spiral.EndPt(), truth.At(50)), 1e-6);
    EXPECT_LT(AzimuthGap(spiral.ExitAzimuth(), geo_normalised_bearing(truth.Heading(50))), 1e-12);
    double r0 = c.exit ? c.r : c.r2, r1 = c.exit ? c.r2 : c.r;
    EXPECT_DOUBLE_EQ(spiral.RadiusAtStation(0), r0);
    EXPECT_DOUBLE_EQ(spiral.RadiusAtStation(50), r1);
    EXPECT_NEAR(1 / spiral.RadiusAtStation(20), truth.k0 + (truth.k1 - truth.k0) * 20 / 50, 1e-15);
  }
}

TEST(CGeoSpiral, RadiusAtStationOfFullSpirals) {
  CGeoEntrySpiral entry(CGeoPoint(0, 0, 0), 0.0, geodef_Right, 100, 50, kFull);
  CGeoExitSpiral exit(CGeoPoint(0, 0, 0), 0.0, geodef_Right, 100, 50, kFull);
  struct Case {
    double s, entry, exit;
  } cases[] = {{-5, kFull, 100}, {0, kFull, 100}, {10, 500, 125}, {25, 200, 200}, {50, 100, kFull}, {60, 100, kFull}};
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(entry.RadiusAtStation(c.s), c.entry) << c.s;
    EXPECT_DOUBLE_EQ(exit.RadiusAtStation(c.s), c.exit) << c.s;
  }
}

TEST(CGeoSpiral, EntryAndExitSpiralsShareChordAndDeflection) {
  for (geodef_Direction dir : {geodef_Right, geodef_Left}) {
    CGeoEntrySpiral entry(CGeoPoint(0, 0, 0), 1.0, dir, 80, 60, kFull);
    CGeoExitSpiral exit(CGeoPoint(0, 0, 0), 1.0, dir, 80, 60, kFull);
    EXPECT_NEAR(geo_horz_dist(entry.StartPt().Grid(), entry.EndPt().Grid()),
                geo_horz_dist(exit.StartPt().Grid(), exit.EndPt().Grid()), 1e-12);
    EXPECT_NEAR(entry.ExitAzimuth(), exit.ExitAzimuth(), 1e-15);
  }
}

TEST(CGeoSpiral, DeltasBeforeAndBeyondTheSpiral) {
  CGeoEntrySpiral entry(CGeoPoint(0, 0, 0), 0.0, geodef_Right, 100, 50, kFull);
  double st, off, az;
  // On the tangent before the start: the tangent's station and offset.
  CGeoPoint before(-20, 3, 0);
  entry.GridDeltas(before, -1, 1e-6, st, off, az);
  EXPECT_NEAR(st, -20, 1e-12);
  EXPECT_NEAR(off, 3, 1e-12);
  EXPECT_DOUBLE_EQ(az, 0);
  // On the circle of radius R beyond the end: L plus the arc station.
  CGeoArc circle(entry.EndPt(), entry.ExitAzimuth(), 100, 50, geodef_Right, 0);
  CGeoPoint beyond;
  circle.GridHorzOffsetPoint(15, -2, beyond);
  entry.GridDeltas(beyond, 60, 1e-6, st, off, az);
  EXPECT_NEAR(st, 65, 1e-9);
  EXPECT_NEAR(off, -2, 1e-9);
  EXPECT_NEAR(az, circle.GridAzimuth(15), 1e-12);

  // A partial entry spiral continues backwards on its circle of radius R2.
  CGeoEntrySpiral partial(CGeoPoint(0, 0, 0), 0.0, geodef_Left, 100, 50, 300);
  CGeoPoint back;
  partial.GridHorzPoint(-10, 1e-9, back);
  CGeoArc r2(CGeoPoint(0, 0, 0), 0.0, 300, 150, geodef_Left, 0);
  CGeoPoint onCircle;
  r2.GridHorzPoint(-10, onCircle);
  EXPECT_LT(geo_horz_dist(back.Grid(), onCircle.Grid()), 1e-9);
  partial.GridDeltas(back, -5, 1e-6, st, off, az);
  EXPECT_NEAR(st, -10, 1e-9);
  EXPECT_NEAR(off, 0, 1e-9);

  // An exit spiral: behind the start on its circle of radius R, beyond the end on the tangent.
  CGeoExitSpiral exit(CGeoPoint(0, 0, 0), 0.0, geodef_Right, 100, 50, kFull);
  CGeoPoint p;
  exit.GridHorzPoint(-12, 1e-9, p);
  exit.GridDeltas(p, -1, 1e-6, st, off, az);
  EXPECT_NEAR(st, -12, 1e-9);
  CGeoLine tangent(exit.EndPt(), exit.ExitAzimuth(), 1.0, 0.0);
  tangent.GridHorzOffsetPoint(8, 1.5, p, 0);
  exit.GridDeltas(p, 55, 1e-6, st, off, az);
  EXPECT_NEAR(st, 58, 1e-9);
  EXPECT_NEAR(off, 1.5, 1e-9);
  EXPECT_NEAR(az, exit.ExitAzimuth(), 1e-15);
}

TEST(CGeoSpiral, DeltasTakeAPointAsOnTheAlignmentOnlyBelowTheTolerance) {
  CGeoEntrySpiral entry(CGeoPoint(0, 0, 0), 0.0, geodef_Right, 100, 50, kFull);
  CGeoPoint q;
  entry.GridHorzPoint(30, 1e-9, q);
  double az = entry.GridAzimuth(30);
  for (auto [o, expected] : {std::pair{0.004, 0.0}, std::pair{-0.004, 0.0}, std::pair{0.015, 0.015},
                             std::pair{-0.015, -0.015}}) {
    CGeoPoint p;
    CGeoLine(q, az, 1.0, 0.0).GridHorzOffsetPoint(0, o, p, 0);
    double st, off, a;
    entry.GridDeltas(p, 30, 0.01, st, off, a);
    EXPECT_NEAR(st, 30, 1e-12) << o;
    EXPECT_NEAR(off, expected, 1e-12) << o;
  }
}

// The station and offset of a point are those of the foot of its normal on the clothoid, to the
// rounding of the coordinates, and the same to the last bit from every estimate the search
// settles from (from far along, on the left, its twenty steps may not settle: no answer) and
// without one (the search from the alignment's expansion about the middle, as a road asks), so
// that a road asked in any order answers the same. Near the grid's origin and at coordinates of
// millions of metres, whose rounding is some 1e-9 m; on spirals to a radius of 40 m too, where the
// expansion about the middle lies centimetres off the clothoid at its ends.
TEST(CGeoSpiral, DeltasFindTheFootOfTheNormalWhateverTheEstimate) {
  const SpiralCase cases[] = {
      {false, geodef_Right, 150, kFull}, {false, geodef_Left, 150, kFull}, {true, geodef_Right, 150, kFull},
      {true, geodef_Left, 150, kFull},   {false, geodef_Right, 120, 400}, {false, geodef_Left, 120, 400},
      {true, geodef_Right, 120, 400},    {true, geodef_Left, 120, 400},   {false, geodef_Right, 900, 1000},
      {false, geodef_Left, 40, kFull},   {true, geodef_Right, 40, kFull},  {true, geodef_Left, 40, 80},
  };
  // (On the spirals of 40 m the twenty steps from an estimate more than a few metres off do not
  // settle: only the estimates near the foot are asked there.)
  const double length = 50;
  for (const geo_nee start : {geo_nee{1000, 500, 0}, geo_nee{5432100.5, 612345.25, 0}}) {
    const double rounding = 1e-11 + 2e-16 * (start.northing + start.easting);
    for (const SpiralCase &c : cases) {
      SCOPED_TRACE(Describe(c) << " at N " << start.northing);
      AnySpiral any;
      CGeoSpiralBase &spiral = any.Set(c, start, 0.7, length);
      const Clothoid truth = Expected(c.exit, start, 0.7, c.dir, c.r, length, c.r2);
      for (double s : {0.3, 17.5, 33.0, 49.7}) {
        // The alignment's point does not move with the tolerance of the series.
        CGeoPoint coarse, fine;
        spiral.GridHorzPoint(s, 1e-3, coarse);
        spiral.GridHorzPoint(s, 1e-12, fine);
        EXPECT_EQ(coarse.Northing(), fine.Northing()) << s;
        EXPECT_EQ(coarse.Easting(), fine.Easting()) << s;
        EXPECT_LT(PlanGap(fine, truth.At(s)), rounding) << s;
        for (double o : {-6.0, -0.02, 0.02, 6.0}) {
          const geo_nee q = truth.At(s);
          const double normal = truth.Heading(s) + geo_half_pi;
          CGeoPoint p(q.northing + o * std::cos(normal), q.easting + o * std::sin(normal), 0);
          double first = geo_null;
          for (double guess : {0.0, 10.0, s - 0.01, s + 0.003, 40.0, 50.0}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " o " << o << " from " << guess);
            if (c.r < 100 && std::fabs(guess - s) > 0.1) continue;
            double st, off, az;
            spiral.GridDeltas(p, guess, 1e-4, st, off, az);
            if (geo_is_null(st) && std::fabs(guess - s) > 20) continue;
            EXPECT_NEAR(st, s, rounding);
            EXPECT_NEAR(off, o, rounding);
            EXPECT_NEAR(geo_grid_divergence(az, geo_normalised_bearing(truth.Heading(s))), 0, 1e-10);
            if (geo_is_null(first)) first = st;
            EXPECT_EQ(std::bit_cast<uint64_t>(st), std::bit_cast<uint64_t>(first));
          }
          double st, off, az;
          spiral.GridDeltas(p, 1e-4, st, off, az);
          EXPECT_EQ(std::bit_cast<uint64_t>(st), std::bit_cast<uint64_t>(first)) << "s " << s << " o " << o;
          EXPECT_NEAR(off, o, rounding) << "s " << s;
        }
      }
    }
  }
}

TEST(CGeoSpiral, DeltasGiveNullsWhenTwentyStepsDoNotSettle) {
  // On the left the search moves half the projected distance a step: from 45 m away it cannot
  // come within a nanometre in 20 steps.
  CGeoEntrySpiral left(CGeoPoint(0, 0, 0), 0.0, geodef_Left, 100, 50, kFull);
  CGeoPoint q, p;
  left.GridHorzPoint(48, 1e-12, q);
  CGeoLine(q, left.GridAzimuth(48), 1.0, 0.0).GridHorzOffsetPoint(0, -3, p, 0);
  double st = 0, off = 0, az = 0;
  left.GridDeltas(p, 3, 1e-9, st, off, az);
  EXPECT_TRUE(geo_is_null(st) && geo_is_null(off) && geo_is_null(az));
  left.GridDeltas(p, 47.5, 1e-5, st, off, az); // from nearby it settles
  EXPECT_NEAR(st, 48, 2e-5);
  EXPECT_NEAR(off, -3, 1e-6);
}

// Without an estimate, the normals at the spiral's ends divide the plane: a point between them
// lies along the spiral at the foot of its normal, one behind the start's before the start,
// one ahead of the end's beyond the end, on the tangent or circle there, at most half a turn
// round it (before, the estimate's search could settle a point kilometres away several turns
// round the circle, so that a partial spiral between two arcs answered "beyond its end" for a
// point before it). Against the integrated clothoid and its tangents and circles, for points
// near and up to 20 km away, among them the railway's piece whose radii differ by half a per
// cent.
TEST(CGeoSpiral, DeltasWithoutEstimateKeepToTheNormalsAtTheEnds) {
  struct Case {
    SpiralCase spiral;
    double length;
  } cases[] = {
      {{false, geodef_Right, 150, kFull}, 50}, {{true, geodef_Left, 150, kFull}, 50},
      {{false, geodef_Left, 120, 400}, 40},    {{true, geodef_Right, 120, 400}, 40},
      {{false, geodef_Left, 1219.5586698737143, 1226.3780986462687}, 20.931931775635071},
      {{true, geodef_Right, 300, 1500}, 12},
  };
  const geo_nee start{6663103.15, 2487271.10, 0};
  std::mt19937_64 rng(115);
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.spiral));
    AnySpiral any;
    CGeoSpiralBase &spiral = any.Set(c.spiral, start, 5.29, c.length);
    const Clothoid truth = Expected(c.spiral.exit, start, 5.29, c.spiral.dir, c.spiral.r, c.length, c.spiral.r2);
    const double L = c.length, turn = c.spiral.dir == geodef_Right ? 1 : -1;
    const double before = c.spiral.exit ? c.spiral.r : c.spiral.r2, after = c.spiral.exit ? c.spiral.r2 : c.spiral.r;
    // The alignment at station s: the clothoid, and the tangent or circle at either end.
    const auto along = [&](double s, double &heading) {
      const double end = s < 0 ? 0 : s > L ? L : s, r = s < 0 ? before : after;
      const geo_nee at = truth.At(end);
      heading = truth.Heading(end);
      const double u = s - end;
      if (u == 0) return at;
      if (r == kFull) return geo_nee{at.northing + u * std::cos(heading), at.easting + u * std::sin(heading), 0};
      const double chord = 2 * r * std::sin(u / (2 * r)), a = heading + turn * u / (2 * r);
      heading += turn * u / r;
      return geo_nee{at.northing + chord * std::cos(a), at.easting + chord * std::sin(a), 0};
    };
    const geo_nee a0 = truth.At(0), aL = truth.At(L);
    const double h0 = truth.Heading(0), hL = truth.Heading(L);
    for (double reach : {60.0, 2000.0, 20000.0}) {
      std::uniform_real_distribution<double> u(-reach, reach);
      for (int k = 0; k < 300; ++k) {
        const geo_nee mid = truth.At(L / 2);
        CGeoPoint p(mid.northing + u(rng), mid.easting + u(rng), 0);
        double st, off, az;
        spiral.GridDeltas(p, 1e-4, st, off, az);
        SCOPED_TRACE(testing::Message() << "point " << k << " within " << reach << ": station " << st << " offset " << off);
        ASSERT_FALSE(geo_is_null(st));
        const double ahead0 = (p.Northing() - a0.northing) * std::cos(h0) + (p.Easting() - a0.easting) * std::sin(h0);
        const double aheadL = (p.Northing() - aL.northing) * std::cos(hL) + (p.Easting() - aL.easting) * std::sin(hL);
        if (ahead0 >= 1e-6 && aheadL <= -1e-6) {
          EXPECT_GE(st, 0);
          EXPECT_LE(st, L);
        }
        if (st < -1e-9) {
          EXPECT_LT(ahead0, 1e-6);
        }
        if (st > L + 1e-9) {
          EXPECT_GT(aheadL, -1e-6);
        }
        if (before != kFull) {
          EXPECT_GE(st, -kPi * before - 1e-6);
        }
        if (after != kFull) {
          EXPECT_LE(st, L + kPi * after + 1e-6);
        }
        // The point is the alignment's point at the station moved by the offset across it.
        double heading;
        const geo_nee q = along(st, heading);
        EXPECT_NEAR(q.northing + off * std::cos(heading + kPi / 2), p.Northing(), 1e-5);
        EXPECT_NEAR(q.easting + off * std::sin(heading + kPi / 2), p.Easting(), 1e-5);
        EXPECT_LT(AzimuthGap(az, geo_normalised_bearing(heading)), 1e-9);
      }
    }
  }
}

TEST(CGeoSpiral, UnsetAndRefusedSpiralsGiveNulls) {
  CGeoEntrySpiral never;
  EXPECT_TRUE(geo_is_null(never.Length()));
  EXPECT_TRUE(geo_is_null(never.EntryAzimuth()));
  EXPECT_TRUE(geo_is_null(never.ExitAzimuth()));
  EXPECT_DOUBLE_EQ(never.Radius2(), kFull);
  EXPECT_EQ(never.Direction(), geodef_Left);
  EXPECT_FALSE(never.EndPt().Ok2DGrid());
  EXPECT_FALSE(never.StartPt().Ok2DGrid());
  CGeoPoint p(1, 2, 3);
  never.GridHorzPoint(10, 1e-5, p);
  EXPECT_FALSE(p.Ok2DGrid());

  // A zero radius, equal radii or a zero length would divide by zero: the spiral is refused.
  struct Case {
    double r, len, r2;
  } cases[] = {{0, 50, kFull}, {100, 50, 100}, {100, 0, kFull}, {100, 50, 0}, {0, 50, 300}, {100, 0, 300}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.len << " " << c.r2);
    CGeoEntrySpiral entry(CGeoPoint(0, 0, 0), 0.0, geodef_Right, c.r, c.len, c.r2);
    CGeoExitSpiral exit(CGeoPoint(0, 0, 0), 0.0, geodef_Right, c.r, c.len, c.r2);
    for (CGeoSpiralBase *s : {static_cast<CGeoSpiralBase *>(&entry), static_cast<CGeoSpiralBase *>(&exit)}) {
      EXPECT_EQ(s->ValidateSpiral(), 0);
      EXPECT_TRUE(geo_is_null(s->ExitAzimuth()));
      EXPECT_FALSE(s->EndPt().Ok2DGrid());
      EXPECT_TRUE(geo_is_null(s->RadiusAtStation(10)));
      EXPECT_TRUE(geo_is_null(s->GridAzimuth(10)));
      s->GridHorzPoint(10, 1e-5, p);
      EXPECT_FALSE(p.Ok2DGrid());
      double st = 0, off = 0, az = 0;
      s->GridDeltas(p, 10, 1e-5, st, off, az);
      EXPECT_TRUE(geo_is_null(st) && geo_is_null(off) && geo_is_null(az));
      EXPECT_DOUBLE_EQ(s->Radius(), c.r); // the given values are kept
      EXPECT_DOUBLE_EQ(s->Length(), c.len);
    }
  }
}

// A spiral's end point without the spiral (LaidEnd, for a search that lays one length after another)
// is the end point of the spiral Set with the same values, to the last bit: entry and exit, either
// way round, full and partial, at the grid's origin and at millions of metres, and none for a spiral
// refused.
TEST(CGeoSpiral, LaidEndIsTheSpiralsEndPointToTheLastBit) {
  const SpiralCase cases[] = {{false, geodef_Right, 200, kFull}, {true, geodef_Left, 200, kFull},
                              {false, geodef_Left, 60, 400},     {true, geodef_Right, 60, 400},
                              {false, geodef_Right, 100, 100},   {true, geodef_Left, 0, kFull}};
  const geo_nee starts[] = {{0, 0, 0}, {6.4e6, 1.5e5, 12.5}};
  for (const SpiralCase &c : cases)
    for (const geo_nee &start : starts)
      for (const double azimuth : {0.0, 2.5, 5.9})
        for (const double length : {0.001, 40.0, 123.456}) {
          SCOPED_TRACE(Describe(c) << " from " << start.northing << " " << start.easting << " along " << azimuth
                                   << ", " << length << " m");
          AnySpiral spiral;
          CGeoPoint &end = spiral.Set(c, start, azimuth, length).EndPt();
          CGeoPoint laid = CGeoSpiralBase::LaidEnd(c.exit, CGeoPoint(start), azimuth, c.dir, c.r, length, c.r2);
          ASSERT_EQ(end.Ok2DGrid(), laid.Ok2DGrid());
          EXPECT_EQ(std::bit_cast<uint64_t>(end.Northing()), std::bit_cast<uint64_t>(laid.Northing()));
          EXPECT_EQ(std::bit_cast<uint64_t>(end.Easting()), std::bit_cast<uint64_t>(laid.Easting()));
          EXPECT_EQ(std::bit_cast<uint64_t>(end.Elevation()), std::bit_cast<uint64_t>(laid.Elevation()));
        }
}

// The alignment tangent - entry spiral - arc - exit spiral - tangent, each element started from
// the previous one's end point and exit azimuth.
TEST(CGeoSpiral, AlignmentWalk) {
  CGeoLine t1(CGeoPoint(-100, 0, 0), 0.0, 100.0, 0.0);
  CGeoEntrySpiral s1(t1.EndPt(), t1.GridAzimuth(), geodef_Right, 100, 50, kFull);
  CGeoArc arc(s1.EndPt(), s1.ExitAzimuth(), 100, 60, geodef_Right, 0);
  CGeoExitSpiral s2(arc.EndPt(), arc.GridAzimuth(60), geodef_Right, 100, 50, kFull);
  CGeoLine t2(s2.EndPt(), s2.ExitAzimuth(), 100.0, 0.0);

  EXPECT_NEAR(s1.EndPt().Northing(), 49.6884, 5e-5);
  EXPECT_NEAR(s1.EndPt().Easting(), 4.1481, 5e-5);
  EXPECT_NEAR(s1.ExitAzimuth(), 0.25, 1e-15);
  EXPECT_NEAR(s2.ExitAzimuth(), 0.25 + 0.6 + 0.25, 1e-12);

  // Independent truth: the heading integrated along the whole alignment.
  Clothoid c1{0, 0, 0, 1, 0, 0.01, 50};
  geo_nee e1 = c1.At(50);
  Clothoid c2{e1.northing, e1.easting, 0.25, 1, 0.01, 0.01, 60};
  geo_nee e2 = c2.At(60);
  Clothoid c3{e2.northing, e2.easting, 0.85, 1, 0.01, 0, 50};
  geo_nee e3 = c3.At(50);
  EXPECT_LT(PlanGap(s1.EndPt(), e1), 1e-6);
  EXPECT_LT(PlanGap(arc.EndPt(), e2), 1e-6);
  EXPECT_LT(PlanGap(s2.EndPt(), e3), 1e-6);

  // Joins: each element at its end meets the next at its start, in position and azimuth, and
  // an element carried on past an end runs onto its neighbour.
  struct Pair {
    CGeoPoint a, b;
  };
  auto line_at = [](CGeoLine &l, double s) { CGeoPoint p; l.GridHorzPoint(s, p); return p; };
  auto arc_at = [&](double s) { CGeoPoint p; arc.GridHorzPoint(s, p); return p; };
  auto spiral_at = [](CGeoSpiralBase &sp, double s) { CGeoPoint p; sp.GridHorzPoint(s, 1e-12, p); return p; };
  std::vector<Pair> joins = {
      {line_at(t1, 100), spiral_at(s1, 0)},   {spiral_at(s1, 50), arc_at(0)},
      {arc_at(60), spiral_at(s2, 0)},         {spiral_at(s2, 50), line_at(t2, 0)},
      {line_at(t1, 90), spiral_at(s1, -10)},  {spiral_at(s1, 60), arc_at(10)},
      {arc_at(50), spiral_at(s2, -10)},       {spiral_at(s2, 65), line_at(t2, 15)},
  };
  for (size_t i = 0; i < joins.size(); ++i)
    EXPECT_LT(geo_horz_dist(joins[i].a.Grid(), joins[i].b.Grid()), 1e-6) << "join " << i;
  EXPECT_LT(AzimuthGap(s1.GridAzimuth(0), t1.GridAzimuth()), 1e-15);
  EXPECT_LT(AzimuthGap(s1.GridAzimuth(50), arc.EntryAzimuth()), 1e-15);
  EXPECT_LT(AzimuthGap(arc.GridAzimuth(60), s2.GridAzimuth(0)), 1e-15);
  EXPECT_LT(AzimuthGap(s2.GridAzimuth(50), t2.GridAzimuth()), 1e-15);

  // Station and offset -> point -> station and offset, on every element and both sides.
  const double tol = 1e-5;
  for (double o : {-5.0, -0.5, 0.5, 5.0}) {
    for (double f : {0.1, 0.5, 0.9}) {
      SCOPED_TRACE(testing::Message() << "offset " << o << " at " << f);
      CGeoPoint p;
      double st, off, az;
      t1.GridHorzOffsetPoint(100 * f, o, p, 0);
      EXPECT_NEAR(t1.GridStation(p), 100 * f, 1e-9);
      EXPECT_NEAR(t1.GridOffset(p), o, 1e-9);

      arc.GridHorzOffsetPoint(60 * f, o, p);
      arc.GridDeltas(p, st, off, az);
      EXPECT_NEAR(st, 60 * f, 1e-9);
      EXPECT_NEAR(off, o, 1e-9);

      for (CGeoSpiralBase *sp : {static_cast<CGeoSpiralBase *>(&s1), static_cast<CGeoSpiralBase *>(&s2)}) {
        double s = 50 * f;
        CGeoPoint q = spiral_at(*sp, s);
        CGeoLine(q, sp->GridAzimuth(s), 1.0, 0.0).GridHorzOffsetPoint(0, o, p, 0);
        sp->GridDeltas(p, s + 0.5, tol, st, off, az);
        EXPECT_NEAR(st, s, 2 * tol);
        EXPECT_NEAR(off, o, 1e-6);
        EXPECT_NEAR(az, sp->GridAzimuth(s), 1e-6);
      }
    }
  }
}

TEST(CGeoSpiral, PartialSpiralsRoundTripStationAndOffset) {
  const double tol = 1e-5;
  for (geodef_Direction dir : {geodef_Right, geodef_Left}) {
    CGeoEntrySpiral entry(CGeoPoint(200, 300, 0), 2.0, dir, 120, 40, 500);
    CGeoExitSpiral exit(entry.EndPt(), entry.ExitAzimuth(), dir, 120, 40, 500);
    for (CGeoSpiralBase *sp : {static_cast<CGeoSpiralBase *>(&entry), static_cast<CGeoSpiralBase *>(&exit)})
      for (double s : {2.0, 20.0, 38.0})
        for (double o : {-4.0, -0.3, 0.3, 4.0}) {
          SCOPED_TRACE(testing::Message() << "dir " << dir << " s " << s << " o " << o);
          CGeoPoint q, p;
          sp->GridHorzPoint(s, tol, q);
          CGeoLine(q, sp->GridAzimuth(s), 1.0, 0.0).GridHorzOffsetPoint(0, o, p, 0);
          double st, off, az;
          sp->GridDeltas(p, s - 0.5, tol, st, off, az);
          EXPECT_NEAR(st, s, 2 * tol);
          EXPECT_NEAR(off, o, 1e-6);
        }
  }
}
