// Properties of the template interpolation and of the road's answers, over random templates and
// random roads from fixed seeds:
//   - a template interpolated towards another has the first one's outline at ratio 0 and the
//     other's at ratio 1, each in its own order (also where an outline folds back), and the
//     surface the road takes from it (where it has one, where a step leaves a gap) is the
//     first's at 0 and the other's at 1; each of its points runs straight between its places at
//     0 and 1 (so the interpolation is continuous in the ratio), and none leaves the box of the
//     two templates;
//   - a road answers a position the same whatever was asked before: one iterator asked in
//     rising, falling and random order of stations gives what a fresh iterator gives;
//   - one iterator gives every position, near the road and kilometres away, the station and
//     offset of a fresh search, on roads of every element kind (long ones too), but where the
//     road comes back beside itself;
//   - every element of a road answers a position, asked in any order, to the bit as the same
//     element made afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoSpiral.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/CGeoTemplate.h"
#include "tests/roads/RandomRoads.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/TemplateOutlines.h"

namespace {

using namespace randomroads;
using namespace templateoutlines;

double DistanceToPolyline(const Point2 &q, const std::vector<Point2> &line) {
  double best = std::hypot(q.h - line[0].h, q.v - line[0].v);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double dh = line[i + 1].h - line[i].h, dv = line[i + 1].v - line[i].v, d2 = dh * dh + dv * dv;
    const double u = d2 > 0 ? std::clamp(((q.h - line[i].h) * dh + (q.v - line[i].v) * dv) / d2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(line[i].h + u * dh - q.h, line[i].v + u * dv - q.v));
  }
  return best;
}

// A curb or named point of the result: on the template's outline, or at one of its own curbs
// or named points.
double AbsoluteDistance(const Point2 &q, const CGeoTemplate &t) {
  double best = DistanceToPolyline(q, Outline(t));
  for (int n = 0; n < t.NumberElements(); ++n)
    if (!OnOutline(t.GetElementType(n)) && t.GetElementType(n) != geotemp_SideSlope)
      best = std::min(best, std::hypot(q.h - t.ElementHOffsetCL(n), q.v - t.ElementVOffsetCL(n)));
  return best;
}

std::vector<Point2> Ends(const CGeoTemplate &t) {
  std::vector<Point2> p;
  for (int n = 0; n < t.NumberElements(); ++n) p.push_back({t.ElementHOffsetCL(n), t.ElementVOffsetCL(n)});
  return p;
}

std::string Describe(const std::vector<rwxdef_TemplateElement> &elements) {
  std::string s;
  for (const rwxdef_TemplateElement &e : elements)
    s += std::to_string(e.type) + "(" + std::to_string(e.value1) + ", " + std::to_string(e.value2) + ", " +
         std::to_string(e.value3) + " \"" + CString(e.Name()).ToUtf8() + "\") ";
  return s;
}

