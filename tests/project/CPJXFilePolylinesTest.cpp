// Polylines of the project and their edge index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoPolyLine.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using Edge = std::tuple<int, int, int, int>;

// A polyline of the given vertices (northing, easting, elevation, bulge) on the layer.
uint16_t AddPLine3D(CPJXFile &p, uint16_t layer, std::initializer_list<std::array<double, 4>> vertices, bool closed = false) {
  const uint16_t pline = p.CreateNewPLine(layer, 1, 0, 0);
  for (const auto &v : vertices) p.AddPLineVertex(layer, pline, geo_nee{v[0], v[1], v[2]}, v[3]);
  if (closed) p.ClosePLine(layer, pline);
  return pline;
}

std::vector<double> Bulges(CPJXFile &p, uint16_t layer, uint16_t pline) {
  std::vector<double> out;
  for (uint16_t v = 0; v < p.PLineVCount(layer, pline); ++v) out.push_back(p.PLineBulge(layer, pline, v));
  return out;
}

yaqt::CRect Rect(CPJXFile &p, uint16_t layer, uint16_t pline, uint16_t start, uint16_t end) {
  yaqt::CRect r;
  CEdge(layer, pline, start, end).MBR(r, &p);
  return r;
}

TEST(CPJXFilePolylines, HalfCircleByBulge) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t ccw = AddPLine3D(p, l, {{0, 0, 0, 1}, {0, 10, 0, 0}});
  const uint16_t cw = AddPLine3D(p, l, {{0, 0, 0, -1}, {0, 10, 0, 0}});
  EXPECT_DOUBLE_EQ(p.PLineBulgeAngle(l, ccw, 0), M_PI);
  EXPECT_DOUBLE_EQ(p.PLineBulgeRadius(l, ccw, 0), 5);
  EXPECT_DOUBLE_EQ(p.PLineLength(l, ccw, false), 5 * M_PI);
  EXPECT_EQ(p.PLineBulgeDirection(l, ccw, 0), geodef_Left);
  EXPECT_EQ(p.PLineBulgeDirection(l, cw, 0), geodef_Right);
  CGeoArc arc;
  ASSERT_TRUE(p.GetPLineBulgeArc(l, ccw, 0, arc));
  EXPECT_NEAR(arc.CentrePt().Northing(), 0, 1e-12);
  EXPECT_NEAR(arc.CentrePt().Easting(), 5, 1e-12);
  // The edge rectangles: through the south point counter-clockwise, the north point clockwise.
  const yaqt::CRect south = Rect(p, l, ccw, 0, 1), north = Rect(p, l, cw, 0, 1);
  EXPECT_EQ(std::tuple(south.left, south.top, south.right, south.bottom), std::tuple(0.0, 0.0, 10.0, -5.0));
  EXPECT_NEAR(north.top, 5, 1e-12);
  EXPECT_EQ(std::tuple(north.left, north.right, north.bottom), std::tuple(0.0, 10.0, 0.0));
  const yaqt::CRect straight = Rect(p, l, AddPLine3D(p, l, {{0, 0, 0, 0}, {10, 5, 0, 0}}), 0, 1);
  EXPECT_EQ(std::tuple(straight.left, straight.top, straight.right, straight.bottom), std::tuple(0.0, 10.0, 5.0, 0.0));
  // A straight segment has no arc; nor has a radius below 1 mm.
  const uint16_t tiny = AddPLine3D(p, l, {{0, 0, 0, 0}, {0, 0.001, 0, 0.5}, {0, 0, 0, 0}});
  EXPECT_EQ(p.PLineBulgeRadius(l, tiny, 0), 2e100);
  EXPECT_FALSE(p.GetPLineBulgeArc(l, tiny, 0, arc));
  EXPECT_FALSE(p.GetPLineBulgeArc(l, tiny, 1, arc));
}

