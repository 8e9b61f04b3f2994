// Line-work follows a plan feature's own geometry: a spiral as vertices along its law (the next
// segment going on from its end), a segment that starts away from the polyline's last vertex
// with its own start, and the point lists of IrregularLine and Chain as straight pieces; read
// back from the line-work file (.lix) and the project's polylines (.pjx), also after both are
// saved again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LineworkFiles.h"
#include "MathConstants.h"
#include "designimport/AlignmentConversion.h"
#include "roads/CGeoRoad.h"

namespace {

class LineworkGeometry : public LineworkConversion {
protected:
  void SetUp() override {
    LineworkConversion::SetUp();
    ASSERT_EQ(2, Convert(std::string(MC_LANDXML_FIXTURES) + "/linework_geometry.xml"));
    ReadTwice("linework_geometry", files, again);
  }
  // Runs `check` on the layer's only polyline from each of the four readings.
  void ForEachReading(const char16_t *layer,
                      const std::function<void(const LineworkVertices &, const std::vector<double> &)> &check) {
    for (LineworkFiles *read : {&files, &again})
      for (bool fromProject : {false, true}) {
        SCOPED_TRACE(testing::Message() << (read == &files ? "converted " : "saved again ")
                                        << (fromProject ? ".pjx " : ".lix ") << CString(layer).ToUtf8());
        const std::vector<LineworkVertices> plines = read->Layer(layer, fromProject);
        ASSERT_EQ(1u, plines.size());
        check(plines[0], read->Bulges(layer, fromProject)[0]);
      }
  }
  LineworkFiles files, again;
};

// A point of a transition's law: its length along the curve from the start, and its position.
struct LawPoint {
  double s, north, east;
};

// The transition from `north`, `east` heading north and turning clockwise, its direction
// theta(s) at length s along it, integrated by the midpoint rule in steps of 5 mm (some 1e-6 m
// off the true curve over 40 m).
std::vector<LawPoint> LawCurve(double north, double east, double length, const std::function<double(double)> &theta) {
  const int steps = static_cast<int>(std::ceil(length / 0.005));
  const double h = length / steps;
  std::vector<LawPoint> points{{0, north, east}};
  for (int k = 0; k < steps; ++k) {
    const double t = theta((k + 0.5) * h);
    north += h * std::cos(t);
    east += h * std::sin(t);
    points.push_back({(k + 1) * h, north, east});
  }
  return points;
}

// How near a vertex read back lies to where it belongs: the line-work file keeps vertices in
// single precision.
constexpr double kInFile = 2e-5;

double PlanDistance(double n1, double e1, double n2, double e2) { return std::hypot(n1 - n2, e1 - e2); }

// The law's point nearest the vertex.
const LawPoint &Nearest(const std::vector<LawPoint> &law, const geo_nee &v) {
  const LawPoint *best = &law.front();
  for (const LawPoint &p : law)
    if (PlanDistance(p.north, p.east, v.northing, v.easting) <
        PlanDistance(best->north, best->east, v.northing, v.easting))
      best = &p;
  return *best;
}

// The distance of a plan point from the straight pieces between the points first to last.
template <class Point, class North, class East>
double DistanceToPieces(const std::vector<Point> &v, size_t first, size_t last, North n, East e, double north,
                        double east) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t k = first; k < last; ++k) {
    const double dn = n(v[k + 1]) - n(v[k]), de = e(v[k + 1]) - e(v[k]);
    const double squared = dn * dn + de * de;
    double t = squared > 0 ? ((north - n(v[k])) * dn + (east - e(v[k])) * de) / squared : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, PlanDistance(n(v[k]) + t * dn, e(v[k]) + t * de, north, east));
  }
  return best;
}
double DistanceToPolyline(const LineworkVertices &v, size_t first, size_t last, double north, double east) {
  return DistanceToPieces(
      v, first, last, [](const geo_nee &p) { return p.northing; }, [](const geo_nee &p) { return p.easting; }, north,
      east);
}
// The distance of a plan point from the law's curve (its points 5 mm apart, joined straight: some
// 3e-8 m inside the curve at radius 100).
double DistanceToLaw(const std::vector<LawPoint> &law, double north, double east) {
  return DistanceToPieces(
      law, 0, law.size() - 1, [](const LawPoint &p) { return p.north; }, [](const LawPoint &p) { return p.east; },
      north, east);
}

