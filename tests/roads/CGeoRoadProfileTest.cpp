// The vertical profile: the curve formulas, the order checks of the editing operations and the
// values the road derives (ends, grades, curve coefficients), against the textbook parabola.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/CGeoVertElements.h"

namespace {

constexpr double kEps = 1e-9;

TEST(VerticalCurves, Formulas) {
  EXPECT_NEAR(CGeoVertSymParabola::GetParabolaLength(50, 0.02, -0.01), 1.5, kEps);
  EXPECT_NEAR(CGeoVertSymParabola::GetPVIElevation(50, 0.02, -0.01), 0.005625, kEps);
  EXPECT_NEAR(CGeoVertSymParabola::GetKvConstant(1.5, 0.02, -0.01), 100, kEps);
  EXPECT_NEAR(CGeoVertSymParabola::GetKvConstantByElevation(0.005625, 0.02, -0.01), 5000, 1e-6);

  EXPECT_EQ(CGeoRoad::VerticalCurveRadius(georoad_VertParabola, 0.01, 0.0101, 100), 2e100);
  EXPECT_NEAR(CGeoRoad::VerticalCurveRadius(georoad_VertParabola, 0.02, -0.01, 100), 200 / 0.03, 1e-6);
  const double r = CGeoRoad::VerticalCurveRadius(georoad_VertCircular, 0, 0.02, 100);
  EXPECT_NEAR(r, 100 / std::cos(0.01) / (2 * std::sin(0.01)), 1e-6);
  EXPECT_GT(r, 5000);
  EXPECT_TRUE(geo_is_null(CGeoRoad::VerticalCurveRadius(georoad_VertCircular, 1.57, 1.575, 100)));
  EXPECT_TRUE(geo_is_null(CGeoRoad::VerticalCurveRadius(georoad_VertPoint, 0, 0.02, 100)));
  EXPECT_TRUE(geo_is_null(CGeoRoad::VerticalCurveLength(georoad_VertPoint, 0, 0.02, 100)));
  const double l = CGeoRoad::VerticalCurveLength(georoad_VertCircular, 0, 0.02, 5000);
  EXPECT_NEAR(l, 10000 * std::sin(0.01), 1e-9);
  EXPECT_LT(l, 100);
  EXPECT_NEAR(CGeoRoad::VerticalCurveLength(georoad_VertParabola, 0.02, -0.01, 5000), 150, 1e-9);
}

// PVI 200 at elevation 100, +2 % to -1 %, a parabola of 100 m: the middle ordinate is 0.375, so
// the curve lies at 99.625 at the PVI station and ends at 99.5.
TEST(RoadProfile, TextbookParabola) {
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 100, 98, 0, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertParabola, 200, 100, 100, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 300, 99, 0, &error), 1);
  const georoad_VertItem &curve = road.VertItems()[1];
  EXPECT_EQ(curve.startStation, 150.0);
  EXPECT_EQ(curve.endStation, 250.0);
  EXPECT_NEAR(std::tan(curve.gradeIn), 0.02, kEps);
  EXPECT_NEAR(std::tan(curve.gradeOut), -0.01, kEps);
  EXPECT_NEAR(curve.k0, -0.00015, kEps);
  EXPECT_NEAR(curve.k1, 0.02, kEps);
  EXPECT_NEAR(curve.k2, 99, kEps);
  EXPECT_NEAR(curve.startElevation, 99, kEps);
  EXPECT_NEAR(curve.endElevation, 99.5, kEps);
  auto at = [&](double station) {
    const double x = station - curve.startStation;
    return curve.k0 * x * x + curve.k1 * x + curve.k2;
  };
  EXPECT_NEAR(at(200), 99.625, kEps);
  EXPECT_NEAR(at(250), 99.5, kEps);

  double s, z, cz, gi, go, ss, es, length;
  EXPECT_EQ(road.GetNthVertical(1, georoad_VertCircular, s, z, cz, gi, go, ss, es, length), 0);
  ASSERT_EQ(road.GetNthVertical(1, georoad_VertParabola, s, z, cz, gi, go, ss, es, length), 1);
  EXPECT_EQ(s, 200.0);
  EXPECT_EQ(z, 100.0);
  EXPECT_EQ(cz, curve.k2);
  EXPECT_EQ(ss, 150.0);
  EXPECT_EQ(es, 250.0);
  EXPECT_EQ(length, 100.0);
  ASSERT_EQ(road.GetNthVertical(0, georoad_VertPoint, s, z, cz, gi, go, ss, es, length), 1);
  EXPECT_TRUE(geo_is_null(gi));
  EXPECT_NEAR(std::tan(go), 0.02, kEps);
  EXPECT_TRUE(geo_is_null(ss));
  EXPECT_EQ(road.StartStationVertical(), 100.0);
  EXPECT_EQ(road.EndStationVertical(), 300.0);

  // Deleting the last element: the new last one has no grade out, and the profile ends there.
  ASSERT_EQ(road.DeleteNthVertical(2), 1);
  EXPECT_TRUE(geo_is_null(road.VertItems()[1].gradeOut));
  EXPECT_TRUE(geo_is_null(road.VertItems()[1].endStation));
  EXPECT_TRUE(geo_is_null(road.VertItems()[1].k0));
  EXPECT_EQ(road.EndStationVertical(), 200.0);
  EXPECT_EQ(road.DeleteNthVertical(2), 0);
}

