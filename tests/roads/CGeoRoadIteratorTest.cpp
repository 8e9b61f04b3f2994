// The road iterator's stations and offsets: against an independent walk of the elements (the
// clothoids by numerical integration of the curvature), the search's rules, the walk, the
// profile and points at stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/RoadPositions.h"

namespace {

using namespace roadfixtures;

// An alignment described by its curvature along the way, integrated independently of the
// library: heading theta(s) clockwise from north, dN = cos(theta) ds, dE = sin(theta) ds.
struct Piece {
  double length;
  double k0, k1; // curvature at the start and the end (1/m, positive turning right)
};

class Walk {
public:
  Walk(double n, double e, double azimuth, std::vector<Piece> pieces) : m_pieces(std::move(pieces)) {
    // The position at each piece's start, by Simpson's rule in small steps.
    m_start.push_back({n, e, azimuth});
    for (const Piece &p : m_pieces) {
      State s = m_start.back();
      m_start.push_back(Along(s, p, p.length));
    }
  }
  double Length() const {
    double l = 0;
    for (const Piece &p : m_pieces) l += p.length;
    return l;
  }
  // The centreline point and heading at distance s from the start.
  void At(double s, double &n, double &e, double &heading) const {
    size_t i = 0;
    while (i + 1 < m_pieces.size() && s > m_pieces[i].length) s -= m_pieces[i++].length;
    const State r = Along(m_start[i], m_pieces[i], s);
    n = r.n;
    e = r.e;
    heading = r.heading;
  }

private:
  struct State {
    double n, e, heading;
  };
  static State Along(State s, const Piece &p, double length) {
    auto theta = [&](double u) { return s.heading + p.k0 * u + (p.k1 - p.k0) * u * u / (2 * p.length); };
    const int steps = 2000;
    const double h = length / steps;
    double dn = 0, de = 0;
    for (int i = 0; i < steps; ++i) {
      const double a = i * h, m = a + h / 2, b = a + h;
      dn += h / 6 * (std::cos(theta(a)) + 4 * std::cos(theta(m)) + std::cos(theta(b)));
      de += h / 6 * (std::sin(theta(a)) + 4 * std::sin(theta(m)) + std::sin(theta(b)));
    }
    return {s.n + dn, s.e + de, theta(length)};
  }
  std::vector<Piece> m_pieces;
  std::vector<State> m_start;
};

TEST(CGeoRoadIterator, StationAndOffsetAgreeWithAnIndependentWalk) {
  // Line, entry spiral into a right arc of 300, exit spiral, line, then a left partial spiral
  // pair around a left arc of 200.
  CGeoRoad road;
  road.SetPOBInfo(1000, 5000, 3000, 20, false);
  AddLine(road, 120, 0.3);
  AddEntrySpiral(road, 300, 60, geodef_Right);
  AddArc(road, 300, 80, geodef_Right);
  AddExitSpiral(road, 300, 60, geodef_Right);
  AddLine(road, 100);
  AddEntrySpiral(road, 200, 50, geodef_Left, 1000);
  AddArc(road, 200, 40, geodef_Left);
  AddExitSpiral(road, 200, 50, geodef_Left, 1000);
  const double r = 1.0 / 300, q = -1.0 / 200, w = -1.0 / 1000;
  const Walk walk(5000, 3000, 0.3,
                  {{120, 0, 0}, {60, 0, r}, {80, r, r}, {60, r, 0}, {100, 0, 0}, {50, w, q}, {40, q, q}, {50, q, w}});
  ASSERT_NEAR(road.EndStationHorizontal() - 1000, walk.Length(), 1e-9);

  for (uint32_t interval : {0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(interval);
    CGeoRoadIterator it(&road);
    it.ForceStationReassessment(interval);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> along(0.5, walk.Length() - 0.5), across(-15, 15);
    for (int k = 0; k < 400; ++k) {
      const double s = along(rng), o = across(rng);
      double n, e, heading;
      walk.At(s, n, e, heading);
      CGeoPoint p(n + o * std::cos(heading + geo_half_pi), e + o * std::sin(heading + geo_half_pi), 0);
      double station, offset, dz, azimuth, grade;
      it.CenterlineDeltas(p, station, offset, dz, azimuth, grade, nullptr);
      ASSERT_NEAR(station, 1000 + s, 0.001) << k;
      ASSERT_NEAR(offset, o, 0.001) << k;
      EXPECT_NEAR(geo_grid_divergence(azimuth, heading), 0, 1e-6);
      // No profile: no elevation difference and no grade.
      EXPECT_TRUE(geo_is_null(dz));
    }
  }

  // The reverse: the point at a station and offset.
  CGeoRoadIterator it(&road);
  for (double s : {10.0, 150.0, 230.0, 300.0, 405.0, 470.0}) {
    double n, e, heading, azimuth;
    walk.At(s, n, e, heading);
    CGeoPoint p;
    it.CenterlinePoint(1000 + s, -4, 0, p, azimuth, nullptr, nullptr);
    EXPECT_NEAR(p.Northing(), n - 4 * std::cos(heading + geo_half_pi), 0.001) << s;
    EXPECT_NEAR(p.Easting(), e - 4 * std::sin(heading + geo_half_pi), 0.001) << s;
  }
}

TEST(CGeoRoadIterator, SearchRules) {
  // Two lines meeting at a right-angle bend: north, then east.
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  CGeoLine east(CGeoPoint(0, 0, 0), geo_half_pi, 100, 0);
  road.AddHorizontal(georoad_Line, &east);
  CGeoPoint inside(95, 5, 0);
  double measure = 0;
  int element = -2;
  // Equally far from both lines: the earlier wins.
  EXPECT_NEAR(road.FindStationWithClosestOffset(inside, measure, 0.01, false, &element), 95, 1e-9);
  EXPECT_EQ(element, 0);
  EXPECT_NEAR(measure, 5, 1e-9);
  // In the wedge outside the bend: the bend station, measured by the distance to the bend.
  CGeoPoint wedge(103, -4, 0);
  EXPECT_NEAR(road.FindStationWithClosestOffset(wedge, measure, 0.01, false, &element), 100, 1e-9);
  EXPECT_EQ(element, 0);
  EXPECT_NEAR(measure, 5, 1e-9);

  CGeoRoadIterator it(&road);
  CGeoPoint before(-5, 0, 0);
  EXPECT_NEAR(it.Station(before), -5, 1e-9);
  it.EnableExtrapolationBeyondRoadExtents(false);
  EXPECT_TRUE(geo_is_null(it.Station(before)));
  CGeoPoint slightly(-0.00005, 0, 0);
  EXPECT_NEAR(it.Station(slightly), -0.00005, 1e-12);
  CGeoPoint flat(50, 1, geo_null);
  EXPECT_TRUE(geo_is_null(it.Station(flat)));
  it.EnableExtrapolationBeyondRoadExtents(true);
  CGeoPoint after(100, 105, 0);
  // 5 m beyond the road's end and 105 m beside the first element's end: the last element
  // extended, walking from the first element as from nothing.
  EXPECT_NEAR(it.Station(after), 205, 1e-9);
  CGeoRoadIterator fresh(&road);
  EXPECT_NEAR(fresh.Station(after), 205, 1e-9);

  // Pinned to a station: an element's end belongs to the next element.
  it.ForceStation(100);
  EXPECT_EQ(it.CurrentHorizontalElement(), 1);
  EXPECT_EQ(it.ReassessmentInterval(), 0xFFFFFFFFu);
  it.ForceStation(250);
  EXPECT_EQ(it.CurrentHorizontalElement(), 1);
  it.ForceStation(geo_null);
  EXPECT_EQ(it.CurrentHorizontalElement(), -1);
}

// A point square off the junction of two elements that continue each other lies along both,
// whatever the rounding of its coordinates makes of its local station on each (a hair beyond
// one element's end and a hair before the next one's start): a fresh search finds it at the
// junction's station, with and without the element index.
TEST(CGeoRoadIterator, SearchFindsPointsAtTheJunctionOfTwoElements) {
  CGeoRoad road;
  road.SetPOBInfo(300, 5000, 3000, 20, false);
  AddLine(road, 70, 2.5);
  for (int bend = 0; bend < 3; ++bend) {
    AddArc(road, 190 + 150 * bend, 60 + 10 * bend, bend % 2 ? geodef_Left : geodef_Right);
    AddLine(road, 40);
  }
  CGeoRoadIterator place(&road);
  int found = 0, asked = 0;
  for (int i = 1; i < road.NumberHorizontalElements(); ++i) {
    const double junction = road.HorzElementStartStation(i);
    for (double o = -14.95; o < 15; o += 0.1) {
      CGeoPoint p;
      double azimuth, measure;
      place.CenterlinePoint(junction, o, 0, p, azimuth, nullptr, nullptr);
      int element = -1;
      const double station = road.FindStationWithClosestOffset(p, measure, 0.01, false, &element);
      ++asked;
      if (!geo_is_null(station) && std::fabs(station - junction) < 1e-9 &&
          std::fabs(std::fabs(measure) - std::fabs(o)) < 1e-9)
        ++found;
      const double again = road.FindStationWithClosestOffsetExhaustively(p, measure, 0.01, false, nullptr);
      EXPECT_EQ(std::bit_cast<uint64_t>(again), std::bit_cast<uint64_t>(station)) << junction << " " << o;
    }
  }
  EXPECT_EQ(found, asked);
}

// The indexed search and the look at every element give the same station, measure and element
// (bit for bit, the unset station included) for the positions of `probes`, extrapolating and not.
void ExpectIndexedSearchAsExhaustive(CGeoRoad &road, const std::vector<geo_nee> &probes) {
  for (bool extrapolate : {true, false})
    for (size_t k = 0; k < probes.size(); ++k) {
      CGeoPoint p(probes[k].northing, probes[k].easting, 0);
      double measure = 0, expectedMeasure = 0;
      int element = -2, expectedElement = -2;
      const double expected =
          road.FindStationWithClosestOffsetExhaustively(p, expectedMeasure, 0.01, extrapolate, &expectedElement);
      const double station = road.FindStationWithClosestOffset(p, measure, 0.01, extrapolate, &element);
      ASSERT_EQ(element, expectedElement) << "position " << k << (extrapolate ? ", extrapolating" : "");
      ASSERT_EQ(std::bit_cast<uint64_t>(station), std::bit_cast<uint64_t>(expected)) << "position " << k;
      ASSERT_EQ(std::bit_cast<uint64_t>(measure), std::bit_cast<uint64_t>(expectedMeasure)) << "position " << k;
    }
}

// Positions for a road: random ones along it and across it up to `across` metres, random ones
// anywhere in its extents widened by `far`, and the ties: every joint of two elements and
// points square off the centreline there, and points halfway between two stretches of the
// road that face each other.
std::vector<geo_nee> Probes(CGeoRoad &road, double across, double far, uint64_t seed) {
  std::vector<geo_nee> probes;
  CGeoRoadIterator it(&road);
  const double start = road.StartStationHorizontal(), end = road.EndStationHorizontal();
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> along(start - 50, end + 50), side(-across, across);
  CGeoPoint p;
  double azimuth;
  for (int k = 0; k < 1500; ++k) {
    it.CenterlinePoint(along(rng), side(rng), 0, p, azimuth, nullptr, nullptr);
    probes.push_back(p.Grid());
  }
  const double minN = it.MinNorthing() - far, maxN = it.MaxNorthing() + far;
  const double minE = it.MinEasting() - far, maxE = it.MaxEasting() + far;
  std::uniform_real_distribution<double> north(minN, maxN), east(minE, maxE);
  for (int k = 0; k < 1500; ++k) probes.push_back(geo_nee{north(rng), east(rng), 0});
  for (int i = 0; i < road.NumberHorizontalElements(); ++i)
    for (double o : {0.0, 0.5, -3.0, 12.0, -40.0}) {
      it.CenterlinePoint(road.HorzElementStartStation(i), o, 0, p, azimuth, nullptr, nullptr);
      probes.push_back(p.Grid());
    }
  // Halfway between stations far apart along the road that lie near each other in plan.
  std::uniform_real_distribution<double> station(start, end);
  for (int k = 0; k < 3000; ++k) {
    CGeoPoint a, b;
    it.CenterlinePoint(station(rng), 0, 0, a, azimuth, nullptr, nullptr);
    it.CenterlinePoint(station(rng), 0, 0, b, azimuth, nullptr, nullptr);
    if (geo_horz_dist(a.Grid(), b.Grid()) < 4 * across)
      probes.push_back(geo_nee{(a.Northing() + b.Northing()) / 2, (a.Easting() + b.Easting()) / 2, 0});
  }
  return probes;
}

TEST(CGeoRoadIterator, IndexedSearchAnswersAsTheLookAtEveryElement) {
  {
    SCOPED_TRACE("blocks of a line, spirals and an arc, turning right and left in turn");
    CGeoRoad road;
    road.SetPOBInfo(0, 10000, 20000, 20, false);
    for (int b = 0; b < 17; ++b) {
      const geodef_Direction d = b % 2 ? geodef_Left : geodef_Right;
      AddLine(road, 300, 0.4);
      AddEntrySpiral(road, 500, 80, d);
      AddArc(road, 500, 150, d);
      AddExitSpiral(road, 500, 80, d);
    }
    ExpectIndexedSearchAsExhaustive(road, Probes(road, 15, 300, 1));
  }
  {
    SCOPED_TRACE("hairpins that bring the road back beside itself, with partial spirals");
    CGeoRoad road;
    road.SetPOBInfo(100, 0, 0, 20, false);
    for (int b = 0; b < 8; ++b) {
      const geodef_Direction d = b % 2 ? geodef_Left : geodef_Right;
      AddLine(road, 120, 1.0);
      AddEntrySpiral(road, 25, 30, d, 400);
      AddArc(road, 25, 25 * 2.6, d);
      AddExitSpiral(road, 25, 30, d, 400);
      AddArc(road, 400, 20, d);
    }
    ExpectIndexedSearchAsExhaustive(road, Probes(road, 40, 200, 2));
  }
  {
    SCOPED_TRACE("lines only, with bends gentle, sharp, square and folded back, and a straight joint");
    CGeoRoad road;
    road.SetPOBInfo(0, 500, 500, 20, false);
    const double turns[] = {0.1, -0.5, 1.2, 0.0, -1.5708, 2.8, -0.05, 0.9, -1.4, 0.3, 1.9, -0.7};
    double azimuth = 0.2;
    for (int i = 0; i < 48; ++i) {
      CGeoLine line(road.EndPtHorizontal(), azimuth, 40 + 13 * (i % 5), 0);
      road.AddHorizontal(georoad_Line, &line);
      azimuth = geo_normalised_bearing(azimuth + turns[i % 12]);
    }
    CGeoRoad changed = road;
    ExpectIndexedSearchAsExhaustive(road, Probes(road, 30, 150, 3));
    // The index follows the alignment's changes.
    SCOPED_TRACE("after the alignment changed");
    ASSERT_TRUE(changed.DeleteNthHorizontal(7, 0));
    changed.SetPOBInfo(0, 520, 480, 20, false);
    AddArc(changed, 60, 90, geodef_Left);
    ExpectIndexedSearchAsExhaustive(changed, Probes(changed, 30, 150, 4));
  }
  {
    SCOPED_TRACE("curves and clothoids joined to the next line by lines of 1 mm to 5 cm, square and at other angles");
    CGeoRoad road;
    road.SetPOBInfo(0, 5432100, 612345, 20, false);
    const double turns[] = {90, -90, 45, -135, 30};
    for (int b = 0; b < 24; ++b) {
      const geodef_Direction d = b % 2 ? geodef_Left : geodef_Right;
      AddLine(road, 15 + 3 * (b % 4), 0.4);
      if (b % 3 == 2) AddEntrySpiral(road, 12 + b % 5, 10, d);
      else AddArc(road, 11 + 2 * (b % 3), 12, d);
      const double azimuth = road.EndAzimuthHorizontal();
      CGeoLine join(road.EndPtHorizontal(), geo_normalised_bearing(azimuth + turns[b % 5] * geo_pi / 180),
                    0.001 + 0.01 * (b % 6), 0);
      road.AddHorizontal(georoad_Line, &join);
      CGeoLine next(road.EndPtHorizontal(), azimuth, 10, 0);
      road.AddHorizontal(georoad_Line, &next);
    }
    ExpectIndexedSearchAsExhaustive(road, Probes(road, 12, 40, 5));
  }
}

// Station, offset and azimuth of p from a fresh iterator and from iterators that stood on each
// element of the road before.
void ExpectFromEveryElement(CGeoRoad &road, CGeoPoint p, double station, double offset, double azimuth) {
  std::vector<CGeoRoadIterator> its{CGeoRoadIterator(&road)};
  for (int i = 0; i < road.NumberHorizontalElements(); ++i) {
    CGeoRoadIterator it(&road);
    CGeoPoint q;
    double a;
    const double middle = road.HorzElementStartStation(i) + road.HorzItems()[static_cast<size_t>(i)].element->Length() / 2;
    it.CenterlinePoint(middle, 1, 0, q, a, nullptr, nullptr);
    q.SetGrid(q.Northing(), q.Easting(), 0);
    it.Station(q);
    EXPECT_EQ(it.CurrentHorizontalElement(), i);
    its.push_back(it);
  }
  for (size_t k = 0; k < its.size(); ++k) {
    SCOPED_TRACE(k == 0 ? "fresh" : "from element " + std::to_string(k - 1));
    double s, o, dz, a, g;
    its[k].CenterlineDeltas(p, s, o, dz, a, g, nullptr);
    EXPECT_NEAR(s, station, 1e-9);
    EXPECT_NEAR(o, offset, 1e-9);
    EXPECT_NEAR(geo_grid_divergence(a, azimuth), 0, 1e-9);
  }
}

// Where two elements meet at a bend (their tangents differ there), a point gets one answer
// whichever element the walk comes from, and a fresh iterator the same. Outside the bend, where
// it lies along neither element, the bend's station, its distance to the bend point as offset
// (on the outer side) and an azimuth square to the direction from the bend point, so that all
// three run on from either element; inside it, where it lies along both, the element it lies
// nearer (of two as near, the earlier), as the search decides.
TEST(CGeoRoadIterator, BendsAnswerTheSameFromEitherSide) {
  {
    SCOPED_TRACE("north 100 m from (0, 0), then east");
    CGeoRoad road;
    AddLine(road, 100, 0.0);
    CGeoLine east(CGeoPoint(0, 0, 0), geo_half_pi, 100, 0);
    road.AddHorizontal(georoad_Line, &east);
    // Outside: 5 m from the bend point, 3 m north and 4 m west of it.
    ExpectFromEveryElement(road, CGeoPoint(103, -4, 0), 100, -5, std::atan2(3.0, 4.0));
    // On the wedge's edges: each element's end normal.
    ExpectFromEveryElement(road, CGeoPoint(100, -5, 0), 100, -5, 0);
    ExpectFromEveryElement(road, CGeoPoint(105, 0, 0), 100, -5, geo_half_pi);
    // Inside: nearer the second line; as near to both.
    ExpectFromEveryElement(road, CGeoPoint(96, 5, 0), 105, 4, geo_half_pi);
    ExpectFromEveryElement(road, CGeoPoint(95, 5, 0), 95, 5, 0);
  }
  {
    SCOPED_TRACE("an arc turning right by 0.5 rad, then a line turning 0.4 rad further");
    CGeoRoad road;
    road.SetPOBInfo(0, 5432100, 612345, 20, false);
    AddLine(road, 50, 0.0);
    AddArc(road, 100, 50, geodef_Right);
    CGeoPoint bend = road.EndPtHorizontal();
    CGeoLine line(bend, 0.9, 60, 0);
    road.AddHorizontal(georoad_Line, &line);
    // Outside, on the bisector of the two end normals.
    const double out = 0.7 - geo_half_pi;
    ExpectFromEveryElement(road, CGeoPoint(bend.Northing() + 6 * std::cos(out), bend.Easting() + 6 * std::sin(out), 0),
                           100, -6, 0.7);
  }
}

// Where a short line joins an element's end to the next element's start aside of it (as a
// design's conversion joins a curve's End to a next Start a few centimetres off), a position
// within 8 m of the centre line is read at the station it was made at, or at one where the
// centre line lies nearer, with the distance to that point as offset; by a fresh iterator and by
// one iterator kept over the positions in rising, falling and random order, each as a fresh
// iterator reads it. Joining lines of 1 mm to 5 cm, square to the road on either side and at
// other angles, after a line, curves turning either way and clothoids. Before, the search took
// the bend at the joining line's end for any position beyond that end that lay nearer the line's
// axis than its own element, and read positions inside a curve there, up to 15 m further on (a
// position at station 22 m, offset -7.5 m inside a curve of R 11 m was read at 28.659 m, offset
// -8.339 m).
TEST(CGeoRoadIterator, ShortJoiningLineTakesNoPositionFromTheElementsBesideIt) {
  struct Before {
    const char *name;
    void (*add)(CGeoRoad &);
    double radiusAfter; // the curve the next element runs on at first (left when negative), else a line
  };
  const Before befores[] = {
      {"a line", [](CGeoRoad &) {}, 0},
      {"a curve of R 11 m over 45 degrees to the left",
       [](CGeoRoad &r) { AddArc(r, 11, 11 * geo_pi / 4, geodef_Left); }, 0},
      {"a curve of R 15 m over 90 degrees to the right",
       [](CGeoRoad &r) { AddArc(r, 15, 15 * geo_half_pi, geodef_Right); }, 0},
      {"a clothoid into a curve of R 12 m to the left",
       [](CGeoRoad &r) { AddEntrySpiral(r, 12, 15, geodef_Left); }, -12},
      {"a curve of R 12 m and a clothoid out of it to the right",
       [](CGeoRoad &r) {
         AddArc(r, 12, 10, geodef_Right);
         AddExitSpiral(r, 12, 15, geodef_Right);
       },
       0},
  };
  constexpr double kRead = 1e-4; // the walk's calculation tolerance
  for (const Before &before : befores)
    for (double length : {0.001, 0.02, 0.05})
      for (double turn : {-90.0, 90.0, -30.0, 45.0, -135.0}) {
        SCOPED_TRACE(testing::Message() << "after " << before.name << ", a joining line of " << length
                                        << " m turned " << turn << " degrees");
        CGeoRoad road;
        road.SetPOBInfo(0, 5432100, 612345, 20, false);
        AddLine(road, 20, 0.3);
        before.add(road);
        const double azimuth = road.EndAzimuthHorizontal();
        CGeoLine join(road.EndPtHorizontal(), geo_normalised_bearing(azimuth + turn * geo_pi / 180), length, 0);
        road.AddHorizontal(georoad_Line, &join);
        if (before.radiusAfter != 0) {
          const double radius = std::fabs(before.radiusAfter);
          const geodef_Direction direction = before.radiusAfter < 0 ? geodef_Left : geodef_Right;
          CGeoArc arc(road.EndPtHorizontal(), azimuth, radius, 10, direction, 0);
          road.AddHorizontal(georoad_Arc, &arc);
          AddLine(road, 20);
        } else {
          CGeoLine next(road.EndPtHorizontal(), azimuth, 25, 0);
          road.AddHorizontal(georoad_Line, &next);
        }

        // Read at their own station or a nearer one; and by the kept iterators as by a fresh one.
        const Misreadings own = ReadPositions(road, road, 300, 8, kRead, 94);
        EXPECT_EQ(own.count, 0) << "worst " << own.worst << " m; " << own.first;
        const Misreadings fresh = ReadPositions(road, road, 300, 8, 1e-9, 94, /*asReferenceReads=*/true);
        EXPECT_EQ(fresh.count, 0) << "worst " << fresh.worst << " m; " << fresh.first;
      }
}

// A point of the centre line is on it, exactly (its offset 0, whichever element measured it and
// whatever the rounding of its coordinates), and takes the right side's template: here a step of
// +0.3 m at the centre line, where the left side's is -0.5 m. Along a line and an arc that meet at
// a junction, at coordinates of millions of metres, from a fresh iterator and from either element.
TEST(CGeoRoadIterator, CentreLineTakesOneSideWhateverTheWalk) {
  CGeoRoad road;
  road.SetPOBInfo(0, 5432100.5, 612345.25, 20, false);
  AddLine(road, 60, 0.3);
  AddArc(road, 200, 60, geodef_Right);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 120, 100, 0, nullptr);
  CGeoTemplate left, right;
  left.SetName(u"L");
  left.AddElement(Element(geotemp_Step, 0, -0.5));
  left.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 5));
  right.SetName(u"R");
  right.AddElement(Element(geotemp_Step, 0, 0.3));
  right.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 5));
  road.AddTemplate(&left);
  road.AddTemplate(&right);
  road.AddTemplateApplication(u"L", 0, geodef_LeftSide);
  road.AddTemplateApplication(u"R", 0, geodef_RightSide);
  for (double station : {10.0, 59.9999, 60.0, 60.00005, 60.0002, 95.0}) {
    for (int from : {-1, 0, 1}) {
      SCOPED_TRACE(testing::Message() << station << " from " << from);
      CGeoRoadIterator place(&road), it(&road);
      CGeoPoint p;
      double azimuth;
      if (from >= 0) {
        place.CenterlinePoint(from == 0 ? 30 : 90, 2, 0, p, azimuth, nullptr, nullptr);
        it.Station(p);
      }
      place.CenterlinePoint(station, 0, 0, p, azimuth, nullptr, nullptr);
      double s, o, dz, a, g;
      it.CenterlineDeltas(p, s, o, dz, a, g, nullptr);
      EXPECT_EQ(std::bit_cast<uint64_t>(o), std::bit_cast<uint64_t>(0.0));
      EXPECT_NEAR(it.Elevation(p), 100.3, 1e-9);
    }
  }
}

