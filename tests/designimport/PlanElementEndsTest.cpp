#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "MathConstants.h"
#include "MemoryLimit.h"
#include "designimport/AlignmentConversion.h"
#include "platform/Format.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadPositions.h"

namespace plan_ends_test {

std::unique_ptr<CIESegment> LineBetween(const CIEPosition2D &from, const CIEPosition2D &to, double station) {
  auto line = std::make_unique<CIELine2D>();
  line->SetDataValue(CIELine2D::eLength, std::hypot(to.north - from.north, to.east - from.east));
  line->SetDataValue(CIELine2D::eStartStation, station);
  line->SetPosition(CIELine2D::eStart, from);
  line->SetPosition(CIELine2D::eEnd, to);
  return line;
}

// A design of 20 m due north from N1000 E2000 (station 1000), a curve of `radius` turning
// clockwise by `degrees`, given by its Start, Center and End and a length `over` longer than its
// arc, and 20 m on along its end direction from the next element's Start, which lies `inside` from
// the curve's End towards its centre (below 0: away from it). `reference` is the design's own
// geometry: the line, the curve to its End, a line across the gap to the next Start, and the line
// after it. `last`: the curve is the design's last element (no line after it).
struct CurveDesign {
  std::vector<std::unique_ptr<CIESegment>> segments;
  CGeoRoad reference;
  double arc = 0;

  CurveDesign(double radius, double degrees, double over, double inside, bool last = false) {
    const double turn = degrees * kPi / 180;
    arc = radius * turn;
    const CIEPosition2D start(1020, 2000), centre(1020, 2000 + radius);
    const CIEPosition2D end(centre.north + radius * std::cos(1.5 * kPi + turn),
                            centre.east + radius * std::sin(1.5 * kPi + turn));
    const CIEPosition2D next(end.north + inside * (centre.north - end.north) / radius,
                             end.east + inside * (centre.east - end.east) / radius);
    segments.push_back(LineBetween(CIEPosition2D(1000, 2000), start, 1000));
    auto curve = std::make_unique<CIECurve>();
    curve->SetDataValue(CIECurve::eRadius, radius);
    curve->SetDataValue(CIECurve::eLength, arc + over);
    curve->SetDataValue(CIECurve::eStartStation, 1020);
    curve->SetPosition(CIECurve::eStart, start);
    curve->SetPosition(CIECurve::eCentre, centre);
    curve->SetPosition(CIECurve::eEnd, end);
    segments.push_back(std::move(curve));
    if (!last)
      segments.push_back(LineBetween(
          next, CIEPosition2D(next.north + 20 * std::cos(turn), next.east + 20 * std::sin(turn)), 1020 + arc));

    reference.SetPOBInfo(1000, 1000, 2000, 15.24, false);
    CGeoLine line;
    line.Set(reference.EndPtHorizontal(), 0, 20, 0.0);
    EXPECT_TRUE(georoad_AddHorizontal(reference, georoad_Line, &line));
    CGeoArc curved;
    curved.Set(reference.EndPtHorizontal(), 0, radius, arc, geodef_Right, 0.0);
    EXPECT_TRUE(georoad_AddHorizontal(reference, georoad_Arc, &curved));
    if (last) return;
    if (inside != 0) {
      line.Set(reference.EndPtHorizontal(), CGeoPoint(next.north, next.east, 0));
      EXPECT_TRUE(georoad_AddHorizontal(reference, georoad_Line, &line));
    }
    line.Set(CGeoPoint(next.north, next.east, 0), turn, 20, 0.0);
    EXPECT_TRUE(georoad_AddHorizontal(reference, georoad_Line, &line));
  }

