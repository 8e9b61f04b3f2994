// The one check of a TIN's indices: every builder and the reader leave them sound, and each kind
// of index out of place is caught.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

TEST(TinIndices, EachKindOfBadIndexIsCaught) {
  const std::vector<geo_nee> corners = SquareWithHole();
  const uint32_t far = 1000;
  const std::vector<std::pair<const char *, std::function<void(TestTIN &)>>> cases = {
      {"triangle vertex", [&](TestTIN &t) { t.NthTriangle(2)->vertex[1] = far; }},
      {"triangle edge", [&](TestTIN &t) { t.NthTriangle(2)->edge[0] = far; }},
      {"edge point", [&](TestTIN &t) { t.NthEdge(1)->secondPoint = far; }},
      {"edge triangle", [&](TestTIN &t) { t.NthEdge(1)->secondTriangle = far; }},
      {"segment point", [&](TestTIN &t) { t.NthSegment(0)->firstPoint = far; }},
      {"ring point", [&](TestTIN &t) { t.NthHole(0)->ringPoints[1] = far; }},
  };
  for (const auto &[what, spoil] : cases) {
    SCOPED_TRACE(what);
    TestTIN tin;
    ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
    ASSERT_GT(tin.NumberOfLineSegments(), 0u);
    ASSERT_EQ(tin.NumberOfHoles(), 1u);
    EXPECT_TRUE(tin.IndicesValid());
    spoil(tin);
    EXPECT_FALSE(tin.IndicesValid());
  }
  // An invalid triangle (first vertex 0xFFFFFFFF) is allowed, whatever its other fields hold.
  TestTIN tin;
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  tin.NthTriangle(3)->vertex[0] = geo_no_index;
  tin.NthTriangle(3)->vertex[2] = far;
  EXPECT_TRUE(tin.IndicesValid());
}

} // namespace