// The circle of a circular curve passes through both tangent points of the curve.
TEST(RoadProfile, CircularCurveMeetsItsTangents) {
  for (double gradeOut : {-0.04, 0.05}) {
    SCOPED_TRACE(gradeOut);
    CGeoRoad road;
    road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
    road.AddVertical(georoad_VertCircular, 100, 12, 60, nullptr);
    road.AddVertical(georoad_VertPoint, 200, 12 + 100 * gradeOut, 0, nullptr);
    const georoad_VertItem &c = road.VertItems()[1];
    EXPECT_EQ(c.k0, CGeoRoad::VerticalCurveRadius(georoad_VertCircular, c.gradeIn, c.gradeOut, 60));
    EXPECT_EQ(c.k0 > 0, gradeOut > 0.02); // a sag has a positive radius
    auto circle = [&](double station) {
      const double x = station - c.pviStation;
      const double r = std::sqrt(c.k0 * c.k0 - (x + c.k1) * (x + c.k1));
      return c.pviElevation + c.k2 + (c.k0 > 0 ? -r : r);
    };
    EXPECT_NEAR(circle(c.startStation), c.startElevation, 1e-6);
    EXPECT_NEAR(circle(c.endStation), c.endElevation, 1e-6);
    EXPECT_NEAR(c.startElevation, 12 - 30 * 0.02, 1e-9);
  }
}

