// The z-grid evaluated as a surface: interpolation worked out by hand, planes reproduced on a
// turned grid (elevations and slopes against the plane's own gradient), and sections.
#include "surfaces/CGeoZGridIterator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoZGrid.h"

namespace {

void Put(CGeoZGrid &g, int c, int r, float z) { ASSERT_TRUE(g.SetValue(c, r, &z, nullptr, nullptr, nullptr, nullptr)); }

// The world position of grid coordinates (x, y).
CGeoPoint At(const CGeoZGrid &g, double x, double y) {
  double e, n;
  g.TransformFromGrid(x, y, e, n);
  return CGeoPoint(n, e, 0.0);
}

TEST(CGeoZGridIteratorTest, InterpolationBetweenCellCentres) {
  CGeoZGrid g;
  ASSERT_TRUE(g.SetGrid(0.0, 0.0, 0.0, 1.0, 2, 2));
  Put(g, 0, 0, 0.0f);
  Put(g, 1, 0, 1.0f);
  Put(g, 0, 1, 1.0f);
  Put(g, 1, 1, 2.0f);
  CGeoZGridIterator it(&g, 0.25);
  CGeoPoint centre = At(g, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(it.Elevation(centre), 1.25); // 1.0 plus the offset
  CGeoPoint outside = At(g, 2.5, 1.0);
  EXPECT_TRUE(geo_is_null(it.Elevation(outside)));
  CGeoZGridIterator none;
  EXPECT_TRUE(geo_is_null(none.Elevation(centre)));

  // One corner missing: the plane through the other three, inside their triangle only.
  it.SetAdditionalOffset(0.0);
  Put(g, 0, 0, 10.0f);
  Put(g, 1, 0, 20.0f);
  Put(g, 0, 1, 30.0f);
  ASSERT_TRUE(g.SetData(1, 1, nullptr));
  CGeoPoint p06 = At(g, 1.1, 1.1), p04 = At(g, 0.9, 0.9);
  EXPECT_TRUE(geo_is_null(it.Elevation(p06)));
  EXPECT_NEAR(it.Elevation(p04), 10 + 0.4 * 10 + 0.4 * 20, 1e-12);
  // z00 missing instead: the plane through (1,0)=20, (0,1)=30, (1,1)=40 is 10 + 10 tx + 20 ty.
  Put(g, 1, 1, 40.0f);
  ASSERT_TRUE(g.SetData(0, 0, nullptr));
  EXPECT_NEAR(it.Elevation(p06), 10 + 6 + 12, 1e-12);
  EXPECT_TRUE(geo_is_null(it.Elevation(p04)));
  // Two missing: nothing.
  ASSERT_TRUE(g.SetData(1, 0, nullptr));
  EXPECT_TRUE(geo_is_null(it.Elevation(p06)));

  // A point on the last column's centre line is evaluated in the last cell pair (tx = 1).
  CGeoZGrid h;
  ASSERT_TRUE(h.SetGrid(0.0, 0.0, 0.0, 1.0, 3, 2));
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) Put(h, c, r, float(10 * c + r));
  CGeoZGridIterator last(&h, 0.0);
  CGeoPoint onLine = At(h, 2.5, 0.5), beyond = At(h, 2.6, 0.5);
  EXPECT_DOUBLE_EQ(last.Elevation(onLine), 20.0);
  EXPECT_TRUE(geo_is_null(last.Elevation(beyond)));

  int column = -9, row = -9;
  CGeoPoint half = At(h, 2.5, 1.2);
  ASSERT_NE(last.FindNearestGridPoint(half, column, row), 0);
  EXPECT_EQ(column, 3); // a fraction of 0.5 rounds up here
  EXPECT_EQ(row, 1);
  CGeoPoint away = At(h, 7.0, 1.0);
  EXPECT_EQ(last.FindNearestGridPoint(away, column, row), 0);
}

// A plane sampled at the cell centres of a turned grid comes back exactly between them.
class PlaneGrid : public ::testing::Test {
protected:
  static double Plane(double e, double n) { return 50.0 + 0.1 * (e - 500.0) - 0.05 * (n - 800.0); }
  void SetUp() override {
    ASSERT_TRUE(m_grid.SetGrid(500.0, 800.0, 0.3, 2.0, 10, 10));
    for (int c = 0; c < 10; ++c)
      for (int r = 0; r < 10; ++r)
        Put(m_grid, c, r, float(Plane(m_grid.GridCellCentreEasting(c, r), m_grid.GridCellCentreNorthing(c, r))));
  }
  CGeoZGrid m_grid;
};

TEST_F(PlaneGrid, ElevationsAndSlopesOfAPlane) {
  CGeoZGridIterator it(&m_grid, 0.5);
  for (auto [x, y] : {std::pair{0.5, 0.5}, {3.7, 8.2}, {9.5, 9.5}, {5.0, 1.3}}) {
    CGeoPoint p = At(m_grid, x, y);
    EXPECT_NEAR(it.Elevation(p), Plane(p.Easting(), p.Northing()) + 0.5, 1e-4) << x << "," << y;
  }
  CGeoPoint p = At(m_grid, 4.2, 6.9);
  p.SetGridElevation(0.0);
  for (double azimuth : {0.0, 0.7, 2.0, 4.5}) {
    CGeoPoint result;
    double along = 9, across = 9;
    it.Intersection(p, azimuth, result, along, across);
    EXPECT_NEAR(result.Elevation(), Plane(p.Easting(), p.Northing()) + 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(result.Easting(), p.Easting());
    EXPECT_NEAR(along, std::atan(0.1 * std::sin(azimuth) - 0.05 * std::cos(azimuth)), 1e-5) << azimuth; // float cells
    EXPECT_NEAR(across, std::atan(0.1 * std::cos(azimuth) + 0.05 * std::sin(azimuth)), 1e-5) << azimuth;
  }
  // Without an elevation on the point, or outside: no position, slopes untouched.
  CGeoPoint flat = At(m_grid, 4.2, 6.9);
  flat.SetGridElevation(geo_null);
  CGeoPoint far = At(m_grid, 40.0, 6.9);
  far.SetGridElevation(0.0);
  for (CGeoPoint *q : {&flat, &far}) {
    CGeoPoint result(1, 2, 3);
    double along = 9, across = 9;
    it.Intersection(*q, 0.0, result, along, across);
    EXPECT_TRUE(geo_is_null(result.Northing()));
    EXPECT_EQ(along, 9.0);
    EXPECT_EQ(across, 9.0);
  }
}

TEST_F(PlaneGrid, SectionPointsLieOnThePlane) {
  CGeoZGridIterator it(&m_grid, 0.0);
  CGeoPoint a = At(m_grid, 1.2, 2.1), b = At(m_grid, 8.7, 7.4);
  CGeoSection s(a, b);
  it.Section(s);
  ASSERT_GT(s.NumberOfSegments(), 8);
  for (int i = 0; i < s.NumberOfSegments(); ++i) {
    ASSERT_EQ(s.NthSegmentType(i), geosect_OnSurface) << i;
    geo_nee at;
    s.StationPt(s.NthStation(i), at);
    EXPECT_NEAR(s.NthElevation(i), Plane(at.easting, at.northing), 1e-4) << i;
  }
  EXPECT_NEAR(s.Start().elevation, Plane(a.Easting(), a.Northing()), 1e-4);
}

TEST(CGeoZGridIteratorTest, SectionsStopAtEachCentreLineAndMarkGaps) {
  // Elevation 10 + column: along a row the profile rises 1 m per cell.
  CGeoZGrid g;
  ASSERT_TRUE(g.SetGrid(0.0, 0.0, 0.0, 1.0, 6, 3));
  for (int c = 0; c < 6; ++c)
    for (int r = 0; r < 3; ++r) Put(g, c, r, float(10 + c));
  CGeoZGridIterator it(&g, 0.0);
  geo_nee start{1.0, 2.3, 0.0}, end{1.0, 5.2, 0.0};
  CGeoSection s(start, end);
  it.Section(s);
  const double offsets[] = {0.0, 0.2, 1.2, 2.2, 2.9};
  ASSERT_EQ(s.NumberOfSegments(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(s.NthStation(i), offsets[i], 1e-9) << i;
    EXPECT_NEAR(s.NthElevation(i), 10 + (2.3 + offsets[i] - 0.5), 1e-5) << i;
    EXPECT_EQ(s.NthUserDWORD(i), 0x10000000u);
  }
  EXPECT_NEAR(s.Start().elevation, 11.8, 1e-5);

  // From a gap into data: the first point is a gap point at the first known elevation.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) ASSERT_TRUE(g.SetData(c, r, nullptr));
  CGeoSection t(geo_nee{1.0, 0.7, 0.0}, geo_nee{1.0, 5.2, 0.0});
  it.Section(t);
  ASSERT_GE(t.NumberOfSegments(), 2);
  EXPECT_EQ(t.NthSegmentType(0), geosect_Gap);
  EXPECT_NEAR(t.NthStation(0), 2.8, 1e-9);
  EXPECT_NEAR(t.NthElevation(0), 13.0, 1e-5);
  EXPECT_EQ(t.NthSegmentType(1), geosect_OnSurface);
  EXPECT_TRUE(geo_is_null(t.Start().elevation));

  // Down the column axis (x kept) and leaving the data: an unset point ends the surface.
  CGeoSection u(geo_nee{2.5, 4.5, 0.0}, geo_nee{-3.0, 4.5, 0.0});
  it.Section(u);
  ASSERT_GE(u.NumberOfSegments(), 2);
  EXPECT_EQ(u.NthSegmentType(0), geosect_OnSurface);
  EXPECT_EQ(u.NthSegmentType(u.NumberOfSegments() - 1), geosect_Gap);
  EXPECT_TRUE(geo_is_null(u.NthElevation(u.NumberOfSegments() - 1)));
}

} // namespace