  // The road the conversion lays, each segment with the next as the element after it.
  void Lay(CGeoRoad &road, EndGapReport *gaps = nullptr) const {
    road.SetPOBInfo(1000, 1000, 2000, 15.24, false);
    for (size_t k = 0; k < segments.size(); ++k)
      AddHorizontalSegment(road, *segments[k], k == 0, false, nullptr, gaps,
                           k + 1 < segments.size() ? segments[k + 1].get() : nullptr);
    if (gaps) FinishEndGaps(*gaps);
  }
};

// Curves of 45 to 340 degrees (R 15 m and R 200 m, and a cul-de-sac bulb of R 27.5 ft turning 276.7
// degrees) whose length runs a rounding (0.5 mm) or 2 cm past their End, where the next element's
// Start lies 2 cm from that End towards the curve's centre or away from it. The end rule took a Start
// square to the road's end by a rounding for one the curve runs past, and found where to cut the curve
// by the chord from its start, which past half a turn finds a point on its near half: the curve was
// cut short by up to 84 m and turned about its start by up to 160 degrees, the road metres off the
// design (and a curve of R 15 m of less than half a turn turned by 0.08 to 2 degrees, more than a
// rounding needs). The curve keeps the design's start direction (turned by no more than a rounding
// needs, 1e-3 rad, and only where that moves no point of it further than its end: here the long
// curve of 45 degrees) and its length (to its End where it runs 2 cm past, its own where it runs a
// rounding past); else a line joins it to the next Start; the road lies within the gap of the
// design and the design within the gap of the road everywhere; and the text says what was done.
TEST(PlanElementEnds, ACurveOfAnyTurnEndsNearItsEndWhereTheNextStartLiesAside) {
  constexpr double kFeet = 0.3048;
  struct Case {
    double radius, degrees;
  } const curves[] = {{15, 45},  {15, 90},  {15, 135}, {15, 170}, {15, 180},  {15, 190},
                      {15, 230}, {15, 270}, {15, 300}, {15, 340}, {200, 45}, {200, 190},
                      {27.5 * kFeet, 276.7}};
  for (const Case &c : curves)
    for (double over : {0.0005, 0.02})
      for (double inside : {0.02, -0.02}) {
        SCOPED_TRACE(testing::Message() << "R " << c.radius << " m, " << c.degrees << " degrees, " << over * 1000
                                        << " mm over, the next Start " << inside * 100 << " cm inside");
        CurveDesign design(c.radius, c.degrees, over, inside);
        CGeoRoad road;
        EndGapReport gaps;
        design.Lay(road, &gaps);
        ASSERT_GE(road.NumberHorizontalElements(), 3);
        // Turned (a long curve of less than half a turn) only by what a rounding needs, else a line
        // joins it to the next Start.
        ASSERT_EQ(1u, gaps.gaps.size());
        const EndGapReport::Gap &g = gaps.gaps[0];
        const bool turned = g.turned != 0;
        EXPECT_EQ(turned, c.radius == 200 && c.degrees < 180 && over > 0.001);
        EXPECT_EQ(turned ? 3 : 4, road.NumberHorizontalElements());
        EXPECT_NEAR(0, std::remainder(road.HorzElementStartAzimuth(1), 2 * kPi), 1e-3);
        const double length = road.HorzElementStartStation(2) - road.HorzElementStartStation(1);
        EXPECT_NEAR(over < 0.001 ? design.arc + over : design.arc, length, turned ? std::fabs(inside) : 1e-6);
        // Points every `step` along the one, chords every `step` along the other: within 10 micrometres.
        const double gap = std::fabs(inside) + 1e-5, step = std::sqrt(8 * c.radius * 1e-5);
        EXPECT_LE(FarthestFrom(road, design.reference, gap, step), gap) << "the road near the design";
        EXPECT_LE(FarthestFrom(design.reference, road, gap, step), gap) << "the design near the road";
        EXPECT_NEAR(over > 0.001 ? 0.02 : -1, g.overrun, turned ? std::fabs(inside) : 1e-6);
        EXPECT_LE(std::fabs(g.turned), 1e-3);
        EXPECT_NEAR(turned ? -1 : std::fabs(inside), g.joint, 1e-3);
      }
}

// A design's plan given as lines between points (each with its station, the sum of the lines before
// it), in pieces: each piece's first point starts a line where the piece before ends (a gap where
// they differ); laid as the conversion lays them, each with the next as the element after it.
void LayLinesThrough(CGeoRoad &road, const std::vector<std::vector<CIEPosition2D>> &pieces, EndGapReport *gaps) {
  std::vector<std::unique_ptr<CIESegment>> lines;
  double station = 1000;
  const CIEPosition2D *from = nullptr;
  for (const std::vector<CIEPosition2D> &piece : pieces)
    for (const CIEPosition2D &to : piece) {
      if (from && &to != &piece.front()) {
        lines.push_back(LineBetween(*from, to, station));
        station += std::hypot(to.north - from->north, to.east - from->east);
      }
      from = &to;
    }
  road.SetPOBInfo(1000, pieces[0][0].north, pieces[0][0].east, 15.24, false);
  for (size_t k = 0; k < lines.size(); ++k)
    AddHorizontalSegment(road, *lines[k], k == 0, false, nullptr, gaps,
                         k + 1 < lines.size() ? lines[k + 1].get() : nullptr);
  FinishEndGaps(*gaps);
}

// A road of lines from N1000 E2000 (station 1000) through the points, and of an arc.
struct Reference {
  CGeoRoad road;
  Reference() { road.SetPOBInfo(1000, 1000, 2000, 15.24, false); }
  Reference &To(double north, double east) {
    CGeoLine line;
    line.Set(road.EndPtHorizontal(), CGeoPoint(north, east, 0));
    EXPECT_TRUE(georoad_AddHorizontal(road, georoad_Line, &line));
    return *this;
  }
  Reference &Arc(double radius, double length) {
    CGeoArc arc;
    arc.Set(road.EndPtHorizontal(), road.EndAzimuthHorizontal(), radius, length, geodef_Right, 0.0);
    EXPECT_TRUE(georoad_AddHorizontal(road, georoad_Arc, &arc));
    return *this;
  }
};

// Runs of lines shorter than 1 cm that step back, as a curve drawn densely by digitising does, each
// with the design's geometry (`reference`). Every position within 8 m of the design reads the
// station and offset of the design's geometry (beside a corner as the design's geometry itself reads
// it) to within `tolerance`, through one iterator in rising, falling and random order and through
// fresh ones; the road lies within `near` of the design and the design within `near` of the road.
// - A run due north whose last line steps back 6 to 9.9 mm, then a line of 20 m due east: the line
//   ran from the road's end (the step twice over ahead of the design's corner) along its own
//   direction, 12 to 19.8 mm off its points along its whole length to its End. It is aimed at its End
//   from there, as within 1 cm: the road ends on the design's end.
// - 100 m due north, a corner of 90 degrees and a line of 2 cm due east, and lines of 5 mm due east
//   from a Start 9 or 9.9 mm back towards the south and 1 to 1.2 cm along: the 2 cm line was cut
//   short to end at the point nearest that Start (at 1 cm, a line of the run), and the next line was
//   laid to its End through a turn of 63 degrees and the one after back: 18 to 25 of 500 positions
//   within 8 m read elsewhere, by up to 34 m (positions 30 m before the corner read at the run).
//   Inside a run a line keeps its own direction where its End lies aside of the road's end.
// - Lines of 4 mm due north or round a curve of R 20 m, one of which runs 1.5 to 3 cm back (a jog
//   of digitising noise): laid, it turned the road round and back, the road ended 0.8 to 2.6 m from
//   the design's end, and 297 of 500 positions (145 of 300 round the curve) read elsewhere, by up to
//   100 m. It is judged by the run around it: left out, the road waits, and the text says so.
TEST(PlanElementEnds, RunsOfShortLinesThatStepBack) {
  struct Case {
    std::string what;
    std::vector<std::vector<CIEPosition2D>> pieces;
    Reference reference;
    double tolerance, near;
    bool asRead = false;
    int positions = 500;
    std::string said; // what the text on the alignment's elements says, if anything
  };
  std::vector<Case> cases;
  for (double back : {0.006, 0.008, 0.0099}) {
    Case c{"a run's last line steps back " + std::to_string(back * 1000) + " mm before a corner", {}, {}, 0.03,
           2 * back, true, 500, {}};
    std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000)};
    for (int k = 0; k < 9; ++k) points.push_back(CIEPosition2D(points.back().north + 0.005, 2000));
    const double corner = points.back().north - back;
    points.push_back(CIEPosition2D(corner, 2000));
    points.push_back(CIEPosition2D(corner, 2020));
    c.pieces = {points};
    c.reference.To(corner, 2000).To(corner, 2020);
    cases.push_back(std::move(c));
  }
  for (double south : {0.009, 0.0099})
    for (double along : {0.01 - 2e-6, 0.012}) {
      Case c{"after a corner and a 2 cm line, lines of 5 mm from " + std::to_string(south * 1000) + " mm back and " +
                 std::to_string(along * 1000) + " mm along",
             {}, {}, 0.02, 0.02, true, 500, {}};
      std::vector<CIEPosition2D> run;
      for (int k = 0; k <= 20; ++k) run.push_back(CIEPosition2D(1100 - south, 2000 + along + 0.005 * k));
      run.push_back(CIEPosition2D(1100 - south, run.back().east + 20));
      c.pieces = {{CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000), CIEPosition2D(1100, 2000.02)}, run};
      c.reference.To(1100, 2000).To(1100, run.back().east);
      cases.push_back(std::move(c));
    }
  for (double jog : {0.015, 0.02, 0.03}) {
    Case c{"a jog of " + std::to_string(jog * 100) + " cm back among lines of 4 mm due north", {}, {}, 0.01, 1e-6,
           false, 500, {}};
    c.said = "lements left out: the line at station 1100.400 m runs " + platform::MeasureText(jog) +
             " back inside a run of lines shorter than 1 cm";
    std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000)};
    for (int k = 0; k < 200; ++k)
      points.push_back(CIEPosition2D(points.back().north + (k == 100 ? -jog : 0.004), 2000));
    points.push_back(CIEPosition2D(points.back().north + 20, 2000));
    c.pieces = {points};
    c.reference.To(points.back().north, 2000);
    cases.push_back(std::move(c));
  }
  // Round a curve of R 20 m turning clockwise from N1100 E2000 over 5 m, in lines of 4 mm of arc, with a
  // jog back along it half way, then 20 m on along its end direction.
  const double radius = 20, turn = 0.25;
  const auto on = [&](double arc) {
    return CIEPosition2D(1100 + radius * std::sin(arc / radius), 2000 + radius * (1 - std::cos(arc / radius)));
  };
  for (double jog : {0.015, 0.03}) {
    Case c{"a jog of " + std::to_string(jog * 100) + " cm back among lines of 4 mm round a curve", {}, {}, 0.01, 1e-4,
           false, 300, {}};
    c.said = "lements left out: the line at station 1102.496 m runs " + platform::MeasureText(jog - 0.004) +
             " back inside a run of lines shorter than 1 cm";
    std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000)};
    for (double arc = 0; arc < radius * turn / 2; arc += 0.004) points.push_back(on(arc));
    for (double arc = points.size() * 0.004 - 0.004 - jog; arc < radius * turn + 0.002; arc += 0.004)
      points.push_back(on(std::min(arc, radius * turn)));
    const CIEPosition2D end = on(radius * turn);
    points.push_back(CIEPosition2D(end.north + 20 * std::cos(turn), end.east + 20 * std::sin(turn)));
    c.pieces = {points};
    c.reference.To(1100, 2000).Arc(radius, radius * turn);
    c.reference.To(points.back().north, points.back().east);
    cases.push_back(std::move(c));
  }
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    EndGapReport gaps;
    LayLinesThrough(road, c.pieces, &gaps);
    const std::string text = EndGapText(CString(u"A"), gaps).ToUtf8();
    if (!c.said.empty()) {
      EXPECT_NE(std::string::npos, text.find(c.said)) << text;
    }
    const CIEPosition2D &end = c.pieces.back().back();
    EXPECT_NEAR(0,
                std::hypot(road.EndPtHorizontal().Northing() - end.north, road.EndPtHorizontal().Easting() - end.east),
                1e-6);
    // Points and chords every 2 cm: within 3 micrometres of a radius of 20 m.
    const double near = c.near + 1e-5;
    EXPECT_LE(FarthestFrom(road, c.reference.road, near, 0.02), near) << "the road near the design";
    EXPECT_LE(FarthestFrom(c.reference.road, road, near, 0.02), near) << "the design near the road";
    const Misreadings m = ReadPositions(road, c.reference.road, c.positions, 8, c.tolerance, 86, c.asRead);
    EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
  }
}




