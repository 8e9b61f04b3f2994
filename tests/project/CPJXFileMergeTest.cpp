// Merging, joining and offsetting polylines, and alignments from line-work.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "project/CPJXFile.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

uint16_t AddPLine(CPJXFile &p, uint16_t layer, std::initializer_list<std::array<double, 3>> vertices, bool closed = false) {
  const uint16_t pline = p.CreateNewPLine(layer, 1, 0, 0);
  for (const auto &v : vertices) p.AddPLineVertex(layer, pline, geo_nee{v[0], v[1], 0}, v[2]);
  if (closed) p.ClosePLine(layer, pline);
  return pline;
}

std::vector<std::array<double, 3>> Vertices(CPJXFile &p, uint16_t layer, uint16_t pline) {
  std::vector<std::array<double, 3>> out;
  for (uint16_t v = 0; v < p.PLineVCount(layer, pline); ++v)
    out.push_back({p.PLineNEZ(layer, pline, v).northing, p.PLineNEZ(layer, pline, v).easting, p.PLineBulge(layer, pline, v)});
  return out;
}

void ExpectVertices(CPJXFile &p, uint16_t layer, uint16_t pline, const std::vector<std::array<double, 3>> &expected,
                    double tol = 1e-9) {
  const auto got = Vertices(p, layer, pline);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i][c], expected[i][c], tol) << i << " " << c;
}

TEST(CPJXFileMerge, TheWorkedExample) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}});
  AddPLine(p, l, {{20, 0, 0}, {10, 0.0004, 0}});
  EXPECT_EQ(p.MergePLines(l, {0, 1}, 0.0001), 0xFFFF);
  EXPECT_EQ(p.NumberOfPLines(l, 1), 2);
  const uint16_t merged = p.MergePLines(l, {0, 1}, 0.001);
  ASSERT_EQ(merged, p.NumberOfPLines(l, 0) - 1);
  ASSERT_EQ(p.NumberOfPLines(l, 1), 1);
  ExpectVertices(p, l, merged, {{0, 0, 0}, {10, 0.0002, 0}, {20, 0, 0}}, 1e-12);
  EXPECT_EQ(p.PLineFlags(l, merged), 0);
}

TEST(CPJXFileMerge, ReversedPolylinesTurnTheirArcs) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {0, 10, 0}});
  // Starts where the chain starts: goes to the front, reversed.
  AddPLine(p, l, {{0, 0, 0.5}, {-10, -10, 0.25}, {-20, -10, 0}});
  const uint16_t merged = p.MergePLines(l, {0, 1}, 0.001);
  ExpectVertices(p, l, merged, {{-20, -10, -0.25}, {-10, -10, -0.5}, {0, 0, 0}, {0, 10, 0}});
}

TEST(CPJXFileMerge, ListsThatNameNoPolylineAreRefused) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}});
  AddPLine(p, l, {{10, 0, 0}, {20, 0, 0}});
  AddPLine(p, l, {{20, 0, 0}, {30, 0, 0}});
  p.DeletePLine(l, 2);
  for (const std::vector<uint16_t> &list : std::vector<std::vector<uint16_t>>{{0, 0}, {0, 7}, {0, 2}, {}, {0, 1, 2, 3}}) {
    EXPECT_EQ(p.MergePLines(l, list, 0.001), 0xFFFF);
    EXPECT_EQ(p.NumberOfPLines(l, 1), 3);
  }
  EXPECT_EQ(p.MergePLines(5, {0, 1}, 0.001), 0xFFFF);
}

TEST(CPJXFileOffset, StraightLinesAndMitredCorners) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t north = AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  p.OffsetPLine(l, north, 1, 0.5);
  ExpectVertices(p, l, north, {{0, 1, 0}, {10, 1, 0}, {20, 1, 0}});
  EXPECT_DOUBLE_EQ(p.PLineNEZ(l, north, 1).elevation, 0.5);
  p.OffsetPLine(l, north, -2, 0);
  ExpectVertices(p, l, north, {{0, -1, 0}, {10, -1, 0}, {20, -1, 0}});
  // North then east: the right side is the inside of the corner, a mitre at (9, 1) (the lines
  // are met 1e10 m out, which costs some micrometres).
  const uint16_t corner = AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  p.OffsetPLine(l, corner, 1, 0);
  ExpectVertices(p, l, corner, {{0, 1, 0}, {9, 1, 0}, {9, 10, 0}}, 1e-5);
  EXPECT_DOUBLE_EQ(p.PLineMaxEasting(l), 10);
}