TEST(CGeoRoadIterator, WalksWithoutSearchingUntilReassessed) {
  CGeoRoad road;
  for (int i = 0; i < 5; ++i) AddLine(road, 100, 0.0);
  CGeoRoadIterator it(&road);
  CGeoPoint p(50, 1, 0);
  it.Station(p);
  EXPECT_EQ(it.CurrentHorizontalElement(), 0);
  // Far along the road: the walk steps there, element by element.
  CGeoPoint far(450, -1, 0);
  EXPECT_NEAR(it.Station(far), 450, 1e-9);
  EXPECT_EQ(it.CurrentHorizontalElement(), 4);
  it.ForceStationReassessment(0);
  EXPECT_EQ(it.CurrentHorizontalElement(), -1);
  EXPECT_NEAR(it.Station(p), 50, 1e-9);

  // A position kept from a road that has lost elements since is searched anew.
  EXPECT_NEAR(it.Station(far), 450, 1e-9);
  while (road.NumberHorizontalElements() > 1) road.DeleteNthHorizontal(1, 0);
  EXPECT_NEAR(it.Station(p), 50, 1e-9);
  EXPECT_EQ(it.CurrentHorizontalElement(), 0);
}

// Where the road comes back beside itself (a hairpin whose legs lie 40 m apart), a position
// between the legs lies along both: a fresh search takes the nearer leg; a machine that comes
// across from one leg, or is pinned to it, keeps to that leg until it lies more than twice as
// near the other; from there, or from anywhere else, a position near the other leg is on it.
TEST(CGeoRoadIterator, HairpinKeepsTheLegWalkedAlongUntilTheOtherIsTwiceAsNear) {
  CGeoRoad road;
  AddLine(road, 150, 0.0);
  AddArc(road, 20, 20 * geo_pi, geodef_Right);
  AddLine(road, 150);
  // Across the legs at station 75 of the first (north along E 0), beside the second (south
  // along E 40).
  const double beside = 150 + 20 * geo_pi + 75;
  const auto expect = [&](CGeoRoadIterator &it, double east, bool first) {
    SCOPED_TRACE(testing::Message() << "E " << east);
    CGeoPoint p(75, east, 0);
    double s, o, dz, a, g;
    it.CenterlineDeltas(p, s, o, dz, a, g, nullptr);
    EXPECT_NEAR(s, first ? 75 : beside, 1e-9);
    EXPECT_NEAR(o, first ? east : 40 - east, 1e-9);
    EXPECT_EQ(it.CurrentHorizontalElement(), first ? 0 : 2);
  };
  CGeoRoadIterator eastward(&road), westward(&road), fresh(&road), pinned(&road);
  fresh.ForceStationReassessment(0);
  for (int k = 1; k <= 39; ++k) {
    expect(eastward, k, k <= 26);
    expect(westward, 40 - k, 40 - k < 14);
    expect(fresh, k, k <= 20);
  }
  pinned.ForceStation(75);
  expect(pinned, 25, true);
  expect(pinned, 30, false);
  CGeoRoadIterator it(&road);
  expect(it, 1, true);
  expect(it, 35, false);
  // 10 m outside the first leg, 50 m from the second.
  CGeoPoint outside(60, -10, 0);
  EXPECT_NEAR(it.Station(outside), 60, 1e-9);
  EXPECT_EQ(it.CurrentHorizontalElement(), 0);
}

