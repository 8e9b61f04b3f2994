// Resection: exact observations worked out from a known station give it back; the count
// rules, the two first-position methods, faces, disabled observations and the elevation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/CGeoResect.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

struct Target {
  const char16_t *name;
  geo_nee position;
  bool distance;
  bool height;
};

// The observation of target from station (instrument axis at station.elevation) with the
// horizontal circle turned by orientation; the distance is the ground slope distance for the
// grid scale factor scale.
georesect_Item Observe(const geo_nee &station, const Target &t, double orientation, double targetHeight = 1.25,
                       double scale = 1.0, bool faceTwo = false) {
  georesect_Item item{};
  item.target = t.position;
  item.targetHeight = targetHeight;
  item.spare = 0.0;
  std::u16string(t.name).copy(item.name, 32);
  const double D = geo_horz_dist(station, t.position);
  const double dz = t.position.elevation + targetHeight - station.elevation;
  double direction = geo_normalised_bearing(geo_grid_bearing(station, t.position) - orientation);
  // The ground horizontal distance is D * scale; angle and slope distance follow from it.
  const double slope = std::sqrt(D * scale * D * scale + dz * dz);
  double zenith = kPi / 2.0 - std::atan2(dz, D * scale);
  if (faceTwo) {
    direction = geo_normalised_bearing(direction + kPi);
    zenith = 2.0 * kPi - zenith;
  }
  item.observation = geo_hvd{direction, zenith, slope};
  item.flags = georesect_Enabled | (t.distance ? georesect_Distance : 0) | (t.height ? georesect_UseElevation : 0);
  return item;
}

const geo_nee kStation{5000.0, 3000.0, 101.5};

} // namespace

