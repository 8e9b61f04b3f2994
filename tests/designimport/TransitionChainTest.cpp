// Transitions of other kinds than the clothoid, laid along their own law as chains of partial
// clothoids. The truth here is each kind's law integrated on its own: a law of curvature by a
// fine Runge-Kutta walk of the curvature (TransitionTruth.h), an offset law from its y(x) and the arc length of
// y(x) summed by Simpson's rule; a transition out of a curve by the same walk of the curvature
// run backwards. Nothing of the conversion's own arithmetic is used.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "designimport/AlignmentConversion.h"
#include "designimport/CSOProvider.h"
#include "imex/TransitionChain.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "DesignAlignments.h"
#include "TempFolder.h"
#include "TransitionTruth.h"

namespace {

constexpr double kTransitionPi = std::numbers::pi;
// What a chain may stray from its law (it keeps to half a millimetre at the stations it checks
// itself, these are others), and the turn allowed where two elements meet.
constexpr double kChainTolerance = 0.0006;
constexpr double kNoKink = 1e-9;

using namespace transitiontruth;

double Turn(double a, double b) { return std::remainder(a - b, 2 * kTransitionPi); }

// An offset law y(x) into radius r for a law of length l, with its first two derivatives.
struct OffsetTruth {
  std::function<double(double x, double r, double l)> y, slope, bend;
  // The law's own length is its extent along the tangent (else the design's length).
  bool ownLength = false;
};

OffsetTruth CubicTruth(bool ownLength) {
  return {[](double x, double r, double l) { return x * x * x / (6 * r * l); },
          [](double x, double r, double l) { return x * x / (2 * r * l); },
          [](double x, double r, double l) { return x / (r * l); }, ownLength};
}
OffsetTruth SineHalfWaveTruth() {
  const double pi = kTransitionPi;
  return {[pi](double x, double r, double l) { return x * x / (4 * r) - l * l / (2 * pi * pi * r) * (1 - std::cos(pi * x / l)); },
          [pi](double x, double r, double l) { return x / (2 * r) - l / (2 * pi * r) * std::sin(pi * x / l); },
          [pi](double x, double r, double l) { return (1 - std::cos(pi * x / l)) / (2 * r); }, true};
}
OffsetTruth BiquadraticParabolaTruth() {
  // The law as the issue and the real railway give it: R 1000, L 250 ends at x 250, y 9.115 m.
  return {[](double x, double r, double l) {
            return x <= l / 2 ? std::pow(x, 4) / (6 * r * l * l)
                              : -std::pow(x, 4) / (6 * r * l * l) + 2 * std::pow(x, 3) / (3 * r * l) - x * x / (2 * r) +
                                    l * x / (6 * r) - l * l / (48 * r);
          },
          [](double x, double r, double l) {
            return x <= l / 2 ? 4 * std::pow(x, 3) / (6 * r * l * l)
                              : -4 * std::pow(x, 3) / (6 * r * l * l) + 2 * x * x / (r * l) - x / r + l / (6 * r);
          },
          [](double x, double r, double l) {
            return x <= l / 2 ? 2 * x * x / (r * l * l) : -2 * x * x / (r * l * l) + 4 * x / (r * l) - 1 / r;
          },
          false};
}

// An offset law laid out: x against the arc length by Simpson's rule over a fine grid.
struct OffsetCurve {
  OffsetTruth law;
  double r = 0, l = 0, extent = 0;
  std::vector<double> xs, arcs;

