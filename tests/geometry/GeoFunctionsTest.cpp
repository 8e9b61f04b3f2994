// Plane geometry functions: bearings, observations, distances and gradients, polygons and
// crossings, arcs and clothoids, vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

geo_nee nee(double n, double e, double z = 0.0) { return geo_nee{n, e, z}; }

TEST(GeoFunctions, NormalisedBearing) {
  struct Case {
    double in, out;
  } cases[] = {
      {-0.1, kTwoPi - 0.1}, {kTwoPi, 0.0},  {7.0, 7.0 - kTwoPi}, {-13.0, -13.0 + 3 * kTwoPi},
      {150.0, 150.0},       {-100.5, -100.5}, {1.0, 1.0},
      // A tiny negative angle would round to 2*pi itself; it stays inside [0, 2*pi).
      {-1e-17, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_NEAR(geo_normalised_bearing(c.in), c.out, 1e-14);
  }
  EXPECT_TRUE(geo_is_null(geo_normalised_bearing(geo_null)));
  EXPECT_LT(geo_normalised_bearing(-1e-17), kTwoPi);
}

TEST(GeoFunctions, BearingArithmetic) {
  EXPECT_DOUBLE_EQ(geo_grid_bearing(nee(0, 0), nee(0, 10)), kPi / 2);
  EXPECT_DOUBLE_EQ(geo_grid_bearing(nee(0, 0), nee(-10, 0)), kPi);
  EXPECT_DOUBLE_EQ(geo_grid_bearing(nee(0, 0), nee(10, -10)), 7 * kPi / 4);

  EXPECT_NEAR(geo_grid_divergence(0.1, kTwoPi - 0.1), 0.2, 1e-14);
  EXPECT_NEAR(geo_grid_divergence(0.0, kPi), kPi, 1e-14);
  EXPECT_TRUE(geo_is_null(geo_grid_divergence(geo_null, 1.0)));
  EXPECT_TRUE(geo_is_null(geo_grid_divergence(1.0, geo_null)));
  // Bearings north and east of two lines.
  EXPECT_NEAR(geo_grid_divergence(nee(0, 0), nee(10, 0), nee(5, 5), nee(5, 9)), kPi / 2, 1e-14);

  // Halfway the short way round, whichever comes first.
  EXPECT_NEAR(geo_bisected_bearing(kTwoPi - 0.2, 0.2), 0.0, 1e-14);
  EXPECT_NEAR(std::remainder(geo_bisected_bearing(0.2, kTwoPi - 0.2), kTwoPi), 0.0, 1e-14);
  EXPECT_NEAR(geo_bisected_bearing(0.0, kPi / 2), kPi / 4, 1e-14);
}

TEST(GeoFunctions, ObservationsByHand) {
  // Station (100, 200, 50), instrument 1.5 m high, target (110, 210, 60) with a 0 m target.
  geo_nee station = nee(100, 200, 50);
  geo_hvd obs{};
  geo_calc_obs(station, 1.5, nee(110, 210, 60), 0.0, obs, 1.0);
  EXPECT_NEAR(obs.horizontal, kPi / 4, 1e-14);
  EXPECT_NEAR(obs.vertical, kPi / 2 - std::atan2(8.5, std::sqrt(200.0)), 1e-14);
  EXPECT_NEAR(obs.distance, std::sqrt(200.0 + 8.5 * 8.5), 1e-12);

  // A second-face observation turned into the first face.
  geo_hvd face2{1.0, kTwoPi - 1.2, 30.0};
  geo_normalise_obs(face2);
  EXPECT_NEAR(face2.horizontal, 1.0 + kPi, 1e-14);
  EXPECT_NEAR(face2.vertical, 1.2, 1e-14);
  EXPECT_EQ(face2.distance, 30.0);
  geo_hvd face2NoHz{geo_null, 4.0, 1.0};
  geo_normalise_obs(face2NoHz);
  EXPECT_TRUE(geo_is_null(face2NoHz.horizontal));
  EXPECT_NEAR(face2NoHz.vertical, kTwoPi - 4.0, 1e-14);

  // Unknown inputs: the reduction gives an unknown position, the observation is not touched.
  geo_nee out = nee(1, 2, 3);
  geo_reduce_obs(geo_hvd{1.0, geo_null, 10.0}, station, 1.5, out, 1.0);
  EXPECT_TRUE(geo_is_null(out.northing) && geo_is_null(out.easting) && geo_is_null(out.elevation));
  geo_hvd untouched{7, 8, 9};
  geo_calc_obs(station, geo_null, nee(110, 210, 60), 0.0, untouched, 1.0);
  geo_calc_obs(station, 1.5, nee(110, 210, geo_null), 0.0, untouched, 1.0);
  EXPECT_EQ(untouched.horizontal, 7.0);
  EXPECT_EQ(untouched.distance, 9.0);
}

TEST(GeoFunctions, ReduceUndoesCalcWithReciprocalScales) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> d(-500.0, 500.0), z(-30.0, 30.0);
  geo_nee station = nee(5000, 3000, 120);
  for (double scale : {1.0, 0.9996, 1.0004}) {
    for (int i = 0; i < 50; ++i) {
      geo_nee target = nee(station.northing + d(rng), station.easting + d(rng), station.elevation + z(rng));
      geo_hvd obs{};
      geo_calc_obs(station, 1.6, target, 0.0, obs, scale);
      EXPECT_GE(obs.vertical, 0.0);
      EXPECT_LE(obs.vertical, kPi);
      geo_nee back{};
      geo_reduce_obs(obs, station, 1.6, back, 1.0 / scale);
      EXPECT_NEAR(back.northing, target.northing, 1e-9);
      EXPECT_NEAR(back.easting, target.easting, 1e-9);
      EXPECT_NEAR(back.elevation, target.elevation, 1e-9);
    }
  }
}

