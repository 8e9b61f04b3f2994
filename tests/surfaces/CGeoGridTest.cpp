// The grid surface: lattice positions worked out by hand, nearest points and cells, the data
// bounds of rows and columns, trimming, fringes, turning, assignment and comparison.
#include "surfaces/CGeoGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "MathConstants.h"

namespace {

const grxdef_DataType kOneField[1] = {0};

TEST(CGeoGridTest, GridPointsFollowTheLatticeFormula) {
  // Interval 2, ratio 1.5, stagger 0.5 on odd rows.
  CGeoGrid g(100.0, 200.0, 0.0, 2.0, 10, 10, 1, kOneField, 1.5, 0.5);
  EXPECT_DOUBLE_EQ(g.GridEasting(3, 1), 106.5);
  EXPECT_DOUBLE_EQ(g.GridNorthing(3, 1), 203.0);
  EXPECT_DOUBLE_EQ(g.GridEasting(3, 2), 106.0);
  EXPECT_DOUBLE_EQ(g.GridNorthing(3, 2), 206.0);
  // The cell centre is half a cell up and right, without the stagger.
  EXPECT_DOUBLE_EQ(g.GridCellCentreEasting(3, 2), 107.0);
  EXPECT_DOUBLE_EQ(g.GridCellCentreNorthing(3, 2), 207.5);
  // Outside the tables the same formula holds.
  EXPECT_DOUBLE_EQ(g.GridEasting(-1, 11), 100.0 - 2.0 + 0.5);
  EXPECT_DOUBLE_EQ(g.GridNorthing(-1, 11), 200.0 + 11 * 3.0);
  EXPECT_DOUBLE_EQ(g.TotalArea(), 10 * 10 * 2.0 * 3.0);
  // The extents are the lattice's corners; the perimeter its outline.
  EXPECT_DOUBLE_EQ(g.MinEasting(), 100.0);
  EXPECT_DOUBLE_EQ(g.MaxEasting(), 120.0);
  EXPECT_DOUBLE_EQ(g.MaxNorthing(), 230.0);
  EXPECT_EQ(g.GetPerimeter().GetSize(), 4);
  EXPECT_TRUE(g.GetPerimeter().IsClosed());

  // Turned a quarter: the column axis points south, the row axis east.
  CGeoGrid q(0.0, 0.0, kPi / 2, 5.0, 4, 4, 1, kOneField);
  EXPECT_NEAR(q.GridEasting(1, 0), 0.0, 1e-12);
  EXPECT_NEAR(q.GridNorthing(1, 0), -5.0, 1e-12);
  EXPECT_NEAR(q.GridEasting(0, 1), 5.0, 1e-12);

  // Any orientation: with ratio 1 and no stagger the grid points are the grid coordinates'
  // integer positions, and the two transforms undo each other.
  CGeoGrid r(1000.0, 5000.0, 0.3, 1.5, 20, 30, 1, kOneField);
  for (auto [c, row] : {std::pair{0, 0}, {7, 3}, {19, 29}}) {
    double e, n, x, y;
    r.TransformFromGrid(c, row, e, n);
    EXPECT_NEAR(r.GridEasting(c, row), e, 1e-9);
    EXPECT_NEAR(r.GridNorthing(c, row), n, 1e-9);
    r.TransformToGrid(e, n, x, y);
    EXPECT_NEAR(x, c, 1e-9);
    EXPECT_NEAR(y, row, 1e-9);
  }
}

TEST(CGeoGridTest, NearestGridPointAndCell) {
  CGeoGrid g(0.0, 0.0, 0.0, 1.0, 10, 10, 1, kOneField);
  struct {
    double e;
    int column;
    bool inside;
  } cases[] = {{2.5, 2, true}, {2.51, 3, true}, {-0.6, -1, false}, {-0.5, 0, true}, {9.6, 10, false}};
  for (const auto &c : cases) {
    int column = 99, row = 99;
    EXPECT_EQ(g.FindNearestGridPoint(c.e, 4.0, column, row), c.inside) << c.e;
    EXPECT_EQ(column, c.column) << c.e;
    EXPECT_EQ(row, 4);
  }
  int column, row;
  EXPECT_TRUE(g.FindGridCell(2.99, 0.01, column, row));
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(g.FindGridCell(-0.01, 0.0, column, row));
  EXPECT_EQ(column, -1);
  // Far beyond the int range: outside, not an undefined conversion.
  EXPECT_FALSE(g.FindNearestGridPoint(1e300, -1e300, column, row));
  EXPECT_FALSE(g.FindGridCell(std::numeric_limits<double>::quiet_NaN(), 0.0, column, row));
}

TEST(CGeoGridTest, SetGridRefusesArgumentsThatGiveNoUsableGrid) {
  const grxdef_DataType types[33] = {};
  struct {
    const char *what;
    double interval;
    int columns, rows, fields;
    double ratio;
  } cases[] = {{"no rows", 1, 5, 0, 1, 1},          {"negative columns", 1, -5, 5, 1, 1},
               {"zero interval", 0, 5, 5, 1, 1},     {"NaN interval", std::nan(""), 5, 5, 1, 1},
               {"33 fields", 1, 5, 5, 33, 1},        {"no fields", 1, 5, 5, 0, 1},
               {"zero ratio", 1, 5, 5, 1, 0},        {"huge dimension", 1, 5, grxdef_MaxDimension + 1, 1, 1}};
  for (const auto &c : cases) {
    CGeoGrid g(10.0, 20.0, 0.0, 2.0, 3, 4, 1, kOneField);
    EXPECT_FALSE(g.SetGrid(0.0, 0.0, 0.0, c.interval, c.columns, c.rows, c.fields, types, c.ratio, 0.0)) << c.what;
    EXPECT_EQ(g.NCols(), 3) << c.what; // unchanged
    EXPECT_EQ(g.NRows(), 4) << c.what;
  }
  CGeoGrid g(0.0, 0.0, 0.0, 1.0, 2, 2, 32, types);
  EXPECT_EQ(g.CellSize(), 128);
}

TEST(CGeoGridTest, DataBoundsOfRowsAndColumns) {
  CGeoGrid g(0.0, 0.0, 0.0, 1.0, 10, 8, 1, kOneField);
  uint32_t v = 7;
  EXPECT_FALSE(g.SetData(-1, 0, &v));
  EXPECT_FALSE(g.SetData(0, 8, &v));
  EXPECT_EQ(g.MinRowDataIndex(2), 10);
  EXPECT_EQ(g.MaxRowDataIndex(2), -1);

  for (int c : {5, 2, 7}) ASSERT_TRUE(g.SetData(c, 2, &v));
  ASSERT_TRUE(g.SetData(5, 6, &v));
  EXPECT_EQ(g.DataCount(), 4u);
  v = 8;
  ASSERT_TRUE(g.SetData(5, 2, &v)); // already holds data: the count stays
  EXPECT_EQ(g.DataCount(), 4u);
  uint32_t back = 0;
  ASSERT_TRUE(g.GetData(5, 2, &back));
  EXPECT_EQ(back, 8u);
  EXPECT_EQ(g.MinRowDataIndex(2), 2);
  EXPECT_EQ(g.MaxRowDataIndex(2), 7);
  EXPECT_EQ(g.MinColDataIndex(5), 2);
  EXPECT_EQ(g.MaxColDataIndex(5), 6);

  // The lowest goes: the bound moves up to the next cell holding data; likewise the highest.
  ASSERT_TRUE(g.SetData(2, 2, nullptr));
  EXPECT_EQ(g.MinRowDataIndex(2), 5);
  ASSERT_TRUE(g.SetData(7, 2, nullptr));
  EXPECT_EQ(g.MaxRowDataIndex(2), 5);
  ASSERT_TRUE(g.SetData(5, 6, nullptr));
  EXPECT_EQ(g.MinColDataIndex(5), 2);
  EXPECT_EQ(g.MaxColDataIndex(5), 2);
  EXPECT_FALSE(g.GetData(5, 6, &back));
  // The only cell of the row goes: the bounds stay at its column.
  ASSERT_TRUE(g.SetData(5, 2, nullptr));
  EXPECT_EQ(g.DataCount(), 0u);
  EXPECT_EQ(g.MinRowDataIndex(2), 5);
  EXPECT_EQ(g.MaxRowDataIndex(2), 5);
  g.Empty();
  EXPECT_EQ(g.MinRowDataIndex(2), 10);
  EXPECT_EQ(g.MaxRowDataIndex(2), -1);
  EXPECT_EQ(g.MinColDataIndex(5), 8);
  EXPECT_EQ(g.MaxColDataIndex(5), -1);
  EXPECT_EQ(g.IsModified(), 1);

  // Without a cell store nothing is taken.
  CGeoGrid empty;
  EXPECT_FALSE(empty.SetData(0, 0, &v));
  EXPECT_FALSE(empty.GetData(0, 0, &back));
}

TEST(CGeoGridTest, TrimToPolygonReportsProgressPerCell) {
  CGeoGrid g(0.0, 0.0, 0.0, 1.0, 4, 4, 1, kOneField);
  uint32_t v = 1;
  for (auto [c, r] : {std::pair{0, 0}, {3, 0}, {1, 2}, {2, 3}}) ASSERT_TRUE(g.SetData(c, r, &v));
  std::vector<double> reports;
  auto progress = [](void *user, double percent) {
    static_cast<std::vector<double> *>(user)->push_back(percent);
    return true;
  };
  // A polygon far away holds no cell centre: keeping the inside removes everything.
  const geo_nee far[] = {{100, 100, 0}, {101, 100, 0}, {101, 101, 0}};
  CGeoPolyLine away(far, 3, true);
  g.TrimToPolygon(away, true, progress, &reports);
  EXPECT_EQ(reports, (std::vector<double>{0, 0, 25, 50, 75, 100}));
  EXPECT_EQ(g.DataCount(), 0u);

  // Keeping the outside of a polygon around the centres (0.5, 0.5) and (1.5, 2.5).
  for (auto [c, r] : {std::pair{0, 0}, {3, 0}, {1, 2}, {2, 3}}) ASSERT_TRUE(g.SetData(c, r, &v));
  const geo_nee box[] = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0}}; // northing, easting
  CGeoPolyLine around(box, 4, true);
  g.TrimToPolygon(around, false, nullptr, nullptr);
  EXPECT_EQ(g.DataCount(), 2u);
  EXPECT_TRUE(g.GetData(3, 0, &v));
  EXPECT_TRUE(g.GetData(2, 3, &v));
}

