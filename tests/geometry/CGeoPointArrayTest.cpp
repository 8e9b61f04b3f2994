// The point array: both sets of names over one storage, range checks, and the cached extents
// and their dirty flag.
#include <gtest/gtest.h>

#include <stdexcept>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPointArray.h"

// Each test fills an array with points given as northing, easting, elevation and reads the extents
// back between changes. Those reads matter: they leave computed extents behind, so a later change
// that failed to invalidate them would show up as an old value. An empty array answers with the
// seeds, minimum 1e108 and maximum -1e108, which the first real coordinate replaces.
TEST(CGeoPointArray, EmptyArrayReportsTheSeeds) {
  CGeoPointArray a;
  EXPECT_EQ(a.MinEasting(), 1e108);
  EXPECT_EQ(a.MaxEasting(), -1e108);
  EXPECT_EQ(a.MinElevation(), 1e108);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetUpperBound(), -1);
  a.Add(CGeoPoint()); // a point without a grid form changes nothing
  EXPECT_EQ(a.MaxNorthing(), -1e108);
}

TEST(CGeoPointArray, ExtentsFollowEveryChange) {
  CGeoPointArray a;
  a.Add(CGeoPoint(10.0, 20.0, geo_null));
  a.push_back(CGeoPoint(30.0, 40.0, 5.0));
  EXPECT_EQ(a.MinEasting(), 20.0);
  EXPECT_EQ(a.MaxEasting(), 40.0);
  EXPECT_EQ(a.MinNorthing(), 10.0);
  EXPECT_EQ(a.MaxNorthing(), 30.0);
  EXPECT_EQ(a.MinElevation(), 5.0);
  EXPECT_EQ(a.MaxElevation(), 5.0);

  a.InsertAt(0, CGeoPoint(-1.0, 50.0, 7.0));
  EXPECT_EQ(a.MaxEasting(), 50.0);
  EXPECT_EQ(a.MinNorthing(), -1.0);
  a.RemoveAt(0);
  EXPECT_EQ(a.MaxEasting(), 40.0);
  a.RemoveAt(1);
  EXPECT_EQ(a.MaxEasting(), 20.0);
  // The remaining point has no elevation, and unknown values do not enter the extents, so the
  // maximum is back at its seed.
  EXPECT_EQ(a.MaxElevation(), -1e108);

  // A point changed through the non-const access is seen.
  a.GetAt(0).SetGrid(1.0, 2.0, 3.0);
  // The read above cached 20; handing out a non-const reference must be enough to drop it.
  EXPECT_EQ(a.MaxEasting(), 2.0);
  a[0].SetGrid(4.0, 5.0, 6.0);
  EXPECT_EQ(a.MaxElevation(), 6.0);
  a.SetAt(0, CGeoPoint(7.0, 8.0, 9.0));
  EXPECT_EQ(a.MinNorthing(), 7.0);

  CGeo7PTrans shift(1.0, 0.0, 0.0);
  a.GridTransform(shift);
  // The shift's X is easting, so 8 becomes 9.
  EXPECT_EQ(a.MaxEasting(), 9.0);

  a.SetSize(3);
  EXPECT_EQ(a.GetCount(), 3);
  // The two points added by SetSize have no grid coordinates and leave the extents alone.
  EXPECT_EQ(a.MaxEasting(), 9.0);
  a.RemoveAll();
  EXPECT_EQ(a.MaxEasting(), -1e108);
}

TEST(CGeoPointArray, IndicesAreRangeChecked) {
  CGeoPointArray a;
  a.Add(CGeoPoint(1.0, 2.0, 3.0));
  const CGeoPointArray &c = a;
  EXPECT_THROW(a.GetAt(1), std::out_of_range);
  EXPECT_THROW(c.GetAt(-1), std::out_of_range);
  EXPECT_THROW(a[1], std::out_of_range);
  EXPECT_THROW(a.SetAt(1, CGeoPoint()), std::out_of_range);
  EXPECT_THROW(a.InsertAt(2, CGeoPoint()), std::out_of_range);
  EXPECT_THROW(a.RemoveAt(0, 2), std::out_of_range);
  EXPECT_THROW(a.RemoveAt(-1), std::out_of_range);
  // Inserting at an index equal to the size appends; one further, as above, throws.
  a.InsertAt(1, CGeoPoint(4.0, 5.0, 6.0));
  EXPECT_EQ(c[1].GetForms(), GEOPT_GRID);
}

TEST(CGeoPointArray, CentroidIsTheCentreOfTheBox) {
  CGeoPointArray a;
  a.Add(CGeoPoint(0.0, 0.0, geo_null));
  a.Add(CGeoPoint(10.0, 4.0, geo_null));
  CGeoPoint out(1.0, 1.0, 1.0);
  a.Centroid(out);
  EXPECT_TRUE(geo_is_null(out.Northing()) && geo_is_null(out.Easting()) && geo_is_null(out.Elevation()));

  a.Add(CGeoPoint(1.0, 1.0, 3.0));
  a.Add(CGeoPoint(1.0, 1.0, 5.0));
  a.Centroid(out);
  // Midpoint of northings 0 to 10; the mean of the four points would be 3.
  EXPECT_EQ(out.Northing(), 5.0);
  EXPECT_EQ(out.Easting(), 2.0);
  EXPECT_EQ(out.Elevation(), 4.0);
}

TEST(CGeoPointArray, CopiesAndAssignments) {
  CGeoPointArray a;
  a.Add(CGeoPoint(1.0, 2.0, 3.0));
  EXPECT_EQ(a.MaxEasting(), 2.0);
  CGeoPointArray b(a);
  EXPECT_EQ(b.GetSize(), 1);
  EXPECT_EQ(b.MaxEasting(), 2.0);

  std::vector<CGeoPoint> v{CGeoPoint(5.0, 6.0, 7.0), CGeoPoint(8.0, 9.0, 10.0)};
  b = v;
  EXPECT_EQ(b.GetSize(), 2);
  EXPECT_EQ(b.MaxEasting(), 9.0);
  // The cast selects the assignment from a plain vector, with its source being the array's own
  // storage.
  b = static_cast<const std::vector<CGeoPoint> &>(b); // itself: nothing happens
  EXPECT_EQ(b.GetSize(), 2);

  a.Copy(b);
  EXPECT_EQ(a.MinEasting(), 6.0);
  const auto &same = a; // the object itself, through a reference
  a = same;
  EXPECT_EQ(a.GetSize(), 2);
}
