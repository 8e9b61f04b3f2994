// Layers and points of the project.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "project/CPJXFile.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "platform/TextCodec.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/project/ProjectTestSupport.h"

namespace {



TEST(CPJXFilePoints, IncrementPtNameTable) {
  struct Case {
    const WCHAR *name, *next;
  } cases[] = {
      {u"A9", u"A10"},       {u"99", u"100"},     {u"007", u"008"},     {u"A009B", u"A010B"}, {u"PT1-7", u"PT2-7"},
      {u"1.5", u"2.5"},      {u"AB-", u"AC-"},    {u"Z", u"["},         {u"", u""},           {u"-+-", u"-+-"},
      {u"a\u00e9-", u"a\u00ea-"}, {u"12345678901234567890", u"12345678901234567891"}, {u"X99999999999", u"X100000000000"},
  };
  for (const Case &c : cases) {
    CString name(c.name);
    EXPECT_EQ(Text(CPJXFile::IncrementPtName(name)), Text(c.next));
    EXPECT_EQ(Text(name), Text(c.next));
  }
}

TEST(CPJXFilePoints, ANewLayer) {
  CPJXFile p;
  const uint16_t plain = p.CreateNewLayer(u"Plain", 5, nullptr, nullptr);
  const uint16_t named = p.CreateNewLayer(CString(u'x', 70), 6, u"K100", u"Desc");
  EXPECT_EQ(Text(p.NextPtName(plain)), u"1");
  EXPECT_EQ(p.LayerState(plain), 0x1);
  EXPECT_EQ(p.LayerState(named), 0x3);
  EXPECT_EQ(Text(p.NextPtName(named)), u"K100");
  EXPECT_EQ(Text(p.LastPtDescriptor(named)), u"Desc");
  EXPECT_EQ(Text(p.LayerName(named)), std::u16string(64, u'x'));
  EXPECT_EQ(p.GetSymbol(plain), 0x0380);
  EXPECT_NE(p.SymbolPixel(plain, 8, 8), 0);
  EXPECT_EQ(p.SymbolPixel(plain, 8, 6), 0);
  EXPECT_EQ(p.SymbolPixel(plain, 0, 8), 0);
  EXPECT_EQ(p.SymbolPixel(plain, 16, 8), 0);
  EXPECT_EQ(p.LayerAvoidanceProximity(plain), 1.0);
  EXPECT_EQ(p.LayerColor(plain), p.GetColorPalette()[5]);
  EXPECT_EQ(p.LayerName(9), nullptr);
  EXPECT_EQ(p.LayerColor(9), 0u);
  p.SetLayerForAvoidance(plain, 1, 1);
  EXPECT_EQ(p.LayerFor3DAvoidance(plain), 1);
  p.SetLayerForAvoidance(plain, 0, 1);
  EXPECT_EQ(p.LayerForAvoidance(plain) + p.LayerFor3DAvoidance(plain), 0);
  EXPECT_EQ(p.NumberOfVisibleLayers(), 2);
}

TEST(CPJXFilePoints, LayerNamesMatchCaseSensitivelyOnTheirFirst64Units) {
  CPJXFile p;
  p.CreateNewLayer(u"Road", 0, nullptr, nullptr);
  p.CreateNewLayer(CString(u'y', 64) + u"tail", 0, nullptr, nullptr);
  EXPECT_EQ(p.NamedLayerIndex(u"Road"), 0);
  EXPECT_EQ(p.NamedLayerIndex(u"ROAD"), 0xFFFF);
  EXPECT_EQ(p.NamedLayerIndex(CString(u'y', 64) + u"other"), 1);
  uint16_t index = 0;
  EXPECT_FALSE(p.IsLayerNameUnique(u"Road", index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(p.IsLayerNameUnique(u"road", index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(p.IsLayerNameUnique(CString(u'y', 64) + u"tail", index)); // whole names
}

// The layer found by name is the first of that name, as a search from the front finds it,
// whatever came before: layers added, renamed and deleted, the project copied, written and read
// back, and names looked up in random order (thousands of layers, each looked up as it
// is added, as a design's line-work does).
TEST(CPJXFilePoints, LayerLookupAnswersAsASearchFromTheFront) {
  std::mt19937 random(7);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // Names of 1 to 70 units: many alike, some whose first 64 units are alike.
  const auto name = [&] {
    const size_t k = pick(3000);
    return k % 10 == 0 ? CString(u'z', 64) + CString(std::to_string(k).c_str()) : CString(("L" + std::to_string(k)).c_str());
  };
  const auto fromTheFront = [](CPJXFile &p, const CString &wanted) -> uint16_t {
    const std::u16string_view cut = wanted.view().substr(0, 64);
    for (uint16_t l = 0; l < p.NumberOfLayers(); ++l)
      if (std::u16string_view(p.LayerName(l)) == cut) return l;
    return 0xFFFF;
  };
  const auto check = [&](CPJXFile &p, int lookups) {
    for (int k = 0; k < lookups; ++k) {
      const CString wanted = k % 2 && p.NumberOfLayers() ? CString(p.LayerName(static_cast<uint16_t>(pick(p.NumberOfLayers()))))
                                                          : name();
      ASSERT_EQ(p.NamedLayerIndex(wanted), fromTheFront(p, wanted)) << wanted.ToUtf8();
    }
  };
  CPJXFile p;
  TempFolder dir;
  const std::u16string path = platform::Utf8ToUtf16(dir.File("layers.pjx"));
  for (int step = 0; step < 12000 && !HasFailure(); ++step) {
    const size_t what = pick(1000);
    if (what < 800) {
      // A second layer of one name is never found.
      const uint16_t added = p.NumberOfLayers();
      ASSERT_EQ(p.CreateNewLayer(name(), 0, nullptr, nullptr), added);
    } else if (what < 900 && p.NumberOfLayers()) {
      p.SetLayerName(static_cast<uint16_t>(pick(p.NumberOfLayers())), name());
    } else if (what < 998 && p.NumberOfLayers()) {
      p.DeleteLayer(static_cast<uint16_t>(pick(p.NumberOfLayers())));
    } else if (what < 999) {
      CPJXFile copy;
      copy = p;
      check(copy, 20);
    } else if (what < 99) {
      pjxfile_Error error = pjxfile_NoError;
      ASSERT_EQ(p.Write(path.c_str(), &error), 1);
      CPJXFile read;
      ASSERT_EQ(read.Read(path.c_str(), &error, nullptr), 1);
      ASSERT_EQ(read.NumberOfLayers(), p.NumberOfLayers());
      check(read, 20);
    }
    check(p, 2);
  }
  EXPECT_GT(p.NumberOfLayers(), 1000);
}

// A project holds at most 65,534 layers (0xFFFE and 0xFFFF are no layer index): the next one
// is refused, and the project writes and reads back whole.
TEST(CPJXFilePoints, AProjectHoldsAtMost65534Layers) {
  CPJXFile p;
  for (size_t l = 0; l < pjxfile_MaxLayers; ++l)
    ASSERT_EQ(p.CreateNewLayer(CString(std::to_string(l).c_str()), 0, nullptr, nullptr), l);
  EXPECT_EQ(p.CreateNewLayer(u"one more", 0, nullptr, nullptr), 0xFFFF);
  EXPECT_EQ(p.NumberOfLayers(), 0xFFFE);
  EXPECT_EQ(p.NamedLayerIndex(u"65533"), 0xFFFD);
  EXPECT_EQ(p.NamedLayerIndex(u"one more"), 0xFFFF);
  TempFolder dir;
  const std::u16string path = platform::Utf8ToUtf16(dir.File("full.pjx"));
  pjxfile_Error error = pjxfile_NoError;
  ASSERT_EQ(p.Write(path.c_str(), &error), 1);
  CPJXFile read;
  ASSERT_EQ(read.Read(path.c_str(), &error, nullptr), 1);
  EXPECT_EQ(read.NumberOfLayers(), 0xFFFE);
  EXPECT_EQ(Text(read.LayerName(0xFFFD)), u"65533");
}

// The project of the done-when check: three layers, points with names, descriptions, formats
// and codes.
class ThreeLayers : public ::testing::Test {
protected:
  FixedClock clock;
  CPJXFile p;
  uint16_t kerbs = 0, drill = 0, trees = 0;

  void SetUp() override {
    kerbs = p.CreateNewLayer(u"Kerbs", 1, u"K009", nullptr);
    drill = p.CreateNewLayer(u"Drill", 2, u"H1", nullptr);
    trees = p.CreateNewLayer(u"Trees", 3, nullptr, nullptr);
    CGeoPoint at(100, 200, 10);
    p.AddPoint(u"K009", u"kerb", at, kerbs, pjxfile_PtGrid, 0, 0, nullptr, nullptr);
    FixedClock::Advance(1000);
    // The format's "%06" stands at character 10: field 2 holds the drilled depth.
    const std::vector<CString> hole{u"north", u"B", u"3.5"};
    p.AddPoint(u"H1", u"blast hole", at, drill, pjxfile_PtGrid, 0, 0, u"%s   %s   %06  ", &hole);
    FixedClock::Advance(1000);
    p.AddPoint(u"H2", u"Blast hole", at, drill, pjxfile_PtGrid, 0, 0, u"%s   %s   %06  ", &hole);
    p.AddPoint(u"K010", u"kerb", at, kerbs, pjxfile_PtGrid, kNow - 5000, 0, nullptr, nullptr);
    p.AddPoint(nullptr, u"ash", at, trees, 0, 0, 0, nullptr, nullptr);
    const std::vector<CString> short_{u"a", u"b"};
    p.AddPoint(u"T1", u"Oak", at, trees, pjxfile_PtGrid, 0, 0, u"%s   %s   %06  ", &short_);
  }
};

TEST_F(ThreeLayers, NamesDescriptionsCodesAndTimes) {
  // Names move each layer on.
  EXPECT_EQ(Text(p.LastPtName(kerbs)), u"K010");
  EXPECT_EQ(Text(p.NextPtName(kerbs)), u"K011");
  EXPECT_EQ(Text(p.NextPtName(drill)), u"H3");
  EXPECT_EQ(Text(p.NextPtName(trees)), u"T2");
  EXPECT_EQ(Text(p.LastPtDescriptor(trees)), u"Oak");
  // One description a text: the same text the same index.
  EXPECT_EQ(p.PointFlags(kerbs, 0) & pjxfile_PtAttributes, pjxfile_PtAttributes);
  EXPECT_EQ(Text(p.PointDescription(kerbs, 1)), u"kerb");
  EXPECT_EQ(p.AddPointDescription(u"kerb", 1), 0);
  EXPECT_EQ(p.AddPointDescription(u"blast hole", 1), 1);
  EXPECT_EQ(p.AddPointDescription(u"Blast hole", 1), 2);
  EXPECT_EQ(p.AddPointDescription(u"ash", 1), 3);
  EXPECT_EQ(p.AddPointDescription(u"Oak", 1), 4);
  // In the order of their UTF-16 units.
  const auto descriptions = p.GetPointDescriptions();
  EXPECT_EQ(descriptions, (vrx_lib::vlVector<CString>{u"Blast hole", u"Oak", u"ash", u"blast hole", u"kerb"}));
  // The later time of a text is kept: the second use of "kerb" was stamped 5 s before now.
  EXPECT_EQ(p.StringTableTime(0, u"kerb"), kNow);
  EXPECT_EQ(p.StringTableTime(0, u"Oak"), kNow + 2000);
  EXPECT_EQ(Ms(p.PointCreationTime(kerbs, 1)), kNow - 5000);
  EXPECT_EQ(p.StringTableTime(1, u"%s   %s   %06  "), kNow + 2000);
  // Codes: the format in table 1, field k in table k + 2.
  EXPECT_EQ(p.NumberOfStringTables(), 5);
  EXPECT_EQ(Text(p.PointExtendedCodeFormat(drill, 1)), u"%s   %s   %06  ");
  EXPECT_EQ(Text(p.PointExtendedCode(drill, 1, 2)), u"3.5");
  EXPECT_EQ(Text(p.PointExtendedCode(drill, 1, 3)), u"");
  EXPECT_EQ(p.PointFlags(drill, 1) & 0x600u, 0x600u);
  EXPECT_EQ(Text(p.LastPtExtendedCode(0)), u"a");
  EXPECT_EQ(p.GetExtendedPointCodes(1), (vrx_lib::vlVector<CString>{u"B", u"b"}));
  // The drilled depth: 3.5 a hole; a point without the third code adds nothing.
  EXPECT_EQ(p.TotalDrilledDepth(drill), 7.0);
  EXPECT_EQ(p.TotalDrilledDepth(trees), 0.0);
  // The nameless point kept the layer's names; the sorted list holds the points in order.
  EXPECT_EQ(Text(p.PointName(trees, 0)), u"");
  EXPECT_EQ(p.SortedList()->GetSize(), 6);
  EXPECT_EQ(p.PointListIndex(trees, 1), 5);
  int position = -1;
  EXPECT_EQ(p.PointListIndexByName(drill, u"H2", position), 1);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(p.PointListIndexByName(drill, u"h2", position), 0);
  EXPECT_EQ(position, 0);
}

TEST_F(ThreeLayers, GetAndSetPoint) {
  CString name, description;
  CGeoPoint position;
  uint32_t flags = 0;
  uint64_t time = 0;
  uint8_t colour = 9;
  WCHAR format[65] = {};
  std::vector<CString> codes;
  ASSERT_EQ(p.GetPoint(drill, 0, name, description, position, flags, time, &colour, format, &codes), 1);
  EXPECT_EQ(name, CString(u"H1"));
  EXPECT_EQ(description, CString(u"blast hole"));
  EXPECT_EQ(position.Easting(), 200);
  EXPECT_EQ(time, kNow + 1000);
  EXPECT_EQ(colour, 0);
  EXPECT_EQ(Text(format), u"%s   %s   %06  ");
  EXPECT_EQ(codes, (std::vector<CString>{u"north", u"B", u"3.5"}));
  EXPECT_EQ(p.GetPoint(drill, 9, name, description, position, flags, time, nullptr, nullptr, nullptr), 0);

  // A new depth, a new position, no format: the depth total follows, the point moves in the
  // quadtree, the time stays.
  const std::vector<CString> deeper{u"x", u"y", u"5"};
  CGeoPoint moved(500, 600, 1);
  ASSERT_EQ(p.SetPoint(drill, 0, u"H1", u"blast hole", moved, pjxfile_PtGrid, 0, 4, u"%s   %s   %06", &deeper), 1);
  EXPECT_EQ(p.TotalDrilledDepth(drill), 8.5);
  EXPECT_EQ(p.PointDescription(drill, 0), p.StringTableText(0, 1));
  EXPECT_EQ(p.FindClosestPoint(drill, geo_nee{500, 600, 0}, 1, nullptr, nullptr, 0), 0u);
  ASSERT_EQ(p.SetPoint(drill, 0, nullptr, nullptr, moved, 0, kNow + 9, 4, nullptr, nullptr), 1);
  EXPECT_EQ(p.PointFlags(drill, 0) & 0x608u, 0u);
  EXPECT_EQ(p.TotalDrilledDepth(drill), 3.5);
  EXPECT_EQ(Ms(p.PointCreationTime(drill, 0)), kNow + 9);
  EXPECT_EQ(p.PointDescription(drill, 0), std::u16string(u""));
  EXPECT_EQ(p.SetPoint(9, 0, nullptr, nullptr, moved, 0, 0, 0, nullptr, nullptr), 0);
}

TEST(CPJXFilePointsAdd, BarePositionsAndRefusals) {
  FixedClock clock;
  CPJXFile p;
  CGeoPoint at(1, 2, 3);
  EXPECT_EQ(p.AddPoint(u"A", nullptr, at, 0xFFFF, 1, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(p.AddNEZ(geo_nee{1, 2, 3}, 0, 0, 0, 0), 0);
  EXPECT_EQ(p.IsModified(), 0);
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  ASSERT_EQ(p.AddNEZ(geo_nee{1, 2, 3}, l, 0x2 | 0x4 | 0x40, 0, 7), 1);
  EXPECT_EQ(p.PointFlags(l, 0), 0x41u);
  // The mark comes without a member.
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 0u);
  EXPECT_EQ(p.PointColorIdx(l, 0), 7);
  EXPECT_EQ(p.PointColor(l, 0), p.LayerColor(l));
  p.PointSetColorIdx(l, 0, 9);
  EXPECT_EQ(p.PointColor(l, 0), p.GetColorPalette()[9]);
  // Without the grid flag the position stays unset.
  p.AddPoint(u"B", nullptr, at, l, 0, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(geo_is_null(p.PointNEZ(l, 1).easting));
  EXPECT_TRUE(geo_is_null(p.PointSurfaceCut(l, 1)));
  EXPECT_EQ(p.PointColorIdx(l, 1), 0);
}

// A project whose point records the test may look at.
struct PointsPeek : CPJXFile {
  size_t Capacity(uint16_t l) { return LayerAt(l).points.capacity(); }
};

// A layer's points grow by a factor: 50,000 points enlarge the vector a few dozen times at
// most, where steps of 1000 would take 50.
TEST(CPJXFilePointsAdd, PointsGrowByAFactor) {
  PointsPeek p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  int growths = 0;
  size_t capacity = p.Capacity(l);
  for (int i = 0; i < 50000; ++i) {
    p.AddNEZ(geo_nee{double(i), 0, 0}, l, 0, 1, 0);
    growths += p.Capacity(l) != capacity;
    capacity = p.Capacity(l);
  }
  EXPECT_LE(growths, 30);
  EXPECT_EQ(p.NumberOfPoints(0xFFFE, 0), 50000u);
}

TEST_F(ThreeLayers, DeletingAndPurging) {
  p.SelectPoint(kerbs, 1, pjxfile_CurrentSelection);
  p.SelectPoint(kerbs, 1, pjxfile_SelectionSet3);
  p.SelectPoint(drill, 1, pjxfile_CurrentSelection);
  p.DeletePoints(kerbs, false);
  EXPECT_EQ(p.NumberOfPoints(kerbs, 1), 2u);
  EXPECT_EQ(p.NumberOfPoints(kerbs, 0), 0u);
  EXPECT_EQ(p.SortedList()->GetSize(), 4);
  // The selection is untouched until the purge, which drops the purged members of every set.
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 2u);
  p.DeletePoint(drill, 0);
  p.PurgeDeletedPoints(nullptr);
  EXPECT_EQ(p.NumberOfPoints(kerbs, 1), 0u);
  EXPECT_EQ(p.NumberOfPoints(drill, 1), 1u);
  EXPECT_EQ(Text(p.PointName(drill, 0)), u"H2");
  const CPJXSelectionSet *current = p.Selection(pjxfile_CurrentSelection);
  ASSERT_EQ(current->NumberOfPoints(), 1);
  EXPECT_EQ(current->m_pointIndices[0], 0u); // H2 moved down
  EXPECT_EQ(p.Selection(pjxfile_SelectionSet3)->NumberOfPoints(), 0);
  EXPECT_EQ(p.FindClosestPoint(kerbs, geo_nee{100, 200, 0}, 1, nullptr, nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(p.FindClosestPoint(drill, geo_nee{100, 200, 0}, 1, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(p.SortedList()->GetSize(), 3);
  EXPECT_EQ(p.PointListIndex(drill, 0), 0);
  // Purging a whole layer.
  p.DeletePoints(trees, true);
  EXPECT_EQ(p.NumberOfPoints(trees, 1), 0u);
  EXPECT_EQ(p.SortedList()->GetSize(), 1);
}

TEST_F(ThreeLayers, MovingTheSelectionToAnotherLayer) {
  p.SelectPoint(kerbs, 0, pjxfile_CurrentSelection);
  p.SelectPoint(drill, 1, pjxfile_CurrentSelection);
  p.SelectPoint(trees, 1, pjxfile_CurrentSelection);
  p.ChangeLayerSelectedPoints(trees, nullptr);
  EXPECT_EQ(p.NumberOfPoints(kerbs, 1), 1u);
  EXPECT_EQ(p.NumberOfPoints(drill, 1), 1u);
  ASSERT_EQ(p.NumberOfPoints(trees, 1), 4u);
  EXPECT_EQ(Text(p.PointName(trees, 2)), u"K009");
  EXPECT_EQ(Text(p.PointName(trees, 3)), u"H2");
  EXPECT_EQ(Text(p.PointDescription(trees, 3)), u"Blast hole");
  EXPECT_EQ(p.PointFlags(trees, 3) & pjxfile_PtSelected, 0u);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 0u);
  EXPECT_EQ(p.SortedList()->GetSize(), 6);
}

TEST(CPJXFileLayersDelete, RenumbersWhatReferToLayers) {
  CPJXFile p;
  for (const WCHAR *name : {u"L0", u"L1", u"L2", u"L3"}) p.CreateNewLayer(name, 0, nullptr, nullptr);
  p.SetLayerState(1, 0); // hidden
  CGeoPoint at(1, 1, 1);
  for (uint16_t l = 0; l < 4; ++l) p.AddPoint(nullptr, nullptr, at, l, pjxfile_PtGrid, 1, 0, nullptr, nullptr);
  p.SelectPoint(3, 0, pjxfile_SelectionSet1);
  p.SelectPoint(1, 0, pjxfile_SelectionSet1);
  p.SelectPoint(1, 0, pjxfile_CurrentSelection);
  p.SetDefaultLayer(1);
  p.AddTin(new CGeoTIN, 1, 0x400, 1, 1, nullptr);
  p.AddTin(new CGeoTIN, 3, 0x400, 1, 2, nullptr);
  p.AddTin(new CGeoTIN, 0xFFFF, 0x100, 1, 3, nullptr);
  CDrillPattern pattern;
  p.AddPattern(&pattern, 3, 0x100, 1, 0);
  p.DeleteLayer(1);
  ASSERT_EQ(p.NumberOfLayers(), 3);
  EXPECT_EQ(Text(p.LayerName(1)), u"L2");
  EXPECT_EQ(p.DefaultLayer(), 0);
  EXPECT_EQ(p.Surface(0)->m_layer, 0xFFFF);
  EXPECT_EQ(p.Surface(0)->m_state, 0x200); // its layer was hidden
  EXPECT_EQ(p.Surface(1)->m_layer, 2);
  EXPECT_EQ(p.Surface(2)->m_layer, 0xFFFF);
  EXPECT_EQ(p.Pattern(0)->m_layer, 2);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 0u);
  const CPJXSelectionSet *set1 = p.Selection(pjxfile_SelectionSet1);
  ASSERT_EQ(set1->NumberOfPoints(), 1);
  EXPECT_EQ(set1->m_pointLayers[0], 2);
  EXPECT_EQ(p.SortedList()->GetSize(), 3);
  p.DeleteLayer(7); // nothing
  EXPECT_EQ(p.NumberOfLayers(), 3);
}

TEST(CPJXFileLayersCopy, EmptyLayersFromAProjectAndAPointFile) {
  CPJXFile other;
  other.CreateNewLayer(u"Kerbs", 4, u"K7", u"kerb");
  other.CreateNewLayer(u"Walls", 5, nullptr, nullptr);
  const uint16_t rows[16] = {1, 2, 3};
  other.SetSymbol(0, rows);
  CPJXFile p;
  p.CreateNewLayer(u"Walls", 1, nullptr, nullptr);
  p.CopyEmptyLayers(other);
  ASSERT_EQ(p.NumberOfLayers(), 2);
  EXPECT_EQ(Text(p.LayerName(1)), u"Kerbs");
  EXPECT_EQ(p.LayerColorIdx(1), 4);
  EXPECT_EQ(Text(p.NextPtName(1)), u"K7");
  EXPECT_EQ(Text(p.LastPtDescriptor(1)), u"kerb");
  EXPECT_EQ(p.LayerState(1), 0x3);
  EXPECT_NE(p.SymbolPixel(1, 2, 0), 0);
  EXPECT_EQ(p.GetSymbol(1), 0);

  FakePointFile file;
  file.layers.resize(2);
  file.layers[0].name = u"Kerbs";
  file.layers[1].name = u"Trees";
  file.layers[1].nextNumber = 17;
  file.layers[1].colorIdx = 8;
  file.layers[1].symbol[7] = 0x0180;
  p.CopyEmptyLayers(file);
  ASSERT_EQ(p.NumberOfLayers(), 3);
  EXPECT_EQ(Text(p.NextPtName(2)), u"17");
  EXPECT_EQ(p.LayerColorIdx(2), 8);
  EXPECT_EQ(p.GetSymbol(2), 0x0180);
}

TEST(CPJXFileCuts, AgainstTheCurrentPlane) {
  CPJXFile p;
  auto *plane = new CGeoPlane;
  plane->SetFlatPlane(geo_nee{0, 0, 10});
  CGeoPolyLine perimeter;
  for (auto [n, e] : {std::pair{-100.0, -100.0}, {100, -100}, {100, 100}, {-100, 100}}) perimeter.Add(CGeoPoint(n, e, 10));
  perimeter.Close(1);
  plane->SetPerimeter(perimeter);
  p.AddPlane(plane, 0xFFFF, 0x100, 0, 0, nullptr);
  p.SetCurrentPlaneIndex(0);
  const uint16_t l = p.CreateNewLayer(u"Cuts", 0, nullptr, nullptr);
  p.SetLayerState(l, pjxfile_LayerVisible | pjxfile_LayerCutPlane);
  p.AddNEZ(geo_nee{5, 5, 12.5}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{500, 5, 12.5}, l, 0, 1, 0); // off the plane
  p.AddNEZ(geo_nee{5, 5, geo_null}, l, 0, 1, 0);
  p.RecalcPointSurfaceCuts(nullptr);
  EXPECT_DOUBLE_EQ(p.PointSurfaceCut(l, 0), 2.5);
  EXPECT_TRUE(geo_is_null(p.PointSurfaceCut(l, 1)));
  EXPECT_TRUE(geo_is_null(p.PointSurfaceCut(l, 2)));
}

} // namespace
