#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "MathConstants.h"
#include "designimport/AlignmentConversion.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadPositions.h"

namespace {

constexpr double kStraight = 2e100;

// A road whose alignment starts at station 1000 at N1000 E2000 (a start station other than 0, so
// that no segment takes its start station unless a test asks for that).
struct Road {
  CGeoRoad road;
  Road() { road.SetPOBInfo(1000, 1000, 2000, 15.24, false); }
  void ExpectEnd(double n, double e, double azimuth, double tolerance = 1e-6) {
    EXPECT_NEAR(road.EndPtHorizontal().Northing(), n, tolerance);
    EXPECT_NEAR(road.EndPtHorizontal().Easting(), e, tolerance);
    EXPECT_NEAR(road.EndAzimuthHorizontal(), azimuth, 1e-7);
  }
};

std::unique_ptr<CIESegment> Line(double azimuthDeg, double length, double station = 0) {
  auto s = std::make_unique<CIELine2D>();
  s->SetDataValue(CIELine2D::eAzimuth, azimuthDeg);
  s->SetDataValue(CIELine2D::eLength, length);
  s->SetDataValue(CIELine2D::eStartStation, station);
  return s;
}

std::unique_ptr<CIESegment> Curve(double radius, double length, double startAzimuthDeg, double angleDeg = 0) {
  auto s = std::make_unique<CIECurve>();
  s->SetDataValue(CIECurve::eRadius, radius);
  s->SetDataValue(CIECurve::eLength, length);
  s->SetDataValue(CIECurve::eStartAzimuth, startAzimuthDeg);
  s->SetDataValue(CIECurve::eCentralAngle, angleDeg);
  return s;
}

std::unique_ptr<CIESegment> Spiral(double r1, double r2, double length, double startAzimuthDeg, double type = 1) {
  auto s = std::make_unique<CIESpiral>();
  s->SetDataValue(CIESpiral::eStartRadius, r1);
  s->SetDataValue(CIESpiral::eEndRadius, r2);
  s->SetDataValue(CIESpiral::eLength, length);
  s->SetDataValue(CIESpiral::eStartDirectionCCW, 360 - startAzimuthDeg);
  s->SetDataValue(CIESpiral::eSpiralType, type);
  return s;
}

// Lines between the points in order, each with its station: `station`, then the sum of the chords
// before it.
std::vector<std::unique_ptr<CIESegment>> LinesThrough(const std::vector<CIEPosition2D> &points, double station) {
  std::vector<std::unique_ptr<CIESegment>> lines;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const CIEPosition2D &from = points[k], &to = points[k + 1];
    const double chord = std::hypot(to.north - from.north, to.east - from.east);
    auto line = Line(0, chord, station);
    line->SetPosition(CIELine2D::eStart, from);
    line->SetPosition(CIELine2D::eEnd, to);
    lines.push_back(std::move(line));
    station += chord;
  }
  return lines;
}

// Appends the segments to the road in order, the first as the alignment's first, each with the
// next as the element after it.
void AddInOrder(CGeoRoad &road, const std::vector<std::unique_ptr<CIESegment>> &segments) {
  for (size_t k = 0; k < segments.size(); ++k)
    AddHorizontalSegment(road, *segments[k], k == 0, false, nullptr, nullptr,
                         k + 1 < segments.size() ? segments[k + 1].get() : nullptr);
}

// The clothoid of length 60 into radius 300, in its own frame (x along the start tangent, y
// towards the inside of the turn): x = l - l^5/(40 A^4) + l^9/(3456 A^8), y = l^3/(6 A^2) -
// l^7/(336 A^6), A^2 = R L = 18000.
constexpr double kClothoidX = 60 - 0.06 + 2.7778e-5;
constexpr double kClothoidY = 2 - 0.00142857;

TEST(AlignmentNames, PrefixAlignmentAndSuffix) {
  struct Case {
    const char16_t *name, *prefix, *alignment;
  } cases[] = {
      {u"Design(Main)", u"Design", u"Main"}, {u"Main", u"Main", u""},       {u"(Main)", u"", u"Main"},
      {u"Top(Ramp 2", u"Top", u"Ramp 2"},    {u"", u"", u""},
      // An alignment's own brackets stay in its name; the prefix's come escaped.
      {u"Layout [1](Alignment - (1))", u"Layout [1]", u"Alignment - (1)"}, {u"A(B)C(D)", u"A", u"B)C(D"},
      {u"Top(Ramp)x)", u"Top", u"Ramp)x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(CString(c.name).ToUtf8());
    AlignmentPartName split = SplitAlignmentPartName(CString(c.name));
    EXPECT_EQ(split.prefix, CString(c.prefix));
    EXPECT_EQ(split.alignment, CString(c.alignment));
  }
  // A road belongs to the whole name of the alignment it was made for.
  EXPECT_TRUE(RoadBelongsToAlignment(CString(u"Main"), CString(u"Main")));
  EXPECT_FALSE(RoadBelongsToAlignment(CString(u"Mainline"), CString(u"Main")));
  EXPECT_FALSE(RoadBelongsToAlignment(CString(u"A10"), CString(u"A1")));
  EXPECT_TRUE(RoadBelongsToAlignment(CString(u"Ramp"), CString(u"")));
  EXPECT_FALSE(RoadBelongsToAlignment(CString(u"main"), CString(u"Main")));
  EXPECT_EQ(RoadNameBeforeLastSuffix(CString(u"Main_Design_Finish")), CString(u"Main_Design"));
  EXPECT_EQ(RoadNameBeforeLastSuffix(CString(u"Main")), CString(u"Main"));

  // Texts name a profile and its alignment as the design does: by the profile's own name where
  // the importer gives it, else by the prefix of the joined name.
  struct Words {
    const char16_t *name, *own;
    const char *words;
  } words[] = {
      {u"Layout [1](Alignment - (1))", u"Layout (1)", "profile \"Layout (1)\" of alignment \"Alignment - (1)\""},
      {u"Design(Main)", u"", "profile \"Design\" of alignment \"Main\""},
      {u"Design", u"", "profile \"Design\""},
  };
  for (const Words &w : words) {
    CIEVerticalAlignment profile;
    profile.SetName(w.name);
    profile.SetOwnName(w.own);
    EXPECT_EQ(ProfileInWords(profile).ToUtf8(), w.words);
  }
}

TEST(HorizontalSegments, LinesByDirectionOrByPositions) {
  Road r;
  AddHorizontalSegment(r.road, *Line(90, -50), false, false); // the length's size counts
  r.ExpectEnd(1000, 2050, kPi / 2);
  auto between = Line(0, 0);
  between->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2050));
  between->SetPosition(CIELine2D::eEnd, CIEPosition2D(1030, 2090)); // 50 m at atan2(40, 30)
  AddHorizontalSegment(r.road, *between, false, false);
  r.ExpectEnd(1030, 2090, std::atan2(40.0, 30.0));
  ASSERT_EQ(r.road.NumberHorizontalElements(), 2);
  EXPECT_EQ(r.road.NthHorizontalType(1), georoad_Line);
  EXPECT_NEAR(r.road.EndStationHorizontal(), 1100, 1e-9);

  // With only one position, the import type decides whether the line still runs between them.
  auto half = Line(90, 10);
  half->SetPosition(CIELine2D::eStart, CIEPosition2D(0, 0));
  Road byDirection, byPositions;
  AddHorizontalSegment(byDirection.road, *half, false, false);
  byDirection.ExpectEnd(1000, 2010, kPi / 2);
  AddHorizontalSegment(byPositions.road, *half, false, true); // to the undefined end (0, 0): length 0
  EXPECT_NEAR(byPositions.road.EndStationHorizontal(), 1000, 1e-9);
}

// A line of 100 m between its points (N1000 E2000 to N1000 E2100), the next element given at the
// station in the table: the line ends within a quarter of a millimetre of that station, as near
// to its end point as that allows, where that station lies within 1 cm of its end point; else
// (the design's stations count something else there) it runs between its points. The road's start
// station is 1000.
TEST(HorizontalSegments, ALineEndsAtTheNextElementsStation) {
  const struct {
    double next, length;
  } cases[] = {
      {1100.0002, 100},            // within a quarter of a millimetre: the end point holds
      {1100.003, 100.00275},       // the station holds to a quarter of a millimetre
      {1099.99, 99.99025},         // 1 cm short
      {1100.0101, 100},            // more than 1 cm
      {1099.9899, 100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.next);
    Road r;
    auto line = Line(0, 100);
    line->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2000));
    line->SetPosition(CIELine2D::eEnd, CIEPosition2D(1000, 2100));
    const std::unique_ptr<CIESegment> next = Line(90, 10, c.next);
    AddHorizontalSegment(r.road, *line, false, false, nullptr, nullptr, next.get());
    EXPECT_NEAR(r.road.EndStationHorizontal(), 1000 + c.length, 1e-9);
    r.ExpectEnd(1000, 2000 + c.length, kPi / 2, 1e-9);
  }
  // Without a next element, the last line runs between its points.
  Road last;
  auto line = Line(0, 100.01);
  line->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2000));
  line->SetPosition(CIELine2D::eEnd, CIEPosition2D(1000, 2100));
  AddHorizontalSegment(last.road, *line, false, false);
  EXPECT_NEAR(last.road.EndStationHorizontal(), 1100, 1e-9);
}