TEST(GeoFunctions, DistancesAndEquality) {
  geo_nee a = nee(1, 2, 3), b = nee(4, 6, 15);
  EXPECT_DOUBLE_EQ(geo_horz_dist(a, b), 5.0);
  EXPECT_DOUBLE_EQ(geo_horz_distSq(a, b), 25.0);
  EXPECT_DOUBLE_EQ(geo_slope_dist(a, b), 13.0);
  EXPECT_DOUBLE_EQ(geo_vert_dist(a, b), 12.0);
  EXPECT_DOUBLE_EQ(geo_triangle_area(nee(0, 0), nee(0, 4), nee(3, 0)), 6.0);

  // Strictly below 0.0005 in each coordinate.
  EXPECT_EQ(nee_equal(nee(0, 0, 0), nee(0.00049, -0.00049, 0.00049)), 1);
  EXPECT_EQ(nee_equal(nee(0, 0, 0), nee(0.0005, 0, 0)), 0);
  EXPECT_EQ(nee_equal(nee(0, 0, 0), nee(0, 0, -0.0005)), 0);

  EXPECT_TRUE(geo_dist_equal(geo_null, geo_null));
  EXPECT_TRUE(geo_dist_equal(geo_null, 0.0001));
  EXPECT_TRUE(geo_dist_equal(1.0, 1.0004));
  EXPECT_FALSE(geo_dist_equal(1.0, 1.0006));
}

TEST(GeoFunctions, LlhEqualMeasuresInSpace) {
  const double lat = 0.8, lon = 0.2;
  double m, n;
  _wgs84curvature(lat, m, n);
  // 0.4 mm and 0.6 mm north along the meridian.
  EXPECT_EQ(llh_equal(geo_llh{lat, lon, 10}, geo_llh{lat + 0.0004 / m, lon, 10}), 1);
  EXPECT_EQ(llh_equal(geo_llh{lat, lon, 10}, geo_llh{lat + 0.0006 / m, lon, 10}), 0);
  EXPECT_EQ(llh_equal(geo_llh{lat, lon, 10}, geo_llh{lat, lon, 10.0006}), 0);
  // The all-zero triple is the point on the equator at the prime meridian.
  EXPECT_EQ(llh_equal(geo_llh{0, 0, 0}, geo_llh{0, 0, 0}), 1);
  EXPECT_EQ(llh_equal(geo_llh{0, 0, 0}, geo_llh{0, 0, 0.0003}), 1);
  EXPECT_EQ(llh_equal(geo_llh{1e-12, 0, 0}, geo_llh{0, 0, 0}), 1);
  EXPECT_EQ(llh_equal(geo_llh{0, 0, 0}, geo_llh{0, 0, 1}), 0);
}