TEST(CGeoGridTest, FringesWhereThePerimeterCutsTheRows) {
  // Interval 2; row 5 holds data in columns 3 to 6. The perimeter, given in world coordinates,
  // becomes grid coordinates x 2.5 .. 6.75, y -0.5 .. 9.5 with elevations 0 at the bottom and
  // 10 at the top.
  CGeoGrid g(0.0, 0.0, 0.0, 2.0, 10, 10, 1, kOneField);
  uint32_t v = 1;
  for (int c = 3; c <= 6; ++c) ASSERT_TRUE(g.SetData(c, 5, &v));
  const geo_nee outline[] = {{-1, 5, 0}, {19, 5, 10}, {19, 13.5, 10}, {-1, 13.5, 0}};
  ASSERT_EQ(g.SetPerimeter(outline, 4), 1);
  EXPECT_EQ(g.SetPerimeter(outline, 2), 0);
  ASSERT_EQ(g.CalcFringes(1), 1);
  double low, high;
  ASSERT_EQ(g.GetRowFringeDistances(5, low, high), 1);
  EXPECT_NEAR(low, (3 - 2.5) * 2, 1e-6);
  EXPECT_NEAR(high, (6.75 - 6) * 2, 1e-6);
  ASSERT_EQ(g.GetRowFringeAttributes(5, low, high), 1);
  EXPECT_NEAR(low, 5.5, 1e-5); // 5.5 of 10 m up the left edge
  EXPECT_NEAR(high, 5.5, 1e-5);
  // Column 4's data ends 5.5 rows from the bottom edge: more than a cell, no fringe.
  EXPECT_EQ(g.GetColFringeDistances(4, low, high), 0);
  EXPECT_TRUE(geo_is_null(low) && geo_is_null(high));

  // One end set: not a pair.
  ASSERT_EQ(g.SetRowFringeDistances(1, 0.25, geo_null), 1);
  EXPECT_EQ(g.GetRowFringeDistances(1, low, high), 0);
  EXPECT_TRUE(geo_is_null(low) && geo_is_null(high));
  EXPECT_EQ(g.SetRowFringeDistances(10, 1, 1), 0);
  EXPECT_EQ(g.GetColFringeDistances(-1, low, high), 0);

  // An open perimeter gives no fringes.
  CGeoPolyLine open(outline, 4, false);
  g.SetPerimeter(open);
  EXPECT_EQ(g.CalcFringes(1), 0);
}