// Whether every element of the road starts within three eighths of a turn of the direction the element
// before it ends in: no element runs back along the road (a line square to the road may join a Start a
// rounding behind its end).
bool NoElementRunsBack(CGeoRoad &road) {
  const std::vector<georoad_HorzItem> &items = road.HorzItems();
  for (size_t i = 1; i < items.size(); ++i) {
    const double turn = std::remainder(items[i].element->StartAzimuth() - items[i - 1].element->EndAzimuth(), 2 * kPi);
    if (!(std::fabs(turn) <= 0.75 * kPi)) return false;
  }
  return true;
}

// Curves of a full turn or nearly (350 to 360 degrees, R 15.6 m and R 10 m) given by Start, Center and
// End, whose length runs 1 mm to 1 m past their End or falls 2 cm to 1 m short of it, the next Start on
// the End or 2 cm towards the centre. The search for the curve's point nearest the next Start settled
// on the curve's own start (the full circle's End is its Start; a loop's End lies a few centimetres
// behind its start, nearer than any sample of the far end): the curve was laid whole and a line ran
// back to the Start (a full circle of R 15.6 m 2 cm over: 324 of 2,000 positions within 8 m read up to
// 148 m away). It ends at its pass by the next Start at its End: the curve keeps the design's start
// direction and its arc (its own length where it runs a rounding past, or falls short), a line joins
// a Start it does not reach, no element runs back, and the road ends on the design's end, as long as
// the design's geometry; it reads no position that the design's own geometry reads right elsewhere.
// Where its length turns it more than a full circle (the full circles 2 cm and 1 m over, the loops of
// 355 and 359.9 degrees 1 m over), it is laid to its End when it is laid: a curve so given turns at
// most a full circle, and the text says its length would run it past its End (the road as before).
TEST(PlanElementEnds, AFullTurnEndsAtItsEndNeverAtItsStart) {
  int n = 0;
  for (double degrees : {350.0, 355.0, 359.9, 360.0})
    for (double over : {0.001, 0.02, 1.0, -0.02, -1.0})
      for (double inside : {0.0, 0.02}) {
        const double radius = ++n % 2 ? 15.6 : 10;
        SCOPED_TRACE(testing::Message() << "R " << radius << " m, " << degrees << " degrees, " << over
                                        << " m over, the next Start " << inside * 100 << " cm inside");
        CurveDesign design(radius, degrees, over, inside);
        CGeoRoad road;
        EndGapReport gaps;
        design.Lay(road, &gaps);
        ASSERT_GE(road.NumberHorizontalElements(), 3);
        // Turned about its start by no more than a rounding needs to end on its End.
        EXPECT_NEAR(0, std::remainder(road.HorzElementStartAzimuth(1), 2 * kPi), 1e-3);
        const double curve = road.HorzElementStartStation(2) - road.HorzElementStartStation(1);
        const bool runsPast = over > 0.001;
        EXPECT_NEAR(runsPast ? design.arc : design.arc + over, curve, 1e-6);
        EXPECT_TRUE(NoElementRunsBack(road));
        const CIEPosition2D end = design.segments.back()->GetPosition(CIELine2D::eEnd);
        EXPECT_NEAR(0, planends::Gap(road.EndPtHorizontal(), end), 1e-6);
        // As long as the design's geometry, where it ends the curve at its End (else by the rounding of
        // its length, and the chord a joining line takes).
        EXPECT_NEAR(design.reference.EndStationHorizontal(), road.EndStationHorizontal(), runsPast ? 1e-6 : 0.03);
        if (runsPast) {
          ASSERT_FALSE(gaps.gaps.empty());
          const bool beyondCircle = radius * (degrees - 360) * kPi / 180 + over > 0.01;
          EXPECT_NEAR(over, beyondCircle ? gaps.gaps[0].pastEnd : gaps.gaps[0].overrun, 1e-6);
          EXPECT_EQ(-1, beyondCircle ? gaps.gaps[0].overrun : gaps.gaps[0].pastEnd);
          EXPECT_EQ(0, MisreadBeyondDesign(road, design.reference, 300));
        }
      }
}