// The arc of a bulge against the DXF convention (the centre of the arc from start to end for
// bulge b, with x east and y north: at radius d (1 + b^2) / 4b from the start, in the
// direction of the chord turned by pi/2 - 2 atan b).
TEST(CPJXFilePolylines, ArcsAgreeWithTheDxfBulgeConvention) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-500, 500), bulge(-3, 3);
  for (int i = 0; i < 500; ++i) {
    const geo_nee a{coord(rng), coord(rng), 0}, b{coord(rng), coord(rng), 0};
    double bg = bulge(rng);
    if (std::fabs(bg) < 0.01) bg = 0.5;
    CGeoArc arc;
    ASSERT_TRUE(CPJXFile::BulgeArc(a, b, bg, arc));
    const double dx = b.easting - a.easting, dy = b.northing - a.northing, d = std::hypot(dx, dy);
    const double r = d * (1 + bg * bg) / 4 / bg;
    const double dir = std::atan2(dy, dx) + (M_PI / 2 - 2 * std::atan(bg));
    const double cx = a.easting + r * std::cos(dir), cy = a.northing + r * std::sin(dir);
    const double tol = 1e-7 * (1 + std::fabs(r));
    EXPECT_NEAR(arc.Radius(), std::fabs(r), tol);
    EXPECT_NEAR(arc.CentrePt().Easting(), cx, tol);
    EXPECT_NEAR(arc.CentrePt().Northing(), cy, tol);
    EXPECT_EQ(arc.Direction(), bg > 0 ? geodef_Left : geodef_Right);
    EXPECT_NEAR(arc.Angle(), 4 * std::atan(std::fabs(bg)), 1e-9);
  }
}

TEST(CPJXFilePolylines, ReversingKeepsEveryArc) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t open = AddPLine3D(p, l, {{0, 0, 0, 0.5}, {0, 10, 0, 0}, {5, 10, 0, 0}});
  p.ReversePLine(l, open);
  EXPECT_EQ(Bulges(p, l, open), (std::vector<double>{0, -0.5, 0}));
  EXPECT_EQ(p.PLineNEZ(l, open, 0).northing, 5);
  // A closed polyline: every arc, the closing one included, keeps its centre.
  const uint16_t closed = AddPLine3D(p, l, {{0, 0, 0, 0.3}, {0, 10, 0, -0.2}, {8, 10, 0, 0.4}}, true);
  std::vector<std::pair<double, double>> centres;
  for (uint16_t v = 0; v < 3; ++v) {
    CGeoArc arc;
    ASSERT_TRUE(p.GetPLineBulgeArc(l, closed, v, arc));
    centres.emplace_back(arc.CentrePt().Northing(), arc.CentrePt().Easting());
  }
  p.ReversePLine(l, closed);
  EXPECT_EQ(Bulges(p, l, closed), (std::vector<double>{0.2, -0.3, -0.4}));
  for (uint16_t v = 0; v < 3; ++v) {
    CGeoArc arc;
    ASSERT_TRUE(p.GetPLineBulgeArc(l, closed, v, arc));
    // New segment v runs along old segment 1 - v (mod 3) backwards.
    const auto [n, e] = centres[(4 - v) % 3];
    EXPECT_NEAR(arc.CentrePt().Northing(), n, 1e-9);
    EXPECT_NEAR(arc.CentrePt().Easting(), e, 1e-9);
  }
}

TEST(CPJXFilePolylines, LengthsAzimuthsAndGrades) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t square = AddPLine3D(p, l, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}});
  EXPECT_DOUBLE_EQ(p.PLineLength(l, square, false), 30);
  EXPECT_EQ(p.PLineVLength(l, square, 3, false), 0); // the last vertex of an open polyline
  p.ClosePLine(l, square);
  EXPECT_DOUBLE_EQ(p.PLineLength(l, square, false), 40);
  EXPECT_DOUBLE_EQ(p.PLineVLength(l, square, 3, false), 10);
  EXPECT_DOUBLE_EQ(p.PLineVAzimuth(l, square, 1), M_PI / 2);
  // A vertical segment counts its height; a sloping one its slope length.
  const uint16_t shaft = AddPLine3D(p, l, {{0, 0, 0, 0}, {0, 0, 7, 0}, {3, 0, 11, 0}});
  EXPECT_DOUBLE_EQ(p.PLineLength(l, shaft, false), 3);
  EXPECT_DOUBLE_EQ(p.PLineLength(l, shaft, true), 12);
  EXPECT_DOUBLE_EQ(p.PLineVGrade(l, shaft, 1), std::atan(4.0 / 3));
  EXPECT_DOUBLE_EQ(p.PLineVGrade(l, shaft, 0), M_PI / 2);
  // A counter-clockwise half circle from its west point to its east point sets off south.
  const uint16_t half = AddPLine3D(p, l, {{0, 0, 0, 1}, {0, 10, 0, 0}});
  EXPECT_NEAR(p.PLineVAzimuth(l, half, 0), M_PI, 1e-12);
  EXPECT_EQ(p.PLineLength(l, 99, false), 0);
  EXPECT_EQ(p.PLineVLength(l, half, 7, false), 0);
}

