// The geometric point: its forms, the lazy conversions and their caching, instrument stations
// and observations, and the grid comparisons. The calibration here is a stand-in with a simple
// known mapping, so that the point is tested apart from the calibration's computation.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoTransformation.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

// WGS84 (lat, lon, h) <-> grid (1000 lat, 1000 lon, h + 10).
class FakeCalibration : public CGeoTransformation {
public:
  int calibrated = 1;
  int IsCalibrated() override { return calibrated; }
  int Forward(const geo_llh &in, geo_nee &out) override {
    out = geo_nee{in.latitude * 1000.0, in.longitude * 1000.0, in.height + 10.0};
    return 1;
  }
  int Reverse(const geo_nee &in, geo_llh &out) override {
    out = geo_llh{in.northing / 1000.0, in.easting / 1000.0, in.elevation - 10.0};
    return 1;
  }
};

bool all_null(const geo_nee &p) {
  return geo_is_null(p.northing) && geo_is_null(p.easting) && geo_is_null(p.elevation);
}
bool all_null(const geo_llh &p) {
  return geo_is_null(p.latitude) && geo_is_null(p.longitude) && geo_is_null(p.height);
}
bool all_null(const geo_hvd &p) {
  return geo_is_null(p.horizontal) && geo_is_null(p.vertical) && geo_is_null(p.distance);
}

} // namespace

TEST(CGeoPoint, DefaultPointConvertsOnceToUnknown) {
  CGeoPoint p;
  EXPECT_EQ(p.GetForms(), 0u);
  EXPECT_TRUE(geo_is_null(p.HI()));
  EXPECT_EQ(p.GridToGroundScalar(), 1.0);
  EXPECT_TRUE(geo_is_null(p.Northing()));
  EXPECT_EQ(p.GetForms(), GEOPT_GRID);
  EXPECT_FALSE(p.Ok2DGrid());
  EXPECT_TRUE(all_null(p.WGS84()));
}

TEST(CGeoPoint, EachSetterLeavesOnlyItsForm) {
  CGeoPoint station(100.0, 200.0, 10.0);
  CGeoPoint s;
  s.SetStation(station, 1.5);
  EXPECT_EQ(s.GetForms(), GEOPT_GRID | GEOPT_STATION);
  s.SetGrid(1.0, 2.0, 3.0);
  EXPECT_EQ(s.GetForms(), GEOPT_GRID); // a moved station is no longer prepared
  s.SetWGS84(0.1, 0.2, 3.0);
  EXPECT_EQ(s.GetForms(), GEOPT_WGS84);
  s.SetHVD(0.0, kPi / 2, 10.0, station);
  EXPECT_EQ(s.GetForms(), GEOPT_HVD);
}

TEST(CGeoPoint, WGS84ConvertsThroughTheAttachedCalibration) {
  FakeCalibration cal;

  // Attaching after the form was set invalidates it.
  CGeoPoint late;
  late.SetWGS84(0.5, 0.25, 7.0);
  late.SetTransformation(cal);
  EXPECT_EQ(late.GetForms(), 0u);
  EXPECT_TRUE(all_null(late.Grid()));

  CGeoPoint p;
  p.SetTransformation(cal);
  p.SetWGS84(0.5, 0.25, 7.0);
  EXPECT_DOUBLE_EQ(p.Northing(), 500.0);
  EXPECT_DOUBLE_EQ(p.Easting(), 250.0);
  EXPECT_DOUBLE_EQ(p.Elevation(), 17.0);
  EXPECT_EQ(p.GetForms(), GEOPT_WGS84 | GEOPT_GRID);

  // Grid to WGS84 through the reverse.
  CGeoPoint g;
  g.SetTransformation(cal);
  g.SetGrid(300.0, 400.0, 20.0);
  geo_llh w{};
  g.GetWGS84(w);
  EXPECT_DOUBLE_EQ(w.latitude, 0.3);
  EXPECT_DOUBLE_EQ(w.longitude, 0.4);
  EXPECT_DOUBLE_EQ(w.height, 10.0);

  // A copy keeps the calibration, the forms and their values.
  CGeoPoint copy(p);
  EXPECT_EQ(copy.GetTransformation(), &cal);
  EXPECT_EQ(copy.GetForms(), p.GetForms());
  EXPECT_DOUBLE_EQ(copy.WGS84Lat(), 0.5);
}