TEST(CGeoGridTest, CellsAlongAPolyline) {
  CGeoGrid g(0.0, 0.0, 0.0, 1.0, 10, 10, 1, kOneField);
  // Sampled every half interval after its start (0.5 rounds down to column 0) up to its end.
  const geo_nee pts[] = {{0, 0, 0}, {0, 3, 0}};
  CGeoPolyLine line(pts, 2, false);
  CGeoGridCellReferences cells;
  g.FindGridCellsOnPolyline(line, cells);
  ASSERT_EQ(cells.m_cells.size(), 4u);
  EXPECT_EQ(cells.m_cells[0], CGeoGridCellReference(0, 0));
  EXPECT_EQ(cells.m_cells[3], CGeoGridCellReference(3, 0));
  // Down a column and across: the cells met, each once, in (column, row) order.
  const geo_nee bend[] = {{2.2, 1, 0}, {0.2, 1, 0}, {0.2, 2, 0}};
  CGeoPolyLine turn(bend, 3, false);
  g.FindGridCellsOnPolyline(turn, cells);
  const CGeoGridCellReference expected[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}};
  ASSERT_EQ(cells.m_cells.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(cells.m_cells[i], expected[i]) << i;

  // Subtraction removes every occurrence.
  cells.m_cells.push_back(CGeoGridCellReference(1, 0));
  CGeoGridCellReferences some;
  some.m_cells = {CGeoGridCellReference(1, 0), CGeoGridCellReference(1, 2), CGeoGridCellReference(7, 7)};
  CGeoGridCellReferences rest = cells - some;
  ASSERT_EQ(rest.m_cells.size(), 2u);
  EXPECT_EQ(rest.m_cells[0], CGeoGridCellReference(1, 1));
  EXPECT_EQ(rest.m_cells[1], CGeoGridCellReference(2, 0));
}