// A line shorter than 1 cm at the end of a road due north (100 m from N1000 E2000, station 1000):
// its two points are too close to fix a direction, and it runs on due north for its length, so
// the road's end direction and the stations beside its end hold. The 0.15 mm line of a real road
// whose points turn it 3.8 degrees, and a 0.1 mm line whose End lies behind its Start (168.7
// degrees round), followed by a line of 50 m due north from that End: that line takes up the
// 0.2 mm to its Start as rounding and ends on its End. Positions 10 m either side of the road
// near its end keep their northing as station.
TEST(HorizontalSegments, ALineShorterThanACentimetreKeepsTheRoadsDirection) {
  const struct {
    const char *what;
    double length, turnDeg;
    bool next;
  } cases[] = {{"0.15 mm turning 3.8 degrees", 0.00015, 3.8, false}, {"0.1 mm behind its start", 0.0001, 168.7, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Road r;
    auto line = Line(0, 100);
    line->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2000));
    line->SetPosition(CIELine2D::eEnd, CIEPosition2D(1100, 2000));
    const double t = c.turnDeg * kPi / 180;
    const CIEPosition2D end(1100 + c.length * std::cos(t), 2000 + c.length * std::sin(t));
    auto shortLine = Line(0, c.length, 1100);
    shortLine->SetPosition(CIELine2D::eStart, CIEPosition2D(1100, 2000));
    shortLine->SetPosition(CIELine2D::eEnd, end);
    auto after = Line(0, 50, 1100 + c.length);
    after->SetPosition(CIELine2D::eStart, end);
    after->SetPosition(CIELine2D::eEnd, CIEPosition2D(end.north + 50, end.east));
    AddHorizontalSegment(r.road, *line, true, false, nullptr, nullptr, shortLine.get());
    AddHorizontalSegment(r.road, *shortLine, false, false, nullptr, nullptr, c.next ? after.get() : nullptr);
    ASSERT_EQ(r.road.NumberHorizontalElements(), 2);
    r.ExpectEnd(1100 + c.length, 2000, 0, 1e-9);
    EXPECT_NEAR(r.road.EndStationHorizontal(), 1100 + c.length, 1e-9);
    if (c.next) {
      AddHorizontalSegment(r.road, *after, false, false);
      EXPECT_NEAR(r.road.HorzElementStartAzimuth(2), 0, 1e-6);
      r.ExpectEnd(end.north + 50, end.east, r.road.HorzElementStartAzimuth(2), 1e-9);
      EXPECT_NEAR(r.road.EndStationHorizontal(), 1150 + c.length, 1e-3);
    }
    CGeoRoadIterator iterator(&r.road);
    for (double north : {1090.0, 1099.9, 1100.0, 1100 + c.length})
      for (double east : {1990.0, 2010.0}) {
        CGeoPoint at(north, east, 0);
        EXPECT_NEAR(iterator.Station(at), north, 1e-5) << north << " " << east;
      }
  }
}

// A road that draws a curve densely: 10 m due north from N1000 E2000 (station 1000), then a
// quarter circle turning clockwise from N1010 E2000, given as lines of 5 mm of arc between points
// on it, each with its station (the sum of the chords before it). On a radius of 20 m each line
// turns the road by 0.25 mrad; on one of 4 m by 1.25 mrad, more than any other element may turn;
// points rounded to 0.1 mm turn each line by up to some 20 mrad more. The road follows the lines,
// one element each, ends at the design's end point and station heading east (to within half a
// chord's turn, or the rounding's), and keeps to the design's points and stations at every element
// (its first short line, which may keep the road's direction, to within the rounding), so no
// error grows along the run.
TEST(HorizontalSegments, ACurveDrawnWithLinesOf5mmIsFollowed) {
  const struct {
    const char *what;
    double radius, rounding;
  } cases[] = {{"radius 20 m", 20, 0}, {"radius 4 m", 4, 0}, {"radius 20 m, points to 0.1 mm", 20, 1e-4}};
  const double step = 0.005, quarter = kPi / 2;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(std::ceil(c.radius * quarter / step)); // the last one shorter
    auto at = [&](int k) {
      const double angle = std::min(k * step / c.radius, quarter);
      double north = 1010 + c.radius * std::sin(angle), east = 2000 + c.radius * (1 - std::cos(angle));
      if (c.rounding > 0) {
        north = std::round(north / c.rounding) * c.rounding;
        east = std::round(east / c.rounding) * c.rounding;
      }
      return CIEPosition2D(north, east);
    };
    std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000)};
    for (int k = 0; k <= count; ++k) points.push_back(at(k));
    std::vector<std::unique_ptr<CIESegment>> lines = LinesThrough(points, 1000);
    const double station =
        lines.back()->GetDataValue(CIELine2D::eStartStation) + lines.back()->GetDataValue(CIELine2D::eLength);
    Road r;
    double worst = 0, worstStation = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      AddHorizontalSegment(r.road, *lines[k], k == 0, false, nullptr, nullptr,
                           k + 1 < lines.size() ? lines[k + 1].get() : nullptr);
      const CIEPosition2D end = lines[k]->GetPosition(CIELine2D::eEnd);
      worst = std::max(worst, std::hypot(r.road.EndPtHorizontal().Northing() - end.north,
                                         r.road.EndPtHorizontal().Easting() - end.east));
      const double designStation =
          k + 1 < lines.size() ? lines[k + 1]->GetDataValue(CIELine2D::eStartStation) : station;
      worstStation = std::max(worstStation, std::fabs(r.road.EndStationHorizontal() - designStation));
    }
    EXPECT_EQ(static_cast<int>(lines.size()), r.road.NumberHorizontalElements()); // no joining lines
    EXPECT_LE(worst, std::max(1e-9, 2 * c.rounding));
    EXPECT_LE(worstStation, std::max(1e-9, 2.5 * c.rounding));
    EXPECT_NEAR(station, r.road.EndStationHorizontal(), std::max(1e-9, 2.5 * c.rounding));
    EXPECT_NEAR(1010 + c.radius * quarter, station, 1e-4 + 20 * c.rounding); // the design's own length
    EXPECT_NEAR(1010 + c.radius, r.road.EndPtHorizontal().Northing(), 1e-9);
    EXPECT_NEAR(2000 + c.radius, r.road.EndPtHorizontal().Easting(), 1e-9);
    EXPECT_NEAR(quarter, r.road.EndAzimuthHorizontal(), step / c.radius / 2 + 2 * c.rounding / step);
    // Positions beside the curve, 1 m inside and outside it, take the station of their angle (to
    // within what a chord's turn, and its rounding, give 1 m off a corner of the lines).
    CGeoRoadIterator iterator(&r.road);
    for (double angle : {0.1, 0.7, 1.5})
      for (double off : {-1.0, 1.0}) {
        const double radius = c.radius + off;
        CGeoPoint beside(1010 + radius * std::sin(angle), 2000 + c.radius - radius * std::cos(angle), 0);
        EXPECT_NEAR(1010 + c.radius * angle, iterator.Station(beside), step / c.radius + 2 * c.rounding / step)
            << angle << " " << off;
      }
  }
}

// A run of lines shorter than 1 cm whose End steps back behind the road's end: laid to its End, such
// a line turned the road round (a 0.1 mm step back at the end of a run left it heading south, and
// a position 1 m before its end read 1 m past it on the other side). It runs on along the road's
// direction instead, and the next line of the run takes up the offset. Here 100 m due north from
// N1000 E2000 (station 1000), twenty lines of 5 mm due north, and a last line 0.1 mm back: the road
// ends heading north, and positions 10 m either side of it between 5 m before its end and its end
// keep their northing as station and their side.
TEST(HorizontalSegments, AStepBackAtTheEndOfARunKeepsTheRoadsDirection) {
  std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000)};
  for (int k = 0; k <= 20; ++k) points.push_back(CIEPosition2D(1100 + 0.005 * k, 2000));
  points.push_back(CIEPosition2D(1100.1 - 0.0001, 2000));
  const std::vector<std::unique_ptr<CIESegment>> lines = LinesThrough(points, 1000);
  Road r;
  AddInOrder(r.road, lines);
  ASSERT_EQ(static_cast<int>(lines.size()), r.road.NumberHorizontalElements());
  r.ExpectEnd(1100.1001, 2000, 0, 1e-6);
  CGeoRoadIterator iterator(&r.road);
  for (double before : {5.0, 1.0, 0.1, 0.0})
    for (double east : {1990.0, 2010.0}) {
      CGeoPoint at(1100.1 - before, east, 0);
      double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
      iterator.CenterlineDeltas(at, station, offset, dz, azimuth, grade, nullptr);
      EXPECT_NEAR(1100.1 - before, station, 1e-3) << before << " " << east;
      EXPECT_NEAR(east - 2000, offset, 1e-6) << before << " " << east;
    }
}