  OffsetCurve(OffsetTruth t, double radius, double lawLength, double ext) : law(std::move(t)), r(radius), l(lawLength), extent(ext) {
    const int n = 4000;
    double arc = 0;
    xs.push_back(0), arcs.push_back(0);
    for (int i = 1; i <= n; ++i) {
      const double a = extent * (i - 1) / n, b = extent * i / n, m = (a + b) / 2;
      const auto speed = [&](double x) { return std::sqrt(1 + std::pow(law.slope(x, r, l), 2)); };
      arc += (b - a) / 6 * (speed(a) + 4 * speed(m) + speed(b));
      xs.push_back(b), arcs.push_back(arc);
    }
  }
  double Arc() const { return arcs.back(); }
  // x at arc length s: the grid's interval, then Newton within it.
  double XAt(double s) const {
    const size_t i = std::min<size_t>(std::lower_bound(arcs.begin(), arcs.end(), s) - arcs.begin(), arcs.size() - 1);
    double x = xs[i];
    const double a0 = i > 0 ? arcs[i - 1] : 0, x0 = i > 0 ? xs[i - 1] : 0;
    const auto speed = [&](double v) { return std::sqrt(1 + std::pow(law.slope(v, r, l), 2)); };
    for (int k = 0; k < 8; ++k) {
      // the arc from the grid point before, by Simpson over the short stretch
      const double arc = a0 + (x - x0) / 6 * (speed(x0) + 4 * speed((x0 + x) / 2) + speed(x));
      x -= (arc - s) / speed(x);
    }
    return x;
  }
  double Curvature(double s) const {
    const double x = XAt(s), p = law.slope(x, r, l);
    return law.bend(x, r, l) / std::pow(1 + p * p, 1.5);
  }
  // The pose at arc length s from `start`, turning `turn` (+1 clockwise).
  Pose At(const Pose &start, double turn, double s) const {
    const double x = XAt(s), y = law.y(x, r, l);
    const double side = start.az + turn * kTransitionPi / 2;
    return {start.n + x * std::cos(start.az) + y * std::cos(side), start.e + x * std::sin(start.az) + y * std::sin(side),
            start.az + turn * std::atan(law.slope(x, r, l))};
  }
};

// The road's pose at a station, from the element the station lies on.
Pose RoadPose(CGeoRoad &road, double station) {
  const auto &items = road.HorzItems();
  size_t i = 0;
  while (i + 1 < items.size() && items[i + 1].startStation <= station) ++i;
  CGeoPoint point;
  items[i].element->Point(station - items[i].startStation, 1e-10, point);
  return {point.Northing(), point.Easting(), items[i].element->Azimuth(station - items[i].startStation)};
}

// The largest turn where two of the road's elements meet.
double LargestKink(CGeoRoad &road) {
  const auto &items = road.HorzItems();
  double worst = 0;
  for (size_t i = 1; i < items.size(); ++i)
    worst = std::max(worst, std::fabs(Turn(items[i].startAzimuth, items[i - 1].element->EndAzimuth())));
  return worst;
}

// The road's elements that start in [from, to).
int ElementsBetween(CGeoRoad &road, double from, double to) {
  int n = 0;
  for (const georoad_HorzItem &item : road.HorzItems()) n += item.startStation >= from - 1e-9 && item.startStation < to - 1e-9;
  return n;
}

std::unique_ptr<CIESegment> StraightSegment(double azimuthDeg, double length, bool continues) {
  auto s = std::make_unique<CIELine2D>();
  s->SetDataValue(CIELine2D::eAzimuth, azimuthDeg);
  s->SetDataValue(CIELine2D::eLength, length);
  s->SetAzToPrevEl(continues);
  return s;
}

std::unique_ptr<CIESegment> ArcSegment(double radius, double length) {
  auto s = std::make_unique<CIECurve>();
  s->SetDataValue(CIECurve::eRadius, radius);
  s->SetDataValue(CIECurve::eLength, length);
  s->SetAzToPrevEl(true);
  return s;
}

std::unique_ptr<CIESpiral> TransitionSegment(int type, double r1, double r2, double length, bool continues = true) {
  auto s = std::make_unique<CIESpiral>();
  s->SetDataValue(CIESpiral::eStartRadius, r1);
  s->SetDataValue(CIESpiral::eEndRadius, r2);
  s->SetDataValue(CIESpiral::eLength, length);
  s->SetDataValue(CIESpiral::eSpiralType, type);
  s->SetAzToPrevEl(continues);
  return s;
}

// A road from station 1000 at N1000 E2000.
struct TransitionRoad {
  CGeoRoad road;
  TransitionReport report;
  TransitionRoad() { road.SetPOBInfo(1000, 1000, 2000, 15.24, false); }
  void Add(const CIESegment &segment) { AddHorizontalSegment(road, segment, false, false, &report); }
};

struct KindCase {
  int type;
  const char *name;
  double (*fraction)(double); // a law of curvature
  std::function<OffsetTruth()> offset; // else an offset law
};

std::vector<KindCase> EveryKind() {
  return {
      {CIESpiral::eBloss, "bloss", BlossFraction, nullptr},
      {CIESpiral::eRevBloss, "revBloss", BlossFraction, nullptr},
      {CIESpiral::eBiquadratic, "biquadratic", BiquadraticFraction, nullptr},
      {CIESpiral::eRevBiquadratic, "revBiquadratic", BiquadraticFraction, nullptr},
      {CIESpiral::eCosine, "cosine", CosineFraction, nullptr},
      {CIESpiral::eRevCosine, "revCosine", CosineFraction, nullptr},
      {CIESpiral::eSinusoid, "sinusoid", SinusoidFraction, nullptr},
      {CIESpiral::eRevSinusoid, "revSinusoid", SinusoidFraction, nullptr},
      {CIESpiral::eWeinerBogen, "weinerBogen", WienerFraction, nullptr},
      {CIESpiral::eCubic, "cubic", nullptr, [] { return CubicTruth(false); }},
      {CIESpiral::eCubicParabola, "cubicParabola", nullptr, [] { return CubicTruth(false); }},
      {CIESpiral::eJapaneseCubic, "japaneseCubic", nullptr, [] { return CubicTruth(true); }},
      {CIESpiral::eSineHalfWave, "sineHalfWave", nullptr, SineHalfWaveTruth},
      {CIESpiral::eBiquadraticParabola, "biquadraticParabola", nullptr, BiquadraticParabolaTruth},
  };
}

// The offset law laid out over the design's length along the curve: the law's length is the
// design's length, or (its own length) the extent along the tangent whose arc is that length.
OffsetCurve OffsetOverLength(const OffsetTruth &law, double radius, double length) {
  if (!law.ownLength) {
    const OffsetCurve wide(law, radius, length, 1.2 * length);
    const double x = wide.XAt(length);
    return OffsetCurve(law, radius, length, x);
  }
  double x = length;
  for (int i = 0; i < 40; ++i) x *= length / OffsetCurve(law, radius, x, x).Arc();
  return OffsetCurve(law, radius, x, x);
}

// Each kind between a line and an arc, into the arc and out of it, both ways round, without the
// design's points (the length is along the curve): the road follows the kind's law at 22
// stations, both ends included, and turns nowhere between its elements.
TEST(TransitionChains, EveryKindIntoAndOutOfAnArcFollowsItsLaw) {
  const double radius = 400, length = 120, arc = 40;
  for (const KindCase &kind : EveryKind()) {
    for (double turn : {1.0, -1.0}) {
      SCOPED_TRACE(std::string(kind.name) + (turn > 0 ? " clockwise" : " counter-clockwise"));
      TransitionRoad r;
      r.Add(*StraightSegment(90, 100, false));
      r.Add(*TransitionSegment(kind.type, 0, turn * radius, length));
      r.Add(*ArcSegment(turn * radius, arc));
      r.Add(*TransitionSegment(kind.type, turn * radius, 0, length));
      r.Add(*StraightSegment(0, 30, true));

      // The curvature of the law at s metres into the transition, entering the arc.
      std::function<double(double)> into;
      std::unique_ptr<OffsetCurve> offset;
      if (kind.fraction) {
        into = [&](double s) { return kind.fraction(s / length) / radius; };
      } else {
        offset = std::make_unique<OffsetCurve>(OffsetOverLength(kind.offset(), radius, length));
        into = [&](double s) { return offset->Curvature(s); };
      }
      for (bool entry : {true, false}) {
        SCOPED_TRACE(entry ? "into the arc" : "out of the arc");
        const double from = entry ? 1100 : 1100 + length + arc;
        const Pose start = RoadPose(r.road, from);
        // Out of the arc the curvature runs the other way.
        const auto k = [&](double s) { return turn * into(entry ? s : length - s); };
        double worst = 0;
        Pose walked = start;
        for (int i = 0; i <= 21; ++i) {
          const double s = length * i / 21;
          if (i > 0) walked = Walk(walked, k, length / 21, length * (i - 1) / 21);
          const Pose truth = entry && offset ? offset->At(start, turn, s) : walked;
          const Pose laid = RoadPose(r.road, from + s);
          worst = std::max(worst, Distance(truth, laid));
          if (i == 21) {
            EXPECT_NEAR(Turn(laid.az, truth.az), 0, 1e-6) << "the tangent at the end";
          }
        }
        EXPECT_LT(worst, kChainTolerance);
        // A few pieces each.
        EXPECT_LE(ElementsBetween(r.road, from, from + length), 10);
      }
      EXPECT_LT(LargestKink(r.road), kNoKink);
      EXPECT_NEAR(r.road.EndStationHorizontal(), 1100 + 2 * length + arc + 30, 1e-6);
      ASSERT_EQ(r.report.chains.size(), 1u);
      EXPECT_EQ(r.report.chains[0].kind, kind.name);
      EXPECT_EQ(r.report.chains[0].transitions, 2);
      EXPECT_EQ(r.report.chains[0].pieces, ElementsBetween(r.road, 1100, 1100 + length) +
                                               ElementsBetween(r.road, 1100 + length + arc, 1100 + 2 * length + arc));
      EXPECT_TRUE(r.report.clothoids.empty());
      EXPECT_TRUE(r.report.misses.empty());
    }
  }
}

// A chain ends where its law ends, not merely within the half millimetre it keeps to on the way
// (the errors of its pieces would add up, all to one side, at every transition of a long
// alignment): every kind, into an arc and out of it, with as many pieces as it needs.
TEST(TransitionChains, EndWhereTheirLawEnds) {
  for (const KindCase &kind : EveryKind()) {
    for (const std::pair<double, double> &shape : {std::pair{400.0, 120.0}, std::pair{300.0, 60.0}}) {
      const double radius = shape.first, length = shape.second;
      std::unique_ptr<OffsetCurve> offset;
      if (!kind.fraction) offset = std::make_unique<OffsetCurve>(OffsetOverLength(kind.offset(), radius, length));
      const auto into = [&](double s) {
        return kind.fraction ? kind.fraction(s / length) / radius : offset->Curvature(s);
      };
      for (bool entry : {true, false}) {
        SCOPED_TRACE(std::string(kind.name) + (entry ? " into R " : " out of R ") + std::to_string(radius));
        const std::optional<TransitionChain> chain =
            LayTransition(kind.type, entry ? 0 : 1 / radius, entry ? 1 / radius : 0, length, {});
        ASSERT_TRUE(chain);
        // From due north, turning clockwise: x is the northing, y the easting.
        const Pose truth = entry && offset
                               ? offset->At(Pose{}, 1, length)
                               : Walk(
                                     Pose{}, [&](double s) { return into(entry ? s : length - s); }, length);
        EXPECT_LT(std::hypot(chain->endX - truth.n, chain->endY - truth.e), 1e-6) << chain->pieces.size() << " pieces";
        EXPECT_NEAR(chain->endAngle, truth.az, 1e-9);
      }
    }
  }
}

// A partial transition between two arcs follows its law of curvature too.
TEST(TransitionChains, BetweenTwoArcs) {
  TransitionRoad r;
  r.Add(*StraightSegment(0, 10, false));
  r.Add(*ArcSegment(-900, 20));
  r.Add(*TransitionSegment(CIESpiral::eCosine, -900, -300, 90));
  Pose walked = RoadPose(r.road, 1030);
  const auto k = [](double v) { return -(1.0 / 900 + (1.0 / 300 - 1.0 / 900) * CosineFraction(v / 90)); };
  double worst = 0;
  for (int i = 0; i <= 21; ++i) {
    if (i > 0) walked = Walk(walked, k, 90.0 / 21, 90.0 * (i - 1) / 21);
    worst = std::max(worst, Distance(walked, RoadPose(r.road, 1030 + 90.0 * i / 21)));
  }
  EXPECT_LT(worst, kChainTolerance);
  EXPECT_LT(LargestKink(r.road), kNoKink);
}

// Where the design gives the transition's points, they fix the law's extent, whichever way the
// exporter wrote its length. The truth is laid out from the design's own numbers, and the design's
// start, PI and end points are written from it: the road ends on the design's end point and
// follows the law on the way.
TEST(TransitionChains, TheDesignsEndFixesTheExtent) {
  const double radius = 500;
  struct Case {
    const char *what;
    int type;
    OffsetTruth law;
    double lawLength, extent; // of the true curve; the design's length is its arc
  } cases[] = {
      // An exporter whose cubic parabola's own length is its extent along the tangent, but which
      // writes the length along the curve.
      {"cubicParabola of its tangent's length", CIESpiral::eCubicParabola, CubicTruth(true), 150, 150},
      // The real railway's reading: the law's length is the design's length along the curve.
      {"biquadraticParabola of its length along the curve", CIESpiral::eBiquadraticParabola, BiquadraticParabolaTruth(),
       150, 0},
  };
  for (Case &c : cases) {
    for (bool entry : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (entry ? ", into the arc" : ", out of the arc"));
      OffsetCurve truth = c.extent > 0 ? OffsetCurve(c.law, radius, c.lawLength, c.extent)
                                       : OffsetOverLength(c.law, radius, c.lawLength);
      const double length = truth.Arc();
      TransitionRoad r;
      r.Add(*StraightSegment(30, 100, false));
      if (!entry) r.Add(*ArcSegment(radius, 60));
      const Pose start = RoadPose(r.road, r.road.EndStationHorizontal());
      const auto k = [&](double s) { return truth.Curvature(length - s); };
      // The truth at 22 stations, both ends included.
      std::vector<Pose> poses{start};
      for (int i = 1; i <= 21; ++i)
        poses.push_back(entry ? truth.At(start, 1, length * i / 21)
                              : Walk(poses.back(), k, length / 21, length * (i - 1) / 21));
      const Pose end = poses.back();
      // The tangents' intersection.
      const double d = ((end.n - start.n) * std::sin(end.az) - (end.e - start.e) * std::cos(end.az)) /
                       (std::cos(start.az) * std::sin(end.az) - std::sin(start.az) * std::cos(end.az));
      auto segment = TransitionSegment(c.type, entry ? 0 : radius, entry ? radius : 0, length, false);
      segment->SetDataValue(CIESpiral::eStartDirectionCCW, 360 - start.az * 180 / kTransitionPi);
      segment->SetPosition(CIESpiral::eStart, CIEPosition2D(start.n, start.e));
      segment->SetPosition(CIESpiral::eIntersection,
                           CIEPosition2D(start.n + d * std::cos(start.az), start.e + d * std::sin(start.az)));
      segment->SetPosition(CIESpiral::eEnd, CIEPosition2D(end.n, end.e));
      const double from = r.road.EndStationHorizontal();
      r.Add(*segment);
      EXPECT_LT(Distance(RoadPose(r.road, r.road.EndStationHorizontal()), end), 0.0005);
      double worst = 0;
      for (int i = 0; i <= 21; ++i) worst = std::max(worst, Distance(poses[i], RoadPose(r.road, from + length * i / 21)));
      EXPECT_LT(worst, kChainTolerance);
      EXPECT_LT(LargestKink(r.road), kNoKink);
      EXPECT_TRUE(r.report.misses.empty());
    }
  }
}

