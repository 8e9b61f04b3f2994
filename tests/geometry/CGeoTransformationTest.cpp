// The site calibration: its model (points, seed, selection, residual queries, assignment) and
// its computation, checked against a synthetic site whose grid is made by an independent
// conformal projection (GeographicLib's transverse Mercator) rotated, scaled and shifted, with
// elevations on an inclined plane over the ellipsoidal heights.
#include <gtest/gtest.h>

#include <GeographicLib/TransverseMercator.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "geometry/CGeoTransformation.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

geotrans_CalibrationPoint MakePoint(const std::u16string &name, const geo_llh &wgs84, const geo_nee &local,
                                    uint32_t flags) {
  geotrans_CalibrationPoint p;
  std::memset(&p, 0, sizeof p);
  name.copy(p.name, 32);
  p.wgs84 = wgs84;
  p.local = local;
  p.further[0] = p.further[1] = p.further[2] = geo_null;
  p.projected = geo_nee{geo_null, geo_null, geo_null};
  p.hResidual = p.vResidual = geo_null;
  p.flags = flags;
  return p;
}

std::u16string Name(const geotrans_CalibrationPoint *p) { return p ? std::u16string(p->name) : u"(none)"; }

// The synthetic site near 45.2 N 7.6 E.
struct Site {
  static constexpr double kRotation = 0.5;
  static constexpr double kScale = 1.0002;
  static constexpr double kShiftNorth = -4321000.25;
  static constexpr double kShiftEast = 1234.5;
  static constexpr double kHeightShift = 12.345;
  static constexpr double kSlopeNorth = 2e-5;
  static constexpr double kSlopeEast = -3e-5;
  static constexpr double kRefNorth = 700000.0, kRefEast = 2500.0;

  double centralMeridian; // degrees
  GeographicLib::TransverseMercator tm{6378137.0, 1.0 / 298.257223563, 1.0};

  explicit Site(double lon0) : centralMeridian(lon0) {}

  geo_nee Local(const geo_llh &w) const {
    double x, y;
    tm.Forward(centralMeridian, w.latitude * 180.0 / kPi, w.longitude * 180.0 / kPi, x, y);
    const double c = std::cos(kRotation), s = std::sin(kRotation);
    geo_nee g;
    g.easting = kScale * (c * x + s * y) + kShiftEast;
    g.northing = kScale * (c * y - s * x) + kShiftNorth;
    g.elevation = w.height + kHeightShift + kSlopeNorth * (g.northing - kRefNorth) + kSlopeEast * (g.easting - kRefEast);
    return g;
  }
};

// Five points over about a kilometre; their mean longitude is 7.6 degrees, the site's central
// meridian, so that both projections have grid north along the meridian at the centroid.
const geo_llh kWGS84[] = {
    {deg(45.2000), deg(7.6000), 310.0}, {deg(45.2045), deg(7.6055), 352.5}, {deg(45.1962), deg(7.6061), 298.25},
    {deg(45.2031), deg(7.5938), 330.0}, {deg(45.1957), deg(7.5946), 305.75},
};

void ExpectSiteRecovered(CGeoTransformation &cal, const Site &site) {
  EXPECT_EQ(cal.IsCalibrated(), 1);
  EXPECT_NEAR(cal.HorizontalScale(), Site::kScale, 1e-8);
  EXPECT_NEAR(cal.HorizontalRotation(), Site::kRotation, 1e-8);
  EXPECT_NEAR(cal.VerticalSlopeNorth(), Site::kSlopeNorth, 1e-8);
  EXPECT_NEAR(cal.VerticalSlopeEast(), Site::kSlopeEast, 1e-8);
  EXPECT_EQ(cal.ProjectionType(), CGeoStereographic::stereo_Oblique);
  // The vertical shift is the plane's value at the grid centroid.
  const geo_nee at{cal.OriginNorth(), cal.OriginEast(), 0.0};
  EXPECT_NEAR(cal.VerticalHeightAdjustment(),
              Site::kHeightShift + Site::kSlopeNorth * (at.northing - Site::kRefNorth) +
                  Site::kSlopeEast * (at.easting - Site::kRefEast),
              1e-6);
  for (int i = 0; i < cal.NumberOfPoints(); ++i) {
    const geotrans_CalibrationPoint *p = cal.NthPoint(i);
    if (geo_is_null(p->wgs84.latitude) || (p->flags & 0x20))
      continue;
    EXPECT_LT(p->hResidual, 0.001) << i;
    EXPECT_LT(std::fabs(p->vResidual), 0.001) << i;
  }
  (void)site;
}

