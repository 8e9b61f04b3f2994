#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "geometry/CGeo7PTrans.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

void expect_nee(const geo_nee &p, double n, double e, double z, double tol = 1e-9) {
  EXPECT_NEAR(p.northing, n, tol);
  EXPECT_NEAR(p.easting, e, tol);
  EXPECT_NEAR(p.elevation, z, tol);
}

TEST(CGeo7PTrans, NullTransformsLeavePointsAlone) {
  CGeo7PTrans identity;
  CGeo7PTrans zeroShift(0, 0, 0);
  CGeo7PTrans unitScales(geo_nee{5, 5, 5}, 0, 0, 0, 0, 0, 0, 1, 1, 1);
  for (CGeo7PTrans *t : {&identity, &zeroShift, &unitScales}) {
    EXPECT_TRUE(t->IsNullTransform());
    geo_nee p{123.25, -45.5, 7.0};
    t->Transform(p);
    EXPECT_EQ(p.northing, 123.25);
    EXPECT_EQ(p.easting, -45.5);
    EXPECT_EQ(p.elevation, 7.0);
  }
  EXPECT_EQ(identity.GetScaleSquared(), 1.0);
  EXPECT_FALSE(identity.IsInverted());
}

TEST(CGeo7PTrans, WorkedExamples) {
  // A quarter turn about the vertical through (N 100, E 200): north of it becomes east of it.
  CGeo7PTrans rot(geo_nee{100, 200, 0}, kPi / 2);
  geo_nee p{101, 200, 5};
  rot.Transform(p);
  expect_nee(p, 100, 201, 5, 1e-12);
  rot.Untransform(p);
  expect_nee(p, 101, 200, 5, 1e-12);

  // The X shift acts on the easting, the Y shift on the northing.
  CGeo7PTrans shift(1, 2, 3);
  EXPECT_FALSE(shift.IsNullTransform());
  EXPECT_EQ(shift.ShiftX(), 1.0);
  geo_nee q{0, 0, 0};
  shift.Transform(q);
  expect_nee(q, 2, 1, 3, 0.0);

  // A point without an elevation is not moved at all, not even in plan.
  geo_nee noZ{101, 200, geo_null};
  rot.Transform(noZ);
  EXPECT_EQ(noZ.northing, 101.0);
  EXPECT_EQ(noZ.easting, 200.0);
  EXPECT_TRUE(geo_is_null(noZ.elevation));
}

TEST(CGeo7PTrans, RotationMatrixIsOrthonormalAndScaledPerRow) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> ang(-kPi, kPi);
  for (int i = 0; i < 20; ++i) {
    CGeo7PTrans t(geo_nee{0, 0, 0}, ang(rng), ang(rng), ang(rng), 0, 0, 0, 1.5, 2.0, 0.5);
    double k[3][3];
    t.GetKRot(k);
    const double scales[3] = {1.5, 2.0, 0.5};
    double u[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        u[r][c] = k[r][c] / scales[r];
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        double dot = u[r][0] * u[s][0] + u[r][1] * u[s][1] + u[r][2] * u[s][2];
        EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-14);
      }
    double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                 u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    EXPECT_NEAR(det, 1.0, 1e-14);
    EXPECT_EQ(t.GetScaleSquared(), 2.25);
  }
}

TEST(CGeo7PTrans, ReverseAndInvert) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> d(-1000.0, 1000.0);
  CGeo7PTrans t(geo_nee{5000, 3000, 100}, 0.001, -0.002, 0.7, 12.5, -7.25, 1.5, 1.001, 0, 0);
  for (int i = 0; i < 50; ++i) {
    geo_nee p{5000 + d(rng), 3000 + d(rng), 100 + d(rng) / 10};
    geo_nee q = p;
    t.Transform(q);
    geo_nee r = q;
    t.Untransform(r);
    expect_nee(r, p.northing, p.easting, p.elevation, 1e-9);

    // Inverted, Transform runs the other way; inverting twice restores it.
    t.Invert();
    EXPECT_TRUE(t.IsInverted());
    geo_nee s = q;
    t.Transform(s);
    expect_nee(s, p.northing, p.easting, p.elevation, 1e-9);
    t.Invert();
    EXPECT_FALSE(t.IsInverted());
    geo_nee u = p;
    t.Transform(u);
    expect_nee(u, q.northing, q.easting, q.elevation, 0.0);
  }

  // With unequal scales the reverse (transpose over the first scale squared) is no inverse.
  CGeo7PTrans uneven(geo_nee{0, 0, 0}, 0, 0, 0.3, 0, 0, 0, 1, 2, 1);
  geo_nee p{10, 10, 10};
  uneven.Transform(p);
  uneven.Untransform(p);
  EXPECT_GT(std::fabs(p.northing - 10) + std::fabs(p.easting - 10), 1.0);

  // Set clears the inverted flag.
  t.Invert();
  t.Set(geo_nee{0, 0, 0}, 0, 0, 0, 1, 1, 1, 1, 0, 0);
  EXPECT_FALSE(t.IsInverted());
}