// A transition given by its Start and End alone is turned onto them, and only its End's distance from
// its Start is the design's: every reading of an offset law's length ends there at some extent. A
// cubic from straight into R 100 m, 130 m along the curve, its End 0.2 m and 1 m nearer its Start
// than the law's 130 m end it. 0.2 m short, both readings end there within half a per cent of their
// extents, and the one whose own extent for 130 m ends nearer is taken (the law's length the extent
// along the tangent, here), its extent moved to end on the End. 1 m short, neither does, and the
// transition is laid to its End along the law's first reading (its length the design's), at the
// length where that ends there. The truth by the test's own law laid out; the same design with its
// End moved a few doubles each way gives the same road to the rounding. Before, the reading taken
// was the one whose search for the End's distance left the smaller rounding, and a chain that ended
// on the End by the other reading was fitted again along the first (0.2 m short: 129.787 or 129.792
// m, with the End a few doubles away); fitted, it was laid again by either reading (1 m short:
// 128.962 or 129.072 m), and every later station with it.
TEST(TransitionChains, ByItsEndsTheReadingTakenHoldsOnNearbyDesigns) {
  const double radius = 100, length = 130;
  const OffsetTruth designLength = CubicTruth(false), ownLength = CubicTruth(true);
  const auto endDistance = [](const OffsetCurve &c) { return std::hypot(c.extent, c.law.y(c.extent, c.r, c.l)); };
  // Where f (growing) meets `target` over [lo, hi], by halving.
  const auto solve = [](const std::function<double(double)> &f, double target, double lo, double hi) {
    for (int i = 0; i < 100; ++i) (f((lo + hi) / 2) < target ? lo : hi) = (lo + hi) / 2;
    return (lo + hi) / 2;
  };
  const double full = endDistance(OffsetOverLength(designLength, radius, length));
  const double ownFull = endDistance(OffsetOverLength(ownLength, radius, length));
  for (const double over : {0.2, 1.0}) {
    SCOPED_TRACE(testing::Message() << "the End " << over << " m short");
    const double distance = full - over;
    double truth = 0;
    if (over < 0.5) {
      // The reading whose 130 m ends nearer, its extent moved to end on the End.
      ASSERT_LT(std::fabs(ownFull - distance), std::fabs(full - distance));
      const double extent = solve(
          [&](double x) { return endDistance(OffsetCurve(ownLength, radius, x, x)); }, distance, 0.9 * length, length);
      truth = OffsetCurve(ownLength, radius, extent, extent).Arc();
    } else {
      truth = solve([&](double l) { return endDistance(OffsetOverLength(designLength, radius, l)); }, distance,
                    0.9 * length, length);
    }
    std::vector<double> lengths;
    for (int doubles = -3; doubles <= 3; ++doubles) {
      TransitionRoad r;
      r.Add(*StraightSegment(0, 100, false));
      const double north = r.road.EndPtHorizontal().Northing(), east = r.road.EndPtHorizontal().Easting();
      double endEast = east + distance * std::sin(0.3);
      for (int k = 0; k < std::abs(doubles); ++k) endEast = std::nextafter(endEast, doubles * 1e9);
      const CIEPosition2D end(north + distance * std::cos(0.3), endEast);
      auto spiral = TransitionSegment(CIESpiral::eCubic, 0, radius, length);
      spiral->SetPosition(CIESpiral::eStart, CIEPosition2D(north, east));
      spiral->SetPosition(CIESpiral::eEnd, end);
      r.Add(*spiral);
      ASSERT_EQ(CIESpiral::KindName(CIESpiral::eCubic), r.report.chains.at(0).kind);
      lengths.push_back(r.road.EndStationHorizontal() - 1100);
      EXPECT_NEAR(truth, lengths.back(), 1e-9);
      EXPECT_LT(std::hypot(r.road.EndPtHorizontal().Northing() - end.north, r.road.EndPtHorizontal().Easting() - end.east),
                1e-9);
    }
    // Within ten doubles of the road's stations.
    EXPECT_LT(*std::max_element(lengths.begin(), lengths.end()) - *std::min_element(lengths.begin(), lengths.end()),
              2e-12);
  }
}

