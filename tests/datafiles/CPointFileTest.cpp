// The point file's model and editing: accessors, numbering and the description pool, the
// sorted list, deletion and purging with the selection, the transformation of the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CPointFileTestSupport.h"
#include "FileBytes.h"
#include "FixedClock.h"
#include "datafiles/CPointFile.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"

namespace {

// Adds a grid point with a number and a description.
int Add(CPointFile &f, uint16_t l, double n, double e, int32_t number = pnxfile_NoNumber, const char16_t *desc = u"",
        uint32_t flags = pnxfile_PointNEZ | pnxfile_PointAttribute) {
  // The elevation is 10.0 for each point, so a lift of 0.5 must give 10.5. The 1000 passed on
  // below is the creation time in milliseconds since 1970.
  CGeoPoint point(n, e, 10.0);
  return f.AddPoint(number, CString(desc), point, l, flags, 1000, 0);
}

// The (layer, point) pairs of the sorted list, in order, each checked against the point's own
// list position.
std::vector<std::pair<uint16_t, uint32_t>> Listed(CPointFile &f) {
  // List and points refer to each other: row i names a point, and that point stores i. Any edit
  // that moves rows or points must update both sides, and this checks it in the direction from
  // list to point.
  std::vector<std::pair<uint16_t, uint32_t>> pairs;
  CPointList *list = f.SortedList();
  for (int i = 0; i < list->GetSize(); ++i) {
    pairs.emplace_back(list->CallerLayer(i), list->CallerPointIndex(i));
    EXPECT_EQ(i, f.PointListIndex(list->CallerLayer(i), list->CallerPointIndex(i)));
  }
  return pairs;
}

TEST(CPointFileTest, AccessorsOfPointsAndLayers) {
  CPointFile f;
  ASSERT_EQ(0, f.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible));
  ASSERT_EQ(1, f.CreateNewLayer(CString(u"B"), 4, 7, u"kerb", 0));
  ASSERT_EQ(2, f.CreateNewLayer(CString(u"C"), 5, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible));
  EXPECT_EQ(pnxfile_LayerAutoNumber, f.LayerState(1)); // a next number turns numbering on
  EXPECT_EQ(7, f.NextPtNumber(1));
  // A layer index out of range gives 0 here and an empty string below, so callers get a usable
  // value and no failure.
  EXPECT_EQ(0, f.NextPtNumber(500));
  EXPECT_EQ(std::u16string(u"kerb"), std::u16string(f.LastPtDescriptor(1)));
  EXPECT_EQ(std::u16string(u""), std::u16string(f.LastPtDescriptor(500)));
  // A layer without points has no extent, which is reported as geo_null and not as 0, a valid
  // coordinate.
  EXPECT_EQ(geo_null, f.MinNorthing(0));
  EXPECT_NE(0, f.SymbolPixel(0, 8, 8));
  EXPECT_EQ(0, f.SymbolPixel(0, 8, 6));
  EXPECT_EQ(1, f.NamedLayerIndex(u"B"));
  // Layer names are matched with case, unlike descriptions in the pool.
  EXPECT_EQ(pnxfile_NoLayer, f.NamedLayerIndex(u"b"));

  // The missing number must survive an increment unchanged, or an unnumbered layer would start to
  // number its points.
  int32_t n = pnxfile_NoNumber;
  EXPECT_EQ(pnxfile_NoNumber, CPointFile::IncrementPtNumber(n));
  EXPECT_EQ(pnxfile_NoNumber, n);
  n = 41;
  EXPECT_EQ(42, CPointFile::IncrementPtNumber(n));