TEST(CGeoGridTest, RotateAndTransformTurnTheGridButKeepItsCells) {
  CGeoGrid g(10.0, 0.0, 0.0, 1.0, 4, 3, 1, kOneField);
  uint32_t v = 42;
  ASSERT_TRUE(g.SetData(2, 1, &v));
  g.Rotate(kPi / 2);
  EXPECT_NEAR(g.OriginX(), 0.0, 1e-12);
  EXPECT_NEAR(g.OriginY(), -10.0, 1e-12);
  EXPECT_NEAR(g.Orientation(), kPi / 2, 1e-12);
  // The lattice turned as a whole: grid point (1, 0) lies one interval south of the origin.
  EXPECT_NEAR(g.GridEasting(1, 0), 0.0, 1e-12);
  EXPECT_NEAR(g.GridNorthing(1, 0), -11.0, 1e-12);
  CGeoPoint corner = g.GetPerimeter().GetAt(0);
  EXPECT_NEAR(corner.Northing(), -10.0, 1e-12);
  EXPECT_NEAR(corner.Easting(), 0.0, 1e-12);
  EXPECT_NEAR(g.MinNorthing(), -14.0, 1e-12);
  EXPECT_NEAR(g.MaxEasting(), 3.0, 1e-12);
  uint32_t back = 0;
  EXPECT_TRUE(g.GetData(2, 1, &back));
  EXPECT_EQ(back, 42u);

  // A shift moves origin, perimeter and extents.
  CGeo7PTrans shift(5.0, 7.0, 0.0);
  g.GridTransform(shift);
  EXPECT_NEAR(g.OriginX(), 5.0, 1e-9);
  EXPECT_NEAR(g.OriginY(), -3.0, 1e-9);
  EXPECT_NEAR(g.GridNorthing(1, 0), -4.0, 1e-9);
  EXPECT_NEAR(g.MinNorthing(), -7.0, 1e-9);
}