// Curves given by Start, Center and End of 45 to 359 degrees (R 5 m to 50 m) whose length runs one or
// two whole circles (and 4 mm, 10 m or 100 m more) past their End, before a line that starts there and
// as the alignment's last element: the search for the point nearest the next Start took the later of
// the passes as near, and the curve kept one to three whole circles (a quarter turn of R 20 m 2 pi R +
// 10 m over was laid 157.08 m long where its arc is 31.42 m); the last round ended it at its End where
// it ran more than 1 cm past the next Start, but one 2 pi R + 4 mm over kept its circle (the next Start
// within 1 cm of its end), and so did the alignment's last curve (2 pi R + 10 m over: two turns, the
// road 217.08 m where the design's is 81.42 m). A curve so given turns at most a full circle: it is
// laid to its End, and the text says by how much its length would run it past.
TEST(PlanElementEnds, ALengthWholeCirclesPastTheEndKeepsNoCircle) {
  for (double radius : {5.0, 20.0, 50.0})
    for (double degrees : {45.0, 90.0, 200.0, 359.0})
      for (double over : {2 * kPi * radius + 0.004, 2 * kPi * radius + 10, 4 * kPi * radius + 100})
        for (bool last : {false, true}) {
          SCOPED_TRACE(testing::Message() << "R " << radius << " m, " << degrees << " degrees, " << over << " m over"
                                          << (last ? ", the alignment's last element" : ""));
          CurveDesign design(radius, degrees, over, 0, last);
          CGeoRoad road;
          EndGapReport gaps;
          design.Lay(road, &gaps);
          ASSERT_EQ(last ? 2 : 3, road.NumberHorizontalElements());
          const double curveEnd = last ? road.EndStationHorizontal() : road.HorzElementStartStation(2);
          EXPECT_NEAR(design.arc, curveEnd - road.HorzElementStartStation(1), 1e-6);
          EXPECT_NEAR(design.reference.EndStationHorizontal(), road.EndStationHorizontal(), 1e-6);
          const std::string text = EndGapText(CString(u"A"), gaps).ToUtf8();
          EXPECT_NE(std::string::npos, text.find("the curve at station 1020.000 m would run " +
                                                 platform::MeasureText(over) + " past its End: laid to its End"))
              << text;
        }
}