// The issue's own figure for the railway's law: R 1000 and L 250 along the tangent end at x 250,
// y 9.115 m (7 L^2 / (48 R) = 9.1146); the design's end there fixes that reading of its length.
TEST(TransitionChains, BiquadraticParabolaByHand) {
  const std::optional<TransitionChain> chain =
      LayTransition(CIESpiral::eBiquadraticParabola, 0, 1.0 / 1000, 250, TransitionEnd{250, 7 * 250.0 * 250 / 48000, {}});
  ASSERT_TRUE(chain);
  EXPECT_NEAR(chain->endX, 250, 0.0005);
  EXPECT_NEAR(chain->endY, 9.114583, 0.0005);
  EXPECT_NEAR(chain->endAngle, std::atan(0.125), 1e-9); // y' = L / (2R)
  EXPECT_GT(chain->length, 250);                       // along the curve
  // Without its end the length is the length along the curve: it ends short of x 250.
  const std::optional<TransitionChain> along = LayTransition(CIESpiral::eBiquadraticParabola, 0, 1.0 / 1000, 250, {});
  ASSERT_TRUE(along);
  EXPECT_NEAR(along->length, 250, 1e-9);
  EXPECT_LT(along->endX, 249.9);
  // The radioid, a transition out of nothing and numbers no law takes: no chain.
  EXPECT_FALSE(LayTransition(CIESpiral::eRadioid, 0, 1.0 / 1000, 250, {}));
  EXPECT_FALSE(LayTransition(CIESpiral::eBloss, 0, 0, 250, {}));
  EXPECT_FALSE(LayTransition(CIESpiral::eBloss, 0, 1.0 / 1000, NAN, {}));
  EXPECT_FALSE(LayTransition(CIESpiral::eBloss, 0, 1.0 / 10, 250, {})); // would turn 12.5 rad
}