TEST(CGeoGridTest, AssignmentCopiesCellsAndTheLatticeOutline) {
  CGeoGrid a(50.0, 60.0, 0.2, 2.0, 6, 5, 1, kOneField, 1.25, 0.5);
  a.SetName(u"Source");
  a.SetFilePath(u"/somewhere/a.grx");
  uint32_t v = 3;
  ASSERT_TRUE(a.SetData(4, 3, &v));
  const geo_nee tri[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  ASSERT_EQ(a.SetPerimeter(tri, 3), 1);

  CGeoGrid b;
  b = a;
  EXPECT_EQ(b.Name(), CString(u"Source"));
  EXPECT_TRUE(b.FilePath().IsEmpty());
  EXPECT_EQ(b.DataCount(), 1u);
  EXPECT_EQ(b.Created(), a.Created());
  EXPECT_EQ(b.MinRowDataIndex(3), 4);
  EXPECT_DOUBLE_EQ(b.StaggerX(), 0.5);
  uint32_t back = 0;
  EXPECT_TRUE(b.GetData(4, 3, &back));
  EXPECT_EQ(back, 3u);
  EXPECT_EQ(b.GetPerimeter().GetSize(), 4); // the outline, not the triangle
  EXPECT_TRUE(b.IsComparable(a));
  EXPECT_TRUE(a.IsComparable(a));
  // The copy's cells are its own.
  ASSERT_TRUE(b.SetData(4, 3, nullptr));
  EXPECT_TRUE(a.GetData(4, 3, &back));

  CGeoGrid c(50.0, 60.0, 0.2, 2.0, 6, 6, 1, kOneField, 1.25);
  EXPECT_FALSE(c.IsComparable(a));
  CGeoGrid d(50.0, 60.0, 0.2, 2.0, 6, 5, 1, kOneField, 1.0);
  EXPECT_FALSE(d.IsComparable(a)); // other row spacing
  CGeoGrid copy(a);
  EXPECT_EQ(copy.DataCount(), 1u);

  // An assigned grid without geometry is empty.
  CGeoGrid none;
  b = none;
  EXPECT_EQ(b.NCols(), 0);
  EXPECT_FALSE(b.GetData(4, 3, &back));
}

TEST(CGeoGridTest, AreasAreComputedInDouble) {
  CGeoGrid g(0.0, 0.0, 0.0, 0.5, 100000, 100000, 1, kOneField);
  EXPECT_DOUBLE_EQ(g.TotalArea(), 1e10 * 0.25);
  EXPECT_EQ(g.DataArea(), 0.0);
}

TEST(CGeoGridTest, ElapsedUnitsNeverWrapOrGoNegative) {
  const uint64_t created = 1'700'000'000'000ull;
  const uint64_t day = 86'400'000ull;
  EXPECT_EQ(CGeoGrid::ElapsedUnits(created, created - 5000, 100), 0u);     // before creation
  EXPECT_EQ(CGeoGrid::ElapsedUnits(created, created + 1234, 100), 12u);   // as before
  EXPECT_EQ(CGeoGrid::ElapsedUnits(created, created + 60 * day, 100), 60 * day / 100); // past 49.7 days
  EXPECT_EQ(CGeoGrid::ElapsedUnits(created, created + 60 * day, 10), 60 * day / 10);
  EXPECT_EQ(CGeoGrid::ElapsedUnits(created, created + 20000 * day, 10), 0xFFFFFFFFu); // saturated
}

} // namespace