void ExpectPointsConvert(CGeoTransformation &cal, const Site &site) {
  // Positions inside the site that are no calibration points.
  const geo_llh probes[] = {{deg(45.2010), deg(7.6020), 320.0}, {deg(45.1970), deg(7.5990), 280.0},
                            {deg(45.2040), deg(7.5950), 400.0}};
  for (const geo_llh &w : probes) {
    const geo_nee truth = site.Local(w);
    CGeoPoint p;
    p.SetTransformation(cal);
    p.SetWGS84(w);
    EXPECT_NEAR(p.Northing(), truth.northing, 0.001);
    EXPECT_NEAR(p.Easting(), truth.easting, 0.001);
    EXPECT_NEAR(p.Elevation(), truth.elevation, 0.001);

    CGeoPoint g;
    g.SetTransformation(cal);
    g.SetGrid(truth);
    EXPECT_NEAR(g.WGS84Lat(), w.latitude, 1e-10);
    EXPECT_NEAR(g.WGS84Lon(), w.longitude, 1e-10);
    EXPECT_NEAR(g.WGS84Hgt(), w.height, 0.001);

    // The reverse of the calibration's own forward returns the position.
    geo_nee grid{};
    ASSERT_EQ(cal.Forward(w, grid), 1);
    geo_llh back{};
    ASSERT_EQ(cal.Reverse(grid, back), 1);
    EXPECT_NEAR(back.latitude, w.latitude, 1e-11);
    EXPECT_NEAR(back.longitude, w.longitude, 1e-11);
    EXPECT_NEAR(back.height, w.height, 1e-6);
  }
}

} // namespace

TEST(CGeoTransformationSite, RecoversTheSyntheticSite) {
  Site site(7.6);
  CGeoTransformation cal;
  char16_t n = u'A';
  for (const geo_llh &w : kWGS84) {
    geotrans_CalibrationPoint p = MakePoint(std::u16string(1, n++), w, site.Local(w), 0x1 | 0x2 | 0x40);
    geotrans_Error error = static_cast<geotrans_Error>(0);
    EXPECT_EQ(cal.AddPoint(&p, &error), 1);
    EXPECT_EQ(error, 0);
  }
  EXPECT_EQ(cal.NumberOfCalibratedPoints(), 5);

  EXPECT_NEAR(cal.OriginLon(), deg(7.6), 1e-15);
  ExpectSiteRecovered(cal, site);
  EXPECT_LT(cal.MaxHResidual(), 0.001);
  EXPECT_LT(cal.MaxVResidual(), 0.001);
  ExpectPointsConvert(cal, site);

  // The extents are those of the local positions.
  double minE = 1e300, maxN = -1e300;
  for (const geo_llh &w : kWGS84) {
    minE = std::min(minE, site.Local(w).easting);
    maxN = std::max(maxN, site.Local(w).northing);
  }
  EXPECT_EQ(cal.MinEasting(), minE);
  EXPECT_EQ(cal.MaxNorthing(), maxN);
}