  ASSERT_EQ(1, Add(f, 0, 100, 200, 1234, u"pole"));
  // This point has the higher northing and the lower easting, so the extents checked below need
  // both points: northing 100 to 110, easting from 190.
  ASSERT_EQ(1, Add(f, 0, 110, 190));
  EXPECT_EQ(std::u16string(u"1234"), std::u16string(f.PointName(0, 0)));
  EXPECT_EQ(std::u16string(u""), std::u16string(f.PointName(0, 1)));
  EXPECT_EQ(std::u16string(u"pole"), std::u16string(f.PointDescription(0, 0)));
  EXPECT_EQ(100, f.MinNorthing(0));
  EXPECT_EQ(110, f.MaxNorthing(0));
  EXPECT_EQ(190, f.MinEasting(0));
  // A point without a colour of its own shows its layer's colour. Setting an index overrides that
  // through the palette, and clearing it returns to the layer's colour.
  EXPECT_EQ(f.LayerColor(0), f.PointColor(0, 0));
  f.PointSetColorIdx(0, 0, 9);
  EXPECT_EQ(f.GetColorPalette()[9], f.PointColor(0, 0));
  f.PointClearColor(0, 0);
  EXPECT_EQ(f.LayerColor(0), f.PointColor(0, 0));

  // Deletion only marks the point: the total still counts 2, while NumberOfPoints counts 1 when
  // its last argument is 0.
  f.DeletePoint(0, 1);
  EXPECT_EQ(2u, f.TotalNumberOfPoints());
  EXPECT_EQ(1u, f.NumberOfPoints(0, 0));
  geo_nee near{100.2, 200, 0};
  EXPECT_EQ(0u, f.FindClosestPoint(0, near, 1.0, nullptr, nullptr, 0));
  EXPECT_EQ(geo_no_index, f.FindClosestPoint(1, near, 1.0, nullptr, nullptr, 0)); // no points yet
}

TEST(CPointFileTest, LayerLimitAndDeletion) {
  CPointFile f;
  for (int i = 0; i < pnxfile_MaxLayers; ++i)
    ASSERT_EQ(i, f.CreateNewLayer(CString(u"L") + CString(std::u16string(1, char16_t(u'0' + i % 10))), 1,
                                  pnxfile_NoNumber, nullptr, pnxfile_LayerVisible));
  // At the limit the call reports pnxfile_NoLayer and leaves the layers as they were, so the
  // result must be checked before it is used as an index.
  EXPECT_EQ(pnxfile_NoLayer, f.CreateNewLayer(CString(u"one more"), 1, pnxfile_NoNumber, nullptr, 1));
  EXPECT_EQ(pnxfile_MaxLayers, f.NumberOfLayers());

  // Deleting a layer moves the later ones down; their quadtrees read the moved points.
  CPointFile g;
  g.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  g.CreateNewLayer(CString(u"B"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  Add(g, 0, 1, 1);
  Add(g, 1, 5, 5);
  Add(g, 1, 9, 9);
  // The selected point is on the layer that stays. Deleting the other layer still clears the whole
  // selection, both the list and the point's flag.
  g.SelectPoint(1, 1);
  g.SetDefaultLayer(1);
  g.DeleteLayer(7); // nothing
  EXPECT_EQ(2, g.NumberOfLayers());
  g.DeleteLayer(0);
  ASSERT_EQ(1, g.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"B"), std::u16string(g.LayerName(0)));
  EXPECT_EQ(0u, g.TotalNumberSelectedPoints());
  EXPECT_EQ(0, g.PointFlags(0, 1) & pnxfile_PointSelected);
  EXPECT_EQ(1, g.DefaultLayer()); // not the deleted layer: kept
  geo_nee at{9.1, 9.1, 0};
  EXPECT_EQ(1u, g.FindClosestPoint(0, at, 1.0, nullptr, nullptr, 0));
  // The rows named layer 1 before the deletion and must name layer 0 now.
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 1}}), Listed(g));
}

