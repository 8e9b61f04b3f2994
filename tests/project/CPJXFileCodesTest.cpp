// Regions, profiles, the comment, the ids and the site-service connection slots.
#include <gtest/gtest.h>

#include <memory>

#include "geometry/CGeoPolyLine.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoTIN.h"
#include "tests/FixedClock.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

TEST(CPJXFileRegions, FromClosedPolylines) {
  // Fixes the current time, so the creation time of a region added without one can be compared
  // exactly.
  FixedClock clock;
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 5, nullptr, nullptr);
  const uint16_t open = p.CreateNewPLine(l, 1, 0, 0);
  const uint16_t closed = p.CreateNewPLine(l, 1, pjxfile_PLineClosed, 0);
  // Both polylines get the same three vertices, so the closed flag is what decides whether a
  // region can be made.
  for (uint16_t k : {open, closed}) {
    p.AddPLineVertex(l, k, geo_nee{0, 0, 0}, 0.5);
    p.AddPLineVertex(l, k, geo_nee{0, 10, 0}, 0);
    p.AddPLineVertex(l, k, geo_nee{10, 10, 0}, 0);
  }
  // 0xFFFF reports failure: first for an open polyline, then for index 2 where only 0 and 1 exist,
  // then for layer 9, which was not created.
  EXPECT_EQ(p.AddRegion(u"Open", l, open, 3, 0xFFFF, 0, 0), 0xFFFF);
  EXPECT_EQ(p.AddRegion(u"Past", l, 2, 3, 0xFFFF, 0, 0), 0xFFFF);
  EXPECT_EQ(p.AddRegion(u"Layer", 9, closed, 3, 0xFFFF, 0, 0), 0xFFFF);
  // Success returns the new number of regions, not an index: 1 here means Region(0). A last
  // argument of 0 takes the time from the clock, while the 77 below is kept as given.
  ASSERT_EQ(p.AddRegion(u"Pit", l, closed, 3, 0xFFFF, 0, 0), 1);
  ASSERT_EQ(p.AddRegion(u"Pond", l, closed, 3, l, 0, 77), 2);
  const CPJXRegion *pit = p.Region(0);
  EXPECT_EQ(pit->Name, CString(u"Pit"));
  EXPECT_EQ(pit->CreationTime, FixedClock::Milliseconds());
  EXPECT_EQ(p.Region(1)->CreationTime, 77u);
  EXPECT_EQ(pit->Vertices.size(), 3u);
  EXPECT_EQ(pit->Vertices[0].bulge, 0.5);
  EXPECT_EQ(pit->ColorIdx, ColorPalette::GetWhiteColorIndex()); // the colour argument is not taken
  EXPECT_FALSE(p.RegionIsColorSet(0));
  EXPECT_EQ(p.Region(2), nullptr);
  CGeoPolyLine boundary;
  ASSERT_TRUE(CPJXFile::RegionToGeoPolyline(*pit, boundary));
  EXPECT_TRUE(boundary.IsClosed());
  // Colours: white without a layer, the layer's colour with one, its own once set.
  EXPECT_EQ(p.RegionColor(0), 0xFFFFFFu);
  EXPECT_EQ(p.RegionColor(1), p.LayerColor(l));
  p.RegionSetColorIdx(0, 12);
  EXPECT_EQ(p.RegionColor(0), p.GetColorPalette()[12]);
  p.RegionClearColor(0);
  EXPECT_EQ(p.RegionColor(0), 0xFFFFFFu);
  // Visibility by state and layer.
  p.Region(1)->State = pjxfile_StateShownWithLayer;
  EXPECT_EQ(p.RegionIsVisible(1), 1);
  p.SetLayerState(l, 0);
  EXPECT_EQ(p.RegionIsVisible(1), 0);
  // Region 0 has no layer, so hiding the layer leaves it visible. An index past the end, as below,
  // counts as not visible.
  EXPECT_EQ(p.RegionIsVisible(0), 1);
  EXPECT_EQ(p.RegionIsVisible(5), 0);
  // A deleted layer takes its regions' layer with it.
  p.DeleteLayer(l);
  EXPECT_EQ(p.Region(1)->Layer, 0xFFFF);
  EXPECT_EQ(p.Region(1)->State, pjxfile_StateHidden);
  // Copies and resets.
  CPJXFile copy;
  // Copied before the reset, so the copy must hold both regions by itself.
  copy = p;
  EXPECT_EQ(copy.NumberOfRegions(), 2);
  p.Reset();
  EXPECT_EQ(p.NumberOfRegions(), 0);
}