// A position further from the element the iterator stands on than a walk's answer is ever proven
// at (200 m) is a new start, answered as a fresh search answers it: beside a long hairpin (legs
// 1,500 m long, 40 m apart), 190 m outside the first leg the iterator standing on it keeps to it,
// 290 m out it takes the second leg, 250 m away, as a fresh search does.
TEST(CGeoRoadIterator, PositionFarFromTheCurrentElementIsANewStart) {
  CGeoRoad road;
  AddLine(road, 1500, 0.0);
  AddArc(road, 20, 20 * geo_pi, geodef_Right);
  AddLine(road, 1500);
  const double second = 1500 + 20 * geo_pi + 1400; // the second leg's station at N 100
  CGeoRoadIterator fresh(&road);
  fresh.ForceStationReassessment(0);
  for (const auto &[east, station] : {std::pair{190.0, 100.0}, std::pair{290.0, second}}) {
    SCOPED_TRACE(testing::Message() << "E " << east);
    CGeoRoadIterator it(&road);
    CGeoPoint on(100, 1, 0), p(100, east, 0);
    EXPECT_NEAR(it.Station(on), 100, 1e-9);
    EXPECT_NEAR(it.Station(p), station, 1e-9);
    EXPECT_NEAR(fresh.Station(p), second, 1e-9);
  }
}