// A line of 1.2 to 3 cm running back beside a long line, straight (due north) and at 30 degrees: 100
// m, then lines of 4 mm, then 50 m on, with the line back right after the 100 m line, as the run's last
// line before the 50 m line, or as one point of the run displaced back (a line back, then one forward
// past where the run was: at its first, second, middle and last but one point), and a jog of 3 cm two or
// three lines before the run's end. The line back was left out only between two lines shorter than 1
// cm: right after the long line it turned the road round, and the whole run was laid backwards (the 50
// m line 15.2 cm back along itself); before the long line or as a displaced point the road turned round
// twice within 3 cm (611 to 679 of 2,000 positions within 8 m read up to 100 m away); after a 3 cm jog
// two lines before the run's end, the 50 m line lay 2.2 cm off its points. Judged by the run on either
// side of it, the line back is left out, and the text says so; the road then waits at its end, and what
// follows is laid on from there: every element of the road runs along the design's direction, the road
// ends on the design's end and is as long as the design's geometry, and every position within 8 m
// reads its own station and offset.
TEST(PlanElementEnds, ALineBackBesideALongLineIsLeftOut) {
  struct Form {
    std::string what;
    std::vector<double> alongs; // the design's points, metres along its direction from its start
    double back;                // the line back
    bool inside = false;        // between lines shorter than 1 cm (else beside a run on one side)
  };
  std::vector<Form> forms;
  const auto run = [](std::vector<double> &points, int lines) {
    for (int k = 0; k < lines; ++k) points.push_back(points.back() + 0.004);
  };
  for (double back : {0.012, 0.02, 0.03}) {
    Form after{"a line of " + std::to_string(back) + " m back after a long line", {0, 100, 100 - back}, back, false};
    run(after.alongs, 20);
    Form before{"a line of " + std::to_string(back) + " m back before a long line", {0, 100}, back, false};
    run(before.alongs, 20);
    before.alongs.push_back(before.alongs.back() - back);
    forms.push_back(std::move(after));
    forms.push_back(std::move(before));
  }
  for (double back : {0.012, 0.03})
    for (int at : {1, 2, 10, 19}) {
      Form displaced{"point " + std::to_string(at) + " of the run displaced to make a line " + std::to_string(back) +
                         " m back",
                     {0, 100},
                     back,
                     at > 1};
      run(displaced.alongs, 20);
      displaced.alongs[static_cast<size_t>(at) + 1] -= back + 0.004;
      forms.push_back(std::move(displaced));
    }
  for (int before : {2, 3}) {
    Form jog{"a jog of 3 cm " + std::to_string(before) + " lines before the run's end", {0, 100}, 0.03, true};
    run(jog.alongs, 20 - before);
    jog.alongs.push_back(jog.alongs.back() - 0.03);
    run(jog.alongs, before);
    forms.push_back(std::move(jog));
  }
  for (Form &f : forms) f.alongs.push_back(f.alongs.back() + 50);
  for (double degrees : {0.0, 30.0})
    for (const Form &f : forms) {
      SCOPED_TRACE(f.what + ", at " + std::to_string(degrees) + " degrees");
      const double direction = degrees * kPi / 180;
      std::vector<CIEPosition2D> points;
      for (const double along : f.alongs)
        points.push_back(CIEPosition2D(1000 + along * std::cos(direction), 2000 + along * std::sin(direction)));
      CGeoRoad road;
      EndGapReport gaps;
      LayLinesThrough(road, {points}, &gaps);
      const std::string text = EndGapText(CString(u"A"), gaps).ToUtf8();
      EXPECT_NE(std::string::npos, text.find("lements left out: the line at station ")) << text;
      EXPECT_NE(std::string::npos, text.find(" runs " + platform::MeasureText(f.back) + " back " +
                                             (f.inside ? "inside" : "beside") + " a run of lines shorter than 1 cm"))
          << text;
      for (const georoad_HorzItem &item : road.HorzItems())
        EXPECT_NEAR(0, std::remainder(item.element->StartAzimuth() - direction, 2 * kPi), 1e-6);
      const CIEPosition2D &end = points.back();
      EXPECT_NEAR(0, planends::Gap(road.EndPtHorizontal(), end), 1e-6);
      Reference reference;
      reference.To(end.north, end.east);
      EXPECT_NEAR(reference.road.EndStationHorizontal(), road.EndStationHorizontal(), 1e-6);
      const Misreadings m = ReadPositions(road, reference.road, 300, 8, 0.01);
      EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
    }
}

// A curve given by Start, Center and End and by its angle (a quarter turn of R 100 m), whose length
// says 1 m more or less, or 5 mm (a rounding): it is laid by its angle on its points, and where its length
// is off by more than 1 cm the text says so, as it does of a clothoid whose length would run it past
// its End (before, nothing was said).
TEST(PlanElementEnds, ACurveWhoseLengthIsOffItsPointsIsNamed) {
  const double arc = 50 * kPi;
  for (const double off : {1.0, -1.0, 0.005, -0.005}) {
    SCOPED_TRACE(off);
    auto curve = std::make_unique<CIECurve>();
    curve->SetDataValue(CIECurve::eRadius, 100);
    curve->SetDataValue(CIECurve::eCentralAngle, 90);
    curve->SetDataValue(CIECurve::eLength, arc + off);
    curve->SetDataValue(CIECurve::eStartStation, 1100);
    curve->SetPosition(CIECurve::eStart, CIEPosition2D(1100, 2000));
    curve->SetPosition(CIECurve::eCentre, CIEPosition2D(1100, 2100));
    curve->SetPosition(CIECurve::eEnd, CIEPosition2D(1200, 2100));
    const std::unique_ptr<CIESegment> before = LineBetween(CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000), 1000);
    const std::unique_ptr<CIESegment> after =
        LineBetween(CIEPosition2D(1200, 2100), CIEPosition2D(1200, 2200), 1100 + arc + off);
    CGeoRoad road;
    road.SetPOBInfo(1000, 1000, 2000, 15.24, false);
    EndGapReport gaps;
    AddHorizontalSegment(road, *before, true, false, nullptr, &gaps, curve.get());
    AddHorizontalSegment(road, *curve, false, false, nullptr, &gaps, after.get());
    ASSERT_EQ(2, road.NumberHorizontalElements());
    EXPECT_NEAR(1200, road.EndPtHorizontal().Northing(), 1e-6);
    EXPECT_NEAR(2100, road.EndPtHorizontal().Easting(), 1e-6);
    AddHorizontalSegment(road, *after, false, false, nullptr, &gaps, nullptr);
    FinishEndGaps(gaps);
    const std::string text = EndGapText(CString(u"A"), gaps).ToUtf8();
    if (std::fabs(off) < 0.01) {
      EXPECT_EQ("", text);
    } else {
      EXPECT_EQ(std::string("Alignment \"A\": elements laid to another length than their own: the curve at station "
                            "1100.000 m ") +
                    (off > 0 ? "would run 1.000 m past its End" : "would end 1.000 m before its End") +
                    ": laid to its End",
                text);
    }
  }
}