TEST(CGeoPoint, AnUnknownConversionStaysCachedUntilASetterRuns) {
  FakeCalibration cal;
  cal.calibrated = 0;
  CGeoPoint p;
  p.SetTransformation(cal);
  p.SetWGS84(0.5, 0.25, 7.0);
  EXPECT_FALSE(p.Ok2DGrid());
  cal.calibrated = 1;
  EXPECT_FALSE(p.Ok2DGrid());
  p.SetWGS84(0.5, 0.25, 7.0);
  EXPECT_TRUE(p.Ok3DGrid());

  // The WGS84 form is not made from an observation whose grid form was never read.
  CGeoPoint station;
  station.SetTransformation(cal);
  station.SetGrid(0.0, 0.0, 0.0);
  station.SetStation(station, 0.0);
  CGeoPoint q;
  q.SetTransformation(cal);
  q.SetHVD(0.0, kPi / 2, 10.0, station);
  EXPECT_TRUE(all_null(q.WGS84()));
}

TEST(CGeoPoint, StationScaleFactorFromTheCalibration) {
  struct Case {
    double factor, stored;
  } cases[] = {{0.9996, 0.9996}, {0.0004, 1.0}, {-0.0004, 1.0}, {geo_null, 1.0}, {1.0002, 1.0002}};
  for (const Case &c : cases) {
    FakeCalibration cal;
    cal.SetDefaultGridGroundValues(c.factor, 0.0);
    CGeoPoint position;
    position.SetTransformation(cal);
    position.SetGrid(1.0, 2.0, 3.0);
    CGeoPoint station;
    station.SetStation(position, 1.5);
    EXPECT_EQ(station.GridToGroundScalar(), c.stored) << c.factor;
    EXPECT_EQ(station.HI(), 1.5);
    EXPECT_EQ(station.GetTransformation(), &cal);
  }
  // Without a calibration the factor is 1.
  CGeoPoint plain(1.0, 2.0, 3.0), station;
  station.SetStation(plain, 2.0);
  EXPECT_EQ(station.GridToGroundScalar(), 1.0);
}

TEST(CGeoPoint, ObservationsFromAStation) {
  // Station (1000, 2000, 50), instrument height 1.5, grid-to-ground 0.9996. The target 30 m
  // north and 40 m east at the instrument's height: 50 m in grid, 49.98 m on the ground, level.
  FakeCalibration cal;
  cal.SetDefaultGridGroundValues(0.9996, 0.0);
  CGeoPoint mark;
  mark.SetTransformation(cal);
  mark.SetGrid(1000.0, 2000.0, 50.0);
  CGeoPoint station;
  station.SetStation(mark, 1.5);
  const double bearing = std::atan2(40.0, 30.0);

  CGeoPoint target;
  target.SetHVD(bearing, kPi / 2, 49.98, station);
  EXPECT_NEAR(target.Northing(), 1030.0, 1e-9);
  EXPECT_NEAR(target.Easting(), 2040.0, 1e-9);
  EXPECT_NEAR(target.Elevation(), 51.5, 1e-9);

  CGeoPoint grid(1030.0, 2040.0, 51.5);
  geo_hvd o{};
  grid.GetHVD(o, &station);
  EXPECT_NEAR(o.horizontal, bearing, 1e-12);
  EXPECT_NEAR(o.vertical, kPi / 2, 1e-12);
  EXPECT_NEAR(o.distance, 49.98, 1e-9);
  EXPECT_TRUE(grid.GetForms() & GEOPT_HVD);

  // Another station gets its own observation, not the one computed for the first.
  CGeoPoint otherMark(1030.0, 2000.0, 51.5), other;
  other.SetStation(otherMark, 0.0);
  const geo_hvd &fromOther = grid.HVD(&other);
  EXPECT_NEAR(fromOther.horizontal, kPi / 2, 1e-12);
  EXPECT_NEAR(fromOther.distance, 40.0, 1e-9);
  grid.GetHVD(o, &station);
  EXPECT_NEAR(o.distance, 49.98, 1e-9);

  // A given observation answers for its own station; for another it is computed anew from
  // the grid form that it gave.
  target.GetHVD(o, &other);
  EXPECT_NEAR(o.horizontal, kPi / 2, 1e-9);
  EXPECT_NEAR(o.distance, 40.0, 1e-9);
  EXPECT_NEAR(target.Northing(), 1030.0, 1e-9);

  // An observation from a station that was never prepared has no grid form.
  CGeoPoint unprepared(1000.0, 2000.0, 50.0), lost;
  lost.SetHVD(bearing, kPi / 2, 50.0, unprepared);
  EXPECT_FALSE(lost.Ok2DGrid());

  // Without an elevation there is no observation, and the form stays invalid.
  CGeoPoint flat(1030.0, 2040.0, geo_null);
  EXPECT_TRUE(all_null(flat.GetHVD(o, &station)));
  EXPECT_FALSE(flat.GetForms() & GEOPT_HVD);
  // Nor from an unprepared station.
  EXPECT_TRUE(all_null(grid.GetHVD(o, &unprepared)));
}