// An element of any length is walked along: a line of 1e9 or 1e15 m (a length a design file can
// hold) after a quarter circle, where the walk proves its answers by the line's clearance, which is
// worked out at a bounded number of points (halving a line of 1e15 m into pieces of some 40 m never
// ended). Positions beside the line, near it and far out along it, in rising, falling and random
// order, are answered by one iterator as a fresh search and the hand's value answer them.
TEST(CGeoRoadIterator, AnElementOfAnyLengthIsWalkedAlong) {
  for (double length : {1e9, 1e15}) {
    SCOPED_TRACE(length);
    CGeoRoad road;
    road.SetPOBInfo(0, 0, 0, 20, false);
    AddLine(road, 200, 0.0);
    AddArc(road, 100, 50 * geo_pi, geodef_Right); // to (300, 100), heading east
    AddLine(road, length);
    std::vector<double> easts;
    for (double e = 110; e < 1e6; e *= 1.7) easts.push_back(e);
    std::vector<std::vector<double>> orders{easts, std::vector<double>(easts.rbegin(), easts.rend()), easts};
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(80));
    for (const std::vector<double> &order : orders) {
      CGeoRoadIterator walked(&road), fresh(&road);
      fresh.ForceStationReassessment(0);
      for (double east : order) {
        CGeoPoint p(310, east, 0);
        const double station = 200 + 50 * geo_pi + east - 100;
        EXPECT_NEAR(station, walked.Station(p), 1e-6 * std::max(1.0, station / 1e3)) << east;
        EXPECT_NEAR(station, fresh.Station(p), 1e-6 * std::max(1.0, station / 1e3)) << east;
      }
    }
  }
}