TEST(CGeoTransformationSite, AnExcludedPointAndOneWithoutWGS84TakeNoPart) {
  Site site(7.6);
  CGeoTransformation cal;
  char16_t n = u'A';
  for (const geo_llh &w : kWGS84) {
    geotrans_CalibrationPoint p = MakePoint(std::u16string(1, n++), w, site.Local(w), 0x1 | 0x2 | 0x40);
    cal.AddPoint(&p, nullptr);
  }
  // Excluded, with a local position 5 cm off: it neither moves the fit nor the extents, but
  // gets its residuals.
  const geo_llh wx{deg(45.2090), deg(7.6100), 500.0};
  geo_nee lx = site.Local(wx);
  lx.northing += 0.03;
  lx.easting += 0.04;
  lx.elevation -= 0.02;
  geotrans_CalibrationPoint excluded = MakePoint(u"X", wx, lx, 0x1 | 0x2 | 0x20 | 0x40);
  EXPECT_EQ(cal.AddPoint(&excluded, nullptr), 1);
  // Horizontal and vertical but without a WGS84 position (its flag 0x40 goes): it must not
  // pull the projection's origin towards latitude and longitude 0, nor enter the fits as 0.
  const geo_nee lm = site.Local(geo_llh{deg(45.1990), deg(7.6030), 300.0});
  geotrans_CalibrationPoint missing =
      MakePoint(u"M", geo_llh{geo_null, geo_null, geo_null}, lm, 0x1 | 0x2 | 0x40);
  geotrans_Error error = static_cast<geotrans_Error>(0);
  EXPECT_EQ(cal.AddPoint(&missing, &error), 1);
  EXPECT_EQ(error, 0);

  EXPECT_EQ(cal.NumberOfCalibratedPoints(), 6);
  EXPECT_NEAR(cal.OriginLat(), (kWGS84[0].latitude + kWGS84[1].latitude + kWGS84[2].latitude +
                                kWGS84[3].latitude + kWGS84[4].latitude) / 5.0,
              1e-15);
  EXPECT_NEAR(cal.OriginLon(), deg(7.6), 1e-15);
  ExpectSiteRecovered(cal, site);
  ExpectPointsConvert(cal, site);

  const geotrans_CalibrationPoint *x = cal.NthPoint(5);
  // The two conformal projections differ by a few tenths of a millimetre at its distance.
  EXPECT_NEAR(x->hResidual, 0.05, 0.001);
  EXPECT_NEAR(x->vResidual, -0.02, 0.001);
  EXPECT_LT(cal.MaxEasting(), lx.easting); // not in the extents
  // The largest residuals are the excluded point's: it is still a horizontal and vertical one.
  int index = -1;
  double value = 0.0;
  cal.GetMaxHResidual(&index, &value);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(value, x->hResidual);
  cal.GetMaxVResidual(&index, &value);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(value, -x->vResidual);
  const geotrans_CalibrationPoint *m = cal.NthPoint(6);
  EXPECT_TRUE(geo_is_null(m->hResidual));
  EXPECT_TRUE(geo_is_null(m->vResidual));
  EXPECT_EQ(m->flags & 0x40, 0u);
}

TEST(CGeoTransformation, NewCalibrationIsNotCalibrated) {
  CGeoTransformation cal;
  EXPECT_EQ(cal.IsCalibrated(), 0);
  geo_nee out{1.0, 2.0, 3.0};
  EXPECT_EQ(cal.Forward(geo_llh{0.7, 0.1, 10.0}, out), 0);
  EXPECT_EQ(out.northing, 1.0);
  EXPECT_EQ(out.elevation, 3.0);
  EXPECT_TRUE(geo_is_null(cal.OriginEast()) && geo_is_null(cal.OriginNorth()) && geo_is_null(cal.OriginLat()) &&
              geo_is_null(cal.OriginLon()));
  EXPECT_TRUE(geo_is_null(cal.HorizontalScale()));
  EXPECT_TRUE(geo_is_null(cal.HorizontalRotation()));
  EXPECT_TRUE(geo_is_null(cal.VerticalHeightAdjustment()));
  EXPECT_EQ(static_cast<int>(cal.ProjectionType()), 4);
  int index = 7;
  double value = 0.0;
  cal.GetMaxHResidual(&index, &value);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(geo_is_null(value));
  EXPECT_EQ(cal.GetAvgBLHScale(1.0, 2.0, 3.0), 1.0);
  EXPECT_EQ(cal.GetAvgGridScale(1.0, 2.0, 3.0), 1.0);
  double sn = 0.0, se = 0.0;
  EXPECT_EQ(cal.GeoidSlopes(0.0, 0.0, 0.0, sn, se), 0);
  EXPECT_TRUE(geo_is_null(sn) && geo_is_null(se));
  EXPECT_EQ(cal.NthPoint(0), nullptr);
  geotrans_CalibrationPoint p;
  EXPECT_EQ(cal.GetNthPoint(0, &p), 0);
  EXPECT_EQ(cal.Recompute(nullptr), 1);
}

namespace {

// A small calibration: points on a 100 m square near 45 N whose local grid is the
// calibration's own projection, so that it is nearly an identity.
struct SmallSite : ::testing::Test {
  CGeoTransformation cal;
  static geo_llh At(double dn, double de, double h) {
    const double lat = deg(45.0), lon = deg(10.0);
    double m, n;
    _wgs84curvature(lat, m, n);
    return geo_llh{lat + dn / m, lon + de / (n * std::cos(lat)), h};
  }
  void Add(const std::u16string &name, double dn, double de, double h, double z, uint32_t flags) {
    geotrans_CalibrationPoint p = MakePoint(name, At(dn, de, h), geo_nee{5000.0 + dn, 3000.0 + de, z}, flags);
    cal.AddPoint(&p, nullptr);
  }
};

} // namespace

