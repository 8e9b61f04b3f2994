// The plan-vector quarters that the project's polyline edge index uses for arcs.
#include "project/GeoQuadrant.h"

#include <gtest/gtest.h>

namespace {

TEST(GeoQuadrant, QuartersClockwiseFromNorthEast) {
  struct Case {
    double n, e;
    int quadrant;
  } cases[] = {{0, 0, 0}, {-1, 0, 1}, {-1, -1, 2}, {0, -1, 3}, {5, 3, 0}, {-0.0, -2, 3}};
  for (const Case &c : cases) {
    pjxfile_PLVertex v{};
    v.position = {c.n, c.e, 0};
    EXPECT_EQ(geo_quadrant(v), c.quadrant) << c.n << " " << c.e;
  }
}

} // namespace