TEST(CGeoRoadIterator, ProfileAtStations) {
  CGeoRoad road;
  AddLine(road, 400, 0.0);
  road.AddVertical(georoad_VertPoint, 100, 98, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 200, 100, 100, nullptr);
  road.AddVertical(georoad_VertPoint, 300, 99, 0, nullptr);
  CGeoRoadIterator it(&road);
  struct Case {
    double station, elevation, tanGrade;
  };
  const Case cases[] = {{120, 98.4, 0.02}, {150, 99, 0.02}, {200, 99.625, 0.005}, {250, 99.5, -0.01},
                        {280, 99.2, -0.01}, {300, 99, -0.01}, {320, 98.8, -0.01}, {80, 97.6, 0.02}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.station);
    double z, g;
    it.VerticalCurveDeltas(c.station, z, g);
    EXPECT_NEAR(z, c.elevation, 1e-9);
    EXPECT_NEAR(std::tan(g), c.tanGrade, 1e-9);
  }
  it.EnableExtrapolationBeyondRoadExtents(false);
  double z, g;
  it.VerticalCurveDeltas(80, z, g);
  EXPECT_TRUE(geo_is_null(z));
  it.SetAdditionalOffset(0.25);
  it.VerticalCurveDeltas(200, z, g);
  EXPECT_NEAR(z, 99.875, 1e-9);

  // A point's elevation difference from the profile counts the additional offset.
  CGeoPoint p(200, 3, 100);
  double station, offset, dz, azimuth, grade;
  it.CenterlineDeltas(p, station, offset, dz, azimuth, grade, nullptr);
  EXPECT_NEAR(dz, 0.125, 1e-9);
  EXPECT_NEAR(offset, 3, 1e-9);
}

