// Long alignments: a design of many transitions, each element given by its start and end points
// (and its station), converts to a road whose every element starts at the design's own point and
// station, however many elements come before it. The design is written here as LandXML text: its
// points are worked out on their own (arcs by rotation about their centre, transitions by
// integrating the tangent's turn along each kind's law of curvature), not by the conversion's
// arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "designimport/CSOProvider.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "DesignAlignments.h"
#include "DesignConversionTest.h"
#include "TempFolder.h"

namespace {

constexpr double kLongPi = std::numbers::pi;

// A design element as the file gives it: where it starts and ends, and its station.
struct LongElement {
  std::string kind; // Line, Curve or Spiral
  double n0 = 0, e0 = 0, n1 = 0, e1 = 0, station = 0;
};

struct LongPose {
  double n = 0, e = 0, az = 0; // az clockwise from north
};

// The fraction of the change of curvature reached at a fraction u of a transition's length.
using LongFractionOf = double (*)(double u);
double LongClothoid(double u) { return u; }
double LongBloss(double u) { return 3 * u * u - 2 * u * u * u; }
double LongCosine(double u) { return (1 - std::cos(kLongPi * u)) / 2; }
double LongSinusoid(double u) { return u - std::sin(2 * kLongPi * u) / (2 * kLongPi); }
double LongBiquadratic(double u) { return u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u); }
double LongWiener(double u) { return u * u * u * u * (35 + u * (-84 + u * (70 - 20 * u))); }

struct LongKind {
  const char *name; // as LandXML names it
  LongFractionOf fraction;
};

// The end of a transition of `length` from curvature k1 to k2 (signed, positive clockwise): the
// tangent's turn is the curvature summed by Simpson's rule, and the point the direction summed
// by Simpson's rule, both in steps of 5 cm.
LongPose LongTransitionEnd(const LongPose &p, LongFractionOf fraction, double k1, double k2, double length) {
  const int n = 2 * static_cast<int>(std::ceil(length / 0.1));
  const double h = length / n;
  const auto k = [&](double s) { return k1 + (k2 - k1) * fraction(s / length); };
  // The turn at every step: over each double step by Simpson's rule, and at the step between
  // by Simpson's rule over its own half.
  std::vector<double> turn(n + 1, 0.0);
  for (int i = 2; i <= n; i += 2) {
    const double a = (i - 2) * h;
    turn[i] = turn[i - 2] + h / 3 * (k(a) + 4 * k(a + h) + k(a + 2 * h));
    turn[i - 1] = turn[i - 2] + h / 6 * (k(a) + 4 * k(a + h / 2) + k(a + h));
  }
  double dn = 0, de = 0;
  for (int i = 0; i <= n; ++i) {
    const double w = i == 0 || i == n ? 1 : i % 2 ? 4 : 2;
    dn += w * std::cos(p.az + turn[i]);
    de += w * std::sin(p.az + turn[i]);
  }
  return {p.n + dn * h / 3, p.e + de * h / 3, p.az + turn[n]};
}

// A design's value as its file writes it: rounded to `step`.
double Rounded(double v, double step) { return std::round(v / step) * step; }

std::string Point(const char *tag, double n, double e) {
  return std::string("<") + tag + ">" + Number(n) + " " + Number(e) + "</" + tag + ">";
}