// A 2 mm step back inside a run drawing a curve densely (the quarter circle of radius 20 m from N1010
// E2000 turning clockwise, in lines of 5 mm of arc, one of which runs 2 mm back along it half way):
// laid to its End it turned the road round twice, and 295 of 2,000 positions within 10 m of it read
// another station, by up to 15 m, 44 of them on the other side. Now the road follows the curve
// through the step: every position (a fixed random draw within 10 m of the step) reads the station
// of its angle about the centre, to within 1 cm (the design's stations count the step's 4 mm from
// there on), on its own side, and the road ends within 3 mm of the curve's end heading east.
TEST(HorizontalSegments, AStepBackInsideADenseRunKeepsTheRoadOnTheCurve) {
  const double radius = 20, step = 0.005, quarter = kPi / 2, back = 0.002;
  const double north0 = 1010, east0 = 2000, centreNorth = 1010, centreEast = 2000 + radius;
  const auto on = [&](double arc) {
    const double angle = std::min(arc / radius, quarter);
    return CIEPosition2D(north0 + radius * std::sin(angle), east0 + radius * (1 - std::cos(angle)));
  };
  const int count = static_cast<int>(std::ceil(radius * quarter / step));
  const double stepAt = (count / 2) * step; // the arc where the run steps back
  std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000)};
  for (double arc = 0; arc < stepAt + step / 2; arc += step) points.push_back(on(arc));
  for (double arc = stepAt - back; arc < radius * quarter + step; arc += step) points.push_back(on(arc));
  const std::vector<std::unique_ptr<CIESegment>> lines = LinesThrough(points, 1000);
  Road r;
  AddInOrder(r.road, lines);
  EXPECT_EQ(static_cast<int>(lines.size()), r.road.NumberHorizontalElements()); // no joining lines
  EXPECT_NEAR(north0 + radius, r.road.EndPtHorizontal().Northing(), 0.003);
  EXPECT_NEAR(east0 + radius, r.road.EndPtHorizontal().Easting(), 0.003);
  EXPECT_NEAR(quarter, r.road.EndAzimuthHorizontal(), 1e-3);
  const CIEPosition2D stepPoint = on(stepAt);
  CGeoRoadIterator iterator(&r.road);
  std::mt19937 random(83);
  std::uniform_real_distribution<double> unit(-1, 1);
  int wrong = 0;
  for (int k = 0; k < 2000; ++k) {
    double dn = 0, de = 0;
    do {
      dn = 10 * unit(random);
      de = 10 * unit(random);
    } while (std::hypot(dn, de) > 10);
    CGeoPoint at(stepPoint.north + dn, stepPoint.east + de, 0);
    const double fromCentre = std::hypot(at.Northing() - centreNorth, at.Easting() - centreEast);
    const double angle = std::atan2(at.Northing() - centreNorth, centreEast - at.Easting());
    const double arc = radius * angle;
    const double expected = 1010 + arc + (arc > stepAt ? 2 * back : 0);
    double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
    iterator.CenterlineDeltas(at, station, offset, dz, azimuth, grade, nullptr);
    // Inside the clockwise curve is its right.
    const bool sideRight = fromCentre < radius, within = std::fabs(fromCentre - radius) < 0.01;
    if (!(std::fabs(station - expected) <= 0.01) || (!within && (offset > 0) != sideRight)) {
      if (++wrong <= 5)
        ADD_FAILURE() << "N " << at.Northing() << " E " << at.Easting() << ": station " << station << " where "
                      << expected << ", offset " << offset;
    }
  }
  EXPECT_EQ(0, wrong);
}

// A step back inside a run of lines shorter than 1 cm. The step's line runs on forward for its
// length, and the next line's Start then lies twice the step behind the road's end: beyond the 1 cm
// a join allows for a step of more than 5 mm, where the line that joined them turned the road round.
// - On a road due north: 100 m from N1000 E2000 (station 1000), ten lines of 5 mm, any one of which
//   (the first to the last) steps back by 0.1 to 9.9 mm instead, and 20 m more, each line between
//   its points with its station (the sum of the chords before it). A step of 5.1 mm or more had two
//   thirds of the positions beside the road read elsewhere (660 to 710 of 1,000), by up to 100 m. No
//   element of the road turns: each heads due north, and the road ends at the design's end or ahead
//   of it by the step twice over.
// - On a curve drawn densely: 10 m due north, then 10 m of a circle of radius 20 m turning clockwise,
//   in lines of 5 mm of arc, one of which, half way, steps back by 3, 6 or 9.9 mm along it: the lines
//   after the step ran on along the road's direction off the curve (or were joined back to it), and
//   138 to 163 of 300 positions read elsewhere, by up to 15 m. The road ends at the design's end.
// Every position within 8 m of the road, through one iterator and through fresh ones, reads the
// station and offset of the design's geometry (its northing, or its arc about the centre), to within
// 1 cm.
TEST(HorizontalSegments, AStepBackInARunTurnsNoRoad) {
  Road straight;
  CGeoLine north;
  north.Set(straight.road.EndPtHorizontal(), 0, 120, 0.0);
  ASSERT_TRUE(georoad_AddHorizontal(straight.road, georoad_Line, &north));
  for (double back : {0.1, 1.0, 2.5, 4.0, 4.9, 5.1, 6.0, 7.5, 9.9})
    for (int at = 0; at < 10; ++at) {
      SCOPED_TRACE(testing::Message() << "due north, a step back of " << back << " mm at line " << at);
      std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000)};
      for (int k = 0; k < 10; ++k)
        points.push_back(CIEPosition2D(points.back().north + (k == at ? -back / 1000 : 0.005), 2000));
      points.push_back(CIEPosition2D(points.back().north + 20, 2000));
      Road r;
      AddInOrder(r.road, LinesThrough(points, 1000));
      for (int i = 0; i < r.road.NumberHorizontalElements(); ++i)
        EXPECT_NEAR(0, std::remainder(r.road.HorzElementStartAzimuth(static_cast<unsigned>(i)), 2 * kPi), 1e-9) << i;
      EXPECT_NEAR(0, r.road.EndPtHorizontal().Easting() - 2000, 1e-9);
      EXPECT_GE(r.road.EndPtHorizontal().Northing() - points.back().north, -1e-9);
      EXPECT_LE(r.road.EndPtHorizontal().Northing() - points.back().north, 2 * back / 1000 + 1e-9);
      const Misreadings m = ReadPositions(r.road, straight.road, 400, 8, 0.01, 86 + at);
      EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
    }

  const double radius = 20, step = 0.005, turn = 0.5;
  Road curve;
  CGeoLine first;
  first.Set(curve.road.EndPtHorizontal(), 0, 10, 0.0);
  ASSERT_TRUE(georoad_AddHorizontal(curve.road, georoad_Line, &first));
  CGeoArc arc;
  arc.Set(curve.road.EndPtHorizontal(), 0, radius, radius * turn, geodef_Right, 0.0);
  ASSERT_TRUE(georoad_AddHorizontal(curve.road, georoad_Arc, &arc));
  const auto on = [&](double along) {
    const double angle = std::min(along, radius * turn) / radius;
    return CIEPosition2D(1010 + radius * std::sin(angle), 2000 + radius * (1 - std::cos(angle)));
  };
  for (double back : {0.003, 0.006, 0.0099}) {
    SCOPED_TRACE(testing::Message() << "on a curve, a step back of " << back * 1000 << " mm");
    const double stepAt = std::round(radius * turn / 2 / step) * step;
    std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000)};
    for (double along = 0; along < stepAt + step / 2; along += step) points.push_back(on(along));
    for (double along = stepAt - back; along < radius * turn + step; along += step) points.push_back(on(along));
    Road r;
    AddInOrder(r.road, LinesThrough(points, 1000));
    EXPECT_NEAR(0, std::hypot(r.road.EndPtHorizontal().Northing() - points.back().north,
                              r.road.EndPtHorizontal().Easting() - points.back().east),
                1e-9);
    const Misreadings m = ReadPositions(r.road, curve.road, 300, 8, 0.01, 83);
    EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
  }
}

// Elements laid by their own length from the road's end (after 50 m due north from N1000 E2000,
// station 1000): a line by its direction, a curve by its radius, clothoids into and out of a curve
// and between two, and a Bloss transition laid as a chain of clothoid pieces, each 60 m turning
// clockwise from north, followed by a line whose Start the design puts at the point 2 cm or 20 cm
// before the element's end (that line heading on along it): the road ends the element there (its
// first part, the same law: the road's points up to there are those of the element laid alone), lays
// no line back to the Start (a line of 2 or 20 cm ran back), names what it took off, and the line
// starts at its Start, at the element's station there. Where that Start lies 5 cm to the left of the
// point 20 cm before the end, the element ends at its point as far from its start as that Start,
// turned about its start onto it (where a line square to the road joined it). Where the next Start lies 2 cm
// beyond the element's end (the point 2 cm along its end direction), a line of 2 cm joins them as
// before.
TEST(HorizontalSegments, AnElementLaidByItsLengthEndsAtTheNextStart) {
  const struct {
    const char *what;
    std::function<std::unique_ptr<CIESegment>()> element;
  } kinds[] = {
      {"a line", [] { return Line(0, 60); }},
      {"a curve", [] { return Curve(200, 60, 0); }},
      {"a clothoid into a curve", [] { return Spiral(0, 200, 60, 0); }},
      {"a clothoid out of a curve", [] { return Spiral(200, 0, 60, 0); }},
      {"a clothoid between two curves", [] { return Spiral(400, 200, 60, 0); }},
      {"a Bloss transition", [] { return Spiral(0, 200, 60, 0, CIESpiral::eBloss); }},
  };
  const struct {
    double over, aside; // how far the next Start lies before the element's end, and to its left
  } starts[] = {{0.02, 0}, {0.2, 0}, {0.2, 0.05}, {-0.02, 0}};
  for (const auto &kind : kinds)
    for (const auto &[over, aside] : starts) {
      SCOPED_TRACE(testing::Message() << kind.what << ", " << over << " m over, " << aside << " m aside");
      auto before = Line(0, 50, 1000);
      before->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2000));
      before->SetPosition(CIELine2D::eEnd, CIEPosition2D(1050, 2000));
      // The element laid alone, and where it is `over` before its end.
      Road alone;
      AddHorizontalSegment(alone.road, *before, true, false);
      AddHorizontalSegment(alone.road, *kind.element(), false, false);
      const double length = alone.road.EndStationHorizontal() - 1050, ends = 1050 + length - std::max(over, 0.0);
      CGeoRoadIterator along(&alone.road);
      CGeoPoint start;
      double azimuth = geo_null;
      along.CenterlinePoint(ends, -aside, 0, start, azimuth, nullptr, nullptr);
      if (over < 0) {
        azimuth = alone.road.EndAzimuthHorizontal();
        start = CGeoLine(alone.road.EndPtHorizontal(), azimuth, -over, 0.0).EndPt();
      }
      auto next = Line(0, 50, ends);
      next->SetPosition(CIELine2D::eStart, CIEPosition2D(start.Northing(), start.Easting()));
      CGeoPoint end = CGeoLine(start, azimuth, 50, 0.0).EndPt();
      next->SetPosition(CIELine2D::eEnd, CIEPosition2D(end.Northing(), end.Easting()));

      Road r;
      EndGapReport gaps;
      AddHorizontalSegment(r.road, *before, true, false, nullptr, &gaps);
      AddHorizontalSegment(r.road, *kind.element(), false, false, nullptr, &gaps, next.get());
      AddHorizontalSegment(r.road, *next, false, false, nullptr, &gaps);
      FinishEndGaps(gaps);
      // Where the element ends: `ends`, or where it lies as far from its start (N1050 E2000) as the
      // Start aside of it, turned about its start onto it.
      const auto fromStart = [&](double station) {
        CGeoPoint q;
        double a = geo_null;
        along.CenterlinePoint(station, 0, 0, q, a, nullptr, nullptr);
        return std::hypot(q.Northing() - 1050, q.Easting() - 2000);
      };
      double cutAt = ends;
      for (double lo = 1050, hi = 1050 + length; aside > 0 && hi - lo > 1e-10; cutAt = (lo + hi) / 2)
        (fromStart((lo + hi) / 2) < std::hypot(start.Northing() - 1050, start.Easting() - 2000) ? lo : hi) =
            (lo + hi) / 2;
      CGeoPoint on;
      double onAzimuth = geo_null;
      along.CenterlinePoint(cutAt, 0, 0, on, onAzimuth, nullptr, nullptr);
      const double turned = std::remainder(std::atan2(start.Easting() - 2000, start.Northing() - 1050) -
                                               std::atan2(on.Easting() - 2000, on.Northing() - 1050),
                                           2 * kPi);
      const int line = r.road.NumberHorizontalElements() - 1;
      EXPECT_EQ(alone.road.NumberHorizontalElements() + 1 + (over < 0), r.road.NumberHorizontalElements());
      const geo_nee &at = r.road.HorzElementStartCoords(line);
      EXPECT_NEAR(0, std::hypot(start.Northing() - at.northing, start.Easting() - at.easting), 1e-6);
      EXPECT_NEAR(cutAt - std::min(over, 0.0), r.road.HorzElementStartStation(line), 1e-6);
      EXPECT_NEAR(0, std::remainder(r.road.HorzElementStartAzimuth(line) - azimuth, 2 * kPi), 1e-6);
      ASSERT_EQ(1u, gaps.gaps.size());
      EXPECT_NEAR(over > 0 ? 1050 + length - cutAt : -1, gaps.gaps[0].overrun, 1e-6);
      EXPECT_NEAR(over > 0 ? -1 : -over, gaps.gaps[0].joint, 1e-6);
      EXPECT_NEAR(aside > 0 ? turned : 0, gaps.gaps[0].turned, 1e-8);
      if (aside > 0) continue;
      CGeoRoadIterator cut(&r.road);
      for (double s = 1050; s < ends; s += 5) {
        CGeoPoint p, q;
        double a = geo_null, b = geo_null;
        along.CenterlinePoint(s, 0, 0, p, a, nullptr, nullptr);
        cut.CenterlinePoint(s, 0, 0, q, b, nullptr, nullptr);
        EXPECT_NEAR(0, std::hypot(p.Northing() - q.Northing(), p.Easting() - q.Easting()), 1e-9) << s;
      }
    }
}