TEST(GeoFunctions, Gradients) {
  EXPECT_NEAR(geo_gradient(nee(0, 0, 0), nee(3, 4, 5)), kPi / 4, 1e-14);
  EXPECT_NEAR(geo_gradient2(nee(0, 0, 0), nee(3, 4, -2.5)), -0.5, 1e-14);
  // Closer than 0.0001 in plan: vertical, and level counts as downwards.
  EXPECT_EQ(geo_gradient(nee(0, 0, 5), nee(0.00005, 0, 5)), -kPi / 2);
  EXPECT_EQ(geo_gradient(nee(0, 0, 5), nee(0.00005, 0, 6)), kPi / 2);
  EXPECT_EQ(geo_gradient2(nee(0, 0, 5), nee(0, 0, 6)), 2e100);
  EXPECT_EQ(geo_gradient2(nee(0, 0, 5), nee(0, 0, 5)), -2e100);
  // The vector form counts the zero vector as upwards.
  EXPECT_EQ(geo_vector_gradient(geo_vector{0, 0, 0}), kPi / 2);
  EXPECT_EQ(geo_vector_gradient(geo_vector{0, 0.00005, -1}), -kPi / 2);
  EXPECT_NEAR(geo_vector_gradient(geo_vector{3, 4, 5}), kPi / 4, 1e-14);
  EXPECT_NEAR(geo_vector_x_component_gradient(geo_vector{2, 99, -2}), -kPi / 4, 1e-14);
  EXPECT_EQ(geo_vector_x_component_gradient(geo_vector{0, 99, 0}), kPi / 2);
  EXPECT_NEAR(geo_vector_y_component_gradient(geo_vector{99, 2, 2}), kPi / 4, 1e-14);
  EXPECT_EQ(geo_vector_y_component_gradient(geo_vector{99, 0, -1}), -kPi / 2);
}

TEST(GeoFunctions, CentroidAndFollow) {
  geo_nee mid{};
  geo_grid_centroid(nee(0, 0, 2), nee(10, 20, 4), mid);
  EXPECT_EQ(mid.northing, 5.0);
  EXPECT_EQ(mid.easting, 10.0);
  EXPECT_EQ(mid.elevation, 3.0);
  geo_grid_centroid(nee(0, 0, geo_null), nee(10, 20, 4), mid);
  EXPECT_EQ(mid.northing, 5.0);
  EXPECT_TRUE(geo_is_null(mid.elevation));
  geo_grid_centroid(nee(geo_null, 0, 1), nee(10, 20, 4), mid);
  EXPECT_TRUE(geo_is_null(mid.northing) && geo_is_null(mid.easting) && geo_is_null(mid.elevation));

  geo_nee out{};
  geo_grid_follow(nee(100, 200, 10), kPi / 2, 10.0, std::atan(0.1), out);
  EXPECT_NEAR(out.northing, 100.0, 1e-12);
  EXPECT_NEAR(out.easting, 210.0, 1e-12);
  EXPECT_NEAR(out.elevation, 11.0, 1e-12);
  geo_grid_follow(nee(100, 200, 10), 0.0, 10.0, kPi / 2, out); // vertical: the elevation stays
  EXPECT_NEAR(out.northing, 110.0, 1e-12);
  EXPECT_EQ(out.elevation, 10.0);
  geo_grid_follow2(nee(100, 200, geo_null), kPi, 4.0, 0.0, out); // level: an unknown stays unknown
  EXPECT_NEAR(out.northing, 96.0, 1e-12);
  EXPECT_TRUE(geo_is_null(out.elevation));
  geo_grid_follow2(nee(100, 200, 10), kPi, 4.0, -0.25, out);
  EXPECT_NEAR(out.elevation, 9.0, 1e-12);
  geo_grid_follow3(nee(100, 200, 10), 3 * kPi / 2, 4.0, 2.5, out);
  EXPECT_NEAR(out.easting, 196.0, 1e-12);
  EXPECT_EQ(out.elevation, 12.5);
}

TEST(GeoFunctions, PointInPolygon) {
  // The square (0,0), (0,10), (10,10), (10,0) and an L-shaped, concave ring.
  const geo_nee square[] = {nee(0, 0), nee(0, 10), nee(10, 10), nee(10, 0)};
  const geo_nee ell[] = {nee(0, 0), nee(0, 10), nee(4, 10), nee(4, 4), nee(10, 4), nee(10, 0)};
  struct Case {
    const geo_nee *poly;
    int n;
    geo_nee p;
    int inside;
  } cases[] = {
      {square, 4, nee(5, 5), 1},  {square, 4, nee(5, 15), 0}, {square, 4, nee(10, 10), 1}, {square, 4, nee(-1, 5), 0},
      {ell, 6, nee(2, 8), 1},     {ell, 6, nee(8, 2), 1},     {ell, 6, nee(8, 8), 0},      {ell, 6, nee(4, 4), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.northing << " " << c.p.easting);
    EXPECT_EQ(geo_point_in_poly(c.n, c.poly, &c.p), c.inside);
  }
  geo_nee p = nee(5, 5);
  EXPECT_EQ(geo_point_in_poly(0, square, &p), 0);

  // With a tolerance band, a point just outside an edge counts as inside.
  geo_nee nearEdge = nee(5, 10.25);
  EXPECT_EQ(geo_point_in_poly(4, square, &nearEdge), 0);
  EXPECT_EQ(geo_point_in_poly_2(4, square, &nearEdge, 0.5), 1);
  EXPECT_EQ(geo_point_in_poly_2(4, square, &nearEdge, 0.125), 0);
  geo_nee inside = nee(5, 5);
  EXPECT_EQ(geo_point_in_poly_2(4, square, &inside, 0.125), 1);
}