TEST(RoadProfile, ElementsOutOfOrderAreRefused) {
  struct Case {
    const char *what;
    double previous; // station of the point before
    georoad_VertElementType type;
    double station, length;
    int accepted;
  };
  const Case cases[] = {
      {"a point at the same station", 150, georoad_VertPoint, 150, 0, 0},
      {"a point after", 150, georoad_VertPoint, 150.001, 0, 1},
      {"a curve starting 0.00005 before the point", 150.00005, georoad_VertParabola, 200, 100, 1},
      {"a curve starting 0.0002 before the point", 150.0002, georoad_VertParabola, 200, 100, 0},
      {"an unknown type", 100, static_cast<georoad_VertElementType>(7), 200, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    ASSERT_EQ(road.AddVertical(georoad_VertPoint, c.previous, 0, 0, nullptr), 1);
    georoad_Error error = georoad_NoError;
    EXPECT_EQ(road.AddVertical(c.type, c.station, 1, c.length, &error), c.accepted);
    EXPECT_EQ(error, c.accepted ? georoad_NoError : georoad_BadVertical);
    EXPECT_EQ(road.NumberVerticalElements(), 1 + c.accepted);
  }

  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  // A profile never starts with a curve, whichever operation is asked.
  EXPECT_EQ(road.AddVertical(georoad_VertParabola, 200, 0, 100, &error), 0);
  EXPECT_EQ(error, georoad_BadVertical);
  road.AddVertical(georoad_VertPoint, 0, 0, 0, nullptr);
  road.AddVertical(georoad_VertCircular, 200, 4, 100, nullptr);
  // While the curve is last it has no end yet: nothing may go in at or before its intersection
  // point, anything beyond it may follow.
  for (auto [type, station] : {std::pair{georoad_VertPoint, 200.0}, std::pair{georoad_VertPoint, 150.0},
                               std::pair{georoad_VertParabola, 200.0}}) {
    error = georoad_NoError;
    EXPECT_EQ(road.AddVertical(type, station, 0, 10, &error), 0) << station;
    EXPECT_EQ(error, georoad_BadVertical);
  }
  EXPECT_EQ(road.AddVertical(georoad_VertPoint, 400, 0, 0, nullptr), 1);
  for (auto [n, insert] : {std::pair{0u, false}, std::pair{0u, true}}) {
    error = georoad_NoError;
    const int result = insert ? road.InsertVertical(n, georoad_VertParabola, -100, 0, 10, &error)
                              : road.SetNthVertical(n, georoad_VertParabola, 0, 0, 10, &error);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, georoad_BadVertical);
  }
  // Replacing without tolerance: a curve ending exactly where the next element starts is refused.
  EXPECT_EQ(road.SetNthVertical(1, georoad_VertParabola, 350, 3, 100, &error), 0);
  EXPECT_EQ(road.SetNthVertical(1, georoad_VertParabola, 350, 3, 99.99, &error), 1);
  EXPECT_EQ(road.SetNthVertical(3, georoad_VertPoint, 0, 0, 0, &error), 0);
  EXPECT_EQ(road.InsertVertical(3, georoad_VertPoint, 500, 0, 0, &error), 0);
  EXPECT_EQ(road.InsertVertical(1, georoad_VertPoint, 300.01, 5, 0, &error), 0);
  ASSERT_EQ(road.InsertVertical(1, georoad_VertPoint, 100, 5, 0, &error), 1);
  EXPECT_EQ(road.NthPVIStation(1), 100.0);
  EXPECT_EQ(road.NthPVIStation(2), 350.0);
  EXPECT_NEAR(std::tan(road.VertItems()[1].gradeIn), 5.0 / 100, kEps);
  EXPECT_NEAR(std::tan(road.VertItems()[2].gradeIn), -2.0 / 250, kEps);
}

// A last curve that ends exactly on the last intersection point, as exports write them: the
// point is kept. Worked by hand: grades +1/6 into the PVI at 60 (110) and -1/2 out of it, the
// parabola from 40 (106.667) to 80 drops x * x / 120 below its first grade x metres into it.
TEST(RoadProfile, LastCurveEndingOnTheLastPoint) {
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 0, 100, 0, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertParabola, 60, 110, 40, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 80, 100, 0, &error), 1);
  EXPECT_EQ(road.EndStationVertical(), 80.0);
  CGeoRoadIterator iterator(&road);
  iterator.EnableExtrapolationBeyondRoadExtents(false);
  for (auto [station, expected] : {std::pair{50.0, 107.5}, std::pair{70.0, 104.0 + 1.0 / 6}, std::pair{80.0, 100.0}}) {
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    EXPECT_NEAR(elevation, expected, 1e-9) << station;
  }
}