// Spirals turned onto their Start and End whose length runs past their End (after 50 m due north
// from N1000 E2000, station 1000): a clothoid and a Bloss transition (laid as a chain of clothoid
// pieces) from straight into R 200 m over 60 m, their points those of 60 m of their law, and a
// length 5 cm, 60 cm or 3 m longer, then a line on from their End. Turned onto its points by its own
// length, each ran past its End, and a line ran back from there to the next Start. Each is laid by
// the length at which it ends there, its radii kept (60 m): it ends on its End, at station 1110, and
// the text names what its own length would have added (a chain within half a per cent of its length
// takes its law's extent to its End already, without a word).
TEST(HorizontalSegments, ASpiralTurnedOntoItsPointsIsLaidToItsEnd) {
  for (const int type : {int(CIESpiral::eClothoid), int(CIESpiral::eBloss)})
    for (double over : {0.05, 0.6, 3.0}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << over << " m over");
      auto before = Line(0, 50, 1000);
      before->SetPosition(CIELine2D::eStart, CIEPosition2D(1000, 2000));
      before->SetPosition(CIELine2D::eEnd, CIEPosition2D(1050, 2000));
      Road alone;
      AddHorizontalSegment(alone.road, *before, true, false);
      AddHorizontalSegment(alone.road, *Spiral(0, 200, 60, 0, type), false, false);
      CGeoPoint &end = alone.road.EndPtHorizontal();
      const CIEPosition2D designEnd(end.Northing(), end.Easting());
      auto spiral = Spiral(0, 200, 60 + over, 0, type);
      spiral->SetPosition(CIESpiral::eStart, CIEPosition2D(1050, 2000));
      spiral->SetPosition(CIESpiral::eEnd, designEnd);
      spiral->SetAzToPrevEl(true); // as the reader gives a spiral by its points alone: turned onto them
      auto next = Line(0, 50, 1110);
      next->SetPosition(CIELine2D::eStart, designEnd);
      next->SetPosition(CIELine2D::eEnd, CIEPosition2D(designEnd.north + 50, designEnd.east));
      Road r;
      EndGapReport gaps;
      AddHorizontalSegment(r.road, *before, true, false, nullptr, &gaps);
      AddHorizontalSegment(r.road, *spiral, false, false, nullptr, &gaps, next.get());
      const int elements = r.road.NumberHorizontalElements();
      EXPECT_NEAR(0, std::hypot(r.road.EndPtHorizontal().Northing() - designEnd.north,
                                r.road.EndPtHorizontal().Easting() - designEnd.east),
                  1e-6);
      EXPECT_NEAR(1110, r.road.EndStationHorizontal(), 1e-3);
      AddHorizontalSegment(r.road, *next, false, false, nullptr, &gaps);
      FinishEndGaps(gaps);
      EXPECT_EQ(elements + 1, r.road.NumberHorizontalElements()); // no line joins them
      // A chain within half a per cent of its length is fitted to its End by its law's extent already.
      if (type == CIESpiral::eBloss && over < 0.005 * 60) {
        EXPECT_TRUE(gaps.gaps.empty());
        continue;
      }
      ASSERT_EQ(1u, gaps.gaps.size());
      EXPECT_NEAR(over, gaps.gaps[0].pastEnd, 1e-3);
    }
}

// The texts on an alignment's elements write their lengths and stations as the design import's
// other texts do: to the millimetre, and a length of the size of 1e47 m (an angle or a length that
// no road has) in exponent form with its unit, where it read as 48 digits; and they say what ended
// an element elsewhere than its length would.
TEST(HorizontalSegments, TheTextsWriteLengthsAsAPersonReadsThem) {
  EndGapReport gaps;
  gaps.gaps.push_back({"curve", 100, 1e47, false, 1.0000000000000000525e46});
  gaps.gaps.push_back({"line", 1234.5678, 0.25, true, 0.25});
  gaps.turns.push_back({2e20, 0.5});
  EXPECT_EQ(EndGapText(CString(u"A"), gaps).ToUtf8(),
            "Alignment \"A\": elements that end more than 1 cm from where the design ends them: the curve at station "
            "100.000 m ends 1e+47 m from its End (a line of 1e+46 m joins it to the next element's Start). Gaps of more "
            "than 1 cm that the design leaves after elements: the line at station 1234.568 m ends 0.250 m from the next "
            "element's Start (a line joins them)");
  // An element ended at the next Start (and turned onto it), one laid to its End, and the last line of
  // a run of short lines whose next Start lies behind it.
  EndGapReport ended;
  EndGapReport::Gap g{"curve", 100, 0.003};
  g.overrun = 0.02;
  ended.gaps.push_back(g);
  g.overrun = 3.0024, g.turned = 0.133 * kPi / 180, g.kind = "spiral";
  ended.gaps.push_back(g);
  g = {"curve", 300, 0.004};
  g.pastEnd = 0.2;
  ended.gaps.push_back(g);
  g = {"line", 400.0051, 0.012};
  g.behind = 0.012;
  ended.gaps.push_back(g);
  // Only the last ends more than 1 cm from where the design ends it: the others end there, but not
  // where their own length would (before, all four stood under the first heading).
  EXPECT_EQ(EndGapText(CString(u"A"), ended).ToUtf8(),
            "Alignment \"A\": elements that end more than 1 cm from where the design ends them: the line at station "
            "400.005 m ends 0.012 m from its End (the next element's Start lies 0.012 m behind its end, inside a run "
            "of lines shorter than 1 cm: the elements after it are laid on from there). Elements laid to another "
            "length than their own: the curve at station 100.000 m runs 0.020 m past the next element's Start: ended "
            "there; the spiral at station 100.000 m runs 3.002 m past the next element's Start: ended there, turned "
            "by 0.133 degrees at its start to reach it; the curve at station 300.000 m would run 0.200 m past its "
            "End: laid to its End");
  // The lines left out: a jog inside a run and one beside it, and a line whose Start the road has passed.
  EndGapReport left;
  g = {"line", 1100.4, -1};
  g.back = 0.02, g.inRun = true;
  left.gaps.push_back(g);
  g.station = 1200, g.inRun = false;
  left.gaps.push_back(g);
  g = {"line", 1300.0004, -1};
  g.passed = true;
  left.gaps.push_back(g);
  EXPECT_EQ(EndGapText(CString(u"A"), left).ToUtf8(),
            "Alignment \"A\": elements left out: the line at station 1100.400 m runs 0.020 m back inside a run of "
            "lines shorter than 1 cm; the line at station 1200.000 m runs 0.020 m back beside a run of lines shorter "
            "than 1 cm; the line at station 1300.000 m starts behind the road's end, which has passed it");
  EXPECT_EQ(MeetingAngleText(CString(u"A"), gaps).ToUtf8(),
            "Alignment \"A\": curves laid between their Start and End that meet the road at an angle: the curve at "
            "station 2e+20 m meets it at 28.648 degrees");
}

