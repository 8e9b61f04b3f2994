/*
 * Checks the region type's rectangle lists, its set operations and its moves. Fixed cases pin down
 * the one list of rectangles that a set of points is stored as, which is what lets EqualRgn
 * compare regions built in different ways. Random cases then compare CombineRgn with a plain point
 * test on the source rectangles, so the expected answer does not depend on the region code.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/Region.h"

namespace {

// Membership of every point of a small grid, worked out from the rectangles directly.
bool InRects(const std::vector<CRect> &rects, int x, int y) {
  // PtInRect takes in the left and top edges but not the right and bottom ones, so {0, 0, 1, 1}
  // holds just the point 0,0.
  for (const CRect &r : rects)
    if (r.PtInRect(CPoint(x, y))) return true;
  return false;
}

TEST(Region, RowRunsBecomeBandsInOneNormalForm) {
  // Runs of two rows that line up merge into one band; a run that touches another joins it.
  const RECT runs[] = {{0, 0, 1, 1}, {2, 0, 4, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {3, 1, 4, 2}, {5, 5, 5, 9}};
  CRgn rgn;
  ASSERT_TRUE(rgn.CreateFromRects(runs, std::size(runs)));
  // In the second row 2..3 and 3..4 join to 2..4, which matches the run above. The zero-width run
  // at x = 5 adds nothing, nor does it stretch the box below.
  EXPECT_EQ((std::vector<CRect>{{0, 0, 1, 2}, {2, 0, 4, 2}}), rgn.GetRects());
  EXPECT_EQ(COMPLEXREGION, rgn.Kind());
  RECT box;
  EXPECT_EQ(COMPLEXREGION, rgn.GetRgnBox(&box));
  EXPECT_EQ(CRect(0, 0, 4, 2), CRect(box));

  CRgn same;
  same.CreateRectRgn(0, 0, 4, 2);
  CRgn hole;
  hole.CreateRectRgn(1, 0, 2, 2);
  // Cutting column 1 out of the 4 by 2 block leaves the same two bands, here with the destination
  // also being the first source.
  EXPECT_EQ(COMPLEXREGION, same.CombineRgn(&same, &hole, RGN_DIFF));
  EXPECT_TRUE(same.EqualRgn(&rgn));

  CRgn empty;
  // A CRgn that was never given a region is an error, while one created from no rectangles is a
  // valid empty region.
  EXPECT_EQ(RGN_ERROR, empty.Kind());
  EXPECT_FALSE(empty.EqualRgn(&rgn));
  ASSERT_TRUE(empty.CreateFromRects(nullptr, 0));
  EXPECT_EQ(NULLREGION, empty.Kind());
  EXPECT_EQ(RGN_ERROR, empty.CombineRgn(&rgn, nullptr, RGN_OR)); // the second source is missing
}

TEST(Region, CombinationsAgreeWithPointByPointMembership) {
  // The fixed seed repeats the same sequence on each run, so a reported round can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coord(0, 12);
  auto randomRects = [&](int n) {
    std::vector<CRect> rects;
    for (int i = 0; i < n; ++i) {
      int l = coord(random), r = coord(random), t = coord(random), b = coord(random);
      // Sorting the coordinates keeps each rectangle normalized; equal ones give an empty
      // rectangle, which is a wanted case.
      rects.emplace_back(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
    }
    return rects;
  };
  for (int round = 0; round < 40; ++round) {
    const auto ra = randomRects(1 + round % 5), rb = randomRects(1 + round % 3);
    CRgn a, b;
    a.CreateFromRects(ra.data(), ra.size());
    b.CreateFromRects(rb.data(), rb.size());
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
      CRgn c;
      ASSERT_NE(RGN_ERROR, c.CombineRgn(&a, &b, mode));
      // The grid reaches one step beyond the coordinates 0..12, so points outside on each side are
      // tested too.
      for (int y = -1; y <= 13; ++y)
        for (int x = -1; x <= 13; ++x) {
          const bool ina = InRects(ra, x, y), inb = InRects(rb, x, y);
          const bool want = mode == RGN_AND ? ina && inb : mode == RGN_OR ? ina || inb : mode == RGN_XOR ? ina != inb : ina && !inb;
          ASSERT_EQ(want, static_cast<bool>(c.PtInRegion(x, y))) << round << " mode " << mode << " at " << x << "," << y;
        }
      // The listed rectangles make the same region again.
      const auto rects = c.GetRects();
      CRgn again;
      again.CreateFromRects(rects.data(), rects.size());
      EXPECT_TRUE(again.EqualRgn(&c));
    }
    // A region may be combined into itself.
    CRgn self;
    self.CopyRgn(&a);
    self.CombineRgn(&self, &b, RGN_OR);
    CRgn expected;
    expected.CombineRgn(&a, &b, RGN_OR);
    EXPECT_TRUE(self.EqualRgn(&expected));
  }
}

TEST(Region, OffsetsStayInRange) {
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, 2, 2);
  EXPECT_EQ(SIMPLEREGION, rgn.OffsetRgn(5, -3));
  EXPECT_EQ((std::vector<CRect>{{5, -3, 7, -1}}), rgn.GetRects());
  // The right edge 7 + INT32_MAX does not fit in 32 bits; the refused move must leave the
  // rectangle where it was.
  EXPECT_EQ(RGN_ERROR, rgn.OffsetRgn(INT32_MAX, 0));
  EXPECT_EQ((std::vector<CRect>{{5, -3, 7, -1}}), rgn.GetRects());
}

} // namespace
