// The z-grid: cell values and update times, merges and volume differences, and its grid file
// written byte for byte as laid out, read back, and refused when truncated or damaged.
#include "surfaces/CGeoZGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/FixedClock.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Elevation of cell (c, r) in the test grids.
float TestElevation(int c, int r) { return 100.0f + 0.25f * float(c) - 0.5f * float(r); }

// A z-grid of columns x rows cells of 1 m with the first `cells` cells (column by column) set.
void Fill(CGeoZGrid &g, int columns, int rows, int cells) {
  // Column by column means the cell number is k = column * rows + row, so the division and
  // remainder by rows undo it: with 10 rows, k = 35 is column 3, row 5.
  ASSERT_TRUE(g.SetGrid(1000.0, 2000.0, 0.1, 1.0, columns, rows));
  for (int k = 0; k < cells; ++k) {
    int c = k / rows, r = k % rows;
    float z = TestElevation(c, r);
    // Each field gets its own multiple of k, so two fields swapped on the way through a copy or a
    // file would show. The eighths, like the quarter-metre steps of the elevations, are exact in a
    // float at these sizes, which lets the tests compare for equality.
    unsigned int flags = unsigned(k), v2 = unsigned(3 * k);
    float v4 = float(k) / 8;
    ASSERT_TRUE(g.SetValue(c, r, &z, &flags, &v2, nullptr, &v4));
  }
}

// Compares two grids through GetValue, field by field and including the update times. It needs
// equal dimensions first, because the loops run over a's columns and rows and use the same indices
// on b.
void ExpectSameCells(CGeoZGrid &a, CGeoZGrid &b) {
  ASSERT_EQ(a.NCols(), b.NCols());
  ASSERT_EQ(a.NRows(), b.NRows());
  EXPECT_EQ(a.DataCount(), b.DataCount());
  for (int c = 0; c < a.NCols(); ++c)
    for (int r = 0; r < a.NRows(); ++r) {
      float z1, z2, w1, w2;
      unsigned f1, f2, v1, v2;
      unsigned long long t1, t2;
      bool h1 = a.GetValue(c, r, &z1, &f1, &v1, &t1, &w1);
      bool h2 = b.GetValue(c, r, &z2, &f2, &v2, &t2, &w2);
      // Both grids must agree on whether the cell holds data before any value is compared; cells
      // empty in both are skipped.
      ASSERT_EQ(h1, h2) << c << "," << r;
      if (!h1) continue;
      EXPECT_EQ(z1, z2);
      EXPECT_EQ(f1, f2);
      EXPECT_EQ(v1, v2);
      EXPECT_EQ(t1, t2);
      EXPECT_EQ(w1, w2);
    }
}

// Every grid of these tests is created, and every "now" read, on a clock that stands still.
class CGeoZGridTest : public FolderTest {
protected:
  // As a fixture member it is constructed before the test body runs, so the grids declared in a
  // test take their creation time from it. Time moves when a test calls Advance, which makes the
  // expected times exact.
  FixedClock clock;
};

// ---------------------------------------------------------------------------------------------
// Cells