TEST(CGeoPoint, HeightAdjustmentsLeaveUnknownValuesUnknown) {
  CGeoPoint g(1.0, 2.0, geo_null);
  g.AdjustGridElevation(5.0);
  EXPECT_TRUE(geo_is_null(g.Elevation()));
  g.SetGridElevation(3.0);
  g.AdjustGridElevation(0.5);
  EXPECT_EQ(g.Elevation(), 3.5);

  CGeoPoint w;
  w.SetWGS84(0.1, 0.2, geo_null);
  w.AdjustWGS84Height(5.0);
  EXPECT_TRUE(geo_is_null(w.WGS84Hgt()));
  w.SetWGS84Height(10.0);
  w.AdjustWGS84Height(-2.5);
  EXPECT_EQ(w.WGS84Hgt(), 7.5);

  // Setting the elevation of a form that is not held does nothing.
  CGeoPoint none;
  none.SetGridElevation(1.0);
  none.SetWGS84Height(1.0);
  EXPECT_EQ(none.GetForms(), 0u);
}

TEST(CGeoPoint, GridEqualityIsStrict) {
  CGeoPoint a(0.0, 0.0, 0.0), b(0.0, 0.5, 0.0), c(0.0, 3.0, 4.0), unknown;
  EXPECT_EQ(a.Is2DGridEqual(b, 0.5), 0);
  EXPECT_EQ(a.Is2DGridEqual(b, 0.625), 1);
  EXPECT_EQ(a.Is3DGridEqual(c, 5.0), 0);
  EXPECT_EQ(a.Is3DGridEqual(c, 5.0625), 1);
  EXPECT_EQ(a.Is2DGridEqual(unknown, 1e9), 0);
  CGeoPoint flat(0.0, 0.0, geo_null);
  EXPECT_EQ(a.Is2DGridEqual(flat, 0.001), 1);
  EXPECT_EQ(a.Is3DGridEqual(flat, 1e9), 0);
}

TEST(CGeoPoint, GridTransformMovesOnlyCompleteGridForms) {
  CGeo7PTrans shift(10.0, 20.0, 30.0); // X easting, Y northing, Z elevation
  CGeoPoint p(1.0, 2.0, 3.0);
  p.GridTransform(shift);
  EXPECT_EQ(p.Northing(), 21.0);
  EXPECT_EQ(p.Easting(), 12.0);
  EXPECT_EQ(p.Elevation(), 33.0);
  p.GridUntransform(shift);
  EXPECT_EQ(p.Northing(), 1.0);

  CGeoPoint flat(1.0, 2.0, geo_null);
  flat.GridTransform(shift);
  EXPECT_EQ(flat.Northing(), 1.0);

  // The mask is not changed: a WGS84 form held beside the grid form keeps its old values.
  FakeCalibration cal;
  CGeoPoint w;
  w.SetTransformation(cal);
  w.SetWGS84(0.5, 0.25, 7.0);
  w.GridTransform(shift);
  EXPECT_DOUBLE_EQ(w.Northing(), 520.0);
  EXPECT_EQ(w.WGS84Lat(), 0.5);
}