// A design whose second curve lies inside the first: PVIs 0 (100.0), 100 (110.0, a parabola of
// 100 m), 120 (109.0, a parabola of 20 m) and 300 (109.0). The road takes every element and keeps
// each curve over its station +- L/2, so the first curve (grades +10 % and -5 %, from 50 at 105.0)
// runs to 150, where it is at 107.5, and the profile then goes on level at 109.0, the tangent
// after the second curve: a step of 1.5 m at 150. Worked by hand: the first curve is
// 105 + 0.1 x - 0.00075 x^2 at x = station - 50. The profile is the same in any order of
// stations: rising, falling and random, one iterator each.
TEST(CGeoRoadIterator, CurveReachingPastTheNextElementInAnyOrder) {
  CGeoRoad road;
  AddLine(road, 400, 0.0);
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 0, 100, 0, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertParabola, 100, 110, 100, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertParabola, 120, 109, 20, &error), 1);
  ASSERT_EQ(road.AddVertical(georoad_VertPoint, 300, 109, 0, &error), 1);
  auto first = [](double station) {
    const double x = station - 50;
    return 105 + 0.1 * x - 0.00075 * x * x;
  };
  EXPECT_NEAR(first(150), 107.5, 1e-12);
  struct Case {
    double station, elevation;
  };
  std::vector<Case> cases = {{30, 103},          {60, first(60)},   {105, first(105)}, {110, first(110)},
                             {115, first(115)},  {120, first(120)}, {125, first(125)}, {130, first(130)},
                             {140, first(140)},  {149, first(149)}, {149.99, first(149.99)},
                             {150, 109},         {150.01, 109},     {200, 109},        {300, 109}};
  EXPECT_NEAR(first(149), 107.54925, 1e-12); // 1.45075 below the level beyond 150
  std::vector<Case> falling(cases.rbegin(), cases.rend()), shuffled = cases;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(62));
  for (const std::vector<Case> *order : {&cases, &falling, &shuffled}) {
    CGeoRoadIterator it(&road);
    for (int round = 0; round < 2; ++round)
      for (const Case &c : *order) {
        SCOPED_TRACE(c.station);
        double z = geo_null, g = geo_null;
        it.VerticalCurveDeltas(c.station, z, g);
        EXPECT_NEAR(z, c.elevation, 1e-9);
      }
  }
}

