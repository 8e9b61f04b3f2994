// The cross-section profile: adding points (clamping, replacing, gap rules, end elevations),
// elevation and grade across gaps, the queries, and the editing operations.
#include "surfaces/CGeoSection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kTol = 0.0001;

// A section 100 m due east from (N 1000, E 2000), elevations unknown.
CGeoSection EastSection(double length = 100.0) {
  return CGeoSection(geo_nee{1000, 2000, geo_null}, geo_nee{1000, 2000 + length, geo_null});
}

int Add(CGeoSection &s, double offset, double elevation, geosect_SegmentType type = geosect_OnSurface,
        bool replace = false, double grade = geo_null, uint32_t user = 0, const WCHAR *name = u"") {
  return s.AddSegment(offset, elevation, user, name, type, grade, kTol, replace);
}

TEST(CGeoSectionTest, NewAndSetSections) {
  CGeoSection empty;
  EXPECT_TRUE(geo_is_null(empty.Start().northing) && geo_is_null(empty.End().elevation));
  EXPECT_EQ(empty.Length(), 0.0);
  EXPECT_EQ(empty.Azimuth(), 0.0);
  EXPECT_EQ(empty.NumberOfSegments(), 0);

  CGeoPoint a(1000, 2000, 5), b(1030, 2040, 7);
  CGeoSection s(a, b);
  EXPECT_DOUBLE_EQ(s.Length(), 50.0);
  EXPECT_DOUBLE_EQ(s.Azimuth(), std::atan2(40.0, 30.0));
  EXPECT_EQ(s.Start().elevation, 5.0);
  EXPECT_EQ(s.End().elevation, 7.0);
  Add(s, 10, 6);
  s.Set(geo_nee{0, 0, 1}, geo_nee{-10, 0, 2}, u"Ground");
  EXPECT_EQ(s.NumberOfSegments(), 0);
  EXPECT_EQ(s.SurfaceName(), u"Ground");
  EXPECT_DOUBLE_EQ(s.Azimuth(), 4 * std::atan(1.0)); // due south
}