// Random template pairs, both unrelated ones and neighbouring sections of a corridor, each way.
TEST(TemplateInterpolationProperties, OwnOutlinesAtTheEndsStraightBetweenAndWithinBoth) {
  Random r(66);
  constexpr double kEps = 1e-6;
  const double ratios[] = {1e-15, 1e-12, 1e-9,     1e-6,     0.001,     0.25,     0.5,
                           0.75,  0.999, 1 - 1e-6, 1 - 1e-9, 1 - 1e-12, 1 - 1e-15};
  // Up to the first pair that fails (which the trace describes).
  for (int pair = 0; pair < 4000 && !HasFailure(); ++pair) {
    const std::vector<rwxdef_TemplateElement> a = RandomElements(r);
    const std::vector<rwxdef_TemplateElement> b = pair % 2 ? RandomElements(r) : NextSection(r, a);
    const CGeoTemplate A = Make(a), B = Make(b);
    if (B.NumberElements() == 0) continue;
    SCOPED_TRACE("from " + Describe(a) + "\nto " + Describe(b));

    // The box of both templates' points.
    double hMin = 0, hMax = 0, vMin = 0, vMax = 0;
    for (const CGeoTemplate *t : {&A, &B})
      for (const Point2 &p : Ends(*t)) {
        hMin = std::min(hMin, p.h), hMax = std::max(hMax, p.h);
        vMin = std::min(vMin, p.v), vMax = std::max(vMax, p.v);
      }

    CGeoTemplate at0, at1, result;
    std::vector<int> sources0, sources1, sources;
    A.Blend(B, 0, at0, &sources0);
    A.Blend(B, 1, at1, &sources1);
    EXPECT_EQ(sources1, sources0);
    // Each end is its template's own outline, in its own order, and the road's surface on it
    // (an element narrower than half a millimetre counts as vertical in an interpolation, so
    // the surfaces are compared from that far from every point of the outlines on).
    constexpr double kNarrow = 0.0005;
    EXPECT_LT(PathDistance(at0, A, kEps), kEps);
    EXPECT_LT(PathDistance(at1, B, kEps), kEps);
    EXPECT_LT(SurfaceDistance(at0, A, kNarrow), kEps);
    EXPECT_LT(SurfaceDistance(at1, B, kNarrow), kEps);
    A.Interpolate(&B, 1, &result);
    EXPECT_LT(PathDistance(result, B, kEps), kEps);
    EXPECT_LT(SurfaceDistance(result, B, kNarrow), kEps);
    // And so they are as the ratio comes to either end.
    A.Blend(B, 1e-12, result);
    EXPECT_LT(SurfaceDistance(result, A, kNarrow), kEps);
    A.Blend(B, 1 - 1e-12, result);
    EXPECT_LT(SurfaceDistance(result, B, kNarrow), kEps);
    for (int n = 0; n < at1.NumberElements(); ++n) {
      const geotemp_ElementType type = at1.GetElementType(n);
      if (type != geotemp_Curb && type != geotemp_NamedPoint) continue;
      EXPECT_LT(AbsoluteDistance(Ends(at0)[n], A), kEps) << n;
      EXPECT_LT(AbsoluteDistance(Ends(at1)[n], B), kEps) << n;
    }

    const std::vector<Point2> from = Ends(at0), to = Ends(at1);
    for (double ratio : ratios) {
      SCOPED_TRACE(ratio);
      A.Blend(B, ratio, result, &sources);
      ASSERT_EQ(sources, sources0);
      const std::vector<Point2> ends = Ends(result);
      for (size_t n = 0; n < ends.size(); ++n) {
        EXPECT_NEAR(ends[n].h, from[n].h + ratio * (to[n].h - from[n].h), kEps) << n;
        EXPECT_NEAR(ends[n].v, from[n].v + ratio * (to[n].v - from[n].v), kEps) << n;
        EXPECT_TRUE(ends[n].h > hMin - kEps && ends[n].h < hMax + kEps && ends[n].v > vMin - kEps &&
                    ends[n].v < vMax + kEps)
            << n << " at (" << ends[n].h << ", " << ends[n].v << ")";
      }
    }
  }
}

// The surface of a blend worked out only as far as an offset (BlendDeltas) is the whole blend's
// to the bit, at every offset near its elements' ends and between them, for random template
// pairs; a blend that ends in a side slope, a ratio of 0 and a plan made for other templates
// are left to the whole blend.
TEST(TemplateInterpolationProperties, SurfaceAtAnOffsetIsTheWholeBlendsToTheBit) {
  Random r(71);
  const double ratios[] = {1e-12, 0.001, 0.3, 0.5, 0.999, 1};
  int answered = 0, surfaces = 0, whole = 0;
  for (int pair = 0; pair < 1500 && !HasFailure(); ++pair) {
    const std::vector<rwxdef_TemplateElement> a = RandomElements(r);
    const std::vector<rwxdef_TemplateElement> b = pair % 2 ? RandomElements(r) : NextSection(r, a);
    const CGeoTemplate A = Make(a), B = Make(b);
    SCOPED_TRACE("from " + Describe(a) + "\nto " + Describe(b));
    const CGeoTemplateBlendPlan plan = A.PlanBlend(B);
    for (const double ratio : ratios) {
      SCOPED_TRACE(ratio);
      CGeoTemplate blend;
      A.Blend(B, plan, ratio, blend);
      const bool sideSlope =
          blend.NumberElements() > 0 && blend.GetElementType(blend.NumberElements() - 1) == geotemp_SideSlope;
      std::vector<double> offsets{0, r.Uniform(0, 20)};
      for (const Point2 &end : Ends(blend))
        for (const double d : {-0.01, -1e-4, 0.0, 1e-4, 0.01}) offsets.push_back(std::fabs(end.h + d));
      for (const double offset : offsets)
        for (const double tolerance : {1e-4, 0.005}) {
          const double elevation = r.Uniform(-5, 5);
          double dz = 1, angle = 1, wholeDz, wholeAngle;
          const bool answers = A.BlendDeltas(B, plan, ratio, offset, elevation, dz, angle, tolerance);
          ASSERT_EQ(answers, !sideSlope) << offset;
          if (!answers) {
            ++whole;
            continue;
          }
          ++answered;
          blend.TemplateDeltas(offset, elevation, wholeDz, wholeAngle, tolerance);
          EXPECT_EQ(std::bit_cast<uint64_t>(dz), std::bit_cast<uint64_t>(wholeDz)) << offset << ": " << dz;
          EXPECT_EQ(std::bit_cast<uint64_t>(angle), std::bit_cast<uint64_t>(wholeAngle)) << offset << ": " << angle;
          surfaces += !geo_is_null(wholeDz);
        }
    }
    // Interpolate's copy of the first template, and a plan for templates of other sizes.
    double dz, angle;
    EXPECT_FALSE(A.BlendDeltas(B, plan, 0, 1, 0, dz, angle, 1e-4));
    const CGeoTemplate longer = Make(NextSection(r, b));
    if (longer.NumberElements() != B.NumberElements()) {
      EXPECT_FALSE(A.BlendDeltas(longer, plan, 0.5, 1, 0, dz, angle, 1e-4));
    }
  }
  // The pairs reach every case: surfaces, gaps and offsets beyond the outline, side slopes.
  EXPECT_GT(surfaces, answered / 4);
  EXPECT_GT(answered - surfaces, answered / 20);
  EXPECT_GT(whole, answered / 20);
}