TEST(CGeoResect, ExactObservationsGiveBackTheStation) {
  const Target targets[] = {
      {u"T1", {5100.0, 3050.0, 110.0}, false, true},
      {u"T2", {4950.0, 3200.0, 95.0}, true, true},
      {u"T3", {4900.0, 2850.0, 105.0}, false, false},
  };
  CGeoResect r;
  for (const Target &t : targets) {
    georesect_Item item = Observe(kStation, t, 0.3);
    r.AddItem(item);
  }
  // A face-two observation and a disabled one with nonsense values.
  georesect_Item face2 = Observe(kStation, Target{u"T4", {5050.0, 2800.0, 100.0}, false, true}, 0.3, 1.25, 1.0, true);
  r.AddItem(face2);
  georesect_Item off = Observe(kStation, Target{u"T5", {9999.0, 1.0, 0.0}, true, true}, 2.0);
  off.flags &= static_cast<uint16_t>(~georesect_Enabled);
  r.AddItem(off);

  geo_nee station{}, precision{};
  georesect_Error error = static_cast<georesect_Error>(0);
  ASSERT_EQ(r.Calculate(1.0, station, precision, error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_NEAR(station.northing, kStation.northing, 1e-5);
  EXPECT_NEAR(station.easting, kStation.easting, 1e-5);
  EXPECT_NEAR(station.elevation, kStation.elevation, 1e-6);
  EXPECT_EQ(precision.northing, 0.001);
  EXPECT_EQ(precision.easting, 0.001);
  EXPECT_EQ(precision.elevation, 0.001);

  // The face-two observation gives what its face-one equivalent gives.
  CGeoResect one;
  for (const Target &t : targets) {
    georesect_Item item = Observe(kStation, t, 0.3);
    one.AddItem(item);
  }
  georesect_Item face1 = Observe(kStation, Target{u"T4", {5050.0, 2800.0, 100.0}, false, true}, 0.3);
  one.AddItem(face1);
  geo_nee s1{}, p1{};
  ASSERT_EQ(one.Calculate(1.0, s1, p1, error), 1);
  EXPECT_NEAR(s1.northing, station.northing, 1e-9);
  EXPECT_NEAR(s1.easting, station.easting, 1e-9);
  EXPECT_NEAR(s1.elevation, station.elevation, 1e-9);
}

TEST(CGeoResect, DistancesAreReducedByTheScale) {
  // Ground distances for a grid scale factor of 0.9996: the station still comes back.
  const Target targets[] = {
      {u"A", {5200.0, 3100.0, 120.0}, true, true},
      {u"B", {4800.0, 3150.0, 90.0}, true, false},
  };
  CGeoResect r;
  for (const Target &t : targets) {
    georesect_Item item = Observe(kStation, t, 1.0, 0.0, 0.9996);
    r.AddItem(item);
  }
  geo_nee station{}, precision{};
  georesect_Error error = static_cast<georesect_Error>(0);
  ASSERT_EQ(r.Calculate(0.9996, station, precision, error), 1);
  EXPECT_NEAR(station.northing, kStation.northing, 1e-5);
  EXPECT_NEAR(station.easting, kStation.easting, 1e-5);
  EXPECT_EQ(precision.elevation, 0.001); // one height observation: the floor, not 0/0
  EXPECT_NEAR(station.elevation, kStation.elevation, 1e-6);
}

TEST(CGeoResect, TwoDistanceSeedInEitherOrder) {
  // Two targets whose directions are more than pi apart the one way round.
  const Target pairs[][2] = {
      {{u"A", {5100.0, 3010.0, 100.0}, true, false}, {u"B", {4990.0, 2900.0, 100.0}, true, false}},
      {{u"B", {4990.0, 2900.0, 100.0}, true, false}, {u"A", {5100.0, 3010.0, 100.0}, true, false}},
      {{u"A", {5010.0, 3100.0, 100.0}, true, false}, {u"B", {5090.0, 3010.0, 100.0}, true, false}},
  };
  for (double orientation : {0.0, 2.5, 5.9}) {
    for (const auto &pair : pairs) {
      CGeoResect r;
      for (const Target &t : pair) {
        georesect_Item item = Observe(kStation, t, orientation);
        r.AddItem(item);
      }
      geo_nee station{}, precision{};
      georesect_Error error = static_cast<georesect_Error>(0);
      ASSERT_EQ(r.Calculate(1.0, station, precision, error), 1) << orientation;
      EXPECT_NEAR(station.northing, kStation.northing, 1e-5);
      EXPECT_NEAR(station.easting, kStation.easting, 1e-5);
      EXPECT_TRUE(geo_is_null(station.elevation));
      EXPECT_TRUE(geo_is_null(precision.elevation));
    }
  }
  // The same point twice (names compared without regard to case) is no pair.
  CGeoResect same;
  georesect_Item a = Observe(kStation, Target{u"A", {5100.0, 3010.0, 100.0}, true, false}, 0.0);
  georesect_Item b = Observe(kStation, Target{u"a", {4990.0, 2900.0, 100.0}, true, false}, 0.0);
  same.AddItem(a);
  same.AddItem(b);
  geo_nee station{}, precision{};
  georesect_Error error = static_cast<georesect_Error>(0);
  EXPECT_EQ(same.Calculate(1.0, station, precision, error), 0);
  EXPECT_EQ(error, georesect_ErrorTooFew);
}

TEST(CGeoResect, CountRules) {
  const Target all[] = {
      {u"A", {5100.0, 3050.0, 100.0}, true, false}, {u"B", {4950.0, 3200.0, 100.0}, true, false},
      {u"C", {4900.0, 2850.0, 100.0}, true, false}, {u"D", {5060.0, 2790.0, 100.0}, true, false},
  };
  struct Case {
    int directions, distances, result;
  } cases[] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 1}, {3, 0, 0}, {3, 1, 1}, {4, 0, 1}};
  for (const Case &c : cases) {
    CGeoResect r;
    for (int i = 0; i < c.directions; ++i) {
      Target t = all[i];
      t.distance = i < c.distances;
      georesect_Item item = Observe(kStation, t, 0.7);
      r.AddItem(item);
    }
    // Disabled observations do not count.
    for (int i = 0; i < 4; ++i) {
      georesect_Item item = Observe(kStation, all[i], 0.7);
      item.flags &= static_cast<uint16_t>(~georesect_Enabled);
      r.AddItem(item);
    }
    geo_nee station{}, precision{};
    georesect_Error error = static_cast<georesect_Error>(0);
    EXPECT_EQ(r.Calculate(1.0, station, precision, error), c.result) << c.directions << " " << c.distances;
    if (c.result)
      EXPECT_NEAR(station.northing, kStation.northing, 1e-5);
    else
      EXPECT_EQ(error, georesect_ErrorTooFew);
  }
}

TEST(CGeoResect, StationOnTheCircleThroughTheTargets) {
  // Station and targets on one circle of radius 100 about (5000, 3100): the three-direction
  // form is refused, and one distance makes no pair.
  auto on = [](double angle) { return geo_nee{5000.0 + 100.0 * std::cos(angle), 3100.0 + 100.0 * std::sin(angle), 0.0}; };
  const geo_nee station = on(kPi);
  const Target targets[] = {{u"A", on(0.5), true, false}, {u"B", on(-0.7), false, false}, {u"C", on(1.9), false, false}};
  CGeoResect r;
  for (const Target &t : targets) {
    georesect_Item item = Observe(station, t, -0.5, 0.0);
    r.AddItem(item);
  }
  geo_nee s{}, p{};
  georesect_Error error = static_cast<georesect_Error>(0);
  EXPECT_EQ(r.Calculate(1.0, s, p, error), 0);
  EXPECT_EQ(error, georesect_ErrorTooFew);
}