TEST(CPJXFileOffset, ArcsAreReRadiusedOrStraightened) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  // A clockwise half circle of radius 2 in the middle: offset 3 to the right would turn it
  // inside out, so it becomes straight.
  const uint16_t k = AddPLine(p, l, {{0, -10, 0}, {0, 0, -1}, {0, 4, 0}, {0, 14, 0}});
  p.OffsetPLine(l, k, 3, 0);
  ASSERT_EQ(p.PLineVCount(l, k), 4);
  EXPECT_EQ(p.PLineBulge(l, k, 1), 0);
  // A counter-clockwise quarter circle of radius 10 offset to its right (outwards): radius 11,
  // the same angle.
  const double b = std::tan(M_PI / 8);
  const uint16_t q = AddPLine(p, l, {{0, 0, b}, {10, 10, 0}});
  CGeoArc before;
  ASSERT_TRUE(p.GetPLineBulgeArc(l, q, 0, before));
  p.OffsetPLine(l, q, 1, 0);
  CGeoArc after;
  ASSERT_TRUE(p.GetPLineBulgeArc(l, q, 0, after));
  EXPECT_NEAR(after.Radius(), 11, 1e-9);
  EXPECT_NEAR(p.PLineBulge(l, q, 0), b, 1e-12);
  EXPECT_NEAR(after.CentrePt().Northing(), before.CentrePt().Northing(), 1e-9);
  EXPECT_NEAR(after.CentrePt().Easting(), before.CentrePt().Easting(), 1e-9);
  // Too few vertices: nothing.
  const uint16_t single = AddPLine(p, l, {{0, 0, 0}});
  p.OffsetPLine(l, single, 1, 0);
  EXPECT_EQ(p.PLineNEZ(l, single, 0).easting, 0);
}

// An alignment builder that records what it is given.
struct Recorder : CPJXAlignmentBuilder {
  double interval = 0, startN = 0, startE = 0;
  std::vector<int> horizontals; // 0 line, 1 arc
  std::vector<double> lengths;
  std::vector<std::pair<double, double>> verticals;
  void SetPOBInfo(double, double n, double e, double i, bool) override {
    startN = n;
    startE = e;
    interval = i;
  }
  void AddHorizontalLine(CGeoLine &line) override {
    horizontals.push_back(0);
    lengths.push_back(line.GridHDistance());
  }
  void AddHorizontalArc(CGeoArc &arc) override {
    horizontals.push_back(1);
    lengths.push_back(arc.GridArcLength());
  }
  bool AddVerticalPoint(double station, double elevation) override {
    if (!verticals.empty() && station <= verticals.back().first) return false;
    verticals.emplace_back(station, elevation);
    return true;
  }
};

TEST(CPJXFileAlignments, FromAPolylineAndFromSelectedPoints) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t k = p.CreateNewPLine(l, 1, 0, 0);
  p.AddPLineVertex(l, k, geo_nee{0, 0, 100}, 1);
  p.AddPLineVertex(l, k, geo_nee{0, 10, 101}, 0);
  p.AddPLineVertex(l, k, geo_nee{20, 10, 103}, 0);
  Recorder road;
  p.ConvertPolylineToRoad(l, k, road, geo_null);
  EXPECT_EQ(road.interval, 3.048);
  EXPECT_EQ(road.horizontals, (std::vector<int>{1, 0}));
  ASSERT_EQ(road.verticals.size(), 3u);
  EXPECT_NEAR(road.verticals[1].first, 5 * M_PI, 1e-9);
  EXPECT_NEAR(road.verticals[2].first, 5 * M_PI + 20, 1e-9);
  EXPECT_EQ(road.verticals[2].second, 103);

  p.AddNEZ(geo_nee{0, 0, 1}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{0, 30, 2}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{40, 30, 3}, l, 0, 1, 0);
  for (uint32_t i : {0u, 1u, 2u}) p.SelectPoint(l, i, pjxfile_CurrentSelection);
  Recorder fromPoints;
  p.CreateAlignmentFromSelectedPoints(fromPoints);
  EXPECT_EQ(fromPoints.horizontals, (std::vector<int>{0, 0}));
  EXPECT_EQ(fromPoints.verticals, (std::vector<std::pair<double, double>>{{0, 1}, {30, 2}, {70, 3}}));
}

TEST(CPJXFileJoin, TheSelectedPolylinesJoinTheFirst) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t first = AddPLine(p, l, {{0, 0, 0.5}, {0, 10, 0}});
  const uint16_t ring = AddPLine(p, l, {{10, 10, 0}, {10, 20, 0}, {20, 20, 0.3}}, true);
  p.SelectPLine(l, first);
  p.SelectPLine(l, ring);
  EXPECT_EQ(p.JoinSelectedPLines(), first);
  ExpectVertices(p, l, first, {{0, 0, 0.5}, {0, 10, 0}, {10, 10, 0}, {10, 20, 0}, {20, 20, 0.3}, {10, 10, 0}});
  EXPECT_EQ(p.PLineFlags(l, ring) & pjxfile_PLineDeleted, pjxfile_PLineDeleted);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.PLineFlags(l, first) & pjxfile_PLineSelected, pjxfile_PLineSelected);
}

} // namespace