TEST(CGeo7PTrans, RotateVectorTurnsAboutTheOriginWithoutShift) {
  CGeo7PTrans t(geo_nee{100, 200, 0}, 0, 0, kPi / 2, 50, 60, 70, 2, 0, 0);
  geo_vector v{200, 101, 0}; // 1 m north of the origin
  t.RotateVector(v);
  EXPECT_NEAR(v.x, 2.0, 1e-12); // east, scaled, no shift, origin not added back
  EXPECT_NEAR(v.y, 0.0, 1e-12);
  EXPECT_NEAR(v.z, 0.0, 1e-12);
  t.Invert();
  geo_vector w{202, 100, 0}; // 2 m east of the origin
  t.RotateVector(w);
  EXPECT_NEAR(w.x, 0.0, 1e-12);
  EXPECT_NEAR(w.y, 1.0, 1e-12);
}

TEST(CGeo7PTrans, EulerAngles) {
  double a, b, c;
  // Single rotations: about Z gives c, about Y gives -a, about X gives -b.
  EXPECT_TRUE(CGeo7PTrans(geo_nee{0, 0, 0}, 0, 0, 0.3, 0, 0, 0, 1, 0, 0).GetEulerAnglesNED(a, b, c));
  EXPECT_NEAR(a, 0.0, 1e-15);
  EXPECT_NEAR(b, 0.0, 1e-15);
  EXPECT_NEAR(c, 0.3, 1e-15);
  EXPECT_TRUE(CGeo7PTrans(geo_nee{0, 0, 0}, 0, 0.2, 0, 0, 0, 0, 1, 0, 0).GetEulerAnglesNED(a, b, c));
  EXPECT_NEAR(a, -0.2, 1e-15);
  EXPECT_NEAR(b, 0.0, 1e-15);
  EXPECT_NEAR(c, 0.0, 1e-15);
  EXPECT_TRUE(CGeo7PTrans(geo_nee{0, 0, 0}, 0.1, 0, 0, 0, 0, 0, 1, 0, 0).GetEulerAnglesNED(a, b, c));
  EXPECT_NEAR(a, 0.0, 1e-15);
  EXPECT_NEAR(b, -0.1, 1e-15);
  // At the gimbal lock the first angle is 0 and the result false.
  EXPECT_FALSE(CGeo7PTrans(geo_nee{0, 0, 0}, -kPi / 2, 0, 0.4, 0, 0, 0, 1, 0, 0).GetEulerAnglesNED(a, b, c));
  EXPECT_EQ(a, 0.0);
  EXPECT_NEAR(b, kPi / 2, 1e-7);
  // A scaled matrix whose sine would pass 1 still gives a defined answer.
  EXPECT_FALSE(CGeo7PTrans(geo_nee{0, 0, 0}, -1.4, 0, 0, 0, 0, 0, 3, 0, 0).GetEulerAnglesNED(a, b, c));
  EXPECT_EQ(a, 0.0);
  EXPECT_FALSE(std::isnan(c));
}

TEST(CGeo7PTrans, CopiesReverseLikeTheirSource) {
  CGeo7PTrans src(geo_nee{1000, 2000, 50}, 0.01, 0.02, 1.1, 3, 4, 5, 1.0003, 0, 0);
  src.Invert();
  CGeo7PTrans copied(src);
  CGeo7PTrans assigned;
  assigned = src;
  for (CGeo7PTrans *t : {&copied, &assigned}) {
    EXPECT_TRUE(t->IsInverted());
    EXPECT_EQ(t->RotZ(), 1.1);
    EXPECT_EQ(t->ShiftZ(), 5.0);
    EXPECT_EQ(t->Origin().easting, 2000.0);
    EXPECT_EQ(t->GetScaleSquared(), src.GetScaleSquared());
    geo_nee a{1234, 2345, 60}, b = a;
    src.Untransform(a);
    t->Untransform(b);
    EXPECT_EQ(a.northing, b.northing);
    EXPECT_EQ(a.easting, b.easting);
    EXPECT_EQ(a.elevation, b.elevation);
  }
  const auto &same = assigned; // the object itself, through a reference
  assigned = same; // self-assignment keeps everything
  EXPECT_EQ(assigned.RotZ(), 1.1);
}

TEST(CGeo7PTrans, CrossAssignmentOnTwoThreadsDoesNotDeadlock) {
  // a = b on one thread and b = a on another: each assignment holds both locks, taken
  // together, so neither can wait on the other forever.
  CGeo7PTrans a(geo_nee{0, 0, 0}, 0.1, 0.2, 0.3, 1, 2, 3, 1.001, 0, 0);
  CGeo7PTrans b(geo_nee{10, 10, 10}, 0.3, 0.2, 0.1, 3, 2, 1, 0.999, 0, 0);
  std::thread t1([&] {
    for (int i = 0; i < 20000; ++i)
      a = b;
  });
  std::thread t2([&] {
    for (int i = 0; i < 20000; ++i) {
      b = a;
      geo_nee p{1, 2, 3};
      b.Transform(p);
      b.Invert();
    }
  });
  t1.join();
  t2.join();
  // Both now hold one of the two parameter sets, whole.
  for (CGeo7PTrans *t : {&a, &b}) {
    bool first = t->RotX() == 0.1 && t->ShiftX() == 1.0;
    bool second = t->RotX() == 0.3 && t->ShiftX() == 3.0;
    EXPECT_TRUE(first || second);
  }
}

} // namespace