// A design of `count` transitions, each a 30 m line, a 60 m transition from the straight into
// R 300, a 50 m arc and a 60 m transition out of it, turning right and left in turn; the
// transitions' kinds are taken in turn from `kinds`. Where `vary`, the lines run 30 to 50 m and
// the arcs 50 to 70 m, each of its own length. Every point and length is the design's exact one
// rounded to `step`, every station rounded to 1e-6 m, as the file writes them; the elements go to
// `elements` as the file gives them.
std::string LongDesign(int count, const std::vector<LongKind> &kinds, std::vector<LongElement> &elements,
                       double step = 1e-6, bool vary = false) {
  const double radius = 300, spiral = 60;
  LongPose p{6650000.123456, 350000.654321, 0.7};
  double station = 1000;
  std::string xml;
  const auto round = [step](double v) { return Rounded(v, step); };
  const auto written = [&](double v) { return Number(round(v)); };
  const auto add = [&](const std::string &kind, const LongPose &end, const std::string &attributes,
                       const std::string &inner) {
    LongElement e{kind, round(p.n), round(p.e), round(end.n), round(end.e), Rounded(station, 1e-6)};
    xml += "<" + kind + " staStart=\"" + Number(e.station) + "\"" + attributes + ">" + Point("Start", e.n0, e.e0) +
           inner + Point("End", e.n1, e.e1) + "</" + kind + ">";
    elements.push_back(e);
  };
  for (int i = 0; i < count; ++i) {
    const double turn = i % 2 ? -1 : 1; // right, then left
    const std::string rot = turn > 0 ? "cw" : "ccw";
    const LongKind &kind = kinds[static_cast<size_t>(i) % kinds.size()];
    // Lengths of no round figure, from the fractional parts of multiples of irrational numbers.
    const double line = vary ? 30 + 20 * std::fmod(i * 0.6180339887498949, 1.0) : 30;
    const double arc = vary ? 50 + 20 * std::fmod(i * 0.4142135623730951, 1.0) : 50;
    LongPose end{p.n + line * std::cos(p.az), p.e + line * std::sin(p.az), p.az};
    add("Line", end, " length=\"" + written(line) + "\"", "");
    p = end, station += line;

    end = LongTransitionEnd(p, kind.fraction, 0, turn / radius, spiral);
    add("Spiral", end,
        " length=\"" + written(spiral) + "\" radiusStart=\"INF\" radiusEnd=\"" + Number(radius) + "\" rot=\"" + rot +
            "\" spiType=\"" + kind.name + "\"",
        "");
    p = end, station += spiral;

    const double side = p.az + turn * kLongPi / 2;
    const double cn = p.n + radius * std::cos(side), ce = p.e + radius * std::sin(side);
    const double delta = arc / radius;
    const double back = side + kLongPi + turn * delta; // from the centre to the arc's end
    end = {cn + radius * std::cos(back), ce + radius * std::sin(back), p.az + turn * delta};
    add("Curve", end, " length=\"" + written(arc) + "\" radius=\"" + Number(radius) + "\" rot=\"" + rot + "\"",
        Point("Center", round(cn), round(ce)));
    p = end, station += arc;

    end = LongTransitionEnd(p, kind.fraction, turn / radius, 0, spiral);
    add("Spiral", end,
        " length=\"" + written(spiral) + "\" radiusStart=\"" + Number(radius) + "\" radiusEnd=\"INF\" rot=\"" + rot +
            "\" spiType=\"" + kind.name + "\"",
        "");
    p = end, station += spiral;
  }
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
         "<Alignment name=\"Long\" staStart=\"1000\"><CoordGeom>" +
         xml + "</CoordGeom></Alignment></Alignments></LandXML>\n";
}