// Checks that the vertices first to last lie on the law and that the law never leaves the
// polyline through them by more than `chord` (the chord tolerance plus what the road's chain of
// clothoid pieces may leave of a law other than the clothoid's).
void ExpectAlongTheLaw(const LineworkVertices &v, size_t first, size_t last, const std::vector<LawPoint> &law,
                       double onLaw, double chord) {
  ASSERT_LT(first + 2, last) << "the spiral is drawn with vertices along it";
  for (size_t k = first; k <= last; ++k)
    EXPECT_LT(DistanceToLaw(law, v[k].northing, v[k].easting), onLaw) << "vertex " << k;
  double worst = 0;
  for (const LawPoint &p : law) worst = std::max(worst, DistanceToPolyline(v, first, last, p.north, p.east));
  EXPECT_LT(worst, chord);
}

// A line north from (0 0) to (100 0), a transition from straight to radius 100 over 40 m turning
// clockwise, a clockwise curve of radius 100 through 0.5 rad from the transition's end, and a
// line. The clothoid's ends have heights 50 and 54, the Bloss transition's end none.
TEST_F(LineworkGeometry, SpiralFollowsItsLawAndTheCurveGoesOnFromItsEnd) {
  const double R = 100, L = 40;
  const struct {
    const char16_t *layer;
    std::function<double(double)> theta;
    double endNorth, endEast, curveEndNorth, curveEndEast;
    double onLaw;  // how far the road lays the transition from its law
    bool heights;  // the transition's end has a height (54), the curve's end 56
  } cases[] = {
      {u"Clothoid", [&](double s) { return s * s / (2 * R * L); }, 139.840296023, 2.659057309, 184.395131667,
       24.181496365, 1e-4, true},
      // Bloss: curvature (3u^2 - 2u^3) / R at u = s / L.
      {u"Bloss", [&](double s) { return L / R * (std::pow(s / L, 3) - std::pow(s / L, 4) / 2); }, 139.854245004,
       2.392960182, 184.409080648, 23.915399237, 6e-4, false},
  };
  for (const auto &c : cases) {
    const std::vector<LawPoint> law = LawCurve(100, 0, L, c.theta);
    ForEachReading(c.layer, [&](const LineworkVertices &v, const std::vector<double> &bulges) {
      ASSERT_GE(v.size(), 6u);
      const size_t end = v.size() - 3; // the transition's end, where the curve starts
      EXPECT_NEAR(0, PlanDistance(v[0].northing, v[0].easting, 0, 0), kInFile);
      EXPECT_NEAR(0, PlanDistance(v[1].northing, v[1].easting, 100, 0), kInFile);
      EXPECT_NEAR(0, PlanDistance(v[end].northing, v[end].easting, c.endNorth, c.endEast), kInFile);
      ExpectAlongTheLaw(v, 1, end, law, c.onLaw, 1e-3 + c.onLaw);
      for (size_t k = 0; k < end; ++k) EXPECT_EQ(0, bulges[k]) << k;
      // The curve: from the transition's end, clockwise through 0.5 rad (negative bulge).
      EXPECT_NEAR(-std::tan(0.5 / 4), bulges[end], 1e-6);
      EXPECT_NEAR(0, PlanDistance(v[end + 1].northing, v[end + 1].easting, c.curveEndNorth, c.curveEndEast), kInFile);
      EXPECT_EQ(0, bulges[end + 1]);
      // Heights: linear along the transition's length between its ends that have one; else its
      // own points' heights at its ends and none between.
      EXPECT_TRUE(SameElevation(v[0].elevation, 40));
      EXPECT_TRUE(SameElevation(v[1].elevation, 50));
      for (size_t k = 2; k < end; ++k) {
        const std::optional<double> z = c.heights ? std::optional(50 + 4 * Nearest(law, v[k]).s / L) : std::nullopt;
        if (z) {
          EXPECT_NEAR(*z, v[k].elevation, 1e-3) << k;
        } else {
          EXPECT_TRUE(SameElevation(v[k].elevation, z)) << k << ": " << v[k].elevation;
        }
      }
      EXPECT_TRUE(SameElevation(v[end].elevation, c.heights ? std::optional(54.0) : std::nullopt));
      EXPECT_TRUE(SameElevation(v[end + 1].elevation, c.heights ? std::optional(56.0) : std::nullopt));
    });
  }
}