TEST(GeoFunctions, PointOnLineAndPolyline) {
  // Both bounds of the segment test are inclusive.
  geo_nee a = nee(0, 0), b = nee(0, 10);
  EXPECT_EQ(geo_point_on_line(a, b, nee(0, 10.5), 0.5), 1);
  EXPECT_EQ(geo_point_on_line(a, b, nee(0, 10.5000001), 0.5), 0);
  EXPECT_EQ(geo_point_on_line(a, b, nee(0, -0.5), 0.5), 1);
  EXPECT_EQ(geo_point_on_line(a, b, nee(0.25, 5), 0.5), 1);
  EXPECT_EQ(geo_point_on_line(a, b, nee(0.75, 5), 0.5), 0);
  EXPECT_EQ(geo_point_on_line(a, b, a, 0.0), 1);

  // The ring's closing edge counts; the band is strict.
  const geo_nee tri[] = {nee(0, 0), nee(0, 10), nee(10, 0)};
  geo_nee onClosing = nee(5, 0.25);
  EXPECT_EQ(geo_point_on_polyline(3, tri, &onClosing, 0.5), 1);
  geo_nee exactlyTolOff = nee(-0.5, 5);
  EXPECT_EQ(geo_point_on_polyline(3, tri, &exactlyTolOff, 0.5), 0);
  geo_nee justInside = nee(-0.4375, 5);
  EXPECT_EQ(geo_point_on_polyline(3, tri, &justInside, 0.5), 1);
  geo_nee vertex = nee(10, 0);
  EXPECT_EQ(geo_point_on_polyline(3, tri, &vertex, 0.0), 1);
  geo_nee centre = nee(3, 3);
  EXPECT_EQ(geo_point_on_polyline(3, tri, &centre, 0.5), 0);
  // A zero-length edge matches only at its vertex.
  const geo_nee dup[] = {nee(0, 0), nee(0, 0)};
  geo_nee near = nee(0.1, 0);
  EXPECT_EQ(geo_point_on_polyline(2, dup, &near, 0.5), 0);
}

TEST(GeoFunctions, SegmentsCross) {
  EXPECT_EQ(geo_lines_cross(nee(0, 0), nee(10, 10), nee(0, 10), nee(10, 0)), 1);
  EXPECT_EQ(geo_lines_cross(nee(0, 0), nee(10, 10), nee(1, 0), nee(11, 10)), 0); // parallel
  EXPECT_EQ(geo_lines_cross(nee(0, 0), nee(4, 4), nee(0, 10), nee(10, 0)), 0);   // short of it
}

TEST(GeoFunctions, RayIntersection) {
  geo_nee out{};
  // From (0, 0) north-east and from (0, 10) north-west: they meet at (5, 5).
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(0, 10), kPi / 4, 7 * kPi / 4, out), 1);
  EXPECT_NEAR(out.northing, 5.0, 1e-12);
  EXPECT_NEAR(out.easting, 5.0, 1e-12);
  EXPECT_TRUE(geo_is_null(out.elevation));
  // The first ray runs due north, the second due west.
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(5, 10), 0.0, 3 * kPi / 2, out), 1);
  EXPECT_NEAR(out.northing, 5.0, 1e-12);
  EXPECT_NEAR(out.easting, 0.0, 1e-12);
  // The second ray runs due south.
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(20, 5), kPi / 4, kPi, out), 1);
  EXPECT_NEAR(out.northing, 5.0, 1e-12);
  EXPECT_NEAR(out.easting, 5.0, 1e-12);
  // Parallel and opposite rays never meet.
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(0, 10), 0.3, 0.3, out), 0);
  EXPECT_TRUE(geo_is_null(out.northing) && geo_is_null(out.easting));
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(0, 10), kPi / 2, 3 * kPi / 2, out), 0);
  // The lines meet behind the first start.
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(0, 10), 5 * kPi / 4, 7 * kPi / 4, out), 0);
  EXPECT_TRUE(geo_is_null(out.northing));
  // The meeting point is the second start itself.
  EXPECT_EQ(geo_grid_bb_intersect(nee(0, 0), nee(0, 10), kPi / 2, 0.3, out), 1);
  EXPECT_NEAR(out.easting, 10.0, 1e-12);
}