TEST(CGeoSectionTest, AddSegmentClampsToTheLineAndSetsTheEnd) {
  struct Case {
    double offset;
    int result;
    double stored;
  } cases[] = {
      {-0.00005, 1, 0.0}, {100.00005, 1, 100.0}, {100.2, 0, 0}, {-0.2, 0, 0}, {50.0, 1, 50.0}, {NAN, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    CGeoSection s = EastSection();
    EXPECT_EQ(Add(s, c.offset, 12.5), c.result);
    ASSERT_EQ(s.NumberOfSegments(), c.result);
    if (c.result) {
      EXPECT_EQ(s.NthStation(0), c.stored);
    }
    // Only an on-surface point exactly at the length gives the end elevation.
    EXPECT_EQ(s.End().elevation, c.result && c.stored == 100.0 ? 12.5 : geo_null);
  }
  CGeoSection s = EastSection();
  Add(s, 100, 3, geosect_Gap);
  EXPECT_TRUE(geo_is_null(s.End().elevation));
}

TEST(CGeoSectionTest, NamesAreCutTo32Units) {
  CGeoSection s = EastSection();
  std::u16string longName(40, u'x');
  s.AddSegment(5, 1, 7, longName.c_str(), geosect_OnSurface, geo_null, kTol, false);
  EXPECT_EQ(std::u16string(s.NthName(0)), std::u16string(32, u'x'));
  EXPECT_EQ(s.NthUserDWORD(0), 7u);
  s.AddSegment(6, 1, 0, nullptr, geosect_OnSurface, geo_null, kTol, false);
  EXPECT_EQ(s.NthName(1)[0], 0);
}

TEST(CGeoSectionTest, GapRulesAndStartElevation) {
  // A gap point before all others is inserted and makes the start unknown.
  CGeoSection s = EastSection();
  s.Start().elevation = 4.0;
  Add(s, 20, 10);
  Add(s, 40, 12);
  EXPECT_EQ(Add(s, 10, 9, geosect_Gap), 1);
  ASSERT_EQ(s.NumberOfSegments(), 3);
  EXPECT_EQ(s.NthSegmentType(0), geosect_Gap);
  EXPECT_TRUE(geo_is_null(s.Start().elevation));
  // Between two points it is not inserted, yet the call succeeds.
  EXPECT_EQ(Add(s, 30, 11, geosect_Gap), 1);
  EXPECT_EQ(s.NumberOfSegments(), 3);
  // After the last point it is appended.
  Add(s, 50, 13, geosect_Gap);
  EXPECT_EQ(s.NumberOfSegments(), 4);

  // An on-surface point before all others extrapolates the start along its grade, or takes
  // its own elevation when the grade is unknown.
  CGeoSection t = EastSection();
  Add(t, 20, 10);
  Add(t, 10, 5, geosect_OnSurface, false, std::atan(0.1));
  EXPECT_DOUBLE_EQ(t.Start().elevation, 4.0);
  Add(t, 5, 7);
  EXPECT_EQ(t.Start().elevation, 7.0);
  EXPECT_EQ(t.NumberOfSegments(), 3);
  EXPECT_EQ(t.NthStation(0), 5.0);
}

TEST(CGeoSectionTest, ReplaceWithinTheTolerance) {
  CGeoSection s = EastSection();
  Add(s, 10, 5);
  Add(s, 20, 6);
  // A gap point within the tolerance changes nothing.
  EXPECT_EQ(Add(s, 20.00005, 9, geosect_Gap, true), 1);
  ASSERT_EQ(s.NumberOfSegments(), 2);
  EXPECT_EQ(s.NthElevation(1), 6.0);
  // An on-surface point overwrites; at the first point a known grade also sets the start.
  EXPECT_EQ(Add(s, 20.00005, 8, geosect_OnSurface, true), 1);
  ASSERT_EQ(s.NumberOfSegments(), 2);
  EXPECT_EQ(s.NthStation(1), 20.00005);
  EXPECT_EQ(s.NthElevation(1), 8.0);
  Add(s, 10, 3, geosect_OnSurface, true, std::atan(0.5));
  EXPECT_DOUBLE_EQ(s.Start().elevation, -2.0);
  // Without replacing, a point within the tolerance is kept beside the existing one, after it.
  Add(s, 9.99995, 4);
  ASSERT_EQ(s.NumberOfSegments(), 3);
  EXPECT_EQ(s.NthElevation(0), 3.0);
  EXPECT_EQ(s.NthElevation(1), 4.0);
}

TEST(CGeoSectionTest, ElevationAndGradeAcrossAGap) {
  CGeoSection s = EastSection();
  s.Start().elevation = 5.0;
  Add(s, 10, 5);
  Add(s, 20, 9, geosect_Gap);
  Add(s, 30, 15);
  EXPECT_DOUBLE_EQ(s.Elevation(15), 7.5);
  EXPECT_TRUE(geo_is_null(s.Grade(15)));
  EXPECT_DOUBLE_EQ(s.Elevation(25), 12.0); // from the gap point on
  EXPECT_DOUBLE_EQ(s.Grade(25), std::atan(0.6));
  EXPECT_EQ(s.Elevation(0), 5.0);
  EXPECT_EQ(s.Elevation(5), 5.0);
  EXPECT_TRUE(geo_is_null(s.Elevation(31))); // beyond the last point
  EXPECT_TRUE(geo_is_null(s.Elevation(-1)));
  EXPECT_TRUE(geo_is_null(s.Elevation(101)));
  EXPECT_TRUE(geo_is_null(EastSection().Elevation(10)));

  CGeoSection t = EastSection();
  Add(t, 10, 5);
  Add(t, 20, 9);
  EXPECT_EQ(t.Grade(10.00005), kHalfPi);
  t.Segments()[1].elevation = 1;
  EXPECT_EQ(t.Grade(10.00005), -kHalfPi);
}

TEST(CGeoSectionTest, ElevationAtTheStartAndWithAnUnknownStart) {
  // The first point at offset 0 gives its own elevation (no 0/0).
  CGeoSection s = EastSection();
  s.Start().elevation = 2.0;
  Add(s, 0, 2);
  Add(s, 10, 4);
  EXPECT_EQ(s.Elevation(0), 2.0);
  EXPECT_DOUBLE_EQ(s.Elevation(5), 3.0);
  // Before the first point of a profile whose start is unknown, the elevation is unknown
  // rather than interpolated from the unset value.
  CGeoSection t = EastSection();
  Add(t, 10, 7, geosect_Gap);
  Add(t, 20, 8);
  EXPECT_TRUE(geo_is_null(t.Start().elevation));
  EXPECT_TRUE(geo_is_null(t.Elevation(5)));
  EXPECT_TRUE(geo_is_null(t.Grade(5)));
  EXPECT_DOUBLE_EQ(t.Elevation(15), 7.5);
}

TEST(CGeoSectionTest, PointsAndGradesOfTheProfile) {
  CGeoSection s(geo_nee{1000, 2000, 10}, geo_nee{1060, 2080, geo_null}); // 100 m, bearing atan2(80, 60)
  Add(s, 50, 15);
  Add(s, 50.00005, 16);
  Add(s, 70, 15, geosect_Gap);
  geo_nee p;
  ASSERT_EQ(s.GetNthSegmentPoint(0, p), 1);
  EXPECT_DOUBLE_EQ(p.northing, 1030);
  EXPECT_DOUBLE_EQ(p.easting, 2040);
  EXPECT_EQ(p.elevation, 15);
  EXPECT_EQ(s.GetNthSegmentPoint(3, p), 0);
  EXPECT_EQ(s.GetNthSegmentPoint(-1, p), 0);
  EXPECT_NEAR(s.NthSegmentGrade(0), std::atan(0.1), 1e-12);
  EXPECT_EQ(s.NthSegmentGrade(1), kHalfPi); // shorter than 0.0001 m in plan
  EXPECT_TRUE(geo_is_null(s.NthSegmentGrade(2)));
  EXPECT_TRUE(geo_is_null(s.NthSegmentGrade(3)));
  s.Start().elevation = geo_null;
  EXPECT_TRUE(geo_is_null(s.NthSegmentGrade(0)));

  s.Start().elevation = 10;
  s.StationPt(25, p);
  EXPECT_DOUBLE_EQ(p.northing, 1015);
  EXPECT_DOUBLE_EQ(p.easting, 2020);
  EXPECT_DOUBLE_EQ(p.elevation, 12.5);
  CGeoPoint q;
  s.StationPt(-10, q);
  EXPECT_DOUBLE_EQ(q.Northing(), 994);
  EXPECT_TRUE(geo_is_null(q.Elevation()));
}

TEST(CGeoSectionTest, ClosestPointAlongThePieces) {
  CGeoSection s = EastSection();
  s.Start().elevation = 0;
  Add(s, 10, 10);
  Add(s, 20, 0);
  Add(s, 40, 0, geosect_Gap);
  Add(s, 50, 0);
  // Worked by hand in the profile plane (x offset, y elevation).
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(10, 12), 10);
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(6, 8), 7);   // foot of (6,8) on y = x
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(30, 1), 20); // the gap 20..40 is no piece
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(45, 3), 45);
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(60, 0), 50);
  EXPECT_TRUE(geo_is_null(EastSection().CalcClosestPoint(1, 1)));
  // An unknown start is no vertex: the first piece starts at the first point.
  s.Start().elevation = geo_null;
  EXPECT_DOUBLE_EQ(s.CalcClosestPoint(0, 10), 10);
}