// A line, a curve, a clothoid and a line, each starting away from where the one before ends:
// every segment keeps its start, the curve's bulge on its own start.
TEST_F(LineworkGeometry, SegmentStartingAwayFromTheLastVertexKeepsItsStart) {
  const std::vector<LawPoint> law = LawCurve(20, 10, 20, [](double s) { return s * s / (2 * 50 * 20); });
  ForEachReading(u"Gaps", [&](const LineworkVertices &v, const std::vector<double> &bulges) {
    ASSERT_GE(v.size(), 9u);
    const struct {
      size_t index;
      double north, east, bulge;
    } fixed[] = {{0, 0, 0, 0},
                 {1, 10, 0, 0},
                 {2, 10, 5, -std::tan(kPi / 8)}, // a quarter circle clockwise
                 {3, 15, 10, 0},
                 {4, 20, 10, 0},
                 {v.size() - 3, 39.920148011, 11.329528655, 0},
                 {v.size() - 2, 45, 12, 0},
                 {v.size() - 1, 50, 12, 0}};
    for (const auto &f : fixed) {
      EXPECT_NEAR(0, PlanDistance(v[f.index].northing, v[f.index].easting, f.north, f.east), kInFile) << f.index;
      EXPECT_NEAR(f.bulge, bulges[f.index], 1e-6) << f.index;
      EXPECT_TRUE(SameElevation(v[f.index].elevation, std::nullopt)) << f.index;
    }
    ExpectAlongTheLaw(v, 4, v.size() - 3, law, 1e-4, 1e-3 + 1e-4);
  });
}

// IrregularLine in plan (its list holds its Start and End) and in 3D (its list without its Start,
// which is added before it), and a Chain of CgPoints, one in plan only.
TEST_F(LineworkGeometry, PointListsAreStraightPiecesThroughTheirPoints) {
  const std::optional<double> none;
  const struct {
    const char16_t *layer;
    std::vector<geo_nee> points;
    std::vector<std::optional<double>> z;
  } cases[] = {
      {u"Irregular2D", {{0, 0, 0}, {5, 5, 0}, {0, 10, 0}, {5, 15, 0}, {0, 20, 0}}, {none, none, none, none, none}},
      {u"Irregular3D", {{-5, 0, 0}, {0, 0, 0}, {5, 5, 0}, {0, 10, 0}}, {none, 1.0, 2.0, 3.0}},
      {u"Chain", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {10.0, none, 12.0}},
  };
  for (const auto &c : cases)
    ForEachReading(c.layer, [&](const LineworkVertices &v, const std::vector<double> &bulges) {
      ASSERT_EQ(c.points.size(), v.size());
      for (size_t k = 0; k < v.size(); ++k) {
        const geo_nee &p = c.points[k];
        EXPECT_NEAR(0, PlanDistance(v[k].northing, v[k].easting, p.northing, p.easting), kInFile) << k;
        EXPECT_TRUE(SameElevation(v[k].elevation, c.z[k])) << k << ": " << v[k].elevation;
        EXPECT_EQ(0, bulges[k]) << k;
      }
    });
}

// An alignment of an IrregularLine is the road of its straight pieces.
TEST_F(LineworkGeometry, IrregularLineOfAnAlignmentIsItsStraightPieces) {
  ASSERT_EQ(1, files.project.NumberOfAlignments());
  CGeoRoad *road = files.project.Alignment(0);
  ASSERT_NE(nullptr, road);
  ASSERT_EQ(2, road->NumberHorizontalElements());
  const double starts[][2] = {{0, 0}, {10, 0}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(georoad_Line, road->NthHorizontalType(static_cast<unsigned>(i)));
    const geo_nee &p = road->HorzElementStartCoords(i);
    EXPECT_NEAR(0, PlanDistance(p.northing, p.easting, starts[i][0], starts[i][1]), 1e-9) << i;
    EXPECT_NEAR(10.0 * i, road->HorzElementStartStation(static_cast<unsigned>(i)), 1e-9) << i;
  }
  CGeoPoint &end = road->EndPtHorizontal();
  EXPECT_NEAR(0, PlanDistance(end.Northing(), end.Easting(), 10, 10), 1e-9);
}

