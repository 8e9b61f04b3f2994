#include "project/CEdge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace {


// A project's polylines as far as the edge index reads them.
struct Polylines : CPLineVertexSource {
  std::vector<std::vector<std::vector<pjxfile_PLVertex>>> layers;

  int GetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, pjxfile_PLVertex &out) override {
    if (layer >= layers.size() || pline >= layers[layer].size() || vertex >= layers[layer][pline].size()) return 0;
    out = layers[layer][pline][vertex];
    return 1;
  }
  // One polyline of two vertices on layer 0; returns its index.
  uint16_t AddSegment(double n1, double e1, double n2, double e2, double bulge) {
    if (layers.empty()) layers.resize(1);
    layers[0].push_back({{{n1, e1, 0}, bulge, 0}, {{n2, e2, 0}, 0, 0}});
    return static_cast<uint16_t>(layers[0].size() - 1);
  }
};

yaqt::CRect Measure(Polylines &src, uint16_t pline) {
  yaqt::CRect r;
  CEdge(0, pline, 0, 1).MBR(r, &src);
  return r;
}

void ExpectRect(const yaqt::CRect &r, double l, double t, double rt, double b, double tol = 1e-12) {
  EXPECT_NEAR(r.left, l, tol);
  EXPECT_NEAR(r.top, t, tol);
  EXPECT_NEAR(r.right, rt, tol);
  EXPECT_NEAR(r.bottom, b, tol);
}

TEST(CEdge, IndicesKeepTheirLow16Bits) {
  CEdge e(2, 0x12345, 7, 8);
  EXPECT_EQ(e.Layer(), 2);
  EXPECT_EQ(e.Polyline(), 0x2345);
  EXPECT_EQ(e.StartVertex(), 7);
  EXPECT_EQ(e.EndVertex(), 8);
  e.SetLayer(1);
  EXPECT_EQ(e.Layer(), 1);
}

TEST(CEdge, RectangleOfStraightSegmentsAndArcs) {
  Polylines src;
  // Straight: the box of the two vertices.
  ExpectRect(Measure(src, src.AddSegment(0, 0, 10, 5, 0)), 0, 10, 5, 0);
  // Half circle from (N 0, E 0) to (N 0, E 10) counter-clockwise: centre (0, 5), radius 5,
  // through the south point.
  ExpectRect(Measure(src, src.AddSegment(0, 0, 0, 10, 1)), 0, 0, 10, -5);
  // Clockwise: through the north point.
  ExpectRect(Measure(src, src.AddSegment(0, 0, 0, 10, -1)), 0, 5, 10, 0);
  // 300 degrees counter-clockwise around (N 100, E 200), radius 10, from 75 to 15 degrees
  // (counted from east towards north): both ends north-east of the centre, the full circle.
  const double d = M_PI / 180;
  ExpectRect(Measure(src, src.AddSegment(100 + 10 * std::sin(75 * d), 200 + 10 * std::cos(75 * d),
                                         100 + 10 * std::sin(15 * d), 200 + 10 * std::cos(15 * d), std::tan(75 * d))),
             190, 110, 210, 90, 1e-9);
  // The same ends the short way round (60 degrees clockwise): only the chord's box.
  const yaqt::CRect shortWay = Measure(src, src.AddSegment(100 + 10 * std::sin(75 * d), 200 + 10 * std::cos(75 * d),
                                                     100 + 10 * std::sin(15 * d), 200 + 10 * std::cos(15 * d),
                                                     -std::tan(15 * d)));
  ExpectRect(shortWay, 200 + 10 * std::cos(75 * d), 100 + 10 * std::sin(75 * d), 200 + 10 * std::cos(15 * d),
             100 + 10 * std::sin(15 * d), 1e-9);
  // A bulge on two coincident vertices has no radius: the point's box.
  ExpectRect(Measure(src, src.AddSegment(3, 4, 3, 4, 1)), 4, 3, 4, 3);
}