TEST(CGeoResect, ObservationList) {
  CGeoResect r;
  georesect_Item a = Observe(kStation, Target{u"A", {5100.0, 3050.0, 100.0}, true, false}, 0.0);
  georesect_Item b = Observe(kStation, Target{u"B", {4950.0, 3200.0, 100.0}, true, false}, 0.0);
  EXPECT_EQ(r.AddItem(a), 1);
  EXPECT_EQ(r.AddItem(b), 1);
  EXPECT_EQ(r.NumberOfItems(), 2);
  georesect_Item out{};
  EXPECT_EQ(r.GetItem(2, out), 0);
  EXPECT_EQ(r.SetItem(2, a), 0);
  EXPECT_EQ(r.DeleteItem(2), 0);
  EXPECT_EQ(r.Item(2), nullptr);
  EXPECT_EQ(r.Enabled(2), 0);
  r.Disable(2); // nothing
  r.Disable(0);
  EXPECT_EQ(r.Enabled(0), 0);
  r.Enable(0);
  EXPECT_EQ(r.Enabled(0), 1);

  CGeoResect copy(r);
  EXPECT_EQ(copy.DeleteItem(0), 1);
  EXPECT_EQ(copy.NumberOfItems(), 1);
  EXPECT_EQ(std::u16string(copy.Item(0)->name), u"B");
  EXPECT_EQ(r.NumberOfItems(), 2);
  r = copy;
  EXPECT_EQ(r.NumberOfItems(), 1);
  EXPECT_EQ(r.SetItem(0, a), 1);
  EXPECT_EQ(r.GetItem(0, out), 1);
  EXPECT_EQ(std::u16string(out.name), u"A");
}

TEST(CGeoResect, NoisyDirectionsMatchALeastSquaresWithTheOrientationAsUnknown) {
  // Five directions with errors of a few seconds. Eliminating the orientation must give what
  // a plain adjustment with the orientation as a third unknown gives: the same station, the
  // same variance factor and the same standard deviations.
  const double sec = kPi / (180.0 * 3600.0);
  const geo_nee targets[] = {{5300.0, 3100.0, 0.0}, {5050.0, 3400.0, 0.0}, {4700.0, 3250.0, 0.0},
                             {4800.0, 2700.0, 0.0}, {5200.0, 2650.0, 0.0}};
  const double noise[] = {4.0 * sec, -3.0 * sec, 6.0 * sec, -5.0 * sec, 2.0 * sec};
  const double orientation = 1.1;
  CGeoResect r;
  std::vector<double> directions;
  for (int i = 0; i < 5; ++i) {
    georesect_Item item = Observe(kStation, Target{u"T", targets[i], false, false}, orientation);
    item.name[1] = static_cast<char16_t>(u'0' + i);
    item.observation.horizontal += noise[i];
    directions.push_back(item.observation.horizontal);
    r.AddItem(item);
  }
  geo_nee station{}, precision{};
  georesect_Error error = static_cast<georesect_Error>(0);
  ASSERT_EQ(r.Calculate(1.0, station, precision, error), 1);

  // Gauss-Newton on northing, easting and orientation; equal weights p for the directions.
  double N = kStation.northing + 3.0, E = kStation.easting - 2.0, w = orientation;
  double q[3][3] = {};
  double vPv = 0.0, p = 0.0;
  for (int iteration = 0; iteration < 10; ++iteration) {
    double meanD = 0.0;
    for (const geo_nee &t : targets)
      meanD += std::hypot(t.northing - N, t.easting - E) / 5.0;
    p = 1.0 / (100.0 * sec * sec + 2.0 * 0.003 * 0.003 / (meanD * meanD));
    double a[3][3] = {}, b[3] = {};
    vPv = 0.0;
    for (int i = 0; i < 5; ++i) {
      const double dN = targets[i].northing - N, dE = targets[i].easting - E, D2 = dN * dN + dE * dE;
      const double computed = std::atan2(dE, dN) - w;
      double v = std::remainder(directions[static_cast<size_t>(i)] - computed, 2.0 * kPi);
      const double row[3] = {dE / D2, -dN / D2, -1.0}; // d(direction)/d(N, E, orientation)
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k)
          a[j][k] += p * row[j] * row[k];
        b[j] += p * row[j] * v;
      }
      vPv += p * v * v;
    }
    // 3 x 3 inverse by cofactors.
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        const int j1 = (k + 1) % 3, j2 = (k + 2) % 3, k1 = (j + 1) % 3, k2 = (j + 2) % 3;
        q[j][k] = (a[j1][k1] * a[j2][k2] - a[j1][k2] * a[j2][k1]) / det;
      }
    double dx[3] = {};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        dx[j] += q[j][k] * b[k];
    N += dx[0];
    E += dx[1];
    w += dx[2];
  }
  EXPECT_NEAR(station.northing, N, 1e-5);
  EXPECT_NEAR(station.easting, E, 1e-5);
  const double variance = vPv / (5 - 3);
  EXPECT_NEAR(precision.northing, std::max(0.001, std::sqrt(variance * q[0][0])), 1e-6);
  EXPECT_NEAR(precision.easting, std::max(0.001, std::sqrt(variance * q[1][1])), 1e-6);
  EXPECT_GT(precision.northing, 0.001); // the errors show
}