TEST(CPJXFilePolylines, FindingDensifyingAndConverting) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t gone = AddPLine3D(p, l, {{0, 0, 0, 0}, {0, 10, 0, 0}});
  const uint16_t line = AddPLine3D(p, l, {{0, 0, 0, 0}, {0, 10, 0, 0}});
  const uint16_t ring = AddPLine3D(p, l, {{20, 0, 0, 0}, {20, 10, 0, 0}, {30, 10, 0, 0}}, true);
  p.DeletePLine(l, gone);
  EXPECT_EQ(p.FindPLine(l, geo_nee{0.05, 5, 0}, 0.1), line);
  EXPECT_EQ(p.FindPLine(l, geo_nee{0.5, 5, 0}, 0.1), 0xFFFF);
  EXPECT_EQ(p.FindPLine(l, geo_nee{25, 5, 0}, 0.1), ring); // on the closing segment
  EXPECT_EQ(p.FindPLine(9, geo_nee{0, 5, 0}, 0.1), 0xFFFF);

  // A quarter circle of radius 10 densified for 1 mm: a step of 2 acos(0.9999).
  const double b = std::tan(M_PI / 8);
  const uint16_t quarter = AddPLine3D(p, l, {{0, 0, 0, b}, {10, 10, 0, 0}});
  std::vector<geo_nee> points;
  p.ExplodePLineBulge(l, quarter, 0, 0.001, points);
  const double step = 2 * std::acos(0.9999);
  ASSERT_EQ(points.size(), static_cast<size_t>(std::ceil(M_PI / 2 / step)) + 1);
  EXPECT_EQ(points.front().easting, 0);
  EXPECT_EQ(points.back().easting, 10);
  EXPECT_EQ(points.back().northing, 10);
  // Centre (10, 0): every point on the circle, each step apart.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_NEAR(std::hypot(points[i].northing - 10, points[i].easting), 10, 1e-9);
    if (i + 2 < points.size()) {
      EXPECT_NEAR(std::hypot(points[i + 1].northing - points[i].northing, points[i + 1].easting - points[i].easting),
                  20 * std::sin(step / 2), 1e-9);
    }
  }
  p.ExplodePLineBulge(l, quarter, 1, 0.001, points); // the last vertex of an open polyline
  EXPECT_TRUE(points.empty());
  p.ExplodePLineBulge(l, line, 0, 0.001, points);
  EXPECT_TRUE(points.empty());

  CGeoPolyLine converted;
  ASSERT_TRUE(p.PLineToGeoPolyline(l, ring, converted));
  EXPECT_EQ(converted.GetSize(), 3);
  EXPECT_TRUE(converted.IsClosed());
  EXPECT_FALSE(CPJXFile::PLineToGeoPolyline(std::vector<pjxfile_PLVertex>(1), false, converted));
  EXPECT_EQ(converted.GetSize(), 0);
}