TEST(CGeoSectionTest, Consolidate) {
  CGeoSection s = EastSection();
  s.Start().elevation = 0;
  Add(s, 10, 1); // on the line from the start to 20: removed
  Add(s, 20, 2);
  Add(s, 30, 3, geosect_OnSurface, false, geo_null, 5); // another user value: kept
  Add(s, 40, 7); // a bend: kept
  Add(s, 50, 13);
  Add(s, 60, 13, geosect_Gap);
  Add(s, 70, 13, geosect_Gap);
  s.Consolidate(1e-9);
  ASSERT_EQ(s.NumberOfSegments(), 4);
  EXPECT_EQ(s.NthStation(0), 20);
  EXPECT_EQ(s.NthStation(1), 30);
  EXPECT_EQ(s.NthStation(2), 40);
  EXPECT_EQ(s.NthStation(3), 50);

  // Two gap points in a row keep the second; a different name keeps a point.
  CGeoSection t = EastSection();
  t.Start().elevation = 0;
  Add(t, 10, 1, geosect_Gap);
  Add(t, 20, 2, geosect_Gap);
  Add(t, 30, 3);
  Add(t, 40, 4, geosect_OnSurface, false, geo_null, 0, u"kerb");
  Add(t, 50, 5);
  t.Consolidate(1e-9);
  ASSERT_EQ(t.NumberOfSegments(), 4);
  EXPECT_EQ(t.NthStation(0), 20);
  EXPECT_EQ(t.NthStation(2), 40);
}

TEST(CGeoSectionTest, RaiseKeepsUnknownElevations) {
  CGeoSection s = EastSection();
  s.Start().elevation = 1;
  Add(s, 10, 2);
  Add(s, 20, geo_null);
  s.Raise(0.5);
  EXPECT_EQ(s.Start().elevation, 1.5);
  EXPECT_TRUE(geo_is_null(s.End().elevation));
  EXPECT_EQ(s.NthElevation(0), 2.5);
  EXPECT_TRUE(geo_is_null(s.NthElevation(1)));
}