// A profile of the test: a name and a number.
struct TestProfile : CPJXProfile {
  CString name;
  int value = 0;
  TestProfile(const WCHAR *n, int v) : name(n), value(v) {}
  const CString &Name() const override { return name; }
  std::unique_ptr<CPJXProfile> Clone() const override { return std::make_unique<TestProfile>(*this); }
  // The pointer form of dynamic_cast gives null for another kind of profile, so a mismatch returns
  // false and leaves this object unchanged.
  bool Assign(const CPJXProfile &other) override {
    const auto *o = dynamic_cast<const TestProfile *>(&other);
    if (!o) return false;
    *this = *o;
    return true;
  }
};

// Reads the names in library order. GetNthProfile fills the caller's profile, so one object serves
// the whole loop.
std::vector<std::u16string> Names(const CPJXFile &p) {
  std::vector<std::u16string> out;
  TestProfile read(u"", 0);
  for (int i = 0; i < p.NumberOfProfiles(); ++i) {
    EXPECT_TRUE(p.GetNthProfile(i, read));
    out.push_back(read.name.str());
  }
  return out;
}

TEST(CPJXFileProfiles, AMostRecentlyUsedLibrary) {
  CPJXFile p;
  for (auto [name, v] : {std::pair{u"Kerb", 1}, {u"Ditch", 2}, {u"Batter", 3}}) EXPECT_TRUE(p.AddProfile(TestProfile(name, v)));
  // The named profile moves to the front and the others keep their order: Kerb, Ditch, Batter
  // becomes Batter, Kerb, Ditch.
  p.SetMRUProfile(u"Batter");
  EXPECT_EQ(Names(p), (std::vector<std::u16string>{u"Batter", u"Kerb", u"Ditch"}));
  p.SetMRUProfile(u"ditch"); // case-sensitive: no change
  p.SetMRUProfile(u"Road");
  EXPECT_EQ(Names(p), (std::vector<std::u16string>{u"Batter", u"Kerb", u"Ditch"}));
  TestProfile read(u"", 0);
  EXPECT_FALSE(p.GetNthProfile(3, read));
  EXPECT_FALSE(p.GetNthProfile(-2, read));
  // Replaces the profile at that position whatever its name: Kerb goes and Wall takes its place,
  // with no move to the front.
  EXPECT_TRUE(p.SetNthProfile(1, TestProfile(u"Wall", 9)));
  ASSERT_TRUE(p.GetNthProfile(1, read));
  EXPECT_EQ(read.value, 9);
  EXPECT_FALSE(p.DeleteNthProfile(3));
  EXPECT_TRUE(p.DeleteNthProfile(0));
  CPJXFile copy;
  copy = p;
  EXPECT_EQ(Names(copy), (std::vector<std::u16string>{u"Wall", u"Ditch"}));
  // An index of -1 deletes the whole library, here the two profiles that remain. The other calls
  // reject what is out of range, such as 3 or -2.
  EXPECT_TRUE(p.DeleteNthProfile(-1));
  EXPECT_EQ(p.NumberOfProfiles(), 0);
}