// Within the profile's tolerance of a curve's start, the answer is the same whatever the
// iterator stood on before: a steep circular curve (grades +30 % and -20 %, whose circle steps
// from its tangent at its start) and a last curve, which has no formula yet. Each station is
// asked by a fresh iterator and by iterators that stand on the curve, beyond it and before it.
TEST(CGeoRoadIterator, ProfileAtACurvesStartWhateverTheWalk) {
  CGeoRoad road;
  AddLine(road, 400, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertCircular, 100, 130, 60, nullptr);
  road.AddVertical(georoad_VertPoint, 200, 110, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 300, 112, 40, nullptr); // last: no end, no formula
  const double tol = CGeoRoadIterator().CalculationTolerance();
  std::vector<double> stations;
  for (double start : {70.0, 130.0, 280.0})
    for (double d : {-2 * tol, -tol, -0.7 * tol, -0.5 * tol, -0.2 * tol, 0.0, 0.2 * tol, 0.5 * tol, tol, 2 * tol})
      stations.push_back(start + d);
  for (double s : stations) {
    SCOPED_TRACE(s);
    CGeoRoadIterator fresh(&road);
    double expected = geo_null, expectedGrade = geo_null;
    fresh.VerticalCurveDeltas(s, expected, expectedGrade);
    // Before the last curve's start the profile is the tangent; after it, none.
    if (s < 280 - 1e-9) {
      EXPECT_FALSE(geo_is_null(expected));
    }
    for (double before : {0.0, 71.0, 99.0, 101.0, 129.0, 131.0, 250.0, 281.0, 300.0, 350.0}) {
      SCOPED_TRACE(before);
      CGeoRoadIterator it(&road);
      double z, g;
      it.VerticalCurveDeltas(before, z, g);
      it.VerticalCurveDeltas(s, z, g);
      EXPECT_EQ(z, expected);
      EXPECT_EQ(g, expectedGrade);
    }
  }
}