TEST(CPJXFilePolylines, ExplodingSettingCopyingAndMoving) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t other = p.CreateNewLayer(u"M", 0, nullptr, nullptr);
  AddPLine3D(p, l, {{0, 0, 0, 0}, {1, 0, 0, 0}});
  const uint16_t triangle = AddPLine3D(p, l, {{0, 0, 0, 0.2}, {0, 10, 0, 0}, {10, 0, 0, 0}}, true);
  p.ExplodePLine(l, triangle);
  ASSERT_EQ(p.NumberOfPLines(l, 1), 4);
  EXPECT_EQ(p.PLineVCount(l, 1), 2);
  EXPECT_EQ(Bulges(p, l, 1), (std::vector<double>{0.2, 0}));
  EXPECT_EQ(p.PLineNEZ(l, 3, 1).easting, 0); // the closing segment back to the first vertex
  EXPECT_EQ(p.PLineClosed(l, 3), 0);

  // Equal ends close the polyline.
  std::vector<pjxfile_PLVertex> v{{{0, 0, 0}, 0, 0}, {{0, 50, 0}, 0, 0}, {{0.0001, 0, 0}, 0, 0}};
  p.SetPLine(l, 0, v);
  EXPECT_EQ(p.PLineClosed(l, 0), 1);
  EXPECT_EQ(p.PLineMaxEasting(l), 50);

  const uint16_t copy = p.CopyPLine(l, 0, other);
  EXPECT_EQ(copy, 0);
  EXPECT_EQ(p.PLineMaxEasting(other), 50);
  EXPECT_EQ(p.CopyPLine(l, 0, 0xFFFF), 0xFFFF);
  EXPECT_EQ(p.CopyPLine(l, 40, other), 0xFFFF);
  ASSERT_EQ(p.MovePolyline(other, copy, 1, 2, 3), 1);
  EXPECT_EQ(p.PLineNEZ(other, copy, 1).easting, 52);
  EXPECT_EQ(p.PLineMinNorthing(other), 1);
  EXPECT_EQ(p.MovePolyline(other, 5, 1, 2, 3), 0);
  p.SetPLineVertex(other, copy, 1, geo_nee{0, -5, 0}, geo_null);
  EXPECT_EQ(p.PLineMinEasting(other), -5);
  p.DeletePLineVertex(other, copy, 1);
  EXPECT_EQ(p.PLineVCount(other, copy), 2);
  EXPECT_EQ(p.PLineMinEasting(other), 2);
  p.DeletePLines(other, false);
  EXPECT_EQ(p.NumberOfPLines(other, 0), 0);
  EXPECT_EQ(p.NumberOfPLines(0xFFFE, 1), 5);
  p.DeletePLines(0xFFFE, true);
  EXPECT_EQ(p.NumberOfPLines(0xFFFE, 1), 0);
  EXPECT_EQ(p.PLineMaxEasting(l), -1e308);
}

TEST(CPJXFilePolylines, AtMost65535PolylinesALayer) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  for (int i = 0; i < 0xFFFF; ++i) ASSERT_EQ(p.CreateNewPLine(l, 1, 0, 0), i);
  EXPECT_EQ(p.CreateNewPLine(l, 1, 0, 0), 0xFFFF);
  EXPECT_EQ(p.NumberOfPLines(l, 1), 0xFFFF);
}

// The index against a brute-force recount: exactly one edge for every segment of every polyline
// that is not deleted, each filed where a search of its own rectangle finds it.
void ExpectIndexMatches(CPJXFile &p) {
  std::vector<Edge> expected, indexed;
  for (uint16_t l = 0; l < p.NumberOfLayers(); ++l) {
    for (uint16_t k = 0; k < p.NumberOfPLines(l, 1); ++k) {
      if (p.PLineFlags(l, k) & pjxfile_PLineDeleted) continue;
      const int n = p.PLineVCount(l, k);
      for (int i = 0; i + 1 < n; ++i) expected.emplace_back(l, k, i, i + 1);
      if (n && p.PLineClosed(l, k)) expected.emplace_back(l, k, n - 1, 0);
    }
  }
  p.PolyLineIndex().ForEachEdge([&](const CEdge &e) {
    indexed.emplace_back(e.Layer(), e.Polyline(), e.StartVertex(), e.EndVertex());
  });
  std::sort(expected.begin(), expected.end());
  std::sort(indexed.begin(), indexed.end());
  ASSERT_EQ(indexed, expected);
  yaqt::CSelection<CEdge, 256> found;
  for (const auto &[l, k, s, e] : expected) {
    yaqt::CRect r = Rect(p, static_cast<uint16_t>(l), static_cast<uint16_t>(k), static_cast<uint16_t>(s),
                         static_cast<uint16_t>(e));
    p.QueryPolylinesUpdate(yaqt::CRect(r.left - 1e-6, r.top + 1e-6, r.right + 1e-6, r.bottom - 1e-6), 0, &found);
    ASSERT_TRUE(std::any_of(found.begin(), found.end(), [&, l = l, k = k, s = s](const CEdge *x) {
      return x->Layer() == l && x->Polyline() == k && x->StartVertex() == s;
    }));
  }
}