// A quarter circle of radius 100 from N1000 E2000, heading east and turning clockwise round the
// centre N900 E2000 to N900 E2100, given in each of the ways the import describes a curve.
TEST(HorizontalSegments, CurvesWithPositions) {
  struct Case {
    const char *what;
    double angleDeg, length;
  } cases[] = {
      {"central angle", 90, 0},
      {"length, no angle", 0, 50 * kPi},
      {"neither: from the bearings to the ends", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto curve = Curve(100, c.length, 123, c.angleDeg);
    curve->SetPosition(CIECurve::eStart, CIEPosition2D(1000, 2000));
    curve->SetPosition(CIECurve::eCentre, CIEPosition2D(900, 2000));
    curve->SetPosition(CIECurve::eEnd, CIEPosition2D(900, 2100));
    Road r;
    AddHorizontalSegment(r.road, *curve, false, false);
    ASSERT_EQ(r.road.NthHorizontalType(0), georoad_Arc);
    r.ExpectEnd(900, 2100, kPi);
    EXPECT_NEAR(r.road.HorzElementStartAzimuth(0), kPi / 2, 1e-9);
    EXPECT_NEAR(r.road.EndStationHorizontal(), 1000 + 50 * kPi, 1e-6);
  }
}

TEST(HorizontalSegments, CurvesByDirectionTurnBySignAndRadiusZeroIsStraight) {
  Road left;
  AddHorizontalSegment(left.road, *Curve(-100, 50 * kPi, 90), false, false);
  left.ExpectEnd(1100, 2100, 0); // counter-clockwise round N1100 E2000
  CGeoArc arc;
  double station, azimuth;
  CGeoPoint start;
  ASSERT_TRUE(left.road.GetNthHorizontal(0, georoad_Arc, station, start, azimuth, &arc));
  EXPECT_EQ(arc.Direction(), geodef_Left);
  EXPECT_NEAR(arc.Radius(), 100, 1e-9);

  // Radius 0 is straight: a line, along the direction or between the ends.
  Road straight;
  AddHorizontalSegment(straight.road, *Curve(0, 30, 90), false, false);
  EXPECT_EQ(straight.road.NthHorizontalType(0), georoad_Line);
  straight.ExpectEnd(1000, 2030, kPi / 2);
  auto ends = Curve(0, 0, 0);
  ends->SetPosition(CIECurve::eStart, CIEPosition2D(1000, 2030));
  ends->SetPosition(CIECurve::eEnd, CIEPosition2D(960, 2030));
  AddHorizontalSegment(straight.road, *ends, false, false);
  straight.ExpectEnd(960, 2030, kPi);
}

TEST(HorizontalSegments, SpiralsByRadii) {
  double station, azimuth;
  CGeoPoint start;
  { // From straight into radius 300, turning clockwise from due east.
    Road r;
    AddHorizontalSegment(r.road, *Spiral(0, 300, 60, 90), false, false);
    CGeoEntrySpiral spiral;
    ASSERT_TRUE(r.road.GetNthHorizontal(0, georoad_EntrySpiral, station, start, azimuth, &spiral));
    EXPECT_EQ(spiral.Radius(), 300);
    EXPECT_EQ(spiral.Radius2(), kStraight);
    EXPECT_EQ(spiral.Direction(), geodef_Right);
    r.ExpectEnd(1000 - kClothoidY, 2000 + kClothoidX, kPi / 2 + 0.1, 1e-5);
  }
  { // From radius 300 out to straight, turning counter-clockwise.
    Road r;
    AddHorizontalSegment(r.road, *Spiral(-300, 0, 60, 90), false, false);
    CGeoExitSpiral spiral;
    ASSERT_TRUE(r.road.GetNthHorizontal(0, georoad_ExitSpiral, station, start, azimuth, &spiral));
    EXPECT_EQ(spiral.Radius(), 300);
    EXPECT_EQ(spiral.Radius2(), kStraight);
    EXPECT_EQ(spiral.Direction(), geodef_Left);
    EXPECT_NEAR(r.road.EndAzimuthHorizontal(), kPi / 2 - 0.1, 1e-7);
  }
  { // Partial spirals: the smaller radius is the one the entry spiral leads into.
    Road r;
    AddHorizontalSegment(r.road, *Spiral(600, 300, 60, 90), false, false);
    EXPECT_EQ(r.road.NthHorizontalType(0), georoad_EntrySpiral);
    AddHorizontalSegment(r.road, *Spiral(300, 600, 60, 0), false, false);
    EXPECT_EQ(r.road.NthHorizontalType(1), georoad_ExitSpiral);
  }
  { // Spiral type 0: a straight of the spiral's length.
    Road r;
    AddHorizontalSegment(r.road, *Spiral(0, 300, 60, 90, 0), false, false);
    EXPECT_EQ(r.road.NthHorizontalType(0), georoad_Line);
    r.ExpectEnd(1000, 2060, kPi / 2);
  }
  { // No clothoid between equal radii: an arc of that radius; both straight: a line.
    Road r;
    AddHorizontalSegment(r.road, *Spiral(-100, -100, 50 * kPi, 90), false, false);
    EXPECT_EQ(r.road.NthHorizontalType(0), georoad_Arc);
    r.ExpectEnd(1100, 2100, 0);
    AddHorizontalSegment(r.road, *Spiral(0, 0, 10, 0), false, false);
    EXPECT_EQ(r.road.NthHorizontalType(1), georoad_Line);
    r.ExpectEnd(1110, 2100, 0);
  }
}

TEST(HorizontalSegments, SpiralDirectionFromItsEnds) {
  // The clothoid into radius 300 laid out towards the east: its end is its own frame turned by
  // 90 degrees (y to the right of the east heading, that is south).
  auto spiral = Spiral(0, 300, 60, 0); // the direction value says north: the ends win
  spiral->SetPosition(CIESpiral::eStart, CIEPosition2D(0, 0));
  spiral->SetPosition(CIESpiral::eEnd, CIEPosition2D(-kClothoidY, kClothoidX));
  Road r;
  AddHorizontalSegment(r.road, *spiral, false, false);
  EXPECT_NEAR(r.road.HorzElementStartAzimuth(0), kPi / 2, 1e-6);

  double azimuth = -1;
  EXPECT_TRUE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(-kClothoidY, kClothoidX), 0, 300, 60, azimuth));
  EXPECT_NEAR(azimuth, kPi / 2, 1e-6);
  // An arc (equal radii) and a straight (both 0) are laid out the same way.
  EXPECT_TRUE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(0, -10), 0, 0, 10, azimuth));
  EXPECT_NEAR(azimuth, 3 * kPi / 2, 1e-9);
  EXPECT_TRUE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(-100, 100), 100, 100, 50 * kPi, azimuth));
  EXPECT_NEAR(azimuth, kPi / 2, 1e-9);
  // No length, or radii turning both ways: no azimuth.
  EXPECT_FALSE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(1, 1), 0, 300, 0, azimuth));
  EXPECT_EQ(azimuth, 0);
  EXPECT_FALSE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(1, 1), 0, 300, geo_null, azimuth));
  EXPECT_FALSE(SpiralStartAzimuth(CIEPosition2D(0, 0), CIEPosition2D(1, 1), -600, 300, 60, azimuth));
}

TEST(HorizontalSegments, ContinuingTheDirectionBefore) {
  Road r;
  AddHorizontalSegment(r.road, *Line(45, 10), false, false);
  auto curve = Curve(100, 10, 270); // its own direction would be west
  curve->SetAzToPrevEl(true);
  AddHorizontalSegment(r.road, *curve, false, false);
  EXPECT_NEAR(r.road.HorzElementStartAzimuth(1), kPi / 4, 1e-9);
  // The first segment never continues.
  Road first;
  AddHorizontalSegment(first.road, *curve, true, false);
  EXPECT_NEAR(first.road.HorzElementStartAzimuth(0), 3 * kPi / 2, 1e-9);
}

TEST(HorizontalSegments, FirstSegmentGivesTheStartStation) {
  struct Case {
    const char *what;
    std::unique_ptr<CIESegment> segment;
    double interval, expected;
  };
  Case cases[] = {
      {"line, default interval", Line(0, 10, 250), 15.24, 250},
      {"line, other interval", Line(0, 10, 250), 20, 0},
      {"curve", nullptr, 20, 75},
      {"curve at station 0", Curve(100, 10, 0), 15.24, 0},
  };
  cases[2].segment = Curve(100, 10, 0);
  cases[2].segment->SetDataValue(CIECurve::eStartStation, 75);
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    road.SetPOBInfo(0, 10, 20, c.interval, false);
    AddHorizontalSegment(road, *c.segment, true, false);
    EXPECT_EQ(road.StartStationHorizontal(), c.expected);
    EXPECT_EQ(road.StationInterval(), c.interval);
    EXPECT_EQ(road.StartPtHorizontal().Northing(), 10);
    EXPECT_EQ(road.StartPtHorizontal().Easting(), 20);
  }
  // Not the first segment: nothing changes.
  CGeoRoad road;
  AddHorizontalSegment(road, *Line(0, 10, 250), false, false);
  EXPECT_EQ(road.StartStationHorizontal(), 0);
}