TEST_F(SmallSite, OnePointUsesTheDefaults) {
  cal.SetDefaultScaleAndRotation(1.5, 0.25); // stored; no calibrated point yet
  Add(u"P", 0.0, 0.0, 100.0, 90.0, 0x1 | 0x40);
  EXPECT_EQ(cal.IsCalibrated(), 1);
  EXPECT_EQ(cal.HorizontalScale(), 1.5);
  EXPECT_EQ(cal.HorizontalRotation(), 0.25);
  EXPECT_LT(cal.NthHResidual(0), 1e-6);
  EXPECT_TRUE(geo_is_null(cal.NthVResidual(0))); // not a vertical point
  EXPECT_EQ(cal.VerticalHeightAdjustment(), 0.0);

  // With a single point the defaults apply at once, with the scale of its height.
  cal.SetDefaultScaleAndRotation(1.0, 0.125);
  double m, n;
  _wgs84curvature(deg(45.0), m, n);
  const double R = std::sqrt(m * n);
  EXPECT_DOUBLE_EQ(cal.HorizontalScale(), (R + 100.0) / R);
  EXPECT_EQ(cal.HorizontalRotation(), 0.125);
  EXPECT_EQ(cal.DefaultScale(), 1.0);
  cal.Recompute(nullptr);
  EXPECT_EQ(cal.HorizontalScale(), 1.0);
}

TEST_F(SmallSite, TwoPointsMapTheChordExactly) {
  // The local chord is twice as long as the measured one and turned by 90 degrees.
  geotrans_CalibrationPoint a = MakePoint(u"A", At(0.0, 0.0, 50.0), geo_nee{1000.0, 1000.0, 40.0}, 0x1 | 0x2 | 0x40);
  geotrans_CalibrationPoint b = MakePoint(u"B", At(100.0, 0.0, 50.0), geo_nee{1000.0, 1200.0, 45.0}, 0x1 | 0x2 | 0x40);
  cal.AddPoint(&a, nullptr);
  cal.AddPoint(&b, nullptr);
  EXPECT_EQ(cal.IsCalibrated(), 1);
  EXPECT_NEAR(cal.HorizontalRotation(), kPi / 2, 1e-6);
  EXPECT_NEAR(cal.HorizontalScale(), 2.0, 1e-5);
  EXPECT_NEAR(cal.NthHResidual(0), cal.NthHResidual(1), 1e-12);
  EXPECT_LT(cal.NthHResidual(0), 1e-5);

  // Two vertical points: the plane rises along their line by the difference of their
  // differences and is level across it.
  EXPECT_NEAR(cal.VerticalSlopeEast(), 5.0 / 200.0, 1e-9);
  EXPECT_NEAR(cal.VerticalSlopeNorth(), 0.0, 1e-9);
  EXPECT_NEAR(cal.NthVResidual(0), 0.0, 1e-9);
  EXPECT_NEAR(cal.NthVResidual(1), 0.0, 1e-9);
  EXPECT_NEAR(cal.VertForward(geo_nee{1000.0, 1100.0, 50.0}), 42.5, 1e-6);
  EXPECT_NEAR(cal.VertInverse(geo_nee{1000.0, 1100.0, 42.5}), 50.0, 1e-6);

  // GeoidSlopes turns the plane's slopes back by the horizontal rotation.
  double sn = 0.0, se = 0.0;
  EXPECT_EQ(cal.GeoidSlopes(0.0, 0.0, 0.0, sn, se), 1);
  const double th = cal.HorizontalRotation(), tN = std::tan(cal.VerticalSlopeNorth()),
               tE = std::tan(cal.VerticalSlopeEast());
  EXPECT_NEAR(sn, std::atan(tN * std::cos(th) - tE * std::sin(th)), 1e-12);
  EXPECT_NEAR(se, std::atan(tN * std::sin(th) + tE * std::cos(th)), 1e-12);
}