// 1,000 transitions of clothoids (4,000 elements, 200 km), and 250 of the other kinds of the
// transitions in turn (laid as chains of pieces): every element of the road starts within 1 mm of
// the design's own point and station, however many come before it (the design's rounding is
// 1e-6 m: the road keeps to some hundredths of a millimetre); no element turns from the one before
// by more than the rounding of the design's points says of their directions (well under a
// microradian); the road ends on the design's end, and the road file keeps it all.
TEST(LongAlignments, EveryElementStartsOnTheDesignsPointAndStation) {
  const struct Case {
    const char *what;
    int transitions;
    std::vector<LongKind> kinds;
    const char *texts; // the text on the transitions laid as chains, when there is one
  } cases[] = {
      {"clothoids", 1000, {{"clothoid", LongClothoid}}, nullptr},
      {"the other kinds in turn",
       250,
       {{"bloss", LongBloss},
        {"cosine", LongCosine},
        {"sinusoid", LongSinusoid},
        {"biquadratic", LongBiquadratic},
        {"weinerBogen", LongWiener}},
       "Alignment \"Long\": transitions laid along their own law as chains of clothoid pieces: 100 bloss "
       "transitions in [0-9]+ pieces, 100 cosine transitions in [0-9]+ pieces, 100 sinusoid transitions in [0-9]+ "
       "pieces, 100 biquadratic transitions in [0-9]+ pieces, 100 weinerBogen transitions in [0-9]+ pieces"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LongElement> design;
    TempFolder folder;
    std::ofstream(folder.File("long.xml")) << LongDesign(c.transitions, c.kinds, design);
    CPJXFile project;
    AlignmentTexts texts;
    EXPECT_EQ(ConvertHorizontalAlignments(folder.File("long.xml"), project, texts), 17);
    ASSERT_EQ(project.NumberOfAlignments(), 1);
    CGeoRoad &road = *project.Alignment(0);
    const std::vector<georoad_HorzItem> &items = road.HorzItems();
    if (!c.texts) {
      EXPECT_EQ(items.size(), design.size()); // one element each, and no joints
    }

    // Each design element against the road's element that starts nearest its station.
    size_t at = 0;
    double worstPoint = 0, worstStation = 0;
    for (size_t k = 0; k < design.size(); ++k) {
      const LongElement &e = design[k];
      while (at + 1 < items.size() &&
             std::fabs(items[at + 1].startStation - e.station) < std::fabs(items[at].startStation - e.station))
        ++at;
      const double point = std::hypot(items[at].startCoords.northing - e.n0, items[at].startCoords.easting - e.e0);
      const double station = std::fabs(items[at].startStation - e.station);
      if (point > worstPoint || station > worstStation) {
        SCOPED_TRACE(std::to_string(k) + " " + e.kind);
        EXPECT_LT(point, 0.001);
        EXPECT_LT(station, 0.001);
      }
      worstPoint = std::max(worstPoint, point);
      worstStation = std::max(worstStation, station);
    }
    EXPECT_LT(std::hypot(road.EndPtHorizontal().Northing() - design.back().n1,
                         road.EndPtHorizontal().Easting() - design.back().e1),
              0.001);
    double kink = 0;
    for (size_t i = 1; i < items.size(); ++i)
      kink = std::max(
          kink, std::fabs(std::remainder(items[i].startAzimuth - items[i - 1].element->EndAzimuth(), 2 * kLongPi)));
    EXPECT_LT(kink, 5e-7);

    ASSERT_FALSE(texts.texts.empty());
    EXPECT_EQ(texts.texts.back(), "1 horizontal alignment imported.");
    if (c.texts) {
      ASSERT_EQ(texts.texts.size(), 2u);
      EXPECT_TRUE(std::regex_match(texts.texts[0], std::regex(c.texts))) << texts.texts[0];
    } else {
      EXPECT_EQ(texts.texts.size(), 1u);
    }

    // The road file keeps the road as it is.
    CGeoRoad back;
    ASSERT_TRUE(ReadBackRoad(road, folder.WideFile("long.rwx"), back));
    double moved = 0;
    for (int i = 0; i < road.NumberHorizontalElements(); ++i)
      moved =
          std::max(moved, std::hypot(back.HorzElementStartCoords(i).northing - road.HorzElementStartCoords(i).northing,
                                     back.HorzElementStartCoords(i).easting - road.HorzElementStartCoords(i).easting));
    EXPECT_LT(moved, 1e-6);
  }
}

// A design whose points and lengths are rounded to the millimetre, as real designs write them,
// over 300 transitions of lines and arcs of their own lengths (1,200 elements, 66 km): the road's
// stations do not wander from the design's. A line that ran between the design's points would
// carry on the difference between the rounding of its points and the design's stations, element
// by element (3 mm off at 400 transitions): the road instead holds its station at each line's end
// within a quarter of a millimetre of the station the design starts the next element at, and so
// every element starts within 1 mm of the design's station (the rounding of the one arc since the
// last line, and that quarter), and within the rounding of its own points and length (1.5 mm
// across its two points, and the 0.5 mm of its length) of the design's point.
TEST(LongAlignments, StationsHoldWhereTheDesignRoundsToTheMillimetre) {
  std::vector<LongElement> design;
  TempFolder folder;
  std::ofstream(folder.File("long.xml")) << LongDesign(300, {{"clothoid", LongClothoid}}, design, 0.001, true);
  CPJXFile project;
  AlignmentTexts texts;
  EXPECT_EQ(ConvertHorizontalAlignments(folder.File("long.xml"), project, texts), 17);
  EXPECT_EQ(texts.texts, std::vector<std::string>{"1 horizontal alignment imported."});
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  const std::vector<georoad_HorzItem> &items = project.Alignment(0)->HorzItems();
  ASSERT_EQ(items.size(), design.size()); // one element each, and no joints
  // The worst of each, and where: a start point, a start station, and the start station of an
  // element after a line.
  double worst[3] = {0, 0, 0};
  size_t where[3] = {0, 0, 0};
  for (size_t k = 0; k < design.size(); ++k) {
    const LongElement &e = design[k];
    const double point = std::hypot(items[k].startCoords.northing - e.n0, items[k].startCoords.easting - e.e0);
    const double station = std::fabs(items[k].startStation - e.station);
    const bool afterLine = k > 0 && design[k - 1].kind == "Line";
    for (const auto &[i, value] : {std::pair{0, point}, std::pair{1, station}, std::pair{2, afterLine ? station : 0}})
      if (value > worst[i]) worst[i] = value, where[i] = k;
  }
  EXPECT_LT(worst[0], 0.002) << "at element " << where[0];
  EXPECT_LT(worst[1], 0.001) << "at element " << where[1];
  EXPECT_LT(worst[2], 0.00025 + 1e-9) << "at element " << where[2];
}

} // namespace