TEST(ProfileElements, TypesAndOrder) {
  CGeoRoad road;
  EXPECT_TRUE(AddProfileElement(road, CIELongSection(1, 0, 100, 0)));    // a point
  EXPECT_TRUE(AddProfileElement(road, CIELongSection(0, 100, 102, 40))); // a parabola
  EXPECT_FALSE(AddProfileElement(road, CIELongSection(5, 50, 99, 0)));   // out of order: refused
  EXPECT_FALSE(AddProfileElement(road, CIELongSection(5, 100, 102, 0)));  // given twice: left out
  CIEVerticalElement pvi(CIEVerticalElement::ePVI), circular(CIEVerticalElement::eCircular),
      unsymmetric(CIEVerticalElement::eUnsymmetricParabola);
  circular.SetDataValue(CIEVerticalElement::eStation, 200);
  circular.SetDataValue(CIEVerticalElement::eElevation, 101);
  circular.SetDataValue(CIEVerticalElement::eCurveLength, 30);
  unsymmetric.SetDataValue(CIEVerticalElement::eStation, 250);
  pvi.SetDataValue(CIEVerticalElement::eStation, 300);
  pvi.SetDataValue(CIEVerticalElement::eElevation, 104);
  pvi.SetDataValue(CIEVerticalElement::eCurveLength, 99); // a point has no curve
  CIEVerticalElement unknown(7);
  unknown.SetDataValue(CIEVerticalElement::eStation, 290);
  unsymmetric.SetDataValue(CIEVerticalElement::eElevation, 102);
  unsymmetric.SetDataValue(CIEVerticalElement::eLengthIn, 10);
  unsymmetric.SetDataValue(CIEVerticalElement::eLengthOut, 20);
  constexpr ProfileElementLaid kLaid = ProfileElementLaid::AsDesigned;
  EXPECT_EQ(AddProfileElement(road, circular, nullptr, &unsymmetric), kLaid);
  // Grades +0.02 in (from 200/101) and +0.04 out (to 300/104): PVIs at 245 (101.9) and 260 (102.4).
  EXPECT_EQ(AddProfileElement(road, unsymmetric, &circular, &pvi), kLaid);
  EXPECT_EQ(AddProfileElement(road, unknown, &unsymmetric, &pvi), ProfileElementLaid::UnknownKind);
  EXPECT_EQ(AddProfileElement(road, pvi, nullptr, nullptr), kLaid);
  EXPECT_EQ(AddProfileElement(road, pvi, nullptr, nullptr), ProfileElementLaid::GivenTwice); // left out
  ASSERT_EQ(road.NumberVerticalElements(), 6);
  const georoad_VertElementType types[] = {georoad_VertPoint,    georoad_VertParabola, georoad_VertParabola,
                                           georoad_VertParabola, georoad_VertParabola, georoad_VertPoint};
  const double stations[] = {0, 100, 200, 245, 260, 300}, elevations[] = {100, 102, 101, 101.9, 102.4, 104};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(road.NthVerticalType(i), types[i]);
    EXPECT_EQ(road.NthPVIStation(i), stations[i]);
    EXPECT_EQ(road.NthPVIElevation(i), elevations[i]);
  }
  // The parabola at 200 spans 30 m: 185 to 215; the one at 100 spans 80 to 120.
  EXPECT_EQ(road.VertItems()[2].startStation, 185);
  EXPECT_EQ(road.VertItems()[1].startStation, 80);
}

// A symmetric curve at 50 after a PVI at 0, as a long section and as a parabola or circular
// curve of a profile: one that starts before that PVI by up to 1 cm is laid from it, shortened by
// twice as much; further back, without a length it can lay, or first or last in the profile it is
// laid as its PVI; only a curve whose PVI is out of station order is refused.
TEST(ProfileElements, CurvesThatDoNotFitKeepTheirPVI) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr ProfileElementLaid kPoint = ProfileElementLaid::NoRoomAsPoint;
  const struct {
    double station, length;
    ProfileElementLaid laid;
    double laidLength; // the road's curve; -1: laid as a point (none where refused)
    double reach, shorter;
  } cases[] = {
      {50, 100, ProfileElementLaid::AsDesigned, 100, 0, 0},
      {50, 100.00018, ProfileElementLaid::AsDesigned, 100.00018, 0, 0}, // within the road's own 0.1 mm
      {50, 100.002, ProfileElementLaid::ShortenedToRoom, 100, 0.001, 0.002},
      {50, 100.0198, ProfileElementLaid::ShortenedToRoom, 100, 0.0099, 0.0198},
      {50, 100.0202, kPoint, -1, 0.0101, 0},
      {50, 140, kPoint, -1, 20, 0},
      {50, nan, ProfileElementLaid::NoLengthAsPoint, -1, 0, 0},
      {50, geo_null, ProfileElementLaid::NoLengthAsPoint, -1, 0, 0},
      {50, -4, ProfileElementLaid::BadLengthAsPoint, -1, 0, 0},
      {50, std::numeric_limits<double>::infinity(), ProfileElementLaid::BadLengthAsPoint, -1, 0, 0},
      {-0.002, 20, ProfileElementLaid::Refused, 0, 0, 0},
      {-10, 1, ProfileElementLaid::Refused, 0, 0, 0},
  };
  for (int form = 0; form < 3; ++form)
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "form " << form << ", length " << c.length << ", station " << c.station);
      CGeoRoad road;
      ASSERT_TRUE(AddProfileElement(road, CIELongSection(1, 0, 10, 0)));
      ProfileCurveReach reach;
      ProfileElementLaid laid;
      if (form == 0) {
        laid = AddProfileElement(road, CIELongSection(0, c.station, 20, c.length), &reach);
      } else {
        CIEVerticalElement curve(form == 1 ? CIEVerticalElement::eParabola : CIEVerticalElement::eCircular);
        curve.SetDataValue(CIEVerticalElement::eStation, c.station);
        curve.SetDataValue(CIEVerticalElement::eElevation, 20);
        curve.SetDataValue(CIEVerticalElement::eCurveLength, c.length);
        CIEVerticalElement after(CIEVerticalElement::ePVI);
        after.SetDataValue(CIEVerticalElement::eStation, 200);
        laid = AddProfileElement(road, curve, nullptr, &after, &reach);
      }
      EXPECT_EQ(laid, c.laid);
      ASSERT_EQ(road.NumberVerticalElements(), c.laid == ProfileElementLaid::Refused ? 1 : 2);
      if (c.laid == ProfileElementLaid::Refused) continue;
      EXPECT_EQ(road.NthPVIStation(1), 50);
      EXPECT_EQ(road.NthPVIElevation(1), 20);
      EXPECT_EQ(road.NthVerticalType(1), c.laidLength < 0 ? georoad_VertPoint : georoad_VertParabola);
      if (c.laidLength >= 0) {
        EXPECT_NEAR(road.VertItems()[1].element->Length(), c.laidLength, 1e-12);
      }
      EXPECT_NEAR(reach.reach, c.reach, 1e-9);
      EXPECT_NEAR(reach.shorter, c.shorter, 1e-9);
      if (c.reach > 0) {
        EXPECT_EQ(reach.pviBefore, 0);
      }
    }
  // First in the profile: its PVI, named where the curve has a length.
  for (double length : {20.0, 0.0}) {
    CGeoRoad road;
    EXPECT_EQ(AddProfileElement(road, CIELongSection(0, 0, 10, length), nullptr),
              length > 0 ? ProfileElementLaid::FirstAsPoint : ProfileElementLaid::AsDesigned);
    EXPECT_EQ(road.NthVerticalType(0), georoad_VertPoint);
  }
  // Last in the profile (no element after it): its PVI likewise, so that the road has a grade on
  // to the curve's PVI and past it; before, the road had no height over the curve's first half.
  for (int form = 0; form < 3; ++form)
    for (double length : {40.0, 0.0}) {
      SCOPED_TRACE(testing::Message() << "form " << form << ", length " << length);
      CGeoRoad road;
      ASSERT_TRUE(AddProfileElement(road, CIELongSection(1, 0, 10, 0)));
      ASSERT_TRUE(AddProfileElement(road, CIELongSection(1, 100, 12, 0)));
      ProfileElementLaid laid;
      if (form == 0) {
        laid = AddProfileElement(road, CIELongSection(0, 300, 15, length), nullptr, true);
      } else {
        CIEVerticalElement curve(form == 1 ? CIEVerticalElement::eParabola : CIEVerticalElement::eCircular);
        curve.SetDataValue(CIEVerticalElement::eStation, 300);
        curve.SetDataValue(CIEVerticalElement::eElevation, 15);
        curve.SetDataValue(CIEVerticalElement::eCurveLength, length);
        laid = AddProfileElement(road, curve, nullptr, nullptr);
      }
      EXPECT_EQ(laid, length > 0 ? ProfileElementLaid::LastAsPoint : ProfileElementLaid::AsDesigned);
      ASSERT_EQ(road.NumberVerticalElements(), 3);
      EXPECT_EQ(road.NthVerticalType(2), georoad_VertPoint);
      CGeoRoadIterator iterator(&road);
      for (double station : {285.0, 299.0, 300.0, 350.0}) {
        double elevation = geo_null, grade = geo_null;
        iterator.VerticalCurveDeltas(station, elevation, grade);
        EXPECT_NEAR(elevation, 12 + 0.015 * (station - 100), 1e-9) << station;
      }
    }
}

// A profile's vertical elements laid in order, each with its neighbours, as a profile of
// elements or of long sections (whose curves are type 0; the last with `last`).
struct ProfileOf {
  struct E {
    int type; // as a profile element's
    double station, elevation, length = 0;
  };
  std::vector<CIEVerticalElement> elements;
  std::vector<ProfileElementLaid> laid;
  std::vector<ProfileCurveReach> reaches;
  CGeoRoad road;

  ProfileOf(std::initializer_list<E> list, bool longSections) {
    for (const E &e : list) {
      CIEVerticalElement element(e.type);
      element.SetDataValue(CIEVerticalElement::eStation, e.station);
      element.SetDataValue(CIEVerticalElement::eElevation, e.elevation);
      element.SetDataValue(CIEVerticalElement::eCurveLength, e.length);
      element.SetDataValue(CIEVerticalElement::eLengthIn, e.length / 2);
      element.SetDataValue(CIEVerticalElement::eLengthOut, e.length / 2);
      elements.push_back(element);
    }
    for (size_t k = 0; k < elements.size(); ++k) {
      const CIEVerticalElement &e = elements[k];
      ProfileCurveReach reach;
      if (longSections)
        laid.push_back(AddProfileElement(road,
                                         CIELongSection(e.GetType() == CIEVerticalElement::ePVI ? 1 : 0,
                                                        e.GetDataValue(CIEVerticalElement::eStation),
                                                        e.GetDataValue(CIEVerticalElement::eElevation),
                                                        e.GetDataValue(CIEVerticalElement::eCurveLength)),
                                         &reach, k + 1 == elements.size()));
      else
        laid.push_back(AddProfileElement(road, e, k > 0 ? &elements[k - 1] : nullptr,
                                         k + 1 < elements.size() ? &elements[k + 1] : nullptr, &reach));
      reaches.push_back(reach);
    }
  }
  double Height(double station) {
    CGeoRoadIterator iterator(&road);
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    return elevation;
  }
};