TEST(CEdge, ARectangleThatCannotBeMeasuredIsLeftAlone) {
  Polylines src;
  src.AddSegment(0, 0, 10, 5, 0);
  const yaqt::CRect before(1, 2, 3, 4);
  for (CEdge e : {CEdge(0, 0, 0, 2), CEdge(0, 1, 0, 1), CEdge(1, 0, 0, 1)}) {
    yaqt::CRect r = before;
    e.MBR(r, &src);
    ExpectRect(r, 1, 2, 3, 4);
  }
  yaqt::CRect r = before;
  CEdge(0, 0, 0, 1).MBR(r, nullptr);
  ExpectRect(r, 1, 2, 3, 4);
}

// Random arcs: the rectangle equals the box of many points along the arc.
TEST(CEdge, ArcRectangleBoundsTheArcTightly) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  Polylines src;
  for (int k = 0; k < 500; ++k) {
    const double cN = unit(rng) * 1000, cE = unit(rng) * 1000, r = 0.5 + unit(rng) * 100;
    const double start = unit(rng) * 2 * M_PI, sweep = (0.05 + unit(rng) * 1.9) * M_PI;
    const bool ccw = unit(rng) < 0.5;
    const double end = ccw ? start + sweep : start - sweep; // angles from east, counter-clockwise
    auto at = [&](double a) { return std::pair{cN + r * std::sin(a), cE + r * std::cos(a)}; };
    auto [n1, e1] = at(start);
    auto [n2, e2] = at(end);
    const double bulge = (ccw ? 1 : -1) * std::tan(sweep / 4);
    const yaqt::CRect got = Measure(src, src.AddSegment(n1, e1, n2, e2, bulge));
    yaqt::CRect box(e1, n1, e1, n1);
    for (int i = 1; i <= 20000; ++i) {
      auto [n, e] = at(start + (end - start) * i / 20000);
      box.left = std::min(box.left, e);
      box.right = std::max(box.right, e);
      box.top = std::max(box.top, n);
      box.bottom = std::min(box.bottom, n);
    }
    const double tol = 1e-6 * r + 1e-9;
    ExpectRect(got, box.left, box.top, box.right, box.bottom, tol);
  }
}

// Each index measures its edges against its own project, so two projects can be indexed at
// the same time; the edges are measured again whenever a node pushes them down. The projects
// share one area with their polylines in opposite orders, so an edge measured in the wrong
// project would be filed where the other project's polyline of that index lies.
TEST(CEdge, TwoProjectsIndexedAtOnce) {
  Polylines a, b;
  using Index = yaqt::CQuadTree<CEdge, 256>;
  Index ia, ib;
  ia.SetItemContext(&a);
  ib.SetItemContext(&b);
  EXPECT_EQ(ia.GetItemContext(), &a);
  const int n = 600;
  auto x = [](int i) { return (i % 30) * 20.0; };
  auto y = [](int i) { return (i / 30) * 20.0; };
  for (int i = 0; i < n; ++i) {
    for (auto [src, index, slot] : {std::tuple{&a, &ia, i}, std::tuple{&b, &ib, n - 1 - i}}) {
      const uint16_t p = src->AddSegment(y(slot), x(slot), y(slot) + 3, x(slot) + 4, 0);
      CEdge *edge = new CEdge(0, p, 0, 1);
      yaqt::CRect r;
      edge->MBR(r, src);
      ASSERT_TRUE(index->Insert(edge, r));
    }
  }
  yaqt::CSelection<CEdge, 256> sel;
  for (auto [index, reversed] : {std::tuple{&ia, false}, std::tuple{&ib, true}}) {
    // The edges went below the root: the pushdown measured them.
    ASSERT_TRUE(index->GetRoot()->IsSplit());
    for (int slot = 0; slot < n; ++slot) {
      index->Search(yaqt::CRect(x(slot) + 1, y(slot) + 2, x(slot) + 2, y(slot) + 1), 0, &sel);
      const int expected = reversed ? n - 1 - slot : slot;
      int hits = 0;
      for (const CEdge *e : sel) hits += e->Polyline() == expected;
      ASSERT_EQ(hits, 1) << slot;
    }
  }
}

} // namespace
