// The table of surface kinds: each row makes, copies and evaluates surfaces of its own class,
// in the order in which files are probed; a surface that gives a kind's number without being of
// its class is handled as one without the kind's operations.
#include "anysurface/SurfaceKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "surfaces/CGeoGrid.h"

namespace {

TEST(SurfaceKinds, EachRowDescribesItsOwnClassInProbingOrder) {
  const geosurf_SurfaceType order[] = {geosurf_TIN, geosurf_Plane, geosurf_Road, geosurf_CutFillTIN, geosurf_ZGrid};
  ASSERT_EQ(geosurf_Kinds().size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    const geosurf_Kind &kind = geosurf_Kinds()[i];
    SCOPED_TRACE(kind.type);
    EXPECT_EQ(kind.type, order[i]);
    EXPECT_EQ(geosurf_FindKind(kind.type), &kind);
    std::unique_ptr<CGeoSurfaceImpl> surface(kind.create());
    EXPECT_EQ(surface->GetSurfaceType(), kind.type);
    EXPECT_EQ(std::u16string_view(surface->GetFileExtension()), std::u16string_view(kind.extension));
    std::unique_ptr<CGeoSurfaceImpl> copy(kind.copy(*surface));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSurfaceType(), kind.type);
    std::unique_ptr<CGeoSurfaceEvaluator> evaluator(kind.iterator(*surface));
    ASSERT_NE(evaluator, nullptr);
    EXPECT_NE(evaluator->Child(), nullptr);
  }
  EXPECT_EQ(geosurf_FindKind(geosurf_None), nullptr);
}

TEST(SurfaceKinds, PlainGridIsNotTakenForAZGrid) {
  auto *grid = new CGeoGrid; // gives the z-grid's kind number
  CGeoSurface holder(grid, geosurf_ZGrid);
  EXPECT_EQ(holder.Type(), geosurf_ZGrid);
  geosurf_Error error = geosurf_NoError;
  EXPECT_EQ(holder.Write(u"never-written.grx", &error), 0);
  EXPECT_EQ(error, geosurf_CannotCreate);
  EXPECT_TRUE(geo_is_null(holder.MinEasting()));
  EXPECT_EQ(holder.IsModified(), 0);
  CGeoSurfaceIterator iterator;
  iterator.Set(&holder);
  EXPECT_EQ(iterator.Child(), nullptr);
  iterator.Reset();
}

} // namespace