// A kind whose law is not known (the radioid names a family of curves), and an offset law between
// two arcs, are laid as clothoids as before, and the text says so with the gap at the design's end
// point; a chain that cannot meet the design's end point is named with its miss.
TEST(TransitionChains, ClothoidsWhereTheLawIsNotKnownAndTheText) {
  TransitionRoad r;
  r.Add(*StraightSegment(90, 100, false));
  auto radioid = TransitionSegment(CIESpiral::eRadioid, 0, 300, 60);
  radioid->SetPosition(CIESpiral::eEnd, CIEPosition2D(1000, 2160)); // some 2 m beside the clothoid's end
  r.Add(*radioid);
  // The same segment as a clothoid lays the same element.
  TransitionRoad clothoid;
  clothoid.Add(*StraightSegment(90, 100, false));
  clothoid.Add(*TransitionSegment(CIESpiral::eClothoid, 0, 300, 60));
  ASSERT_EQ(r.road.NumberHorizontalElements(), 2);
  EXPECT_EQ(r.road.NthHorizontalType(1), georoad_EntrySpiral);
  EXPECT_EQ(r.road.EndPtHorizontal().Northing(), clothoid.road.EndPtHorizontal().Northing());
  EXPECT_EQ(r.road.EndPtHorizontal().Easting(), clothoid.road.EndPtHorizontal().Easting());
  EXPECT_TRUE(clothoid.report.clothoids.empty() && clothoid.report.chains.empty());

  r.Add(*TransitionSegment(CIESpiral::eCubicParabola, 300, 600, 40)); // an offset law between two arcs
  EXPECT_EQ(r.road.NthHorizontalType(2), georoad_ExitSpiral);
  // A bloss whose design end point lies 1 m beyond where its law ends.
  const Pose before = RoadPose(r.road, r.road.EndStationHorizontal());
  auto bloss = TransitionSegment(CIESpiral::eBloss, 600, 0, 50);
  const Pose bend = Walk(before, [](double s) { return (1 - BlossFraction(s / 50)) / 600; }, 50);
  bloss->SetPosition(CIESpiral::eStart, CIEPosition2D(before.n, before.e));
  bloss->SetPosition(CIESpiral::eEnd, CIEPosition2D(bend.n + std::cos(bend.az), bend.e + std::sin(bend.az)));
  r.Add(*bloss);

  ASSERT_EQ(r.report.clothoids.size(), 2u);
  EXPECT_NEAR(r.report.clothoids[0].gap, Distance(RoadPose(r.road, 1160), Pose{1000, 2160, 0}), 1e-9);
  EXPECT_EQ(r.report.clothoids[1].gap, -1); // no end point given
  ASSERT_EQ(r.report.misses.size(), 1u);
  EXPECT_NEAR(r.report.misses[0].gap, 1, 0.01);
  const int pieces = r.report.chains.at(0).pieces;
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                "Alignment \"A\": transitions laid along their own law as chains of clothoid pieces: 1 bloss transition "
                "in %d pieces; the radioid transition at station 1100.000 m is laid as a clothoid, as its law is not "
                "known, and ends %.3f m from the design's end point; the cubicParabola transition at station 1160.000 m "
                "is laid as a clothoid, as its law does not take this transition; the bloss transition at station "
                "1200.000 m, laid from the design's start point, ends %.3f m from its end point",
                pieces, r.report.clothoids[0].gap, r.report.misses[0].gap);
  EXPECT_EQ(TransitionText(CString(u"A"), r.report).ToUtf8(), expected);
  EXPECT_TRUE(TransitionText(CString(u"A"), TransitionReport()).IsEmpty());
}