// Lays the segments as the conversion does, each with the next as the element after it; the text on
// the alignment's elements.
std::string Lay(CGeoRoad &road, const std::vector<std::unique_ptr<CIESegment>> &segments) {
  road.SetPOBInfo(1000, segments[0]->GetPosition(0).north, segments[0]->GetPosition(0).east, 15.24, false);
  EndGapReport gaps;
  for (size_t k = 0; k < segments.size(); ++k)
    AddHorizontalSegment(road, *segments[k], k == 0, false, nullptr, &gaps,
                         k + 1 < segments.size() ? segments[k + 1].get() : nullptr);
  FinishEndGaps(gaps);
  return EndGapText(CString(u"A"), gaps).ToUtf8();
}

// A line shorter than 1 cm whose Start lies behind the road's end, outside a run of such lines (the
// element before ends up to 1 cm past it, which the road does not cut). It was left out wherever the
// road did not reach its End by a turn no larger than its own direction makes, without a word: a
// real alignment's last line of 0.15 mm after a curve of R 95 m, its Start 0.05 mm behind the curve's
// end and 3.5 degrees off it, was gone, and the road ended 0.1 mm short of its End (on forms, up to
// 9.9 mm short). Outside a run it is left out only where its End lies behind the road's end too, and
// the text names it; else it is laid (to its End where that turns the road by a rounding, else on along
// the road's direction for its length), and the road ends within the Start's step of its End: as the
// last element, and before a line of 20 m (which then ends on its End). A line of 1.1 cm is laid alike.
TEST(PlanElementEnds, AShortLineWhoseStartLiesBehindTheRoadsEndIsLeftOutOnlyWhereItsEndIsToo) {
  // The real alignment's shape: 50 m due north, a curve of R 95 m turning 20 degrees clockwise by its
  // Start, Center and End, then the line.
  {
    std::vector<std::unique_ptr<CIESegment>> segments;
    segments.push_back(LineBetween(CIEPosition2D(1000, 2000), CIEPosition2D(1050, 2000), 1000));
    const double radius = 95, turn = 20 * kPi / 180;
    const CIEPosition2D centre(1050, 2000 + radius);
    const CIEPosition2D end(centre.north + radius * std::sin(turn), centre.east - radius * std::cos(turn));
    auto curve = std::make_unique<CIECurve>();
    curve->SetDataValue(CIECurve::eRadius, radius);
    curve->SetDataValue(CIECurve::eLength, radius * turn);
    curve->SetDataValue(CIECurve::eStartStation, 1050);
    curve->SetPosition(CIECurve::eStart, CIEPosition2D(1050, 2000));
    curve->SetPosition(CIECurve::eCentre, centre);
    curve->SetPosition(CIECurve::eEnd, end);
    segments.push_back(std::move(curve));
    const double back = 0.00005, length = 0.00015, off = turn + 3.5 * kPi / 180;
    const CIEPosition2D start(end.north - back * std::cos(turn), end.east - back * std::sin(turn));
    const CIEPosition2D last(start.north + length * std::cos(off), start.east + length * std::sin(off));
    segments.push_back(LineBetween(start, last, 1050 + radius * turn));
    CGeoRoad road;
    const std::string text = Lay(road, segments);
    EXPECT_EQ(std::string::npos, text.find("left out")) << text;
    ASSERT_EQ(3, road.NumberHorizontalElements());
    EXPECT_LE(planends::Gap(road.EndPtHorizontal(), last), 1.1 * back);
    EXPECT_NEAR(1050 + radius * turn + length, road.EndStationHorizontal(), 1e-9);
  }
  struct Case {
    double length, back, degrees; // the line, how far its Start lies behind, its direction off the road's
    bool leftOut;
  } const cases[] = {{0.00015, 0.00005, 3.5, false}, {0.0099, 0.003, 0, false}, {0.0099, 0.003, 3.5, false},
                     {0.005, 0.008, 0, true},          {0.005, 0.008, 3.5, true},  {0.011, 0.003, 3.5, false}};
  for (const Case &c : cases)
    for (const bool last : {true, false}) {
      SCOPED_TRACE(testing::Message() << "a line of " << c.length * 1000 << " mm, its Start " << c.back * 1000
                                      << " mm behind, " << c.degrees << " degrees off" << (last ? ", last" : ""));
      const double off = c.degrees * kPi / 180;
      const CIEPosition2D start(1100 - c.back, 2000);
      const CIEPosition2D end(start.north + c.length * std::cos(off), start.east + c.length * std::sin(off));
      std::vector<std::unique_ptr<CIESegment>> segments;
      segments.push_back(LineBetween(CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000), 1000));
      segments.push_back(LineBetween(start, end, 1100));
      const CIEPosition2D after(end.north + 20 * std::cos(off), end.east + 20 * std::sin(off));
      if (!last) segments.push_back(LineBetween(end, after, 1100 + c.length));
      CGeoRoad road;
      const std::string text = Lay(road, segments);
      EXPECT_EQ(c.leftOut, text.find("lements left out: the line at station 1100.000 m starts behind the road's end, "
                                     "which has passed it") != std::string::npos)
          << text;
      EXPECT_EQ((c.leftOut ? 1 : 2) + (last ? 0 : 1), road.NumberHorizontalElements());
      if (!last) {
        EXPECT_NEAR(0, planends::Gap(road.EndPtHorizontal(), after), 1e-6);
      } else if (c.leftOut) {
        EXPECT_NEAR(0, planends::Gap(road.EndPtHorizontal(), CIEPosition2D(1100, 2000)), 1e-9);
      } else {
        EXPECT_LE(planends::Gap(road.EndPtHorizontal(), end), 1.1 * c.back);
      }
    }
}