TEST_F(CGeoZGridTest, ValuesAndUpdateTimes) {
  CGeoZGrid g;
  // A new grid starts as type 1, with no geometry and no elevation extents; the maximum is null
  // until a first elevation is stored.
  EXPECT_EQ(g.GetType(), 1u);
  EXPECT_EQ(g.IsAUsefulSurface(), 0);
  EXPECT_TRUE(geo_is_null(g.MaxElevation()));
  ASSERT_TRUE(g.SetGrid(0.0, 0.0, 0.0, 2.0, 5, 5));
  EXPECT_EQ(g.DataFieldCount(), 5);
  EXPECT_EQ(g.DataFields()[3], 1u);
  // Fields are numbered from 0 here, so entry 5 is the one after the fifth field, and it must hold
  // the end marker.
  EXPECT_EQ(g.DataFields()[5], grxdef_NoField);

  // Only an elevation: the other fields take their defaults and the time is now, in whole
  // 10 ms units after the creation (a time not reached yet is never stored).
  FixedClock::Advance(1234);
  float z = 12.5f;
  ASSERT_TRUE(g.SetValue(1, 2, &z, nullptr, nullptr, nullptr, nullptr));
  float e, v4;
  // The outputs start at 9 so that the zeros checked below prove that GetValue wrote them.
  unsigned flags = 9, v2 = 9;
  unsigned long long t;
  ASSERT_TRUE(g.GetValue(1, 2, &e, &flags, &v2, &t, &v4));
  EXPECT_EQ(e, 12.5f);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(v2, 0u);
  EXPECT_EQ(v4, geo_float_none);
  // 1234 ms after creation is 123 whole units of 10 ms, so 1230 is stored; rounding up would give
  // 1240, a moment the clock has not reached.
  EXPECT_EQ(t, g.Created() + 1230);
  EXPECT_EQ(g.GridElevation(1, 2), 12.5);
  EXPECT_EQ(g.MaxElevation(), 12.5);
  EXPECT_EQ(g.IsAUsefulSurface(), 1);

  // Update times past 49.7 days after creation keep their order; earlier ones clamp to the
  // creation time; far ones saturate.
  const unsigned long long day = 86'400'000ull;
  // 60 days are 5,184,000,000 ms, more than 32 bits of milliseconds hold, but they fit as 10 ms
  // units. The limit is 0xFFFFFFFF units, 42,949,672,950 ms or about 497 days, so 20000 days
  // saturate there. The given offsets inside the range are multiples of 10 and come back
  // unchanged.
  struct {
    unsigned long long given, expected;
  } times[] = {{g.Created() + 60 * day, g.Created() + 60 * day},
               {g.Created() - 1000, g.Created()},
               {g.Created() + 123'456'780ull, g.Created() + 123'456'780ull},
               {g.Created() + 20000 * day, g.Created() + 0xFFFFFFFFull * 10}};
  for (const auto &c : times) {
    ASSERT_TRUE(g.SetValue(0, 0, &z, nullptr, nullptr, &c.given, nullptr));
    EXPECT_EQ(g.GridCellUpdateTime(0, 0), c.expected);
  }

  // No data: false, elevation and value4 none, the others zero.
  EXPECT_FALSE(g.GetValue(4, 4, &e, &flags, &v2, &t, &v4));
  EXPECT_EQ(e, geo_float_none);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(t, 0u);
  EXPECT_TRUE(geo_is_null(g.GridElevation(4, 4)));
  // Valid columns run from 0 to 4. Setting column 5 fails, and reading column -1 gives a null
  // elevation instead of touching another cell.
  EXPECT_FALSE(g.SetValue(5, 0, &z, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(geo_is_null(g.GridElevation(-1, 0)));

  // Removing a cell never narrows the elevation extents.
  float low = -3.0f;
  // This value becomes the minimum and is then removed. The extents are therefore bounds on what
  // has been stored, not necessarily the exact range of the cells still present.
  ASSERT_TRUE(g.SetValue(2, 2, &low, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(g.SetData(2, 2, nullptr));
  EXPECT_EQ(g.MinElevation(), -3.0);
  // With 2 m cells and no rotation the centre of column 1, row 2 lies at easting (1 + 0.5) * 2 = 3
  // and northing (2 + 0.5) * 2 = 5.
  geo_nee centre = g.GridCellCentreNEZ(1, 2);
  EXPECT_DOUBLE_EQ(centre.easting, 3.0);
  EXPECT_DOUBLE_EQ(centre.northing, 5.0);
  EXPECT_EQ(centre.elevation, 12.5);
}

TEST_F(CGeoZGridTest, MergeSettlesCellsByTheMergeType) {
  // The grids made here share one lattice, which Merge requires before it combines any cells.
  auto make = [](CGeoZGrid &g) { ASSERT_TRUE(g.SetGrid(0.0, 0.0, 0.0, 1.0, 4, 4)); };
  auto put = [](CGeoZGrid &g, int c, int r, float z, unsigned long long t) {
    ASSERT_TRUE(g.SetValue(c, r, &z, nullptr, nullptr, &t, nullptr));
  };
  const unsigned long long day = 86'400'000ull;
  // The last value, 9, matches none of the three named types. Cells held by both grids then keep
  // the target's value (10 and 1 below), while a cell found in the source alone is still copied.
  for (geogrid_MergeType type : {geogrid_MergeMostRecent, geogrid_MergeHighest, geogrid_MergeLowest,
                                 geogrid_MergeType(9)}) {
    CGeoZGrid a, b;
    make(a);
    make(b);
    // A time before a grid's creation would clamp to it, so the times start from the later of the
    // two creations and keep their distances in both grids.
    const unsigned long long t0 = std::max(a.Created(), b.Created());
    put(a, 0, 0, 10.0f, t0 + 60 * day); // a: higher and (past 49.7 days) more recent
    put(b, 0, 0, 5.0f, t0 + 1 * day);
    put(a, 1, 1, 1.0f, t0 + 1 * day); // b: higher and more recent
    put(b, 1, 1, 7.0f, t0 + 2 * day);
    put(b, 3, 2, 4.0f, t0);           // only b
    put(a, 2, 3, 8.0f, t0);           // only a
    // Such a cell counts as data although its elevation is none. If that marker were compared as
    // an ordinary number, it could replace the 2.0 in the target under one of the height rules.
    float none = geo_float_none;      // b holds a cell without an elevation
    put(a, 3, 3, 2.0f, t0);
    ASSERT_TRUE(b.SetValue(3, 3, &none, nullptr, nullptr, nullptr, nullptr));

    std::vector<double> reports;
    // A lambda without captures can be passed as a plain function pointer, so the vector travels
    // through the user pointer that Merge hands back as the first argument.
    a.Merge(&b, type, [](void *u, double p) { static_cast<std::vector<double> *>(u)->push_back(p); return true; },
            &reports);
    // Cell (0, 0) is 10 in a and 5 in b, with a more recent: the lowest rule is the one that takes
    // b's value.
    double keep00 = type == geogrid_MergeLowest ? 5.0 : 10.0;
    // In cell (1, 1) b is both higher and more recent, so two rules take its 7, while the lowest
    // rule and the unnamed type keep a's 1.
    double keep11 = type == geogrid_MergeHighest || type == geogrid_MergeMostRecent ? 7.0 : 1.0;
    EXPECT_EQ(a.GridElevation(0, 0), keep00) << type;
    EXPECT_EQ(a.GridElevation(1, 1), keep11) << type;
    EXPECT_EQ(a.GridElevation(3, 2), 4.0) << type; // copied
    EXPECT_EQ(a.GridElevation(2, 3), 8.0) << type; // kept
    // A cell without an elevation wins neither by height nor by depth.
    if (type != geogrid_MergeMostRecent) {
      EXPECT_EQ(a.GridElevation(3, 3), 2.0) << type;
    }
    // Four cells were in a and one comes from b; the three cells present in both must not be
    // counted again.
    EXPECT_EQ(a.DataCount(), 5u);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0.0);
  }
  // The copied cell keeps its time, re-expressed against the target's creation time to the
  // nearest 10 ms (halves up).
  for (const auto &[apart, shift] : {std::pair{0, 0}, {3, -3}, {5, 5}, {7, 3}}) {
    SCOPED_TRACE(apart);
    CGeoZGrid a;
    // The clock moves between the two constructions, so the creation times differ by this many
    // milliseconds. The assertion after the two SetGrid calls confirms that setting the geometry
    // leaves the creation time alone.
    FixedClock::Advance(apart);
    CGeoZGrid b;
    make(a);
    make(b);
    ASSERT_EQ(b.Created(), a.Created() + apart);
    put(b, 2, 2, 3.0f, b.Created() + 90 * day);
    EXPECT_EQ(b.GridCellUpdateTime(2, 2), b.Created() + 90 * day);
    a.Merge(&b, geogrid_MergeHighest, nullptr, nullptr);
    // With the grids 7 ms apart, the cell's time is 90 days and 7 ms after a's creation. That
    // rounds to 90 days and 10 ms, which is 3 ms later than in b. At 3 ms apart it rounds down and
    // ends 3 ms earlier; at 5 ms the half goes up.
    EXPECT_EQ(a.GridCellUpdateTime(2, 2), b.Created() + 90 * day + shift);
  }
  CGeoZGrid b;
  make(b);
  put(b, 2, 2, 3.0f, b.Created() + 90 * day);

  // Grids on other lattices are left alone.
  CGeoZGrid other;
  // One column more than the target, everything else equal: this is enough to make Merge do
  // nothing. A null source must have the same outcome.
  ASSERT_TRUE(other.SetGrid(0.0, 0.0, 0.0, 1.0, 5, 4));
  put(other, 0, 0, 1.0f, other.Created());
  CGeoZGrid target;
  make(target);
  target.Merge(&other, geogrid_MergeHighest, nullptr, nullptr);
  target.Merge(nullptr, geogrid_MergeHighest, nullptr, nullptr);
  EXPECT_EQ(target.DataCount(), 0u);

  // A list: the first grid assigned, the others merged into it.
  CGeoZGrid merged, c;
  make(c);
  put(c, 0, 1, 6.0f, c.Created());
  // The target has no geometry of its own yet and takes it from b. The null entry is skipped, so
  // the result holds b's one cell and c's one cell.
  merged.Merge(std::vector<CGeoZGrid *>{&b, nullptr, &c}, geogrid_MergeHighest, nullptr, nullptr);
  EXPECT_EQ(merged.DataCount(), 2u);
  EXPECT_EQ(merged.GridElevation(2, 2), 3.0);
  EXPECT_EQ(merged.GridElevation(0, 1), 6.0);
}

// Two threads use the same pair of grids in opposite roles, so each operation has to lock both
// grids in an order that doesn't depend on which one is the target. If it did not, this test would
// hang rather than fail an assertion.
TEST_F(CGeoZGridTest, TwoGridsMergedIntoEachOtherAtOnceDoNotDeadlock) {
  CGeoZGrid a, b;
  // The 20 cells of b are the first 20 of a's 40, with equal elevations. The final counts are
  // therefore 40 in both grids however the threads interleave.
  Fill(a, 8, 8, 40);
  Fill(b, 8, 8, 20);
  std::thread one([&] {
    for (int i = 0; i < 200; ++i) a.Merge(&b, geogrid_MergeHighest, nullptr, nullptr);
  });
  std::thread two([&] {
    for (int i = 0; i < 200; ++i) {
      b.Merge(&a, geogrid_MergeLowest, nullptr, nullptr);
      CGeoSurfaceComparison r;
      // The comparison also needs both grids at once, so it joins the race against the merge
      // running in the other thread.
      b.CalcVolumeDifferences(&a, r, 1.0, nullptr, nullptr);
    }
  });
  // Both threads must have ended before the counts are read and before the grids go out of scope.
  one.join();
  two.join();
  EXPECT_EQ(a.DataCount(), 40u);
  EXPECT_EQ(b.DataCount(), 40u);
}

TEST_F(CGeoZGridTest, VolumeDifferences) {
  CGeoZGrid a, b;
  ASSERT_TRUE(a.SetGrid(0.0, 0.0, 0.0, 2.0, 4, 4, 1.5));
  ASSERT_TRUE(b.SetGrid(0.0, 0.0, 0.0, 2.0, 4, 4, 1.5));
  // Columns are 2 m apart and rows 2 * 1.5 = 3 m, so a cell covers 6 square metres.
  const double cellArea = 2.0 * 2.0 * 1.5;
  float z = 10.0f, up = 11.0f, down = 8.0f;
  for (int c = 0; c < 3; ++c) ASSERT_TRUE(a.SetValue(c, 0, &z, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(b.SetValue(0, 0, &up, nullptr, nullptr, nullptr, nullptr));   // a 1 m below
  ASSERT_TRUE(b.SetValue(1, 0, &down, nullptr, nullptr, nullptr, nullptr)); // a 2 m above
  ASSERT_TRUE(b.SetValue(3, 3, &down, nullptr, nullptr, nullptr, nullptr)); // only in b

  CGeoSurfaceComparison self;
  // Here both arguments are the same object, so an implementation that locks each side separately
  // must not lock it twice. The three cells with data are compared, 18 square metres, with no
  // difference in height.
  ASSERT_TRUE(a.CalcVolumeDifferences(&a, self, 1.0, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(self.m_comparedArea, 3 * cellArea);
  EXPECT_EQ(self.m_volumeAbove, 0.0);
  EXPECT_EQ(self.m_volumeBelow, 0.0);
  EXPECT_EQ(self.m_netVolume, 0.0);

  CGeoSurfaceComparison r;
  std::vector<double> reports;
  ASSERT_TRUE(a.CalcVolumeDifferences(&b, r, 3.0,
                                      [](void *u, double p) {
                                        static_cast<std::vector<double> *>(u)->push_back(p);
                                        return true;
                                      },
                                      &reports));
  // Two cells have data in both grids. Cell (2, 0) is set in a alone and (3, 3) in b alone, so
  // neither adds to the area or the volumes.
  EXPECT_DOUBLE_EQ(r.m_comparedArea, 2 * cellArea);
  EXPECT_DOUBLE_EQ(r.m_areaAbove, cellArea);
  EXPECT_DOUBLE_EQ(r.m_areaBelow, cellArea);
  // Above is 2 m * 6 * 3 = 36 and below is 1 m * 6 = 6. The net volume of 30 is taken after the
  // factor has been applied.
  EXPECT_DOUBLE_EQ(r.m_volumeAbove, 2.0 * cellArea * 3.0); // the factor applies above only
  EXPECT_DOUBLE_EQ(r.m_volumeBelow, 1.0 * cellArea);
  EXPECT_DOUBLE_EQ(r.m_netVolume, 6.0 * cellArea - cellArea);
  EXPECT_EQ(reports.back(), 100.0);
  EXPECT_EQ(r.m_word1, 0xFFFF); // the caller's words are left alone

  CGeoZGrid other;
  // Origin, cell size and dimensions match a; the missing 1.5 alone must make the comparison fail.
  // A null grid fails in the same way.
  ASSERT_TRUE(other.SetGrid(0.0, 0.0, 0.0, 2.0, 4, 4)); // another row spacing
  EXPECT_FALSE(a.CalcVolumeDifferences(&other, r, 1.0, nullptr, nullptr));
  EXPECT_FALSE(a.CalcVolumeDifferences(nullptr, r, 1.0, nullptr, nullptr));
}

TEST_F(CGeoZGridTest, CopiesAndAssignment) {
  CGeoZGrid a;
  // The type is set before Fill calls SetGrid, as in the type 7 file test, where the field codes
  // differ from those of type 1.
  a.SetType(7);
  Fill(a, 5, 5, 7);
  a.m_colourSettingA = 4.5;
  a.m_type7Settings[2] = 1.25;
  a.m_colourLists[1].push_back(0x123456);
  a.m_projectSettings.values2[3] = 8.0;
  CGeoZGrid b;
  // Assignment takes over everything checked here: cells, grid type, colour settings and lists,
  // and project settings.
  b = a;
  ExpectSameCells(a, b);
  EXPECT_EQ(b.GetType(), 7u);
  EXPECT_EQ(b.m_colourSettingA, 4.5);
  EXPECT_EQ(b.m_colourLists[1], a.m_colourLists[1]);
  EXPECT_TRUE(b.m_projectSettings == a.m_projectSettings);
  EXPECT_EQ(b.MaxElevation(), a.MaxElevation());

  // Copy construction carries less than assignment: the cells and the type 7 settings come along,
  // but the grid type is back to 1, the colour lists are empty and the project settings are zero.
  // Replacing one form of copy by the other changes the result.
  CGeoZGrid c(a);
  ExpectSameCells(a, c);
  EXPECT_EQ(c.m_type7Settings[2], 1.25);
  EXPECT_EQ(c.GetType(), 1u);
  EXPECT_TRUE(c.m_colourLists[0].empty());
  EXPECT_EQ(c.m_projectSettings.values2[3], 0.0);

  // Reset keeps the grid type and colours and zeroes the project settings.
  a.Reset();
  EXPECT_EQ(a.GetType(), 7u);
  EXPECT_EQ(a.m_colourLists[0].size(), 13u);
  EXPECT_EQ(a.m_colourLists[2][0], 0xD30094u);
  EXPECT_EQ(a.m_colourLists[2][7], 0xFFFFFFFFu);
  EXPECT_EQ(a.m_projectSettings.values2[3], 0.0);

  platform::ByteWriter w;
  // b was assigned before a was reset, so it still holds the 8.0 and the round trip has a value
  // that differs from the default.
  b.m_projectSettings.Write(w);
  EXPECT_EQ(w.Size(), 128u);
  geozgrid_ProjectSettings back;
  platform::ByteReader r(w.Buffer());
  back.Read(r);
  EXPECT_TRUE(back == b.m_projectSettings);
}

// ---------------------------------------------------------------------------------------------
// The grid file

TEST_F(CGeoZGridTest, FileOf2500CellsAlternatesChunksAsLaidOut) {
  CGeoZGrid g;
  // 2500 cells make chunks of 1024, 1024 and 452 records, enough for a first, a middle and a last
  // chunk in both chains.
  Fill(g, 50, 50, 2500);
  g.SetName(u"As built");
  g.SetDescription(u"Bench 4, north face");
  g.m_colourSettingA = 1.5;
  g.m_colourSettingB = 2.5;
  g.m_colourSettingC = 3.5;
  ASSERT_TRUE(g.Write(Path("g.grx").c_str(), 100));
  EXPECT_EQ(g.IsModified(), 0);
  EXPECT_EQ(g.FilePath(), CString(Path("g.grx")));

  Bytes f = Load(Path("g.grx"));
  ASSERT_EQ(f.size(), 60726u); // 428 + 202 + 3 x 12 + 2500 x 20 + 3 x 12 + 2500 x 4 + 24
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data())), "Varnel GRX");
  EXPECT_EQ(Get32(f, 16), 1u);
  EXPECT_EQ(Get32(f, 20), 5u);
  EXPECT_EQ(Get32(f, 24), 1u); // grid type
  struct {
    uint16_t type;
    // Directory entries take 10 bytes from offset 98: a 2-byte type, then a 4-byte size and a
    // 4-byte offset. For the records (3) and the indices (2) the size is that of the 12-byte chunk
    // header, not of the chunk, and the offset is that of the first chunk in the chain. The
    // all-zero entry is free.
    uint32_t size, offset;
  } entries[] = {{1, 202, 428}, {3, 12, 630}, {2, 12, 21122}, {10, 24, 60702}, {0, 0, 0}};
  for (size_t i = 0; i < std::size(entries); ++i) {
    EXPECT_EQ(Get16(f, 98 + 10 * i), entries[i].type) << i;
    EXPECT_EQ(Get32(f, 100 + 10 * i), entries[i].size) << i;
    EXPECT_EQ(Get32(f, 104 + 10 * i), entries[i].offset) << i;
  }
  // Definition: columns, rows, cell size, data count.
  EXPECT_EQ(Get32(f, 428 + 32), 50u);
  EXPECT_EQ(Get32(f, 428 + 36), 50u);
  // Five fields of 4 bytes each make the 20-byte record.
  EXPECT_EQ(Get16(f, 428 + 40), 20u);
  EXPECT_EQ(Get32(f, 428 + 50 + 4 * 4), 4u);         // field 4's type code
  EXPECT_EQ(Get32(f, 428 + 50 + 4 * 5), 0xFFFFu);    // no field 5
  EXPECT_EQ(Get32(f, 428 + 178), 2500u);
  // Data and index chunks alternate: {next, previous, count}.
  struct {
    // A data chunk takes 12 + 1024 * 20 = 20492 bytes, so the first index chunk starts at 630 +
    // 20492 = 21122. That one takes 12 + 1024 * 4 = 4108 bytes, which puts the second data chunk
    // at 25230. 0xFFFFFFFE stands where a chain has no next or previous chunk.
    uint32_t at, next, prev, count;
  } chunks[] = {{630, 25230, 0xFFFFFFFE, 1024},   {21122, 45722, 0xFFFFFFFE, 1024},
                {25230, 49830, 630, 1024},        {45722, 58882, 21122, 1024},
                {49830, 0xFFFFFFFE, 25230, 452},  {58882, 0xFFFFFFFE, 45722, 452}};
  for (const auto &c : chunks) {
    EXPECT_EQ(Get32(f, c.at), c.next) << c.at;
    EXPECT_EQ(Get32(f, c.at + 4), c.prev) << c.at;
    EXPECT_EQ(Get32(f, c.at + 8), c.count) << c.at;
  }
  double a, cc, b;
  memcpy(&a, f.data() + 60702, 8);
  // The block stores the settings in the order A, C, B, so the middle value belongs to
  // m_colourSettingC; reading them in alphabetical order would exchange B and C.
  memcpy(&cc, f.data() + 60710, 8);
  memcpy(&b, f.data() + 60718, 8);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(cc, 3.5);
  EXPECT_EQ(b, 2.5);

  CGeoZGrid back;
  ASSERT_TRUE(back.Read(Path("g.grx").c_str()));
  ExpectSameCells(g, back);
  EXPECT_EQ(back.Name(), CString(u"As built"));
  EXPECT_EQ(back.Description(), CString(u"Bench 4, north face"));
  EXPECT_EQ(back.Created(), g.Created());
  EXPECT_EQ(back.LastCellUpdate(), g.LastCellUpdate());
  EXPECT_DOUBLE_EQ(back.Orientation(), 0.1);
  EXPECT_DOUBLE_EQ(back.OriginX(), 1000.0);
  EXPECT_EQ(back.m_colourSettingB, 2.5);
  EXPECT_EQ(back.GetType(), 1u);
  EXPECT_EQ(back.IsModified(), 0);
  // Row 49 has data from column 0 on, so the per-row data range must have been rebuilt from the
  // cells while reading.
  EXPECT_EQ(back.MinRowDataIndex(49), 0);
  EXPECT_EQ(back.MaxElevation(), g.MaxElevation());

  CString name, description;
  ASSERT_TRUE(geozgrid_GetInternalName(Path("g.grx").c_str(), name, description));
  EXPECT_EQ(name, CString(u"As built"));
  EXPECT_EQ(description, CString(u"Bench 4, north face"));
  // A plain grid reads no file.
  CGeoGrid plain;
  EXPECT_FALSE(plain.Read(Path("g.grx").c_str()));
}

TEST_F(CGeoZGridTest, EmptyAndType7GridFiles) {
  CGeoZGrid empty;
  ASSERT_TRUE(empty.SetGrid(5.0, 6.0, 0.0, 0.5, 3, 4, 2.0, 0.25));
  ASSERT_TRUE(empty.Write(Path("e.grx").c_str(), 0));
  Bytes f = Load(Path("e.grx"));
  // 428 of header, 202 of definition and 24 of colour block: a grid without data writes no chunks
  // at all, so block 10 follows the definition at 428 + 202 = 630.
  ASSERT_EQ(f.size(), 654u);
  EXPECT_EQ(Get16(f, 108), 10u); // block 10 in the first free entry
  EXPECT_EQ(Get32(f, 114), 630u);
  CGeoZGrid back;
  ASSERT_TRUE(back.Read(Path("e.grx").c_str()));
  EXPECT_EQ(back.DataCount(), 0u);
  EXPECT_EQ(back.NRows(), 4);
  EXPECT_DOUBLE_EQ(back.ScalarY(), 2.0);
  EXPECT_DOUBLE_EQ(back.StaggerX(), 0.25);

  // Type 7: its own field codes, block 12 after block 10, and the settings back.
  CGeoZGrid t7;
  t7.SetType(7);
  Fill(t7, 4, 10, 1);
  // The one cell set by Fill is removed again, so the file must hold a single record, that of cell
  // (3, 5).
  ASSERT_TRUE(t7.SetData(0, 0, nullptr));
  float z = 1.0f;
  ASSERT_TRUE(t7.SetValue(3, 5, &z, nullptr, nullptr, nullptr, nullptr));
  t7.m_type7Settings[0] = 1.0;
  t7.m_type7Settings[3] = -4.0;
  ASSERT_TRUE(t7.Write(Path("t7.grx").c_str(), 0));
  f = Load(Path("t7.grx"));
  ASSERT_EQ(f.size(), 428u + 202 + 12 + 20 + 12 + 4 + 24 + 36);
  EXPECT_EQ(Get32(f, 24), 7u);
  EXPECT_EQ(Get32(f, 428 + 50 + 8), 5u); // field 2 of type 7
  // Past the data chunk (12 + 20 bytes) and the index chunk's own header (12) stands the first
  // index entry: column 3 * 10 rows + row 5 = 35.
  EXPECT_EQ(Get32(f, 630 + 12 + 20 + 12), 35u); // cell (3, 5) of 10 rows
  EXPECT_EQ(Get16(f, 128), 10u);
  EXPECT_EQ(Get16(f, 138), 12u);
  EXPECT_EQ(Get32(f, 140), 36u);
  CGeoZGrid back7;
  ASSERT_TRUE(back7.Read(Path("t7.grx").c_str()));
  EXPECT_EQ(back7.GetType(), 7u);
  EXPECT_EQ(back7.m_type7Settings[0], 1.0);
  EXPECT_EQ(back7.m_type7Settings[3], -4.0);
  EXPECT_EQ(back7.GridElevation(3, 5), 1.0);
  EXPECT_EQ(back7.DataFields()[3], 6u);
}

TEST_F(CGeoZGridTest, OlderVersionsAndWhatTheWriterRefuses) {
  CGeoZGrid g;
  Fill(g, 4, 4, 8);
  g.SetDescription(u"kept from 1.04 on");
  ASSERT_TRUE(g.Write(Path("v.grx").c_str(), 0));
  Bytes f = Load(Path("v.grx"));
  const size_t records = 630 + 12, indices = records + 8 * 20 + 12;
  // Reads the elevation from the file's own bytes, at the start of the k-th 20-byte record, so the
  // expectations below do not depend on the order in which the writer stores cells.
  auto recordElevation = [&](int k) {
    float z;
    memcpy(&z, f.data() + records + 20 * k, 4);
    return double(z);
  };

  // 1.01: the k-th index entry belongs to cell k and names its record.
  Bytes v101 = f;
  Put32(v101, 20, 1);
  // Cell 0 takes record 7, cell 2 takes record 2 and the six entries of 0xFFFFFFFF mean no data.
  // Two cells are thus expected although the definition still counts eight, and the meaning is the
  // reverse of version 1.05, where an entry names the cell of its record.
  const uint32_t entries[8] = {7, 0xFFFFFFFF, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (int k = 0; k < 8; ++k) Put32(v101, indices + 4 * k, entries[k]);
  Save(Path("v101.grx"), v101);
  CGeoZGrid old;
  ASSERT_TRUE(old.Read(Path("v101.grx").c_str()));
  EXPECT_EQ(old.DataCount(), 2u);
  EXPECT_EQ(old.GridElevation(0, 0), recordElevation(7));
  EXPECT_TRUE(geo_is_null(old.GridElevation(0, 1)));
  EXPECT_EQ(old.GridElevation(0, 2), recordElevation(2));
  EXPECT_TRUE(old.Description().IsEmpty());

  // 1.00: no field table, no creation time.
  Bytes v100 = v101;
  Put32(v100, 20, 0);
  Save(Path("v100.grx"), v100);
  // The file gives no creation time in this version, so the grid takes the time of reading. Moving
  // the clock first tells that time apart from the creation of the grids above.
  FixedClock::Advance(1000);
  ASSERT_TRUE(old.Read(Path("v100.grx").c_str()));
  EXPECT_EQ(old.Created(), FixedClock::Milliseconds());
  EXPECT_EQ(old.DataFields()[1], 3u);
  EXPECT_EQ(old.DataFields()[2], grxdef_NoField);
  EXPECT_EQ(old.GridElevation(0, 2), recordElevation(2));

  // A definition written before the ratio and the stagger existed.
  Bytes shortDef = f;
  const double two = 2.0;
  memcpy(shortDef.data() + 428 + 186, &two, 8);
  Save(Path("ratio.grx"), shortDef);
  ASSERT_TRUE(old.Read(Path("ratio.grx").c_str()));
  EXPECT_EQ(old.ScalarY(), 2.0);
  // The definition's size now ends at 186, exactly where the ratio begins. The 2.0 is still in the
  // file, but the reader must go by the size and fall back to 1.0.
  Put32(shortDef, 100, 186);
  Save(Path("short.grx"), shortDef);
  ASSERT_TRUE(old.Read(Path("short.grx").c_str()));
  EXPECT_EQ(old.ScalarY(), 1.0);

  // Cell indices that would not fit 32 bits are not written; nothing is left behind.
  CGeoZGrid huge;
  // 70000 * 70000 is 4,900,000,000, above the 4,294,967,296 values of 32 bits. SetGrid accepts
  // these dimensions; it is Write that refuses them.
  ASSERT_TRUE(huge.SetGrid(0.0, 0.0, 0.0, 1.0, 70000, 70000));
  EXPECT_FALSE(huge.Write(Path("huge.grx").c_str(), 0));
  EXPECT_FALSE(CGeoZGrid().Write(Path("none.grx").c_str(), 0)); // no geometry
  EXPECT_FALSE(g.Write(Path("missing/dir/x.grx").c_str(), 0));
  EXPECT_FALSE(std::filesystem::exists(m_folder.File("huge.grx")));
  // The five files are v, v101, v100, ratio and short, so the refused writes left neither a target
  // nor a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Native()), {}), 5);
}

// A grid of one 4-byte field that reads grid files: small records, so that a file of two
// chunks of each kind stays small.
class OneFieldGrid : public CGeoGrid {
public:
  // The magic is what lets this grid read files: a CGeoGrid without one refuses to in the test of
  // the 2500-cell file.
  OneFieldGrid() { SetFileMagic("Varnel GRX"); }
};

TEST_F(CGeoZGridTest, EveryTruncationIsRefused) {
  CGeoZGrid z;
  Fill(z, 10, 10, 40);
  ASSERT_TRUE(z.Write(Path("z.grx").c_str(), 0));
  OneFieldGrid g;
  const grxdef_DataType type[1] = {3};
  ASSERT_TRUE(g.SetGrid(0.0, 0.0, 0.0, 1.0, 40, 40, 1, type));
  // 1030 cells go past the 1024 of one chunk by six, which gives a second chunk in both chains
  // with 4-byte records.
  for (uint32_t k = 0; k < 1030; ++k) ASSERT_TRUE(g.SetData(int(k / 40), int(k % 40), &k));
  ASSERT_TRUE(g.Write(Path("g.grx").c_str(), 0));

  for (const char *name : {"z.grx", "g.grx"}) {
    const Bytes full = Load(Path(name));
    OneFieldGrid plain;
    CGeoZGrid zgrid;
    CGeoGrid &back = std::string(name) == "z.grx" ? static_cast<CGeoGrid &>(zgrid) : plain;
    // The whole file must be readable first; otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_TRUE(back.Read(Path(name).c_str())) << name;
    // Cut one byte at a time from the end.
    Save(Path("cut.grx"), full);
    // The loop runs from one byte short of the full size down to the empty file. Going downwards
    // lets the same copy be shortened each time instead of being written again.
    for (size_t n = full.size(); n-- > 0;) {
      std::filesystem::resize_file(platform::NativePath(Path("cut.grx")), n);
      ASSERT_FALSE(back.Read(Path("cut.grx").c_str())) << name << " cut at " << n;
    }
  }
}

TEST_F(CGeoZGridTest, DamagedCountsSizesAndDimensionsAreRefused) {
  CGeoZGrid g;
  Fill(g, 40, 40, 1100);
  ASSERT_TRUE(g.Write(Path("d.grx").c_str(), 0));
  const Bytes good = Load(Path("d.grx"));
  // 1100 cells make two chunks, of 1024 and 76, so the chain links have something to lead to. The
  // two assertions after this confirm the offsets that the cases patch.
  const uint32_t def = 428, data1 = 630, index1 = data1 + 12 + 1024 * 20;
  ASSERT_EQ(Get32(good, 114), data1);
  ASSERT_EQ(Get32(good, 124), index1);
  auto f64 = [](double v) {
    Bytes b(8);
    memcpy(b.data(), &v, 8);
    return b;
  };
  auto u32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  struct Case {
    const char *what;
    size_t at;
    Bytes bytes;
    bool readable;
  };
  // Each case passes the checks that its neighbours fail: a data count of 1600 equals 40 * 40
  // cells but exceeds the 1100 records, while 1601 exceeds the cells as well. Patches at 108, 118
  // and 128 hit directory entries 1, 2 and 3. Two cases stay readable: a definition longer than
  // 202 bytes and an index of 0xFFFFFFFF.
  const Case cases[] = {
      {"rows 0", def + 36, u32(0), false},
      {"rows -1", def + 36, u32(0xFFFFFFFF), false},
      {"columns 0", def + 32, u32(0), false},
      {"columns 2^31-1", def + 32, u32(0x7FFFFFFF), false},
      {"cell size 0", def + 40, {0, 0}, false},
      {"cell size 3", def + 40, {3, 0}, false},
      {"cell size 132", def + 40, {132, 0}, false},
      {"interval 0", def + 16, f64(0.0), false},
      {"interval NaN", def + 16, f64(std::nan("")), false},
      {"ratio 0", def + 186, f64(0.0), false},
      {"data count 0", def + 178, u32(0), false},
      {"data count one short", def + 178, u32(1099), false},
      {"data count one more", def + 178, u32(1101), false},
      {"data count beyond the cells", def + 178, u32(1601), false},
      {"data count beyond the file", def + 178, u32(1600), false},
      {"data count 2^32-1", def + 178, u32(0xFFFFFFFF), false},
      {"definition size 0", 100, u32(0), false},
      {"definition size 100", 100, u32(100), false},
      {"definition size 300", 100, u32(300), true},
      {"chunk header size 11", 110, u32(11), false},
      {"chunk count 1025", data1 + 8, u32(1025), false},
      {"chunk count 2^32-1", data1 + 8, u32(0xFFFFFFFF), false},
      {"chunk next to itself", data1, u32(data1), false},
      {"chunk next past the end", data1, u32(uint32_t(good.size())), false},
      {"index 0xFFFFFFFF is skipped", index1 + 12, u32(0xFFFFFFFF), true},
      {"a cell named twice", index1 + 12, Bytes(good.begin() + index1 + 16, good.begin() + index1 + 20), false},
      {"index entry of another type", 118, {7, 0}, false},
      {"index chain cut after its first chunk", index1, u32(0xFFFFFFFE), false},
      {"records chain cut after its first chunk", data1, u32(0xFFFFFFFE), false},
      {"4,194,304 x 4,194,304 cells", def + 32, {0, 0, 0x40, 0, 0, 0, 0x40, 0}, false},
      {"index of no cell", index1 + 12, u32(1600), false},
      {"indices before records", 108, {2, 0, 12, 0, 0, 0, uint8_t(index1), uint8_t(index1 >> 8), 0, 0}, false},
      {"a second definition", 128, {1, 0, 202, 0, 0, 0, uint8_t(def), uint8_t(def >> 8), 0, 0}, false},
      {"directory count 21", 96, {21, 0}, false},
      {"name size 40", 28, {40, 0}, false},
  };
  for (const Case &c : cases) {
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    Save(Path("bad.grx"), file);
    CGeoZGrid back;
    EXPECT_EQ(back.Read(Path("bad.grx").c_str()), c.readable) << c.what;
    if (!c.readable) {
      // A refused file must not leave a half-read geometry behind, even when the damage is found
      // after the definition has been read.
      EXPECT_EQ(back.NCols(), 0) << c.what; // left empty
    }
  }

  // Any byte of the header, the definition, the chunk headers and the colour block of a small
  // file set to a few values: the reader reads the file or refuses it (the sanitizers watch
  // for the rest).
  CGeoZGrid small;
  Fill(small, 10, 10, 40);
  ASSERT_TRUE(small.Write(Path("s.grx").c_str(), 0));
  const Bytes few = Load(Path("s.grx"));
  const size_t index = 630 + 12 + 40 * 20;
  std::vector<size_t> spots;
  for (size_t at = 0; at < 630 + 16; ++at) spots.push_back(at);
  for (size_t at = index; at < index + 16; ++at) spots.push_back(at);
  for (size_t at = few.size() - 24; at < few.size(); ++at) spots.push_back(at);
  size_t refused = 0;
  for (size_t at : spots)
    for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(0x80), uint8_t(few[at] ^ 1)}) {
      Bytes file = few;
      file[at] = v;
      Save(Path("x.grx"), file);
      CGeoZGrid back;
      refused += !back.Read(Path("x.grx").c_str());
    }
  // Some changed bytes are harmless, such as those in a value, so no exact number is expected,
  // just that some files are refused.
  EXPECT_GT(refused, 0u);
}

} // namespace