// Line-work with a clothoid whose length runs 5 cm or 3 m past its points (the clothoid from
// straight to radius 100 over 40 m of the fixture's "Clothoid", given a length of 40.05 or 43 m),
// given by its Start and End, or by its Start alone before a curve that starts at that End: the
// spiral's vertices end at that point, and the polyline never runs back. Drawn by its length and then
// taken to the point, its vertices ran up to 3 m past it, and the polyline stepped back there. The law
// of 43 m does not pass through the curve's Start (it lies some centimetres aside of the law's point
// nearest it): its vertices end at that point, and the polyline's last step turns aside to the Start.
class LineworkSpirals : public LineworkConversion {};
TEST_F(LineworkSpirals, ASpiralLongerThanItsPointsEndsWhereTheyDo) {
  const std::string end = "139.840296023 2.659057309";
  std::string features;
  for (const char *length : {"40.05", "43"})
    for (bool withEnd : {true, false})
      features += std::string("<PlanFeature name=\"L") + length + (withEnd ? "End" : "Curve") +
                  "\"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line><Spiral length=\"" + length +
                  "\" radiusStart=\"INF\" radiusEnd=\"100\" rot=\"cw\" spiType=\"clothoid\"><Start>100 0</Start>" +
                  (withEnd ? "<End>" + end + "</End>" : "") + "</Spiral><Curve rot=\"cw\" radius=\"100\"><Start>" +
                  end + "</Start><Center>119.973362943 100.665715093</Center><End>184.395131667 24.181496365</End>"
                  "</Curve></CoordGeom></PlanFeature>";
  WriteAll(out.File("spirals.xml"), "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/"
                                    "LandXML-1.2\" version=\"1.2\"><PlanFeatures>" +
                                        features + "</PlanFeatures></LandXML>\n");
  ASSERT_EQ(2, Convert(out.File("spirals.xml")));
  LineworkFiles files;
  ASSERT_TRUE(files.Read(out.WideFile("spirals.lix"), out.WideFile("spirals.pjx")));
  for (const char16_t *layer : {u"L40.05End", u"L40.05Curve", u"L43End", u"L43Curve"}) {
    SCOPED_TRACE(CString(layer).ToUtf8());
    const std::vector<LineworkVertices> plines = files.Layer(layer, false);
    ASSERT_EQ(1u, plines.size());
    const LineworkVertices &v = plines[0];
    ASSERT_GE(v.size(), 5u);
    // The curve's two vertices close the polyline; the spiral ends at the curve's Start.
    const geo_nee &at = v[v.size() - 2];
    EXPECT_NEAR(0, PlanDistance(at.northing, at.easting, 139.840296023, 2.659057309), kInFile);
    for (size_t k = 2; k + 1 < v.size(); ++k) { // up to the spiral's end (the curve is a bulge after it)
      const double before = std::atan2(v[k - 1].easting - v[k - 2].easting, v[k - 1].northing - v[k - 2].northing);
      const double after = std::atan2(v[k].easting - v[k - 1].easting, v[k].northing - v[k - 1].northing);
      const bool aside = CString(layer) == CString(u"L43Curve") && k + 2 == v.size();
      EXPECT_LT(std::fabs(std::remainder(after - before, 2 * kPi)), aside ? kPi / 2 : 0.1) << "vertex " << k - 1;
    }
  }
}

} // namespace

// A spiral of more than 10,000 chords of 1 mm (a clothoid from straight to 1,000 km over 1,000 km:
// some 11,000 chords at its end radius) is drawn with at most 10,000, so that its polyline stays
// within what a polyline holds; one of usual size keeps its millimetre.
TEST(SpiralPoints, LongSpiralIsDrawnWithAtMostTenThousandChords) {
  const struct {
    double length, radius;
    size_t atLeast, atMost;
  } cases[] = {{1e6, 1e6, 5000, 10002}, {40, 100, 40, 100}};
  for (const auto &c : cases) {
    CIESpiral spiral;
    spiral.SetPosition(CIESpiral::eStart, CIEPosition2D(0, 0));
    spiral.SetDataValue(CIESpiral::eLength, c.length);
    spiral.SetDataValue(CIESpiral::eEndRadius, c.radius);
    spiral.SetDataValue(CIESpiral::eSpiralType, CIESpiral::eClothoid);
    const std::vector<geo_nee> points = SpiralPoints(spiral, CIEPosition2D(0, 0), 0.001);
    EXPECT_GE(points.size(), c.atLeast) << c.length;
    EXPECT_LE(points.size(), c.atMost) << c.length;
  }
}