TEST_F(SmallSite, VerticalOnlyPointsGiveAShift) {
  Add(u"V", 0.0, 0.0, 100.0, 97.5, 0x2 | 0x40);
  EXPECT_EQ(cal.IsCalibrated(), 1);
  EXPECT_NEAR(cal.VerticalHeightAdjustment(), -2.5, 1e-12);
  EXPECT_EQ(cal.VerticalSlopeNorth(), 0.0);
  EXPECT_NEAR(cal.NthVResidual(0), 0.0, 1e-12);
  EXPECT_TRUE(geo_is_null(cal.NthHResidual(0)));
}

TEST_F(SmallSite, PointsThatTakeNoPart) {
  // Neither horizontal nor vertical: nothing to calibrate.
  Add(u"N", 0.0, 0.0, 100.0, 90.0, 0x40);
  EXPECT_EQ(cal.Recompute(nullptr), 1);
  EXPECT_EQ(cal.IsCalibrated(), 0);
  EXPECT_EQ(cal.MinEasting(), 3000.0);

  // A null height clears the WGS84 flag.
  geotrans_CalibrationPoint p = *cal.NthPoint(0);
  p.wgs84.height = geo_null;
  p.flags |= 0x1;
  cal.SetNthPoint(0, &p, nullptr);
  EXPECT_EQ(cal.NthPoint(0)->flags & 0x40, 0u);

  // Removing the localisation flags leaves nothing calibrated.
  Add(u"Q", 50.0, 50.0, 100.0, 90.0, 0x1 | 0x2 | 0x40);
  EXPECT_EQ(cal.IsCalibrated(), 1);
  cal.RemoveLocalizationflagsOnPoints();
  EXPECT_EQ(cal.IsCalibrated(), 0);
  EXPECT_EQ(cal.NthPoint(1)->flags, 0x40u);
}

TEST_F(SmallSite, CoincidentHorizontalPointsHaveNoSolution) {
  Add(u"A", 0.0, 0.0, 100.0, 90.0, 0x1 | 0x40);
  geotrans_CalibrationPoint b = MakePoint(u"B", At(0.0, 0.0, 100.0), geo_nee{5100.0, 3000.0, 90.0}, 0x1 | 0x40);
  geotrans_Error error = static_cast<geotrans_Error>(0);
  EXPECT_EQ(cal.AddPoint(&b, &error), 0);
  EXPECT_EQ(error, geotrans_ErrorNoSolution);
  EXPECT_EQ(cal.IsCalibrated(), 0);
  // Three at one place: the iteration has no defined correction.
  geotrans_CalibrationPoint c = MakePoint(u"C", At(0.0, 0.0, 100.0), geo_nee{5200.0, 3000.0, 90.0}, 0x1 | 0x40);
  error = static_cast<geotrans_Error>(0);
  EXPECT_EQ(cal.AddPoint(&c, &error), 0);
  EXPECT_EQ(error, geotrans_ErrorNoSolution);
}

TEST_F(SmallSite, SeedPoint) {
  Add(u"A", 0.0, 0.0, 100.0, 90.0, 0x1);
  Add(u"B", 100.0, 0.0, 100.0, 90.0, 0x1);
  geotrans_CalibrationPoint out;
  EXPECT_EQ(cal.GetSeedPoint(&out), -1);
  const geo_llh seed = At(1.0, 2.0, 101.0);
  cal.SetSeedPoint(1, seed);
  EXPECT_EQ(cal.GetSeedPoint(&out), 1);
  EXPECT_EQ(std::u16string(out.name), u"B");
  EXPECT_EQ(out.wgs84.latitude, seed.latitude);
  EXPECT_EQ(out.flags & 0x40, 0x40u);
  EXPECT_EQ(cal.IsCalibrated(), 1);

  cal.DeleteNthPoint(0, nullptr); // another point: the seed stays
  EXPECT_EQ(cal.GetSeedPoint(nullptr), 0);
  cal.DeleteNthPoint(0, nullptr);
  EXPECT_EQ(cal.GetSeedPoint(&out), -1);
  EXPECT_EQ(cal.NumberOfPoints(), 0);
  EXPECT_EQ(cal.DeleteNthPoint(0, nullptr), 0);
}