TEST(CPointFileTest, AddPointNumberingPoolTimeAndList) {
  // Fixes the current time for the whole test, so the point added below with time 0 gets a
  // creation time that can be computed.
  FixedClock clock;
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  f.CreateNewLayer(CString(u"Hidden"), 1, pnxfile_NoNumber, nullptr, 0);

  ASSERT_EQ(1, Add(f, 0, 0, 0, 100, u"Kerb"));
  EXPECT_EQ(101, f.NextPtNumber(0));
  EXPECT_EQ(100, f.LastPtNumber(0));
  // A point without a number changes neither the next nor the last number, so numbering goes on
  // from 100.
  ASSERT_EQ(1, Add(f, 0, 1, 0, pnxfile_NoNumber, u"KERB"));
  EXPECT_EQ(101, f.NextPtNumber(0));
  EXPECT_EQ(100, f.LastPtNumber(0));
  // Equal to the pool's last entry ignoring case: one entry; A, B, A: three more.
  EXPECT_EQ(0, f.PointDescription(0, 0) == f.PointDescription(0, 1) ? 0 : 1);
  Add(f, 0, 2, 0, pnxfile_NoNumber, u"A");
  Add(f, 0, 3, 0, pnxfile_NoNumber, u"B");
  Add(f, 0, 4, 0, pnxfile_NoNumber, u"A");
  EXPECT_EQ(std::u16string(u"A"), std::u16string(f.LastPtDescriptor(0)));
  // An empty description also becomes the layer's last descriptor and does not leave the former
  // one standing.
  Add(f, 0, 5, 0);
  EXPECT_EQ(std::u16string(u""), std::u16string(f.LastPtDescriptor(0)));

  // 1,000 ms after 1970 and, for 0, now.
  EXPECT_EQ(116444736010000000ull, Ticks(f.PointCreationTime(0, 0)));
  CGeoPoint point(0, 0, 0);
  ASSERT_EQ(1, f.AddPoint(pnxfile_NoNumber, CString(), point, 0, pnxfile_PointNEZ, 0, 0));
  EXPECT_EQ(platform::kFileTimeUnixEpoch + FixedClock::Milliseconds() * 10000, Ticks(f.PointCreationTime(0, 6)));
  EXPECT_EQ(0, f.AddPoint(1, CString(), point, 2, pnxfile_PointNEZ, 0, 0)); // no such layer

  // A hidden layer's point is not listed; a point given "selected" is selected.
  ASSERT_EQ(1, Add(f, 1, 0, 0, 1, u"", pnxfile_PointNEZ | pnxfile_PointSelected));
  EXPECT_EQ(ptlist_NoPosition, f.PointListIndex(1, 0));
  // Six points were added through Add and one with time 0, all on the visible layer. The hidden
  // point is missing here but still counts as selected.
  EXPECT_EQ(7, f.SortedList()->GetSize());
  EXPECT_EQ(1u, f.TotalNumberSelectedPoints());

  // AddNEZ keeps only the grid form.
  ASSERT_EQ(1, f.AddNEZ(geo_nee{7, 8, 9}, 0, 0x0006, 2));
  // The 0x0006 passed in does not reach the point, which gets just the grid flag and no number.
  EXPECT_EQ(pnxfile_PointNEZ, f.PointFlags(0, 7));
  EXPECT_EQ(pnxfile_NoNumber, f.PointNumber(0, 7));
  EXPECT_EQ(0, f.AddNEZ(geo_nee{7, 8, 9}, 9, 0, 2));
  EXPECT_TRUE(f.IsModified());
}

TEST(CPointFileTest, SetPointMovesThePointToTheEndOfTheList) {
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  Add(f, 0, 0, 0, 1, u"one");
  Add(f, 0, 1, 1, 2, u"two");
  Add(f, 0, 2, 2, 3, u"three");
  CGeoPoint moved(50, 60, 70);
  // The flags passed leave out the attribute bit, yet the point ends up with it. The later call
  // passes the bit without a number or description, and the point ends up without it.
  ASSERT_EQ(1, f.SetPoint(0, 0, 9, CString(u"ONE"), moved, pnxfile_PointNEZ, 4));
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint32_t>>{{0, 1}, {0, 2}, {0, 0}}), Listed(f));
  EXPECT_EQ(9, f.PointNumber(0, 0));
  EXPECT_EQ(pnxfile_PointNEZ | pnxfile_PointAttribute, f.PointFlags(0, 0));
  EXPECT_EQ(std::u16string(u"one"), std::u16string(f.PointDescription(0, 0))); // equal ignoring case: kept
  // The point keeps the pooled spelling, while the layer remembers the text as it was entered.
  EXPECT_EQ(std::u16string(u"ONE"), std::u16string(f.LastPtDescriptor(0)));
  EXPECT_EQ(50, f.PointNEZ(0, 0).northing);
  geo_nee at{50, 60, 0};
  EXPECT_EQ(0u, f.FindClosestPoint(0, at, 0.5, nullptr, nullptr, 0)); // the quadtree follows

  ASSERT_EQ(1, f.SetPoint(0, 1, pnxfile_NoNumber, CString(), moved, pnxfile_PointAttribute, 0));
  EXPECT_EQ(0u, f.PointFlags(0, 1));
  EXPECT_EQ(std::u16string(u""), std::u16string(f.PointDescription(0, 1)));
  // Index 3 is one past the last point, and the next call names a layer that does not exist. Both
  // return 0.
  EXPECT_EQ(0, f.SetPoint(0, 3, 1, CString(), moved, 0, 0));
  EXPECT_EQ(0, f.SetPoint(1, 0, 1, CString(), moved, 0, 0));
}