// Two vertical elements at one station, the second at 200 after 200/90 (PVIs 0/100 before and
// 800/-20 after): at another height the profile steps there, the second laid 1 mm on, so that the
// road runs on from it (-10 - 10/600 x at 200 + x, within the 1 mm); at or within 1 mm of the same
// height it is the first given twice, and left out. 0.5 mm before the first is the same station
// (a rounding), 2 mm before out of station order; 2.7 um and 0.9 mm after are the same station
// too (before, the road took them where they lay, and a curve before ran on across the step), a
// whole millimetre and 2 mm after are laid where they lie. As elements and as long sections.
TEST(ProfileElements, TwoElementsAtOneStation) {
  using L = ProfileElementLaid;
  const struct {
    const char *what;
    double station, elevation;
    L laid;
    double laidAt; // the road's station of its third element; 800: it has none but the last
  } cases[] = {
      {"a step down", 200, -10, L::StepLaidOn, 200.001},
      {"a step up, 0.5 mm before", 199.9995, 190, L::StepLaidOn, 200.001},
      {"given twice", 200, 90, L::GivenTwice, 800},
      {"given twice, 0.9 mm higher", 200, 90.0009, L::GivenTwice, 800},
      {"2 mm before", 199.998, -10, L::Refused, 800},
      {"2.7 um after", 200.0000027, -10, L::StepLaidOn, 200.001},
      {"a step up, 0.9 mm after", 200.0009, 190, L::StepLaidOn, 200.001},
      {"given twice, 0.5 mm after", 200.0005, 89.9995, L::GivenTwice, 800},
      {"a whole millimetre after", 200.001, -10, L::AsDesigned, 200.001},
      {"2 mm after", 200.002, -10, L::AsDesigned, 200.002},
  };
  for (bool longSections : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (longSections ? ", long sections" : ""));
      ProfileOf p({{0, 0, 100}, {0, 200, 90}, {0, c.station, c.elevation}, {0, 800, -20}}, longSections);
      EXPECT_EQ(p.laid[2], c.laid);
      EXPECT_EQ(p.laid[3], L::AsDesigned);
      const bool kept = c.laidAt < 800;
      ASSERT_EQ(p.road.NumberVerticalElements(), kept ? 4 : 3);
      EXPECT_EQ(p.road.NthPVIStation(2), c.laidAt);
      if (!kept) continue;
      EXPECT_EQ(p.road.NthPVIElevation(2), c.elevation);
      if (c.laid == L::StepLaidOn) {
        EXPECT_EQ(p.reaches[2].pviBefore, 200);
        EXPECT_NEAR(p.reaches[2].step, c.elevation - 90, 1e-12);
        EXPECT_EQ(p.reaches[2].curvesAtStep, 0);
      }
      const double grade = (-20 - c.elevation) / (800 - c.laidAt);
      for (double station : {150.0, 200.0, 250.0, 400.0, 600.0})
        EXPECT_NEAR(p.Height(station), station <= 200 ? 100 - 0.05 * station : c.elevation + grade * (station - c.laidAt),
                    1e-9)
            << station;
    }
  // Three at one station: each steps 1 mm on from the one before.
  ProfileOf three({{0, 0, 100}, {0, 200, 90}, {0, 200, 50}, {0, 200, -10}, {0, 800, -20}}, false);
  EXPECT_EQ(three.laid, (std::vector<L>{L::AsDesigned, L::AsDesigned, L::StepLaidOn, L::StepLaidOn, L::AsDesigned}));
  ASSERT_EQ(three.road.NumberVerticalElements(), 5);
  EXPECT_NEAR(three.road.NthPVIStation(3), 200.002, 1e-12);
  EXPECT_NEAR(three.reaches[3].step, -60, 1e-12);
}

// A curve on either side of a step has no grade across it (the road's grade there runs 100 m in
// 1 mm): it is laid as its PVI, and the step counts it; the profile runs straight to the step and
// on from it. Curves of 20 m of each kind (an unsymmetric one 10 m in and out), as elements and
// as long sections (type 0 for every curve).
TEST(ProfileElements, CurvesBesideAStepAreLaidAsTheirPVIs) {
  using L = ProfileElementLaid;
  constexpr int kinds[] = {CIEVerticalElement::ePVI, CIEVerticalElement::eParabola, CIEVerticalElement::eCircular,
                           CIEVerticalElement::eUnsymmetricParabola};
  for (bool longSections : {false, true})
    for (int before : kinds)
      for (int after : kinds) {
        if (longSections && (before == CIEVerticalElement::eUnsymmetricParabola ||
                             after == CIEVerticalElement::eUnsymmetricParabola))
          continue;
        SCOPED_TRACE(testing::Message() << "kinds " << before << " and " << after
                                        << (longSections ? ", long sections" : ""));
        const double lengthBefore = before == CIEVerticalElement::ePVI ? 0 : 20;
        const double lengthAfter = after == CIEVerticalElement::ePVI ? 0 : 20;
        ProfileOf p({{0, 0, 100}, {before, 200, 90, lengthBefore}, {after, 200, -10, lengthAfter}, {0, 800, -20}},
                    longSections);
        // An unsymmetric curve before the step is laid as its PVI as the others are, and the step
        // counts it (before, it was laid as one without a grade out, with a text of its own).
        EXPECT_EQ(p.laid[1], L::AsDesigned);
        EXPECT_EQ(p.laid[2], L::StepLaidOn);
        EXPECT_EQ(p.reaches[2].curvesAtStep, int(lengthBefore > 0) + int(lengthAfter > 0));
        ASSERT_EQ(p.road.NumberVerticalElements(), 4);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p.road.NthVerticalType(k), georoad_VertPoint) << k;
        EXPECT_EQ(p.road.NthPVIStation(1), 200);
        EXPECT_EQ(p.road.NthPVIStation(2), 200.001);
        for (double station : {150.0, 195.0, 200.0, 205.0, 250.0, 600.0})
          EXPECT_NEAR(p.Height(station),
                      station <= 200 ? 100 - 0.05 * station : -10 - 10 / 599.999 * (station - 200.001), 1e-9)
              << station;
      }
}

// An unsymmetric curve whose length in starts it before the point the road ends with is laid from
// that point by a rounding, shortened, its PVIs on the design's grades; one whose first parabola
// would lie before the PVI of the curve the road ends with is laid as its PVI, whatever the size.
TEST(ProfileElements, UnsymmetricCurvesReachingBack) {
  const auto element = [](int type, double station, double elevation, double in = 0, double out = 0) {
    CIEVerticalElement e(type);
    e.SetDataValue(CIEVerticalElement::eStation, station);
    e.SetDataValue(CIEVerticalElement::eElevation, elevation);
    e.SetDataValue(CIEVerticalElement::eCurveLength, in);
    e.SetDataValue(CIEVerticalElement::eLengthIn, in);
    e.SetDataValue(CIEVerticalElement::eLengthOut, out);
    return e;
  };
  const CIEVerticalElement start = element(CIEVerticalElement::ePVI, 0, 10),
                           end = element(CIEVerticalElement::ePVI, 200, 10);
  // Grades +0.2 in, -1/15 out: 4 mm of length in past the PVI at 0.
  {
    CGeoRoad road;
    ASSERT_EQ(AddProfileElement(road, start, nullptr, nullptr), ProfileElementLaid::AsDesigned);
    ProfileCurveReach reach;
    const CIEVerticalElement curve = element(CIEVerticalElement::eUnsymmetricParabola, 50, 20, 50.004, 40);
    EXPECT_EQ(AddProfileElement(road, curve, &start, &end, &reach), ProfileElementLaid::ShortenedToRoom);
    EXPECT_NEAR(reach.reach, 0.004, 1e-9);
    EXPECT_NEAR(reach.shorter, 0.004, 1e-9);
    ASSERT_EQ(road.NumberVerticalElements(), 3);
    EXPECT_NEAR(road.NthPVIStation(1), 25, 1e-12);
    EXPECT_NEAR(road.NthPVIElevation(1), 15, 1e-12);
    EXPECT_NEAR(road.VertItems()[1].startStation, 0, 1e-12);
    EXPECT_NEAR(road.NthPVIStation(2), 70, 1e-12);
  }
  // After a symmetric curve at 40: a first parabola's PVI at 50 - 24 / 2 = 38 lies before it.
  {
    CGeoRoad road;
    const CIEVerticalElement before = element(CIEVerticalElement::eParabola, 40, 18, 10);
    ASSERT_EQ(AddProfileElement(road, start, nullptr, nullptr), ProfileElementLaid::AsDesigned);
    ASSERT_EQ(AddProfileElement(road, before, &start, &end), ProfileElementLaid::AsDesigned);
    ProfileCurveReach reach;
    const CIEVerticalElement curve = element(CIEVerticalElement::eUnsymmetricParabola, 50, 20, 24, 40);
    EXPECT_EQ(AddProfileElement(road, curve, &before, &end, &reach), ProfileElementLaid::NoRoomAsPoint);
    EXPECT_NEAR(reach.reach, 14, 1e-9);
    EXPECT_EQ(reach.pviBefore, 40);
    EXPECT_EQ(road.NthVerticalType(2), georoad_VertPoint);
  }
}