// ---- The real railway ------------------------------------------------------------------------

struct RailElement {
  std::string kind, type;
  double n0 = 0, e0 = 0, n1 = 0, e1 = 0, station = 0, length = 0, dirStart = -1, dirEnd = -1;
  double pn = 0, pe = 0, cn = 0, ce = 0; // PI, Center
  double rot = 1;                        // cw 1, ccw -1

  // The directions the design's own points give the element at its start and its end: a line's
  // from its start to its end, a curve's square to its centre, a spiral's towards and from its PI.
  double StartDirection() const {
    if (kind == "Line") return std::atan2(e1 - e0, n1 - n0);
    if (kind == "Curve") return std::atan2(e0 - ce, n0 - cn) + rot * kTransitionPi / 2;
    return std::atan2(pe - e0, pn - n0);
  }
  double EndDirection() const {
    if (kind == "Line") return std::atan2(e1 - e0, n1 - n0);
    if (kind == "Curve") return std::atan2(e1 - ce, n1 - cn) + rot * kTransitionPi / 2;
    return std::atan2(e1 - pe, n1 - pn);
  }
};

// The design's elements as the file writes them (directions in grads, clockwise from north).
std::vector<RailElement> RailElements(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<RailElement> out;
  const std::regex element(R"(<(Line|Curve|Spiral)\b([^>]*)>([\s\S]*?)</\1>)");
  const auto number = [](const std::string &where, const char *pattern, double &value) {
    std::smatch m;
    if (std::regex_search(where, m, std::regex(pattern))) value = std::stod(m[1]);
  };
  for (std::sregex_iterator it(s.begin(), s.end(), element), last; it != last; ++it) {
    RailElement e;
    e.kind = (*it)[1];
    const std::string attributes = (*it)[2], body = (*it)[3];
    std::smatch m;
    if (std::regex_search(attributes, m, std::regex(R"(spiType="(\w+)\")"))) e.type = m[1];
    number(attributes, R"(staStart="([-0-9.]+)\")", e.station);
    number(attributes, R"(\blength="([-0-9.]+)\")", e.length);
    number(attributes, R"(dirStart="([-0-9.]+)\")", e.dirStart);
    number(attributes, R"(dirEnd="([-0-9.]+)\")", e.dirEnd);
    number(body, R"(<Start>\s*([-0-9.]+))", e.n0);
    number(body, R"(<Start>\s*[-0-9.]+\s+([-0-9.]+))", e.e0);
    number(body, R"(<End>\s*([-0-9.]+))", e.n1);
    number(body, R"(<End>\s*[-0-9.]+\s+([-0-9.]+))", e.e1);
    number(body, R"(<PI>\s*([-0-9.]+))", e.pn);
    number(body, R"(<PI>\s*[-0-9.]+\s+([-0-9.]+))", e.pe);
    number(body, R"(<Center>\s*([-0-9.]+))", e.cn);
    number(body, R"(<Center>\s*[-0-9.]+\s+([-0-9.]+))", e.ce);
    if (attributes.find("rot=\"ccw\"") != std::string::npos) e.rot = -1;
    out.push_back(e);
  }
  return out;
}