TEST_F(SmallSite, SelectionKeepsItsOrderThroughGrowthAndDeletion) {
  for (int i = 0; i < 4; ++i)
    Add(std::u16string(1, static_cast<char16_t>(u'A' + i)), 10.0 * i, 0.0, 100.0, 90.0, 0x1);
  cal.SelectPoint(3);
  cal.SelectPoint(0);
  cal.SelectPoint(3); // already selected
  EXPECT_EQ(cal.NumberOfSelectedPoints(), 2);
  EXPECT_EQ(cal.GetSelectedPointIndex(1), 0);
  EXPECT_EQ(cal.GetSelectedPointIndex(2), 3);
  EXPECT_EQ(cal.GetSelectedPointIndex(3), -1);
  EXPECT_EQ(cal.GetSelectedPointIndex(0), -1);
  EXPECT_EQ(Name(cal.Selection(0)), u"D");
  EXPECT_EQ(Name(cal.Selection(1)), u"A");
  EXPECT_EQ(cal.Selection(2), nullptr);

  // The point list grows well past its first capacity.
  for (int i = 0; i < 40; ++i)
    Add(u"G", 50.0 + i, 0.0, 100.0, 90.0, 0x1);
  EXPECT_EQ(Name(cal.Selection(0)), u"D");
  EXPECT_EQ(Name(cal.Selection(1)), u"A");

  // Deleting a point before a selected one renumbers it; deleting a selected one drops it.
  cal.DeleteNthPoint(1, nullptr);
  EXPECT_EQ(Name(cal.Selection(0)), u"D");
  EXPECT_EQ(cal.GetSelectedPointIndex(2), 2);
  cal.DeleteNthPoint(0, nullptr);
  EXPECT_EQ(cal.NumberOfSelectedPoints(), 1);
  EXPECT_EQ(Name(cal.Selection(0)), u"D");

  // A record written back without its selected flag leaves the selection.
  geotrans_CalibrationPoint p = *cal.NthPoint(1);
  EXPECT_EQ(p.flags & 0x8, 0x8u);
  p.flags &= ~0x8u;
  cal.SetNthPoint(1, &p, nullptr);
  EXPECT_EQ(cal.NumberOfSelectedPoints(), 0);

  cal.SelectPoint(2);
  cal.SelectPoint(5);
  cal.DeselectPoint(2);
  EXPECT_EQ(Name(cal.Selection(0)), u"G");
  EXPECT_EQ(cal.NthPoint(2)->flags & 0x8, 0u);
  cal.ClearSelection();
  EXPECT_EQ(cal.NumberOfSelectedPoints(), 0);
  EXPECT_EQ(cal.NthPoint(5)->flags & 0x8, 0u);
}

TEST_F(SmallSite, AddingACalibrationToItselfAddsEachPointOnce) {
  Add(u"A", 0.0, 0.0, 100.0, 90.0, 0x1);
  Add(u"B", 100.0, 0.0, 100.0, 90.0, 0x1);
  EXPECT_EQ(cal.AddPoints(&cal), 1);
  EXPECT_EQ(cal.NumberOfPoints(), 4);
  EXPECT_EQ(Name(cal.NthPoint(3)), u"B");
}