TEST(GeoFunctions, Arcs) {
  EXPECT_EQ(geo_arc_angle_to_length(0.5, 20.0), 10.0);
  EXPECT_TRUE(geo_is_null(geo_arc_angle_to_length(geo_null, 20.0)));
  EXPECT_EQ(geo_arc_length_to_angle(10.0, -5.0), -2.0);
  EXPECT_TRUE(geo_is_null(geo_arc_length_to_angle(10.0, 0.0004)));
  EXPECT_TRUE(geo_is_null(geo_arc_length_to_angle(10.0, geo_null)));

  // Half the chord whose mid-ordinate is dev: on a radius of 100 and dev 0.5, the half chord
  // satisfies c^2 = dev (2R - dev).
  EXPECT_DOUBLE_EQ(geo_arc_to_chord(100.0, 0.5), std::sqrt(99.75));
  EXPECT_EQ(geo_arc_to_chord(0.3, 0.5), 0.6);
  EXPECT_TRUE(geo_is_null(geo_arc_to_chord(2e100, 0.5)));
  EXPECT_TRUE(geo_is_null(geo_arc_to_chord(geo_null, 0.5)));
  EXPECT_TRUE(geo_is_null(geo_arc_to_chord(100.0, geo_null)));

  EXPECT_EQ(geo_spiral_deflection(10.0, 100.0), 1.0);
  EXPECT_EQ(geo_spiral_deflection(-1.0, 100.0), 0.0);
}

// x = integral of cos(s^2 / b), y = integral of sin(s^2 / b) from 0 to l (Simpson's rule).
void fresnel(double l, double b, double &x, double &y) {
  const int n = 20000;
  double h = l / n;
  x = y = 0.0;
  for (int i = 0; i <= n; ++i) {
    double s = i * h;
    double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    x += w * std::cos(s * s / b);
    y += w * std::sin(s * s / b);
  }
  x *= h / 3;
  y *= h / 3;
}

TEST(GeoFunctions, ClothoidDeltas) {
  struct Case {
    double l, b;
    double x, y; // recorded values
  } cases[] = {
      {50.0, 10000.0, 49.688402920, 4.148102427},
      {200.0, 40000.0, 180.9048476, 62.0536603},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.l);
    double x, y;
    geo_spiral_deltas(c.l, c.b, 1e-5, x, y);
    EXPECT_NEAR(x, c.x, 1e-6);
    EXPECT_NEAR(y, c.y, 1e-6);
    double fx, fy;
    fresnel(c.l, c.b, fx, fy);
    EXPECT_NEAR(x, fx, 1e-5);
    EXPECT_NEAR(y, fy, 1e-5);
  }
  // A tolerance that no term can meet.
  double x = 1, y = 1;
  geo_spiral_deltas(50.0, 10000.0, 0.0, x, y);
  EXPECT_TRUE(geo_is_null(x));
  EXPECT_TRUE(geo_is_null(y));
}

TEST(GeoFunctions, Vectors) {
  geo_vector a{3, 4, 12}, b{0, 0, 0};
  EXPECT_EQ(geo_vector_len(a), 13.0);
  EXPECT_EQ(geo_vector_length(a, b), 13.0);
  EXPECT_NEAR(geo_vector_direction(geo_vector{1, 0, 0}), kPi / 2, 1e-15);
  EXPECT_NEAR(geo_vector_direction(geo_vector{-1, -1, 0}), 5 * kPi / 4, 1e-15);
  geo_vector sum{};
  geo_vector_add(a, geo_vector{1, 1, 1}, sum);
  EXPECT_EQ(sum.x, 4.0);
  EXPECT_EQ(sum.z, 13.0);
  geo_vector &r = geo_vector_reverse(a);
  EXPECT_EQ(&r, &a);
  EXPECT_EQ(a.x, -3.0);
  EXPECT_EQ(a.y, -4.0);
  EXPECT_EQ(a.z, -12.0);
}

} // namespace