// A profile laid at the design's stations (PVIs 0/100, 80/108, a parabola of 40 m at 150/104 and
// 300/110) moves onto the road's over gaps the design's stations do not count: every element at
// its PVI's road station; the design's height at a gap's station held at both ends of the line
// that joins it (one point where an element stands at that station); a curve across a gap cut
// there, its part before the gap (130 to 145) where it stood, its part after (145 to 170) moved
// on, and its height at 145 held between them (before, the curve moved on whole with its PVI, or
// stayed whole where the gap lay after its PVI), also at two gaps inside it; a
// gap before the profile's first element moves it all, one after its last nothing. Outside the
// joining lines the road has the design's heights at the design's stations moved on.
TEST(ProfileElements, AProfileMovesOnOverGapsTheStationsDoNotCount) {
  using Gaps = std::vector<EndGapReport::StationGap>;
  const auto laid = [] {
    ProfileOf p({{0, 0, 100}, {0, 80, 108}, {CIEVerticalElement::eParabola, 150, 104, 40}, {0, 300, 110}}, false);
    return std::move(p.road);
  };
  const struct {
    const char *what;
    Gaps gaps;
    std::vector<double> stations, design; // the road's PVIs after the move, and the design's stations of them
  } cases[] = {
      {"on a grade", {{100, 50}}, {0, 80, 100, 150, 200, 350}, {0, 80, 100, 100, 150, 300}},
      {"at a PVI", {{80, 10}}, {0, 80, 90, 160, 310}, {0, 80, 80, 150, 300}},
      {"two gaps", {{40, 5}, {200, 7}}, {0, 40, 45, 85, 155, 205, 212, 312}, {0, 40, 40, 80, 150, 200, 200, 300}},
      {"before the first element", {{-10, 10}}, {10, 90, 160, 310}, {0, 80, 150, 300}},
      {"across a curve", {{145, 20}}, {0, 80, 137.5, 145, 165, 177.5, 320}, {0, 80, 150, 145, 145, 150, 300}},
      {"across a curve after its PVI", {{160, 20}}, {0, 80, 145, 160, 180, 185, 320}, {0, 80, 150, 160, 160, 150, 300}},
      {"across a curve twice",
       {{140, 3}, {160, 20}},
       {0, 80, 135, 140, 143, 153, 163, 183, 188, 323},
       {0, 80, 150, 140, 140, 150, 160, 160, 150, 300}},
      {"after the last element", {{400, 10}}, {0, 80, 150, 300}, {0, 80, 150, 300}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad design = laid(), road = laid();
    std::vector<double> stations = {0, 80, 150, 300};
    EXPECT_EQ(MoveProfileOverGaps(road, c.gaps, &stations), c.gaps.front().station < 300);
    ASSERT_EQ(road.NumberVerticalElements(), static_cast<int>(c.stations.size()));
    for (size_t k = 0; k < c.stations.size(); ++k) {
      EXPECT_NEAR(road.NthPVIStation(static_cast<int>(k)), c.stations[k], 1e-12) << k;
      EXPECT_EQ(road.NthVerticalType(static_cast<unsigned>(k)),
                c.design[k] == 150 ? georoad_VertParabola : georoad_VertPoint)
          << k;
    }
    EXPECT_EQ(stations, c.design);
    CGeoRoadIterator before(&design), after(&road);
    for (double x = 0; x <= 300; x += 2.5) {
      double h0 = geo_null, h1 = geo_null, grade = geo_null;
      before.VerticalCurveDeltas(x, h0, grade);
      after.VerticalCurveDeltas(RoadStation(c.gaps, x), h1, grade);
      EXPECT_NEAR(h0, h1, 1e-9) << x;
    }
  }
}

// At length: 400 parabolas of 40 m at every 100 m (heights up and down by 4 m), a gap the stations
// do not count inside each (1 to 39 m into it, 0.5 to 20 m long), and a gap between each two
// curves: every station of the design keeps its height on the road's stations (RoadStation), the
// last as the first, so that nothing of the moves or of the cut parts adds up along the road.
TEST(ProfileElements, CurvesAcrossManyGapsKeepTheDesignsHeights) {
  constexpr int kCurves = 400;
  CGeoRoad design;
  ASSERT_TRUE(georoad_AddVertical(design, georoad_VertPoint, 0, 100, 0));
  for (int k = 1; k <= kCurves; ++k)
    ASSERT_TRUE(georoad_AddVertical(design, georoad_VertParabola, 100.0 * k, 100 + 4 * (k % 2), 40));
  ASSERT_TRUE(georoad_AddVertical(design, georoad_VertPoint, 100.0 * (kCurves + 1), 100, 0));
  std::vector<EndGapReport::StationGap> gaps;
  for (int k = 1; k <= kCurves; ++k) {
    gaps.push_back({100.0 * k - 20 + 1 + (k * 7) % 39, 0.5 + (k * 13) % 20});
    gaps.push_back({100.0 * k + 50, 1.25});
  }
  CGeoRoad road(design);
  ASSERT_TRUE(MoveProfileOverGaps(road, gaps));
  ASSERT_EQ(road.NumberVerticalElements(), 2 + kCurves * 6);
  CGeoRoadIterator before(&design), after(&road);
  for (double x = 0; x <= 100.0 * (kCurves + 1); x += 0.5) {
    double h0 = geo_null, h1 = geo_null, grade = geo_null;
    before.VerticalCurveDeltas(x, h0, grade);
    after.VerticalCurveDeltas(RoadStation(gaps, x), h1, grade);
    ASSERT_NEAR(h0, h1, 1e-9) << x;
  }
}

struct Pt {
  double u, w;
  const char16_t *code = nullptr;
};
// The template elements of one side of a cross section of the points (as a set holds them).
std::vector<rwxdef_TemplateElement> Elements(std::initializer_list<Pt> points, bool rightSide,
                                             const CrossSectionRules &rules, double profileElevation, double &kept) {
  CIECrossSectionSet set;
  std::vector<CIECrossSectionPoint> side;
  for (const Pt &p : points) side.push_back({p.u, p.w, p.code ? set.AddText(p.code) : kIENoText});
  set.AddCrossSection(0, rightSide, kIENoText, kIENoText, side);
  std::vector<rwxdef_TemplateElement> elements;
  BuildTemplateElements(set, set.GetCrossSectionAt(0), rules, profileElevation, kept, elements);
  return elements;
}
struct Expected {
  int type;
  const char16_t *name;
  double v1, v2;
};
void ExpectElements(const std::vector<rwxdef_TemplateElement> &got, std::initializer_list<Expected> expected) {
  ASSERT_EQ(got.size(), expected.size());
  size_t i = 0;
  for (const Expected &e : expected) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].type, e.type);
    EXPECT_EQ(got[i].Name(), std::u16string_view(e.name));
    EXPECT_EQ(got[i].flags, 3);
    EXPECT_NEAR(got[i].value1, e.v1, 1e-12);
    EXPECT_NEAR(got[i].value2, e.v2, 1e-12);
    EXPECT_EQ(got[i].value3, 0);
    ++i;
  }
}

TEST(TemplateElements, DistancesFromThePointBeforeAndTheProfile) {
  CrossSectionRules rules;
  double kept = geo_null;
  // Left side from the centre line: the first point a step from the profile (100.5), then the
  // distances from point to point; numbered -1, -2, -3 with the centre line named "CL".
  ExpectElements(Elements({{0, 101.0}, {3.5, 100.93}, {4.0, 100.80}}, false, rules, 100.5, kept),
                 {{26, u"CL", 0, 0.5}, {23, u"-2", 3.5, 100.93 - 101.0}, {23, u"-3", 0.5, 100.80 - 100.93}});
  EXPECT_TRUE(geo_is_null(kept)); // the main entry's format keeps no centre line
  // Right side off the centre line, with codes: a code names the element (at most 32 units).
  ExpectElements(Elements({{2.0, 100.6}, {2.0, 100.1, u"DITCH"},
                                               {5.0, 100.4, u"A_very_long_code_of_more_than_32_units"}},
                                       true, rules, 100.5, kept),
                 {{23, u"0", 2.0, 100.6 - 100.5},
                  {23, u"DITCH", 0.001, 100.1 - 100.6}, // straight down: 1 mm out
                  {23, u"A_very_long_code_of_more_than_32", 2.999, 100.4 - 100.1}});
  // Not relative to the profile (the design gives the points so): the first point as it is.
  rules.relativeToProfile = false;
  ExpectElements(Elements({{1.0, 0.2}, {3.0, 0.1}}, false, rules, 100.5, kept),
                 {{23, u"-1", 1.0, 0.2}, {23, u"-2", 2.0, -0.1}});
}

TEST(TemplateElements, CentreLineKeptFromTheLeftSide) {
  CrossSectionRules rules;
  rules.keepCentreLine = true;
  double kept = geo_null;
  Elements({{0, 101.0}, {3.5, 100.93}}, false, rules, 100.5, kept);
  EXPECT_EQ(kept, 101.0);
  // The right side starts 2 m out: it begins with the step to the kept centre line, and its
  // first point is measured from there.
  ExpectElements(Elements({{2.0, 100.96}, {2.0, 100.5}}, true, rules, 100.5, kept),
                 {{26, u"CL", 0, 0.5}, {23, u"0", 2.0, 100.96 - 101.0}, {23, u"1", 0.001, 100.5 - 100.96}});
  EXPECT_TRUE(geo_is_null(kept));
}

TEST(TemplateElements, ZoneSetsGiveSlopeAndWidth) {
  CrossSectionRules rules;
  rules.zone = true;
  rules.relativeToProfile = false;
  double kept = geo_null;
  ExpectElements(Elements({{0, -2.5}, {3.5, -4.0}, {5.0, 50}}, true, rules, 100.5, kept),
                 {{22, u"CL", std::atan(-0.025), 0},
                  {22, u"1", std::atan(-0.04), 3.5},
                  {22, u"2", std::atan(0.5), 1.5}});
}

} // namespace