TEST(CPJXFileConnections, SlotsIdsAndComment) {
  CPJXFile p;
  CString id, t1, t2, t3;
  int32_t n1 = 0, n2 = 0;
  // Slots 0 to 3 exist, and an unused one reads back its default numbers. Slot 4 and slot -1 are
  // refused below.
  ASSERT_TRUE(p.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 3));
  EXPECT_EQ(std::tuple(n1, n2), std::tuple(21211, 30));
  EXPECT_TRUE(t1.IsEmpty() && t3.IsEmpty());
  EXPECT_FALSE(p.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 4));
  EXPECT_FALSE(p.SetWorkNestConnectionParams(u"x", u"a", u"b", u"c", 1, 2, -1));
  // Slot 1 gets long texts first and short ones next, so that anything left of the longer text
  // would show up after the shorter one.
  ASSERT_TRUE(p.SetWorkNestConnectionParams(u"WN1", CString(u'a', 30), u"long text", u"/srv/x", 7, 8, 1));
  ASSERT_TRUE(p.SetWorkNestConnectionParams(u"WN2", u"b", u"t", u"/y", 5, 6, 1));
  ASSERT_TRUE(p.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 1));
  EXPECT_EQ(id, CString(u"WN2"));
  EXPECT_EQ(t1, CString(u"b"));
  EXPECT_EQ(t2, CString(u"t"));
  EXPECT_EQ(std::tuple(n1, n2), std::tuple(5, 6));
  // Every unit after the texts is zero (the slot was cleared first); the first text is cut.
  const pjxdef_WorkNestConnection &slot = p.WorkNestConnections()[1];
  // The text "t" fills unit 0, so units 1 to 256 are checked; the end pointer at 257 is exclusive.
  EXPECT_TRUE(std::all_of(slot.text2 + 1, slot.text2 + 257, [](char16_t c) { return c == 0; }));
  p.SetWorkNestConnectionParams(u"WN3", CString(u'a', 30), u"", u"", 0, 0, 2);
  p.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 2);
  EXPECT_EQ(t1.GetLength(), 20);

  p.SetComment(u"Note");
  p.SetOwnerId(u"Owner");
  CPJXFile q;
  q.CopyWorkNestConnectionParams(&p);
  // A null source changes nothing: the values copied by the line above are still there in the
  // checks that follow.
  q.CopyWorkNestConnectionParams(nullptr);
  // The id belongs to the project and not to a slot, so the latest write, made with slot 2,
  // decides it.
  EXPECT_EQ(q.WorkNestId(), CString(u"WN3"));
  q.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 1);
  EXPECT_EQ(t3, CString(u"/y"));
  // A reset keeps the comment and the owner id, and gives the slots their defaults.
  p.Reset();
  EXPECT_EQ(p.GetComment(), CString(u"Note"));
  EXPECT_EQ(p.OwnerId(), CString(u"Owner"));
  EXPECT_TRUE(p.WorkNestId().IsEmpty());
  p.GetWorkNestConnectionParams(id, t1, t2, t3, n1, n2, 1);
  EXPECT_EQ(std::tuple(n1, n2), std::tuple(21211, 30));
}

TEST(CPJXFileCounters, SelectedTrianglesAndVisibleAlignments) {
  CPJXFile p;
  const uint16_t hidden = p.CreateNewLayer(u"H", 0, nullptr, nullptr);
  p.SetLayerState(hidden, 0);
  // The first alignment has no layer and counts as visible; the second is on the hidden layer and
  // does not. The TIN added below is no alignment and leaves the count at 1.
  p.AddAlignment(new CGeoRoad, 0xFFFF, 0x100, 1, 0, nullptr);
  p.AddAlignment(new CGeoRoad, hidden, 0x400, 1, 0, nullptr);
  p.AddTin(new CGeoTIN, 0xFFFF, 0x100, 1, 0, nullptr);
  EXPECT_EQ(p.NumberOfVisibleAlignments(), 1);
  EXPECT_EQ(p.NumberOfSelectedTriIndices(), 0u);
}

} // namespace