// Runs of lines of 5 mm turning 90 to 120 degrees off a line of 100 m due north, with a line of 1.5 or
// 2 cm back along the run at its 5th line (and, as a neighbour that stayed right, at its 10th), then
// 20 m on. The line back runs across the road's direction (the run's first line runs on due north), so
// it is no jog the road leaves out: it is laid along its own direction. The Start after it was then
// taken for a jog's step straight behind the road's end: the rest of the run was laid backwards, and
// the 20 m line ended 16.5 to 16.8 cm from its End. That rule holds only after a jog left out; here a
// line joins the Start as any gap, and the road ends on the design's end, every position within 8 m
// read at its own station and offset.
TEST(PlanElementEnds, AJogLaidAtACornerIsJoinedAsAnyGap) {
  for (const double degrees : {90.0, 105.0, 120.0})
    for (const int at : {5, 10})
      for (const double jog : {0.015, 0.02}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees, a jog of " << jog * 100 << " cm at line " << at);
        const double turn = degrees * kPi / 180;
        std::vector<CIEPosition2D> points{CIEPosition2D(1000, 2000), CIEPosition2D(1100, 2000)};
        for (int k = 1; k <= 20; ++k) {
          const double step = k == at ? -jog : 0.005;
          points.push_back(
              CIEPosition2D(points.back().north + step * std::cos(turn), points.back().east + step * std::sin(turn)));
        }
        const CIEPosition2D end(points.back().north + 20 * std::cos(turn), points.back().east + 20 * std::sin(turn));
        points.push_back(end);
        CGeoRoad road;
        EndGapReport gaps;
        LayLinesThrough(road, {points}, &gaps);
        EXPECT_NEAR(0, planends::Gap(road.EndPtHorizontal(), end), 1e-6);
        Reference reference;
        reference.To(1100, 2000).To(end.north, end.east);
        const Misreadings m = ReadPositions(road, reference.road, 300, 8, 0.01, 86, true);
        EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
      }
}

// Memory that runs out where the end rule lays again the element it cuts (a curve whose length runs 2 cm
// or 2 m past the next element's Start, on its End) is thrown, whichever allocation fails. Before, the
// failed element was taken for no cut: the curve stayed whole and a line ran back from its end to the
// next Start (a road of 4 elements, 4 m longer), written as a success.
TEST(PlanElementEnds, MemoryRunningOutWhereTheCutElementIsLaidAgainIsThrown) {
  memlimit::OneThread oneThread;
  for (const double over : {0.02, 2.0}) {
    SCOPED_TRACE(over);
    const CurveDesign design(15, 90, over, 0);
    CGeoRoad whole;
    const uint64_t total = memlimit::CountAllocations([&] { design.Lay(whole); });
    ASSERT_EQ(3, whole.NumberHorizontalElements());
    int thrown = 0;
    for (uint64_t at = 0; at < total; ++at) {
      SCOPED_TRACE(at);
      CGeoRoad road;
      bool threw = false;
      memlimit::FailingOnly(at, [&] {
        try {
          design.Lay(road);
        } catch (const std::bad_alloc &) {
          threw = true;
        }
      });
      if (threw) {
        ++thrown;
        continue;
      }
      // Laid whole.
      ASSERT_EQ(whole.NumberHorizontalElements(), road.NumberHorizontalElements());
      EXPECT_EQ(whole.EndStationHorizontal(), road.EndStationHorizontal());
      EXPECT_EQ(0, planends::Gap(road.EndPtHorizontal(), CIEPosition2D(whole.EndPtHorizontal().Northing(),
                                                                      whole.EndPtHorizontal().Easting())));
    }
    EXPECT_GT(thrown, 0);
  }
}

} // namespace plan_ends_test