// A rail agency's railway of 79 elements, 8 of them biquadratic parabolas: every element starts
// where the design starts it and at the station the design gives it, within what the design's
// rounding leaves (none of it carried on along the road); each element turns from the one before
// it by no more than the design's own points turn there and their rounding over the two elements'
// runs; each transition ends on the design's direction; one text names the chains. The design's
// points are rounded to half a millimetre, its lengths to the millimetre, and its stations add up
// those lengths: a road that ran every line between its points would leave the stations by 2.7 mm,
// one whose lines took the design's lengths its points by 2.4 mm. The road holds its station at
// every line's end within a quarter of a millimetre, and both within 1.75 mm everywhere.
TEST(TransitionChains, RealRailwayMeetsEveryNextStart) {
  const std::string file = std::string(MC_LANDXML_DATA) + "/railway_transitions.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  CPJXFile project;
  AlignmentTexts texts;
  EXPECT_EQ(ConvertHorizontalAlignments(file, project, texts), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad &road = *project.Alignment(0);

  const std::vector<RailElement> design = RailElements(file);
  ASSERT_EQ(design.size(), 79u);
  const auto &items = road.HorzItems();
  size_t at = 0;
  int chains = 0;
  for (size_t k = 0; k < design.size(); ++k) {
    const RailElement &e = design[k];
    SCOPED_TRACE(std::to_string(k) + " " + e.kind + " " + e.type);
    // The road's elements follow the design's: this one's pieces from `at` on, as many as make up
    // its length (a chain may end in a piece of a millimetre or two).
    ASSERT_LT(at, items.size());
    size_t next = at + 1;
    double sum = items[at].element->Length(), nearest = std::fabs(sum - e.length);
    for (size_t j = at + 1; j < items.size() && sum < e.length + 0.01; ++j) {
      sum += items[j].element->Length();
      if (std::fabs(sum - e.length) < nearest) nearest = std::fabs(sum - e.length), next = j + 1;
    }
    EXPECT_LT(std::hypot(items[at].startCoords.northing - e.n0, items[at].startCoords.easting - e.e0), 0.00175);
    EXPECT_NEAR(items[at].startStation, e.station, k > 0 && design[k - 1].kind == "Line" ? 0.00025 + 1e-9 : 0.00175);
    if (k > 0) {
      // The element turns from the one before by what the design's own points turn there, and
      // by their rounding (0.5 mm at each end of either element's run) at most.
      const RailElement &before = design[k - 1];
      const double own = Turn(e.StartDirection(), before.EndDirection());
      EXPECT_LT(std::fabs(Turn(items[at].startAzimuth, items[at - 1].element->EndAzimuth())),
                std::fabs(own) + 0.001 / std::hypot(e.n1 - e.n0, e.e1 - e.e0) +
                    0.001 / std::hypot(before.n1 - before.n0, before.e1 - before.e0));
    }
    if (e.type == "biquadraticParabola") {
      ++chains;
      EXPECT_LE(next - at, 10u);
      // The design's directions are rounded with its points: some 1e-5 rad over a curve of 70 m.
      EXPECT_LT(std::fabs(Turn(items[next - 1].element->EndAzimuth(), e.dirEnd * kTransitionPi / 200)), 3e-5);
    }
    at = next;
  }
  EXPECT_EQ(chains, 8);
  EXPECT_LT(std::hypot(road.EndPtHorizontal().Northing() - design.back().n1,
                       road.EndPtHorizontal().Easting() - design.back().e1),
            0.0015);
  // The road file keeps each piece's radii: the road reads back element for element.
  TempFolder folder;
  CGeoRoad back;
  ASSERT_TRUE(ReadBackRoad(road, folder.WideFile("rail.rwx"), back));
  for (int i = 0; i < road.NumberHorizontalElements(); ++i) {
    EXPECT_EQ(back.NthHorizontalType(i), road.NthHorizontalType(i));
    EXPECT_NEAR(back.HorzElementStartCoords(i).northing, road.HorzElementStartCoords(i).northing, 1e-9);
    EXPECT_NEAR(back.HorzElementStartCoords(i).easting, road.HorzElementStartCoords(i).easting, 1e-9);
  }
  ASSERT_EQ(texts.texts.size(), 2u);
  EXPECT_TRUE(std::regex_match(texts.texts[0], std::regex("Alignment \"1\": transitions laid along their own law as "
                                                           "chains of clothoid pieces: 8 biquadraticParabola transitions "
                                                           "in [0-9]+ pieces")))
      << texts.texts[0];
  EXPECT_EQ(texts.texts[1], "1 horizontal alignment imported.");
}

} // namespace