TEST(RoadProfile, CoincidentPointsAndSuggestions) {
  CGeoRoad road;
  georoad_VertElementType type = georoad_VertCircular;
  double station = 7;
  road.NextLikelyVertical(type, station);
  EXPECT_EQ(type, georoad_VertPoint);
  EXPECT_TRUE(geo_is_null(station));
  road.AddVertical(georoad_VertPoint, 100, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 100.00005, 11, 0, nullptr);
  // Grades of points closer than 0.0001 are +-pi (whose tangent is about 0), not pi/2.
  EXPECT_EQ(road.VertItems()[1].gradeIn, geo_pi);
  station = 7;
  road.NextLikelyVertical(type, station);
  EXPECT_EQ(type, georoad_VertParabola);
  EXPECT_EQ(station, 7.0);
  road.AddVertical(georoad_VertCircular, 300, 11, 10, nullptr);
  road.NextLikelyVertical(type, station);
  EXPECT_EQ(type, georoad_VertCircular);
}

// A step at the profile's first or last PVI (two points at most 1 mm apart, as the design
// conversion lays a design's step): beyond the profile the road runs the grade of the element
// beside the step, not the step's (before, a step of 0.5 m over 1 mm ran on at 500 m a metre:
// 25,014 m at station 250), up and down, at either end, over two steps in a row; a profile that is
// nothing but a step runs level; points 2 mm apart are a grade of the road's own. By hand: the
// grade beside the step times the distance from the end PVI; the same in any order of stations.
TEST(RoadProfile, BeyondAStepAtItsEndsTheRoadRunsTheGradeBesideIt) {
  using Points = std::vector<std::pair<double, double>>;
  const struct {
    const char *what;
    Points points;
    std::vector<std::pair<double, double>> heights; // station, elevation
  } cases[] = {
      {"last, up", {{0, 10}, {100, 12}, {200, 14}, {200.001, 14.5}},
       {{150, 13}, {200.0005, 14.25}, {200.01, 14.5 + 0.02 * 0.009}, {250, 14.5 + 0.02 * 49.999}, {300, 16.49998}}},
      {"last, down", {{0, 10}, {100, 12}, {200, 14}, {200.001, 13}},
       {{150, 13}, {250, 13 + 0.02 * 49.999}, {400, 13 + 0.02 * 199.999}}},
      {"first, up", {{50, 10}, {50.001, 10.5}, {150.001, 12.5}},
       {{49.99995, 10 - 0.02 * 0.00005}, {20, 9.4}, {0, 9}, {-100, 7}, {100.001, 11.5}}},
      {"first, down", {{50, 10}, {50.001, 9.5}, {150.001, 11.5}}, {{20, 9.4}, {0, 9}, {100.001, 10.5}}},
      {"two steps at each end", {{0, 10}, {0.001, 11}, {0.002, 12}, {100.002, 14}, {100.003, 13}, {100.004, 12}},
       {{-50, 9}, {50.002, 13}, {150.004, 13}}},
      {"nothing but a step", {{50, 10}, {50.001, 11}}, {{0, 10}, {100, 11}}},
      {"2 mm apart: a grade", {{0, 10}, {100, 12}, {200, 14}, {200.002, 14.5}}, {{200.01, 14.5 + 250 * 0.008}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    for (const auto &[station, elevation] : c.points)
      ASSERT_TRUE(georoad_AddVertical(road, georoad_VertPoint, station, elevation, 0));
    CGeoRoadIterator iterator(&road);
    iterator.EnableExtrapolationBeyondRoadExtents(true);
    std::vector<size_t> order(c.heights.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::mt19937 random(7);
    for (int pass = 0; pass < 3; ++pass) {
      if (pass == 1) std::reverse(order.begin(), order.end());
      if (pass == 2) std::shuffle(order.begin(), order.end(), random);
      for (const size_t k : order) {
        double elevation = geo_null, grade = geo_null;
        iterator.VerticalCurveDeltas(c.heights[k].first, elevation, grade);
        EXPECT_NEAR(elevation, c.heights[k].second, 1e-9) << c.heights[k].first;
      }
    }
  }
}

} // namespace