TEST_F(SmallSite, ResetAndAssignment) {
  Add(u"A", 0.0, 0.0, 100.0, 90.0, 0x1 | 0x2 | 0x40);
  Add(u"B", 100.0, 0.0, 110.0, 99.0, 0x1 | 0x2 | 0x40);
  Add(u"C", 0.0, 100.0, 105.0, 96.0, 0x1 | 0x2 | 0x40);
  cal.SelectPoint(2);
  cal.SetSeedPoint(1, At(100.0, 0.0, 110.0));
  cal.SetProjection(u"Stereo", u"WGS84");
  cal.SetGeoidFile(u"geoid.bin", 1);
  cal.SetSnakeGridDataFileName(u"snake.dat");
  cal.SetReferenceFrameRotation(0.001);
  cal.SetDefaultGridGroundValues(0.9998, 120.0);
  cal.Recompute(nullptr);
  ASSERT_EQ(cal.IsCalibrated(), 1);

  CGeoTransformation copy;
  copy = cal;
  EXPECT_EQ(copy.NumberOfPoints(), 3);
  EXPECT_EQ(copy.ProjectionName(), CString(u"Stereo"));
  EXPECT_EQ(copy.DatumName(), CString(u"WGS84"));
  EXPECT_EQ(copy.GetSnakeGridDataFileName(), CString(u"snake.dat"));
  EXPECT_EQ(copy.GetGeoidFileName(), CString(u"geoid.bin"));
  EXPECT_EQ(copy.IsGeoidUsed(), 1);
  EXPECT_EQ(copy.ReferenceFrameRotation(), 0.001);
  EXPECT_EQ(copy.DefaultGridGroundScaleFactor(), 0.9998);
  EXPECT_EQ(copy.GetSeedPoint(nullptr), 1);
  EXPECT_EQ(Name(copy.Selection(0)), u"C");
  const geo_llh w = At(30.0, 40.0, 104.0);
  geo_nee a{}, b{};
  cal.Forward(w, a);
  copy.Forward(w, b);
  EXPECT_EQ(a.northing, b.northing);
  EXPECT_EQ(a.easting, b.easting);
  EXPECT_EQ(a.elevation, b.elevation);

  cal.Reset();
  EXPECT_EQ(cal.NumberOfPoints(), 0);
  EXPECT_EQ(cal.IsCalibrated(), 0);
  EXPECT_EQ(cal.ReferenceFrameRotation(), 0.001);
  EXPECT_EQ(cal.GetSnakeGridDataFileName(), CString(u"snake.dat"));
  EXPECT_EQ(cal.IsProjectionSet(), 0);
  EXPECT_EQ(cal.IsGeoidSet(), 0);
  EXPECT_EQ(cal.DefaultGridGroundScaleFactor(), 1.0);
  EXPECT_EQ(cal.NumberOfSelectedPoints(), 0);
  EXPECT_EQ(cal.MinEasting(), 0.0);
}

TEST(CGeoTransformation, OutsideProjectionUsesTheProjectedPositions) {
  // Projected positions turned by 0.1 rad, scaled by 1.0001 and shifted into the local grid.
  CGeoTransformation cal;
  cal.SetUseProjection(1);
  const double th = 0.1, s = 1.0001;
  auto local = [&](const geo_nee &p) {
    return geo_nee{s * (std::cos(th) * p.northing - std::sin(th) * p.easting) + 100.0,
                   s * (std::sin(th) * p.northing + std::cos(th) * p.easting) - 50.0, p.elevation + 2.0};
  };
  const geo_nee projected[] = {{1000.0, 2000.0, 10.0}, {1400.0, 2100.0, 12.0}, {1100.0, 2500.0, 11.0},
                               {1300.0, 2350.0, 15.0}};
  char16_t n = u'A';
  for (const geo_nee &p : projected) {
    geotrans_CalibrationPoint c =
        MakePoint(std::u16string(1, n++), geo_llh{geo_null, geo_null, geo_null}, local(p), 0x1 | 0x2 | 0x100);
    c.projected = p;
    cal.AddPoint(&c, nullptr);
  }
  ASSERT_EQ(cal.IsCalibrated(), 1);
  EXPECT_EQ(cal.GetGeoStereographic(), nullptr);
  EXPECT_TRUE(geo_is_null(cal.OriginNorth()));
  EXPECT_EQ(static_cast<int>(cal.ProjectionType()), 4);
  EXPECT_NEAR(cal.HorizontalScale(), s, 1e-12);
  EXPECT_NEAR(cal.HorizontalRotation(), th, 1e-12);
  EXPECT_NEAR(cal.VerticalHeightAdjustment(), 2.0, 1e-9);
  geo_nee p{1200.0, 2200.0, 0.0};
  const geo_nee expected = local(p);
  cal.HorzForward(p);
  EXPECT_NEAR(p.northing, expected.northing, 1e-9);
  EXPECT_NEAR(p.easting, expected.easting, 1e-9);

  // A reference-frame rotation set on the calibrated object turns about the grid centroid, as
  // the one that Recompute sets up does.
  cal.SetReferenceFrameRotation(0.01);
  const geo_nee origin = cal.GetGeo7PTrans().Origin();
  double sumN = 0.0, sumE = 0.0;
  for (const geo_nee &q : projected) {
    sumN += local(q).northing;
    sumE += local(q).easting;
  }
  EXPECT_NEAR(origin.northing, sumN / 4.0, 1e-9);
  EXPECT_NEAR(origin.easting, sumE / 4.0, 1e-9);
  cal.Recompute(nullptr);
  EXPECT_NEAR(cal.GetGeo7PTrans().Origin().northing, origin.northing, 1e-9);
  EXPECT_EQ(cal.GetGeo7PTrans().RotZ(), 0.01);
}