TEST(CGeoSectionTest, CopyPartial) {
  CGeoSection src = EastSection();
  src.Start().elevation = 0;
  Add(src, 10, 1);
  Add(src, 30, 3, geosect_OnSurface, false, geo_null, 9, u"a");
  Add(src, 50, 5, geosect_Gap);
  Add(src, 80, 8, geosect_OnSurface, false, geo_null, 4, u"b");
  Add(src, 100, 10);

  CGeoSection part;
  part.CopyPartial(src, 20, 60);
  EXPECT_DOUBLE_EQ(part.Length(), 40);
  EXPECT_DOUBLE_EQ(part.Start().easting, 2020);
  EXPECT_DOUBLE_EQ(part.End().easting, 2060);
  EXPECT_DOUBLE_EQ(part.Start().elevation, 2);
  EXPECT_DOUBLE_EQ(part.End().elevation, 6);
  ASSERT_EQ(part.NumberOfSegments(), 3);
  EXPECT_EQ(part.NthStation(0), 10);
  EXPECT_EQ(part.NthUserDWORD(0), 9u);
  EXPECT_EQ(part.NthStation(1), 30);
  EXPECT_EQ(part.NthSegmentType(1), geosect_Gap);
  // The point beyond `to` ends the copy at its length, with its user value, name and type.
  EXPECT_DOUBLE_EQ(part.NthStation(2), 40);
  EXPECT_DOUBLE_EQ(part.NthElevation(2), 6);
  EXPECT_EQ(part.NthUserDWORD(2), 4u);
  EXPECT_EQ(std::u16string(part.NthName(2)), u"b");

  // Bad ranges leave the target as it was; the source may be the target itself.
  for (auto [from, to] : {std::pair{-1.0, 10.0}, {10.0, 101.0}, {50.0, 50.0}, {60.0, 20.0}}) {
    part.CopyPartial(src, from, to);
    EXPECT_DOUBLE_EQ(part.Length(), 40);
  }
  part.CopyPartial(part, 5, 15);
  EXPECT_DOUBLE_EQ(part.Length(), 10);
  EXPECT_DOUBLE_EQ(part.Start().easting, 2025);
  ASSERT_EQ(part.NumberOfSegments(), 2);
  EXPECT_EQ(part.NthStation(0), 5);
}

TEST(CGeoSectionTest, BestLineThroughTheProfile) {
  // Worked by hand: (0, 0), (1, 1), (2, 0) give the level line at 1/3; with the slope fixed
  // at 0.5 the intercept is ((0 - 0) + (1 - 0.5) + (0 - 1)) / 3.
  CGeoSection s(geo_nee{0, 0, 0}, geo_nee{0, 2, geo_null});
  Add(s, 1, 1);
  Add(s, 2, 0);
  CGeoLine line;
  s.BestLineThruProfile(&line);
  EXPECT_EQ(s.NumberOfSegments(), 2); // nothing to subdivide at 1 m
  EXPECT_DOUBLE_EQ(line.StartPt().Elevation(), 1.0 / 3);
  EXPECT_DOUBLE_EQ(line.EndPt().Elevation(), 1.0 / 3);
  EXPECT_EQ(line.StartPt().Northing(), 0.0);
  EXPECT_EQ(line.EndPt().Easting(), 2.0);
  s.BestLineThruProfile(&line, 0.5);
  EXPECT_DOUBLE_EQ(line.StartPt().Elevation(), -1.0 / 6);
  EXPECT_DOUBLE_EQ(line.EndPt().Elevation(), -1.0 / 6 + 1.0);

  // A profile on a straight line gives that line. The subdivision adds one point after each
  // of the first points as the list grows (11 and 12 here) and one leading point at 1.
  CGeoSection t = EastSection(50);
  t.Start().elevation = 10;
  Add(t, 10, 11);
  Add(t, 20, 12);
  Add(t, 40, 14);
  t.BestLineThruProfile(&line);
  EXPECT_NEAR(line.StartPt().Elevation(), 10.0, 1e-9);
  EXPECT_NEAR(line.EndPt().Elevation(), 15.0, 1e-9);
  EXPECT_DOUBLE_EQ(line.EndPt().Easting(), 2050);
  std::vector<double> offsets;
  for (const geosect_Segment &p : t.Segments()) offsets.push_back(p.offset);
  EXPECT_EQ(offsets, (std::vector<double>{1, 10, 11, 12, 20, 40}));

  // Too few positions for a line: the line stays as it was.
  CGeoSection lone(geo_nee{0, 0, 5}, geo_nee{0, 0.5, geo_null});
  CGeoLine kept(geo_nee{1, 2, 3}, geo_nee{4, 5, 6});
  lone.BestLineThruProfile(&kept);
  EXPECT_EQ(kept.StartPt().Elevation(), 3.0);
  EXPECT_EQ(kept.EndPt().Elevation(), 6.0);
}

} // namespace