TEST(CPJXFilePolylines, TheEdgeIndexFollows10000RandomEdits) {
  std::mt19937_64 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  std::uniform_real_distribution<double> coord(0, 1000), bulge(-2, 2);
  CPJXFile p;
  for (int i = 0; i < 3; ++i) p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  auto position = [&] { return geo_nee{coord(rng), coord(rng), coord(rng) / 10}; };
  auto someBulge = [&] { return pick(3) == 0 ? bulge(rng) : 0.0; };
  for (int edit = 0; edit < 10000; ++edit) {
    const uint16_t layers = p.NumberOfLayers();
    if (layers == 0) {
      p.CreateNewLayer(u"L", 0, nullptr, nullptr);
      continue;
    }
    const uint16_t l = static_cast<uint16_t>(pick(layers));
    const uint16_t plines = p.NumberOfPLines(l, 1);
    const uint16_t k = static_cast<uint16_t>(plines ? pick(plines) : 0);
    const uint16_t n = plines ? p.PLineVCount(l, k) : 0;
    const uint16_t v = static_cast<uint16_t>(n ? pick(n) : 0);
    switch (pick(18)) {
    case 0: p.CreateNewPLine(l, 1, 0, 0); break;
    case 1: case 2: case 3: if (plines) p.AddPLineVertex(l, k, position(), someBulge()); break;
    case 4: if (plines) p.ClosePLine(l, k); break;
    case 5: if (plines) p.UnclosePLine(l, k); break;
    case 6: if (plines) p.ReversePLine(l, k); break;
    case 7: if (n) p.SetPLineVertex(l, k, v, position(), pick(2) ? geo_null : someBulge()); break;
    case 8: if (n) p.DeletePLineVertex(l, k, v); break;
    case 9: if (plines && pick(4) == 0) p.DeletePLine(l, k); break;
    case 10: if (pick(40) == 0) p.DeletePLines(pick(4) ? l : 0xFFFE, pick(2)); break;
    case 11: if (pick(5) == 0) p.PurgeDeletedPLines(); break;
    case 12: if (plines) p.MovePolyline(l, k, coord(rng) / 100, -coord(rng) / 100, 1); break;
    case 13: if (plines) p.CopyPLine(l, k, static_cast<uint16_t>(pick(layers))); break;
    case 14: if (plines && pick(4) == 0) p.ExplodePLine(l, k); break;
    case 15: if (pick(30) == 0) p.CreateNewLayer(u"L", 0, nullptr, nullptr); break;
    case 16: if (pick(60) == 0) p.DeleteLayer(l); break;
    case 17: {
      if (!plines) break;
      std::vector<pjxfile_PLVertex> vs(static_cast<size_t>(2 + pick(4)));
      for (pjxfile_PLVertex &x : vs) x = pjxfile_PLVertex{position(), someBulge(), 0};
      p.SetPLine(l, k, vs);
      break;
    }
    }
    if (edit % 100 == 99) {
      SCOPED_TRACE(edit);
      ASSERT_NO_FATAL_FAILURE(ExpectIndexMatches(p));
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectIndexMatches(p));
  // A copy of the project indexes its own polylines.
  CPJXFile copy;
  copy = p;
  ASSERT_NO_FATAL_FAILURE(ExpectIndexMatches(copy));
  EXPECT_EQ(copy.PolyLineIndex().Project(), &copy);
}

TEST(CPJXFilePolylines, DeletingALayerRenumbersItsEdges) {
  CPJXFile p;
  for (int i = 0; i < 4; ++i) {
    const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
    AddPLine3D(p, l, {{0, 0, 0, 0}, {i + 1.0, 0, 0, 0}});
  }
  p.DeleteLayer(2);
  std::vector<Edge> edges;
  p.PolyLineIndex().ForEachEdge([&](const CEdge &e) { edges.emplace_back(e.Layer(), e.Polyline(), e.StartVertex(), e.EndVertex()); });
  std::sort(edges.begin(), edges.end());
  EXPECT_EQ(edges, (std::vector<Edge>{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}}));
  EXPECT_EQ(p.PLineNEZ(2, 0, 1).northing, 4); // former layer 3
  // One vertex: no edge when open, the edge (0, 0) when closed.
  const uint16_t single = AddPLine3D(p, 0, {{5, 5, 0, 0}});
  size_t count = 0;
  p.PolyLineIndex().ForEachEdge([&](const CEdge &e) { count += e.Polyline() == single && e.Layer() == 0; });
  EXPECT_EQ(count, 0u);
  p.ClosePLine(0, single);
  ASSERT_NO_FATAL_FAILURE(ExpectIndexMatches(p));
}

} // namespace