TEST(CPointFileTest, PurgeKeepsTheListAndTheSelectionOnTheirPoints) {
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  for (int i = 0; i < 5; ++i) Add(f, 0, i, i, 10 + i);
  f.SelectPoint(0, 1);
  f.SelectPoint(0, 3);
  f.SelectPoint(0, 4);
  f.DeletePoint(0, 1); // deselects it
  f.DeletePoint(0, 2);
  f.DeletePoint(0, 9); // nothing
  EXPECT_EQ(2u, f.TotalNumberSelectedPoints());
  // Deleted points leave the list at once, but the rest keep their old indices 3 and 4 until the
  // purge.
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 3}, {0, 4}}), Listed(f));

  // Removing points 1 and 2 moves 3 to 1 and 4 to 2. List, selection and quadtree all hold indices
  // and must follow.
  f.PurgeDeletedPoints();
  ASSERT_EQ(3u, f.NumberOfPoints(0, 1));
  EXPECT_EQ(13, f.PointNumber(0, 1));
  EXPECT_EQ((std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 1}, {0, 2}}), Listed(f));
  // The selection names the same points at their new indices.
  ASSERT_EQ(2u, f.TotalNumberSelectedPoints());
  EXPECT_EQ(1u, f.Selection()->points[0]);
  EXPECT_EQ(2u, f.Selection()->points[1]);
  // Clearing reaches the flags through the selection's indices. An index left over from before the
  // purge would leave a point flagged but not selected.
  f.ClearSelection();
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(0u, f.PointFlags(0, p) & pnxfile_PointSelected);
  geo_nee at{4, 4, 0};
  EXPECT_EQ(2u, f.FindClosestPoint(0, at, 0.1, nullptr, nullptr, 0));
}

TEST(CPointFileTest, TransformSelectedMovesPointsAndReportsProgress) {
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible | pnxfile_LayerSecondElevation);
  f.CreateNewLayer(CString(u"B"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  for (int i = 0; i < 3; ++i) Add(f, 0, i, 0);
  Add(f, 1, 100, 0);
  for (uint32_t p = 0; p < 3; ++p) f.SelectPoint(0, p);
  f.SelectPoint(1, 0);
  PointFileRecordingProgress progress;
  CGeo7PTrans shift(10.0, 20.0, 0.5); // east, north, up
  f.TransformSelected(shift, &progress);
  // With four points selected, 0 to 3 done give 0, 25, 50 and 75. The extra 0 in front comes
  // before the first point's own report.
  EXPECT_EQ((std::vector<int>{0, 0, 25, 50, 75}), progress.positions);
  // Northing is 2 plus 20 and easting 0 plus 10, which would catch a swap of the shift's first two
  // arguments.
  EXPECT_EQ(22, f.PointNEZ(0, 2).northing);
  EXPECT_EQ(10, f.PointNEZ(0, 2).easting);
  EXPECT_EQ(10.5, f.PointNEZ(1, 0).elevation);
  // The layer asks for second elevations to be moved, but geo_null means none is set, and adding
  // 0.5 to it would turn it into a false value.
  EXPECT_EQ(geo_null, f.PointSecondElevation(0, 0)); // unset stays unset
  geo_nee at{22, 10, 0};
  EXPECT_EQ(2u, f.FindClosestPoint(0, at, 0.1, nullptr, nullptr, 0));
}

} // namespace
