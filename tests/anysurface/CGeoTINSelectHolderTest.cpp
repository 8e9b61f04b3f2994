// TIN selection and isolation through the surface holder.
#include <gtest/gtest.h>

#include <set>

#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

TEST(CGeoTINIsolation, HolderForwardsToTheTin) {
  auto *tin = new CGeoTIN;
  GridMesh(*tin, 3, 3, 10, Tilted);
  // The test never deletes tin and still reads it after the hand-over, so the holder has to work
  // on this very object, not on a copy.
  CGeoSurface holder(tin, geosurf_TIN);
  EXPECT_TRUE(holder.CanBeIsolated());
  EXPECT_TRUE(holder.IsolateSurfaceRegion(geo_nee{5, 5, 0}, 0.01, 0, 0, geo_null));
  EXPECT_TRUE(holder.SurfaceIsIsolated());
  // One start point is enough to isolate the whole mesh, and the result is read from the TIN
  // itself to show the call got through.
  EXPECT_EQ(tin->IsolatedTriangles().size(), tin->NumberOfTriangles());
  holder.StopSurfaceIsolation();
  EXPECT_FALSE(holder.SurfaceIsIsolated());
}

TEST(CGeoTINSelection, SelectingOneTriangleKeepsListAndFlagsTogether) {
  CGeoTIN tin;
  GridMesh(tin, 2, 2, 10, Tilted);
  EXPECT_EQ(tin.SelectTriangle(3), 1);
  EXPECT_EQ(tin.SelectTriangle(3), 0); // already selected
  // The triangle count is one past the last index, so nothing is selected and the result is 0.
  EXPECT_EQ(tin.SelectTriangle(tin.NumberOfTriangles()), 0);
  EXPECT_EQ(tin.SelectTriangle(5), 1);
  EXPECT_EQ(tin.SelectedTriangles(), (vrx_lib::vlVector<uint32_t>{3, 5}));
  // A set, so an edge shared by both triangles counts once.
  std::set<uint32_t> edges;
  for (uint32_t t : {3u, 5u}) {
    EXPECT_TRUE(tin.NthTriangle(t)->flags & geotin_TriangleSelected);
    for (uint32_t e : tin.NthTriangle(t)->edge) edges.insert(e);
  }
  // Equality also proves that no edge outside triangles 3 and 5 carries the flag.
  EXPECT_EQ(Flagged(tin, geotin_EdgeSelected), edges);
  // Selecting triangles flags their edges but leaves the list of selected edges empty.
  EXPECT_TRUE(tin.SelectedEdges().empty());

  tin.ClearSelection();
  EXPECT_TRUE(tin.SelectedTriangles().empty());
  EXPECT_TRUE(Flagged(tin, geotin_EdgeSelected).empty());
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) EXPECT_FALSE(tin.NthTriangle(t)->flags & geotin_TriangleSelected);

  // Through the holder.
  auto *held = new CGeoTIN;
  GridMesh(*held, 2, 2, 10, Tilted);
  held->SelectTriangle(0);
  CGeoSurface holder(held, geosurf_TIN);
  holder.ClearSelection();
  EXPECT_TRUE(held->SelectedTriangles().empty());
}

} // namespace