TEST(CGeoRoadIterator, CircularCurveFollowsItsCircleAndANearlyStraightOneItsTangents) {
  CGeoRoad road;
  AddLine(road, 400, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertCircular, 200, 14, 100, nullptr);
  road.AddVertical(georoad_VertPoint, 400, 12, 0, nullptr);
  CGeoRoadIterator it(&road);
  const georoad_VertItem &c = road.VertItems()[1];
  double z, g;
  it.VerticalCurveDeltas(c.startStation + 0.001, z, g);
  EXPECT_NEAR(z, c.startElevation, 1e-4);
  it.VerticalCurveDeltas(c.endStation - 0.001, z, g);
  EXPECT_NEAR(z, c.endElevation, 1e-4);
  // Continuous across the PVI, between the tangents.
  double before, after;
  it.VerticalCurveDeltas(199.999, before, g);
  it.VerticalCurveDeltas(200.001, after, g);
  EXPECT_NEAR(before, after, 1e-4);
  EXPECT_LT(before, 14);

  // Grades that differ by less than 0.0002: the curve is its two tangents.
  CGeoRoad flat;
  AddLine(flat, 400, 0.0);
  flat.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  flat.AddVertical(georoad_VertCircular, 200, 12, 100, nullptr);
  flat.AddVertical(georoad_VertPoint, 400, 14.00001, 0, nullptr);
  CGeoRoadIterator it2(&flat);
  it2.VerticalCurveDeltas(190, z, g);
  EXPECT_NEAR(z, 11.9, 1e-6);
}

TEST(CGeoRoadIterator, PointsAtStations) {
  CGeoRoad road;
  AddLine(road, 200, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 200, 20, 0, nullptr);
  CGeoRoadIterator it(&road);
  CGeoPoint p;
  double azimuth, radius, grade;
  it.CenterlinePoint(100, 3, 0, p, azimuth, &radius, &grade);
  EXPECT_NEAR(p.Northing(), 100, 1e-9);
  EXPECT_NEAR(p.Easting(), 3, 1e-9);
  EXPECT_NEAR(p.Elevation(), 15, 1e-9);
  EXPECT_EQ(radius, geo_straight_radius);
  it.CenterlinePoint(100, 0, 1, p, azimuth, nullptr, &grade);
  EXPECT_NEAR(std::tan(grade), 0.05, 1e-12);
  EXPECT_NEAR(p.Northing(), 100 - 0.0499376, 1e-7);
  EXPECT_NEAR(p.Elevation(), 15 + 0.9987523, 1e-7);
  it.EnableExtrapolationBeyondRoadExtents(false);
  it.CenterlinePoint(200.001, 0, 0, p, azimuth, nullptr, nullptr);
  EXPECT_FALSE(p.Ok2DGrid());

  CGeoRoad curve;
  AddArc(curve, 300, 100, geodef_Left, 0.0);
  AddLine(curve, 10);
  CGeoRoadIterator ci(&curve);
  EXPECT_NEAR(ci.RadiusAtStation(50), -300, 1e-9);
  EXPECT_EQ(ci.RadiusAtStation(105), geo_straight_radius);
  CGeoRoadIterator unbound;
  EXPECT_EQ(unbound.RadiusAtStation(5), geo_straight_radius);
}

TEST(CGeoRoadIterator, WhereALineCrossesTheCentreline) {
  CGeoRoad road;
  AddLine(road, 200, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 200, 10, 0, nullptr);
  CGeoRoadIterator it(&road);
  CGeoLine across(CGeoPoint(70, -20, 0), CGeoPoint(90, 20, 0));
  CGeoPoint seed(70, -20, 0), point;
  double station, azimuth;
  it.CenterlinePoint(across, seed, point, station, azimuth, nullptr, nullptr);
  EXPECT_NEAR(station, 80, 1e-3);
  EXPECT_NEAR(point.Elevation(), 10, 1e-9);
  // A line beside the road and parallel to it never reaches the centreline: no answer, and no
  // endless search.
  CGeoLine parallel(CGeoPoint(0, 5, 0), CGeoPoint(200, 5, 0));
  CGeoPoint start(0, 5, 0);
  it.CenterlinePoint(parallel, start, point, station, azimuth, nullptr, nullptr);
  EXPECT_TRUE(geo_is_null(station));
}

} // namespace
