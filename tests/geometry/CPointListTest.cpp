#include "geometry/CPointList.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// An owner of points: two layers of named points that record every position the list reports.
struct Owner {
  std::vector<std::vector<geo_nee>> positions{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{10, 11, 12}}};
  std::vector<std::tuple<uint16_t, uint32_t, int32_t>> told;

  static Owner &Of(void *user) { return *static_cast<Owner *>(user); }
  static const WCHAR *Name(uint16_t layer, uint32_t point, void *) {
    static const WCHAR *names[2][3] = {{u"P0", u"P1", u"P2"}, {u"Q0", u"", u""}};
    return names[layer][point];
  }
  static const WCHAR *Layer(uint16_t layer, uint32_t, void *) { return layer ? u"Second" : u"First"; }
  static uint32_t Type(uint16_t layer, uint32_t point, void *) { return layer * 100 + point; }
  static FILETIME Time(uint16_t, uint32_t point, void *) { return FILETIME{point + 7, 1}; }
  static const geo_nee *Position(uint16_t layer, uint32_t point, void *user) {
    return &Of(user).positions[layer][point];
  }
  static void SetPosition(uint16_t layer, uint32_t point, int32_t position, void *user) {
    Of(user).told.emplace_back(layer, point, position);
  }
  static const WCHAR *ExtCode(uint16_t, uint32_t, uint16_t code, void *) { return code ? u"C1" : u"C0"; }

  CPointList List(bool withExtCode = true) {
    return CPointList(Name, nullptr, Layer, Type, Time, Position, SetPosition, withExtCode ? ExtCode : nullptr, this,
                      ptlist_SortAddition);
  }
};

using Told = std::vector<std::tuple<uint16_t, uint32_t, int32_t>>;

TEST(CPointList, AddingAppendsAndTellsThePositions) {
  Owner owner;
  CPointList list = owner.List();
  EXPECT_EQ(list.AddPoint(0, 2), 0);
  EXPECT_EQ(list.AddPoint(1, 0), 1);
  EXPECT_EQ(list.AddPoint(0, 0), 2);
  EXPECT_EQ(owner.told, (Told{{0, 2, 0}, {1, 0, 1}, {0, 0, 2}}));
  // The readers go through the callbacks with the pair at the position.
  EXPECT_EQ(list.CallerLayer(1), 1);
  EXPECT_EQ(list.CallerPointIndex(0), 2u);
  EXPECT_EQ(std::u16string(list.Name(1)), u"Q0");
  EXPECT_EQ(std::u16string(list.Layer(2)), u"First");
  EXPECT_EQ(std::u16string(list.Desc(0)), u"");
  EXPECT_EQ(list.Type(1), 100u);
  EXPECT_EQ(list.Time(0).dwLowDateTime, 9u);
  EXPECT_EQ(list.Northing(0), 7);
  EXPECT_EQ(list.Easting(1), 11);
  EXPECT_EQ(list.Elevation(2), 3);
  EXPECT_EQ(std::u16string(list.ExtCode(0, 1)), u"C1");
  // Without an extended-code callback the code is empty.
  CPointList bare = owner.List(false);
  bare.AddPoint(0, 1);
  EXPECT_EQ(std::u16string(bare.ExtCode(0, 3)), u"");
  // Sorting keeps the order.
  list.Sort(ptlist_SortName, nullptr);
  EXPECT_EQ(list.CallerPointIndex(0), 2u);
  EXPECT_EQ(list.SortMethod(), ptlist_SortAddition);
}

TEST(CPointList, RemovingTellsTheRemovedAndTheMovedPairs) {
  Owner owner;
  CPointList list = owner.List();
  list.AddPoint(0, 0);
  list.AddPoint(0, 1);
  list.AddPoint(0, 2);
  owner.told.clear();
  list.Remove(0);
  EXPECT_EQ(owner.told, (Told{{0, 0, ptlist_NoPosition}, {0, 1, 0}, {0, 2, 1}}));
  EXPECT_EQ(list.GetSize(), 2);
  owner.told.clear();
  for (int bad : {-1, 2, 5}) list.Remove(bad);
  CPointList empty = owner.List();
  empty.Remove(0);
  EXPECT_TRUE(owner.told.empty());
  EXPECT_EQ(list.GetSize(), 2);
  // RemoveAll tells nothing.
  list.RemoveAll();
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_TRUE(owner.told.empty());
}

// The arrays grow by a factor: 100,000 pairs enlarge them a few dozen times at most, where
// steps of a fixed size would take a hundred or more.
TEST(CPointList, GrowsByAFactorAndCopiesOwnTheirPairs) {
  Owner owner;
  CPointList list = owner.List();
  int growths = 0;
  size_t capacity = list.Capacity();
  for (int i = 0; i < 100000; ++i) {
    list.AddPoint(0, i == 1000 ? 1 : 0);
    if (list.Capacity() != capacity) ++growths;
    capacity = list.Capacity();
  }
  EXPECT_LE(growths, 40);
  CPointList copy = list;
  list.RemoveAll();
  EXPECT_EQ(copy.GetSize(), 100000);
  EXPECT_EQ(copy.CallerPointIndex(1000), 1u);
}

// Rebuild lists what RemoveAll and AddPoint for each listed point in turn would, and tells the
// owner the same positions (none for the points left out), on one thread and on all, for layers
// whose points make several runs.
TEST(CPointList, RebuildListsAsAddingInTurn) {
  const std::vector<uint32_t> counts = {70000, 0, 5, 140001};
  const auto listed = [](uint16_t l, uint32_t p) { return l != 2 && (p * 7 + l) % 5 != 0; };
  Owner owner;
  CPointList added = owner.List();
  added.AddPoint(1, 0); // what was listed before goes
  added.RemoveAll();
  std::vector<std::vector<int32_t>> expected(counts.size());
  for (uint16_t l = 0; l < counts.size(); ++l) {
    expected[l].assign(counts[l], ptlist_NoPosition);
    for (uint32_t p = 0; p < counts[l]; ++p)
      if (listed(l, p)) expected[l][p] = added.AddPoint(l, p);
  }
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    platform::SetWorkerThreadLimit(threads);
    CPointList rebuilt = owner.List();
    rebuilt.AddPoint(0, 0);
    std::vector<std::vector<int32_t>> told(counts.size());
    for (size_t l = 0; l < counts.size(); ++l) told[l].assign(counts[l], -5);
    rebuilt.Rebuild(static_cast<uint16_t>(counts.size()), [&](uint16_t l) { return counts[l]; }, listed,
                    [&](uint16_t l, uint32_t p, int32_t position) { told[l][p] = position; });
    EXPECT_EQ(expected, told);
    ASSERT_EQ(added.GetSize(), rebuilt.GetSize());
    for (int i = 0; i < added.GetSize(); ++i) {
      ASSERT_EQ(added.CallerLayer(i), rebuilt.CallerLayer(i));
      ASSERT_EQ(added.CallerPointIndex(i), rebuilt.CallerPointIndex(i));
    }
  }
  platform::SetWorkerThreadLimit(0);
}

} // namespace