namespace plan_ends_test {

// Which element repeats the one before it (planends::GivenTwice): after a line of 100 m due north, the
// same line, and one whose Start and End lie 9 mm off (the rounding of the design's points), repeat it;
// one whose End lies 11 mm off, the line back (Start and End swapped), the line on (100 to 200 m) and a
// curve between the same points do not. Nor does a line of a run of lines shorter than 1 cm after the
// one before it (its Start and End within 1 cm of that one's), nor such a line given twice: its points
// lie within the rounding of each other, and the run draws on. The one left out is named at the
// station where the road stood.
TEST(PlanElementEnds, AnElementGivenTwiceIsToldWithinTheRounding) {
  const CIEPosition2D a(1000, 2000), b(1100, 2000);
  const std::unique_ptr<CIESegment> before = LineBetween(a, b, 0);
  const std::unique_ptr<CIESegment> run =
      LineBetween(CIEPosition2D(1100.004, 2000), CIEPosition2D(1100.008, 2000), 100);
  auto curve = std::make_unique<CIECurve>();
  curve->SetDataValue(CIECurve::eRadius, 100);
  curve->SetDataValue(CIECurve::eLength, 50 * kPi);
  curve->SetPosition(CIECurve::eStart, a);
  curve->SetPosition(CIECurve::eCentre, CIEPosition2D(1050, 2000));
  curve->SetPosition(CIECurve::eEnd, b);
  const struct Case {
    const char *what;
    std::unique_ptr<CIESegment> segment;
    const CIESegment *before;
    bool twice;
  } cases[] = {
      {"the same line", LineBetween(a, b, 100), before.get(), true},
      {"9 mm off at both ends", LineBetween(CIEPosition2D(1000.009, 2000), CIEPosition2D(1100, 2000.009), 100),
       before.get(), true},
      {"11 mm off at its End", LineBetween(a, CIEPosition2D(1100, 2000.011), 100), before.get(), false},
      {"the line back", LineBetween(b, a, 100), before.get(), false},
      {"the line on", LineBetween(b, CIEPosition2D(1200, 2000), 100), before.get(), false},
      {"a curve between its points", std::move(curve), before.get(), false},
      {"a line of a run of 4 mm lines", LineBetween(CIEPosition2D(1100.008, 2000), CIEPosition2D(1100.012, 2000), 100),
       run.get(), false},
      {"a line of 4 mm given twice", LineBetween(CIEPosition2D(1100.004, 2000), CIEPosition2D(1100.008, 2000), 100),
       run.get(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    road.SetPOBInfo(0, 1000, 2000, 15.24, false);
    AddHorizontalSegment(road, *before, true, false);
    EndGapReport gaps;
    EXPECT_EQ(c.twice, planends::GivenTwice(road, *c.segment, c.before, &gaps));
    EXPECT_EQ(c.twice ? "Alignment \"A\": elements given twice (with the kind, Start and End of the element before "
                        "them) are left out: the line at station 100.000 m"
                      : "",
              GivenTwiceText(CString(u"A"), gaps).ToUtf8());
  }
}

// Elements left out are named by the design's own stations, where the road stands still over them:
// a line given three times (each copy the one before again), and after a line due north to station
// 1100 two lines of 3 mm whose Start and End lie behind its end (each passed). Each was named at the
// road's station, the same for all (a real line drawn as 4 mm lines: "the line at station 221.188 m"
// five times in one text).
TEST(PlanElementEnds, ElementsLeftOutAreNamedByTheDesignsOwnStations) {
  const CIEPosition2D a(1000, 2000), b(1100, 2000);
  std::vector<std::unique_ptr<CIESegment>> copies;
  for (int k = 0; k < 3; ++k) copies.push_back(LineBetween(a, b, 1000 + 100 * k));
  CGeoRoad road;
  road.SetPOBInfo(1000, 1000, 2000, 15.24, false);
  AddHorizontalSegment(road, *copies[0], true, false);
  EndGapReport gaps;
  for (int k = 1; k < 3; ++k) EXPECT_TRUE(planends::GivenTwice(road, *copies[k], copies[k - 1].get(), &gaps));
  EXPECT_EQ(GivenTwiceText(CString(u"A"), gaps).ToUtf8(),
            "Alignment \"A\": elements given twice (with the kind, Start and End of the element before them) are left "
            "out: the line at station 1100.000 m, the line at station 1200.000 m");

  std::vector<std::unique_ptr<CIESegment>> segments;
  segments.push_back(LineBetween(a, b, 1000));
  segments.push_back(LineBetween(CIEPosition2D(1099.992, 2000), CIEPosition2D(1099.995, 2000), 1100));
  segments.push_back(LineBetween(CIEPosition2D(1099.995, 2000), CIEPosition2D(1099.998, 2000), 1100.003));
  CGeoRoad passed;
  const std::string text = Lay(passed, segments);
  EXPECT_NE(text.find("the line at station 1100.000 m starts behind the road's end, which has passed it; the line at "
                      "station 1100.003 m starts behind the road's end"),
            std::string::npos)
      << text;
  EXPECT_EQ(1, passed.NumberHorizontalElements());
}

// An element whose own length would run it past its End is laid to its End at the length where it
// ends there (FitToEnd): where its law's distance runs smoothly with its length (a line, an arc, a
// clothoid into, out of and between curves, either way round), in at most a dozen lays of the law,
// at that length to within four doubles (the length of the design's own End: a line's distance, an
// arc's by its angle, a clothoid's 40 m); before, every law was halved to neighbouring doubles, some
// fifty-five lays, and each lay of a clothoid built a whole spiral with its self-check (a million
// instructions a clothoid). A law that steps (a chain of transition pieces) is halved as before:
// the same length to the last bit. Within 1 cm of its End an element keeps its own length.
TEST(PlanElementEnds, ALawThatRunsPastItsEndIsFittedInAFewLays) {
  constexpr double kFull = 2e100;
  // Halving, as every law was fitted before: the length and the lays it took.
  const auto halving = [](double length, double distance, const std::function<double(double)> &chord, int &lays) {
    double lo = 0, hi = length;
    for (int i = 0; i < 200; ++i) {
      const double mid = (lo + hi) / 2;
      if (mid <= lo || mid >= hi) break;
      const double c = chord(mid);
      ++lays;
      (geo_is_null(c) || c < distance ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  };
  // How far a clothoid from straight or from `radius2` to `radius` over l ends from its start.
  const auto clothoid = [](bool exit, geodef_Direction direction, double radius, double radius2) {
    return [=](double l) {
      CGeoPoint end = CGeoSpiralBase::LaidEnd(exit, CGeoPoint(0, 0, 0), 0, direction, radius, l, radius2);
      return end.Ok2DGrid() ? std::hypot(end.Northing(), end.Easting()) : geo_null;
    };
  };
  const auto arc = [](double l) { return 400 * std::sin(l / 400); };
  struct Case {
    const char *law;
    std::function<double(double)> chord;
    double truth; // the length at which it ends at the design's End
  } cases[] = {
      {"a line", [](double l) { return l; }, 40},
      {"an arc of R 200 m", arc, 400 * std::asin(arc(40) / 400)},
      {"a clothoid into R 200 m", clothoid(false, geodef_Right, 200, kFull), 40},
      {"a clothoid out of R 200 m, to the left", clothoid(true, geodef_Left, 200, kFull), 40},
      {"a clothoid from R 400 m into R 60 m", clothoid(false, geodef_Right, 60, 400), 40},
      {"a clothoid from R 60 m out to R 400 m, to the left", clothoid(true, geodef_Left, 60, 400), 40},
  };
  // From the grid's origin, so that the design's two points lie the law's distance apart to the bit.
  const CIEPosition2D start(0, 0);
  for (const Case &c : cases)
    for (const double over : {0.009, 0.011, 0.02, 0.6, 3.0, 25.0}) {
      SCOPED_TRACE(testing::Message() << c.law << ", " << over << " m over");
      const double distance = c.chord(40);
      int lays = 0;
      const auto counted = [&](double l) { return ++lays, c.chord(l); };
      double fit = 0, pastEnd = 0;
      const bool past = planends::FitToEnd(start, CIEPosition2D(start.north, start.east + distance), 40 + over,
                                           counted, true, fit, pastEnd);
      // Within 1 cm of its End it keeps its own length.
      ASSERT_EQ(over > 0.01, past);
      if (!past) continue;
      EXPECT_LE(lays, 12);
      EXPECT_NEAR(c.truth, fit, 4 * (std::nextafter(c.truth, kFull) - c.truth));
      EXPECT_EQ(40 + over - fit, pastEnd);
      // Halved, as a chain of pieces is.
      int halved = 0;
      const double before = halving(40 + over, distance, c.chord, halved);
      EXPECT_GE(halved, 50);
      ASSERT_TRUE(planends::FitToEnd(start, CIEPosition2D(start.north, start.east + distance), 40 + over, c.chord,
                                     false, fit, pastEnd));
      EXPECT_EQ(before, fit);
    }
}

} // namespace plan_ends_test