// ---------------------------------------------------------------------------------------------
// Random roads (tests/roads/RandomRoads.h) asked in every order.

struct Query {
  double station;
  CGeoPoint point;
};

// The orders in which n things are asked, each with its name: rising and falling by key, and
// random (from r).
template <class Key>
std::vector<std::pair<const char *, std::vector<size_t>>> AskingOrders(size_t n, Key key, Random &r) {
  std::vector<size_t> rising(n);
  for (size_t i = 0; i < n; ++i) rising[i] = i;
  std::sort(rising.begin(), rising.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  std::vector<size_t> falling(rising.rbegin(), rising.rend()), shuffled = rising;
  std::shuffle(shuffled.begin(), shuffled.end(), r.Engine());
  return {{"rising", rising}, {"falling", falling}, {"random", shuffled}};
}

// Positions anywhere on and beside the road, and at the stations where a walk could decide
// differently: at application stations, the profile's element ends, curve starts and PVIs, and
// the alignment's element ends, within and just beyond the tolerance.
std::vector<Query> Queries(Random &r, CGeoRoad &road, const CGeoRoadIterator &prototype) {
  const double tol = prototype.CalculationTolerance();
  const double start = road.StartStationHorizontal(), end = road.EndStationHorizontal();
  std::vector<double> stations;
  for (int i = 0; i < 150; ++i) stations.push_back(r.Uniform(start - 10, end + 10));
  std::vector<double> special{end};
  for (const auto *list : {&road.LeftApplications(), &road.RightApplications()})
    for (const CGeoTemplateApplication &a : *list) special.push_back(a.Station());
  for (const georoad_VertItem &v : road.VertItems())
    for (double s : {v.startStation, v.pviStation, v.endStation})
      if (!geo_is_null(s)) special.push_back(s);
  for (const georoad_HorzItem &h : road.HorzItems()) special.push_back(h.startStation);
  for (double s : special)
    for (double d : {-2 * tol, -tol, -0.5 * tol, 0.0, 0.5 * tol, tol, 2 * tol})
      if (r.Chance(0.5)) stations.push_back(s + d);

  CGeoRoadIterator place = prototype;
  std::vector<Query> queries;
  // The point's height decides cut or fill on a side slope.
  auto add = [&](double s, CGeoPoint p) {
    if (!p.Ok2DGrid()) return;
    const double z = geo_is_null(p.Elevation()) ? 100.0 : p.Elevation() + r.Uniform(-3, 3);
    p.SetGrid(p.Northing(), p.Easting(), z);
    queries.push_back({s, p});
  };
  for (double s : stations) {
    // On the centre line now and then, where each side's template starts (and a step there
    // gives the surface two heights).
    const double offset = r.Chance(0.1) ? 0.0 : (r.Chance(0.5) ? -1 : 1) * r.Uniform(0.001, 14);
    CGeoPoint p;
    double azimuth;
    place.CenterlinePoint(s, offset, 0, p, azimuth, nullptr, nullptr);
    add(s, p);
  }
  // Around each junction of two elements, in every direction: where they bend, points inside
  // the bend lie along both, points outside it along neither.
  for (int i = 1; i < road.NumberHorizontalElements(); ++i) {
    const georoad_HorzItem &h = road.HorzItems()[static_cast<size_t>(i)];
    for (int k = 0; k < 6; ++k) {
      const double direction = r.Uniform(0, 2 * geo_pi), distance = r.Uniform(0.001, 14);
      CGeoPoint p(h.startCoords.northing + distance * std::cos(direction),
                  h.startCoords.easting + distance * std::sin(direction), geo_null);
      double elevation, grade;
      place.VerticalCurveDeltas(h.startStation, elevation, grade);
      p.SetGrid(p.Northing(), p.Easting(), elevation);
      add(h.startStation, p);
    }
  }
  return queries;
}

// What the road answers: at the query's station the profile and the templates of both sides;
// at its position the design elevation.
struct Answer {
  double profile, grade, elevation;
  std::vector<Point2> left, right;
  double station, offset;
};

Answer Ask(CGeoRoadIterator &it, const Query &q) {
  Answer a;
  double dz, azimuth, grade;
  CGeoPoint at = q.point;
  it.CenterlineDeltas(at, a.station, a.offset, dz, azimuth, grade, nullptr);
  it.VerticalCurveDeltas(q.station, a.profile, a.grade);
  CGeoTemplate t;
  it.CalcTemplate(geodef_LeftSide, q.station, &t);
  a.left = Ends(t);
  it.CalcTemplate(geodef_RightSide, q.station, &t);
  a.right = Ends(t);
  CGeoPoint p = q.point;
  a.elevation = it.Elevation(p);
  return a;
}

// What depends on the station alone is the same to the bit; the station and offset of a position
// (on spirals too, and at bends) to the rounding of the coordinates; the elevation, which also
// depends on the offset that the element each walk stands on gives (at a junction the two
// elements' offsets differ in the last digits, and a nearly vertical face multiplies that),
// within 0.01 mm.
TEST(RoadProperties, SameAnswerInAnyOrderAsAFreshIterator) {
  Random r(68);
  for (int n = 0; n < 40 && !HasFailure(); ++n) {
    SCOPED_TRACE(n);
    CGeoRoad road;
    RandomRoad(r, road);
    const CGeoRoadIterator prototype(&road);
    const std::vector<Query> queries = Queries(r, road, prototype);
    std::vector<Answer> fresh;
    for (const Query &q : queries) {
      CGeoRoadIterator it = prototype;
      fresh.push_back(Ask(it, q));
    }
    for (const auto &[what, order] :
         AskingOrders(queries.size(), [&](size_t i) { return queries[i].station; }, r)) {
      SCOPED_TRACE(what);
      CGeoRoadIterator it = prototype;
      for (size_t i : order) {
        SCOPED_TRACE(queries[i].station);
        const Answer a = Ask(it, queries[i]), &b = fresh[i];
        EXPECT_EQ(a.profile, b.profile);
        EXPECT_EQ(a.grade, b.grade);
        for (const auto &[x, y] : {std::pair{&a.left, &b.left}, std::pair{&a.right, &b.right}}) {
          ASSERT_EQ(x->size(), y->size());
          for (size_t k = 0; k < x->size(); ++k) {
            EXPECT_EQ((*x)[k].h, (*y)[k].h);
            EXPECT_EQ((*x)[k].v, (*y)[k].v);
          }
        }
        // Some units in the last place of the coordinates.
        CGeoPoint p = queries[i].point;
        const double rounding = 1e-11 + 4e-16 * (std::fabs(p.Northing()) + std::fabs(p.Easting()));
        EXPECT_NEAR(a.station, b.station, rounding);
        EXPECT_NEAR(a.offset, b.offset, rounding);
        if (geo_is_null(a.elevation) || geo_is_null(b.elevation))
          EXPECT_EQ(a.elevation, b.elevation);
        else
          EXPECT_NEAR(a.elevation, b.elevation, 1e-5);
      }
    }
  }
}

// The design elevation of a point as the road's surface is defined: the whole template that its
// station interpolates (CalcTemplate) at its offset, or beyond the template its side slope (cut
// or fill by the point's height), none off the templated stations where the road does not run
// on. The iterator `at` gives the station and offset.
double WholeTemplateHeight(CGeoRoadIterator &at, CGeoRoad &road, CGeoPoint p) {
  double station, offset, dz, azimuth, grade;
  at.CenterlineDeltas(p, station, offset, dz, azimuth, grade, nullptr);
  if (geo_is_null(station) || geo_is_null(offset) || geo_is_null(dz) || geo_is_null(azimuth) || geo_is_null(grade))
    return geo_null;
  const double tol = at.CalculationTolerance();
  const double first = road.Min3DStationing(geodef_BothSides), last = road.Max3DStationing(geodef_BothSides);
  if (!at.IsExtrapolationBeyondRoadExtentsEnabled() &&
      ((!geo_is_null(last) && station > last + tol) || (!geo_is_null(first) && station < first - tol)))
    return geo_null;
  CGeoTemplate t;
  at.CalcTemplate(offset >= 0 ? geodef_RightSide : geodef_LeftSide, station, &t);
  const double out = std::fabs(offset);
  double d = geo_null, across = geo_null;
  if (t.OnSideSlope(out)) {
    if (at.SideSlopesExcluded()) return geo_null;
    int inDitch = 0;
    double angle, catchOffset;
    t.SlopeDeltas(out, dz, t.VOffsetShoulder() <= dz ? 1 : 0, inDitch, d, across, angle, catchOffset);
  } else {
    t.TemplateDeltas(out, dz, d, across, tol);
  }
  return geo_is_null(d) || geo_is_null(across) ? geo_null : p.Elevation() - d;
}

// One iterator that finds every position afresh, asked in rising, falling and random order of
// the stations, with and without extrapolation and side slopes, gives each position the height
// of the whole template at its station to the bit (the iterator works out a blend only as far as
// the offset asked).
TEST(RoadProperties, ElevationIsTheWholeTemplatesToTheBitInAnyOrder) {
  Random r(79);
  int heights = 0, asked = 0;
  for (int n = 0; n < 15 && !HasFailure(); ++n) {
    SCOPED_TRACE(n);
    CGeoRoad road;
    RandomRoad(r, road);
    const std::vector<Query> queries = Queries(r, road, CGeoRoadIterator(&road));
    for (const bool extrapolate : {true, false})
      for (const bool slopes : {true, false}) {
        SCOPED_TRACE(testing::Message() << (extrapolate ? "extrapolating, " : "") << (slopes ? "side slopes" : ""));
        const auto settings = [&](CGeoRoadIterator &it) {
          it.ForceStationReassessment(0);
          it.EnableExtrapolationBeyondRoadExtents(extrapolate);
          it.ExcludeSideSlopes(!slopes);
        };
        CGeoRoadIterator whole(&road);
        settings(whole);
        std::vector<double> expected;
        for (const Query &q : queries) expected.push_back(WholeTemplateHeight(whole, road, q.point));
        for (const auto &[what, order] :
             AskingOrders(queries.size(), [&](size_t i) { return queries[i].station; }, r)) {
          SCOPED_TRACE(what);
          CGeoRoadIterator it(&road);
          settings(it);
          for (const size_t i : order) {
            CGeoPoint p = queries[i].point;
            const double z = it.Elevation(p);
            EXPECT_EQ(std::bit_cast<uint64_t>(z), std::bit_cast<uint64_t>(expected[i]))
                << "station " << queries[i].station << ": " << z << " against " << expected[i];
            ++asked;
            heights += !geo_is_null(z);
          }
        }
      }
  }
  EXPECT_GT(heights, asked / 3);
}

// The answer the walk may give the point on element j, as its station and measure: along it,
// its offset; before the road or beyond it, the larger of the offset and the distance before or
// beyond; outside the junction with the element before, the distance to the junction. The
// measure is infinity for none.
std::pair<double, double> WalkAnswer(CGeoRoad &road, int j, CGeoPoint &p, bool extrapolate) {
  const std::vector<georoad_HorzItem> &items = road.HorzItems();
  const int n = road.NumberHorizontalElements();
  const georoad_HorzItem &item = items[static_cast<size_t>(j)];
  georoad_HorzElement &e = *item.element;
  const double length = e.Length();
  double s, o, a;
  e.Deltas(p, 0.01, s, o, a);
  std::pair<double, double> answer{item.startStation + s, std::numeric_limits<double>::infinity()};
  if (geo_is_null(s)) return answer;
  if (s >= -1e-6 && s <= length + 1e-6) answer.second = std::fabs(o);
  if (j == 0 && s < 0) answer.second = std::max(-s, std::fabs(o));
  if (j == n - 1 && extrapolate && s > length) answer.second = std::max(s - length, std::fabs(o));
  if (s < 0 && j > 0) {
    georoad_HorzElement &before = *items[static_cast<size_t>(j) - 1].element;
    double back, o2, a2;
    before.Deltas(p, 0.01, back, o2, a2);
    if (!geo_is_null(back) && back > before.Length())
      answer = {item.startStation, geo_horz_dist(p.Grid(), e.StartPt().Grid())};
  }
  return answer;
}

// Whether another stretch of the road gives the point an answer the walk may keep: within
// twice the measure of the nearest answer, where the road between the two is more than twice
// as long as the way from one to the other through the point (the road comes back beside
// itself, or a curve takes the point a second time far inside it). By a look at every element,
// without the element index.
bool AnotherStretchAsNear(CGeoRoad &road, CGeoPoint &p, bool extrapolate) {
  double measure = 0;
  int nearest = -1;
  road.FindStationWithClosestOffsetExhaustively(p, measure, 0.01, extrapolate, &nearest);
  if (nearest < 0) return false;
  const int n = road.NumberHorizontalElements();
  std::pair<double, double> least{0, std::numeric_limits<double>::infinity()};
  for (int j = std::max(nearest - 1, 0); j <= std::min(nearest + 1, n - 1); ++j) {
    const std::pair<double, double> a = WalkAnswer(road, j, p, extrapolate);
    if (a.second < least.second) least = a;
  }
  const double slack = 1e-6 + 1e-9 * least.second;
  for (int j = 0; j < n; ++j) {
    const auto [station, m] = WalkAnswer(road, j, p, extrapolate);
    if (m <= 2 * least.second + slack && std::fabs(station - least.first) >= 2 * (m + least.second) - slack)
      return true;
  }
  return false;
}

// An alignment of `bends` random bends (RandomBend: arcs, full spirals, compound curves of
// partial spirals, chains of partial spirals, bends without a curve) with a line after each.
void RandomAlignment(Random &r, CGeoRoad &road, int bends) {
  if (r.Chance(0.5)) {
    road.SetPOBInfo(r.Uniform(0, 1000), 5000, 3000, 20, false);
  } else {
    const double easting = r.Uniform(2e5, 8e5), northing = r.Uniform(1e6, 6e6);
    road.SetPOBInfo(r.Uniform(0, 100000), northing, easting, 20, false);
  }
  const double azimuth = r.Uniform(0, 2 * geo_pi);
  AddLine(road, r.Uniform(20, 120), azimuth);
  geodef_Direction d = r.Chance(0.5) ? geodef_Right : geodef_Left;
  for (int b = 0; b < bends; ++b) {
    RandomBend(r, road, d);
    d = d == geodef_Right ? geodef_Left : geodef_Right;
    AddLine(road, r.Uniform(10, 100));
  }
}

// Positions for a road: at random stations up to 14 m across it (a machine on the road), around
// each junction, anywhere within 500 m of it, and up to 20 km away.
std::vector<CGeoPoint> PositionsAround(Random &r, CGeoRoad &road, int near, int far) {
  CGeoRoadIterator place(&road);
  std::vector<CGeoPoint> positions;
  const double start = road.StartStationHorizontal(), end = road.EndStationHorizontal();
  CGeoPoint p;
  double azimuth;
  for (int k = 0; k < near; ++k) {
    const double station = r.Uniform(start - 20, end + 20), offset = r.Uniform(-14, 14);
    place.CenterlinePoint(station, offset, 0, p, azimuth, nullptr, nullptr);
    positions.push_back(p);
  }
  for (int i = 1; i < road.NumberHorizontalElements(); ++i) {
    const geo_nee &at = road.HorzItems()[static_cast<size_t>(i)].startCoords;
    const double direction = r.Uniform(0, 2 * geo_pi), distance = r.Uniform(0.001, 14);
    positions.emplace_back(at.northing + distance * std::cos(direction), at.easting + distance * std::sin(direction), 0);
  }
  for (int k = 0; k < far; ++k) {
    const double reach = k % 4 ? 500 : 20000;
    positions.emplace_back(r.Uniform(place.MinNorthing() - reach, place.MaxNorthing() + reach),
                           r.Uniform(place.MinEasting() - reach, place.MaxEasting() + reach), 0);
  }
  for (CGeoPoint &q : positions) q.SetGrid(q.Northing(), q.Easting(), 0);
  return positions;
}

// One iterator asked the positions in rising, falling and random order of their stations, with
// and without extrapolation, gives each the station and offset of a fresh search (an iterator
// that searches anew for every position), but where another stretch is as near; and the search
// itself, through the element index, answers as the look at every element. Counts the
// positions compared.
int ExpectAnswersOfAFreshSearch(Random &r, CGeoRoad &road, const std::vector<CGeoPoint> &positions) {
  int compared = 0;
  for (bool extrapolate : {true, false}) {
    SCOPED_TRACE(extrapolate ? "extrapolating" : "not extrapolating");
    CGeoRoadIterator fresh(&road);
    fresh.ForceStationReassessment(0);
    fresh.EnableExtrapolationBeyondRoadExtents(extrapolate);
    struct Expected {
      CGeoPoint point;
      double station, offset;
      bool compare;
    };
    std::vector<Expected> expected;
    for (CGeoPoint p : positions) {
      double s, o, dz, a, g;
      fresh.CenterlineDeltas(p, s, o, dz, a, g, nullptr);
      expected.push_back({p, s, o, !AnotherStretchAsNear(road, p, extrapolate)});
      // The search through the element index answers as the look at every element.
      double measure = 0, every = 0;
      int element = -2, everyElement = -2;
      const double found = road.FindStationWithClosestOffset(p, measure, 0.01, extrapolate, &element);
      const double all = road.FindStationWithClosestOffsetExhaustively(p, every, 0.01, extrapolate, &everyElement);
      EXPECT_EQ(element, everyElement);
      EXPECT_EQ(std::bit_cast<uint64_t>(found), std::bit_cast<uint64_t>(all));
      EXPECT_EQ(std::bit_cast<uint64_t>(measure), std::bit_cast<uint64_t>(every));
    }
    // Positions without a station (far away, not extrapolating) among the first.
    const auto key = [&](size_t i) { return geo_is_null(expected[i].station) ? -1e300 : expected[i].station; };
    for (const auto &[what, order] : AskingOrders(expected.size(), key, r)) {
      SCOPED_TRACE(what);
      CGeoRoadIterator it(&road);
      it.EnableExtrapolationBeyondRoadExtents(extrapolate);
      for (size_t i : order) {
        const Expected &e = expected[i];
        CGeoPoint p = e.point;
        double s, o, dz, a, g;
        it.CenterlineDeltas(p, s, o, dz, a, g, nullptr);
        if (!e.compare) continue;
        ++compared;
        SCOPED_TRACE(testing::Message() << "position " << i << " (N " << p.Northing() << ", E " << p.Easting()
                                        << "): fresh station " << e.station << ", offset " << e.offset);
        const double rounding = 1e-11 + 4e-16 * (std::fabs(p.Northing()) + std::fabs(p.Easting()));
        if (geo_is_null(e.station)) {
          EXPECT_TRUE(geo_is_null(s)) << s;
          continue;
        }
        if (geo_is_null(s)) {
          ADD_FAILURE() << "no station";
          continue;
        }
        EXPECT_NEAR(s, e.station, rounding + 1e-15 * std::fabs(e.station));
        EXPECT_NEAR(o, e.offset, rounding + 1e-15 * std::fabs(e.offset));
      }
    }
  }
  return compared;
}

// Random roads of every element kind (partial spirals between circles and chains of them
// among them), asked near the road and far from it in any order.
TEST(RoadProperties, OneIteratorAnswersAsAFreshSearch) {
  Random r(73);
  int compared = 0, asked = 0;
  for (int n = 0; n < 40 && !HasFailure(); ++n) {
    SCOPED_TRACE(n);
    CGeoRoad road;
    RandomAlignment(r, road, r.Int(1, 5));
    const std::vector<CGeoPoint> positions = PositionsAround(r, road, 120, 60);
    asked += 6 * static_cast<int>(positions.size());
    compared += ExpectAnswersOfAFreshSearch(r, road, positions);
  }
  // Most positions lie near one stretch only.
  EXPECT_GT(compared, asked * 3 / 4);
}

// The element made afresh from what the road keeps of it: its start, its start azimuth and its
// own dimensions, as the road lays it.
georoad_Owned<georoad_HorzElement> FreshElement(const georoad_HorzItem &item) {
  georoad_HorzElement &e = *item.element;
  const CGeoPoint start(item.startCoords);
  const double a = item.startAzimuth, radius = e.Radius(), length = e.Length(), radius2 = e.Radius2();
  const geodef_Direction d = e.Direction();
  switch (item.type) {
  case georoad_Line: {
    const CGeoLine line(start, a, length, 0.0);
    return georoad_Owned<georoad_HorzElement>(georoad_HorzElement::New(item.type, &line));
  }
  case georoad_Arc: {
    const CGeoArc arc(start, a, radius, length, d, 0.0);
    return georoad_Owned<georoad_HorzElement>(georoad_HorzElement::New(item.type, &arc));
  }
  case georoad_EntrySpiral: {
    const CGeoEntrySpiral spiral(start, a, d, radius, length, radius2);
    return georoad_Owned<georoad_HorzElement>(georoad_HorzElement::New(item.type, &spiral));
  }
  default: {
    const CGeoExitSpiral spiral(start, a, d, radius, length, radius2);
    return georoad_Owned<georoad_HorzElement>(georoad_HorzElement::New(item.type, &spiral));
  }
  }
}

// What an element answers for a position: its local station, offset and azimuth there (at the
// search's tolerance or the iterator's), and at that station its point, azimuth and radius.
struct ElementAnswers {
  double s, o, a;
  geo_nee at;
  double azimuth, radius;
};

ElementAnswers AskElement(georoad_HorzElement &e, CGeoPoint p, double tolerance) {
  ElementAnswers x{};
  e.Deltas(p, tolerance, x.s, x.o, x.a);
  CGeoPoint q;
  e.Point(x.s, tolerance, q);
  x.at = geo_nee{q.Northing(), q.Easting(), q.Elevation()};
  x.azimuth = e.Azimuth(x.s);
  x.radius = e.SignedRadius(x.s);
  return x;
}

void ExpectSameBits(const ElementAnswers &x, const ElementAnswers &y) {
  for (const auto &[u, v] : {std::pair{x.s, y.s}, std::pair{x.o, y.o}, std::pair{x.a, y.a},
                             std::pair{x.at.northing, y.at.northing}, std::pair{x.at.easting, y.at.easting},
                             std::pair{x.at.elevation, y.at.elevation}, std::pair{x.azimuth, y.azimuth},
                             std::pair{x.radius, y.radius}})
    EXPECT_EQ(std::bit_cast<uint64_t>(u), std::bit_cast<uint64_t>(v)) << u << " against " << v;
}

// Every element of random roads (lines, arcs, full and partial spirals of either kind, near the
// grid's origin and at national-grid coordinates) answers positions near it and far from it,
// asked in rising, falling and random order of their stations, to the bit as the same element
// made afresh answers each first: what an element keeps from when it is laid (a line's
// direction, a spiral's azimuths' cosines and sines and its end) depends on it alone, and the
// road's elements are laid as their definitions lay them.
TEST(RoadProperties, ElementsAnswerInAnyOrderAsAFreshElement) {
  Random r(86);
  for (int n = 0; n < 12 && !HasFailure(); ++n) {
    SCOPED_TRACE(n);
    CGeoRoad road;
    RandomAlignment(r, road, r.Int(1, 4));
    const std::vector<CGeoPoint> positions = PositionsAround(r, road, 60, 20);
    for (int i = 0; i < road.NumberHorizontalElements() && !HasFailure(); ++i) {
      const georoad_HorzItem &item = road.HorzItems()[static_cast<size_t>(i)];
      SCOPED_TRACE(testing::Message() << "element " << i << " of type " << item.type);
      std::vector<ElementAnswers> fresh;
      for (size_t k = 0; k < positions.size(); ++k) {
        georoad_Owned<georoad_HorzElement> made = FreshElement(item);
        ASSERT_TRUE(made);
        fresh.push_back(AskElement(*made, positions[k], k % 2 ? 0.01 : 1e-4));
      }
      const auto key = [&](size_t k) { return geo_is_null(fresh[k].s) ? -1e300 : fresh[k].s; };
      for (const auto &[what, order] : AskingOrders(positions.size(), key, r)) {
        SCOPED_TRACE(what);
        for (size_t k : order) {
          SCOPED_TRACE(k);
          ExpectSameBits(AskElement(*item.element, positions[k], k % 2 ? 0.01 : 1e-4), fresh[k]);
        }
      }
    }
  }
}

// A road of some 400 elements: the walk's proof that no stretch beyond the elements near the
// position is nearer, and the search it falls back to, hold along the whole road.
TEST(RoadProperties, OneIteratorAnswersAsAFreshSearchAlongALongRoad) {
  Random r(106);
  CGeoRoad road;
  RandomAlignment(r, road, 90);
  ASSERT_GT(road.NumberHorizontalElements(), 300);
  const std::vector<CGeoPoint> positions = PositionsAround(r, road, 600, 100);
  const int compared = ExpectAnswersOfAFreshSearch(r, road, positions);
  EXPECT_GT(compared, 6 * static_cast<int>(positions.size()) / 2);
}

} // namespace
