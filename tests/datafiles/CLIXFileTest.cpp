// The line-work file in memory: layers, accessors, arcs, editing and the remembered file.
#include "datafiles/CLIXFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "foundation/GeoConstants.h"
#include "foundation/RememberedValues.h"
#include "platform/Registry.h"
#include "tests/TempFolder.h"
#include "tests/datafiles/LixFixtures.h"

namespace {

// Rounded to float because the tests compare stored angles with it exactly; the double value of pi
// would never equal one.
constexpr float kPi = static_cast<float>(std::numbers::pi);

TEST(CLIXFile, NewLayerHasNoExtentsAndNamesMatchInTheirFirst64Units) {
  CLIXFile f;
  EXPECT_EQ(0, f.NumberOfLayers());
  // 70 units, so that the 64-unit cut shows: the stored name loses its last six.
  std::u16string longName(70, u'x');
  const uint16_t l = f.CreateNewLayer(CString(longName), 5);
  ASSERT_EQ(0, l);
  EXPECT_EQ(1, f.IsModified());
  EXPECT_EQ(std::u16string(64, u'x'), f.LayerName(l));
  EXPECT_EQ(lixfile_LayerVisible, f.LayerState(l));
  // Comparing bits asks for exactly geo_null and would hold even for a NaN, which never equals
  // itself under ==.
  for (double v : {f.MinEasting(l), f.MaxEasting(l), f.MinNorthing(l), f.MaxNorthing(l)})
    EXPECT_EQ(std::bit_cast<uint64_t>(geo_null), std::bit_cast<uint64_t>(v));
  // The 72-unit name still finds layer 0, since lookup looks at the first 64 units alone.
  EXPECT_EQ(0, f.NamedLayerIndex(CString(longName + u"yz")));
  EXPECT_EQ(0xFFFF, f.NamedLayerIndex(u"X"));
  // Starts at a value the call can't leave by chance; for a unique name it comes back as 1, the
  // number of layers here.
  uint16_t index = 7;
  EXPECT_TRUE(f.IsLayerNameUnique(CString(longName), index)); // compared whole, not cut
  EXPECT_EQ(1, index);
  EXPECT_EQ(f.GetColorPalette()[5], f.LayerColor(l));
}

TEST(CLIXFile, LayerLimitIs400) {
  CLIXFile f;
  // The letters repeat after 26 layers, so this also shows that CreateNewLayer accepts a name
  // already in use.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(i, f.CreateNewLayer(CString(std::u16string(1, char16_t(u'A' + i % 26))), 0));
  EXPECT_EQ(0xFFFF, f.CreateNewLayer(u"one more", 0));
  EXPECT_EQ(400, f.NumberOfLayers());
}

TEST(CLIXFile, TotalsWrapAt16BitsAndAFullLayerRefusesMorePolylines) {
  CLIXFile f;
  const uint16_t a = f.CreateNewLayer(u"a", 0), b = f.CreateNewLayer(u"b", 0);
  // Two layers of 35000 make 70000 in all, and 70000 - 65536 = 4464 is what the 16-bit total
  // shows; TotalPLines32 gives the full count.
  for (int i = 0; i < 35000; ++i) {
    f.CreateNewPLine(a, 0, 0);
    f.CreateNewPLine(b, 0, 0);
  }
  EXPECT_EQ(4464, f.TotalNumberOfPLines());
  EXPECT_EQ(70000u, f.TotalPLines32());
  // Fills layer a up to 0xFFFE polylines, the last at index 0xFFFD. The index 0xFFFF stays free to
  // mean failure, so the next call returns it and the count stands still.
  for (int i = 35000; i < 0xFFFE; ++i) ASSERT_NE(0xFFFF, f.CreateNewPLine(a, 0, 0));
  EXPECT_EQ(0xFFFF, f.CreateNewPLine(a, 0, 0));
  EXPECT_EQ(0xFFFE, f.NumberOfPLines(a));
}

TEST(CLIXFile, BulgeResolvesOnTheNextVertex) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = f.CreateNewPLine(l, 0, 0);
  // A bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle. The radius
  // needs the chord, which is unknown until the next vertex arrives.
  f.AddPLineVertex(l, p, geo_nee{0, 0, 0}, 1.0);
  EXPECT_DOUBLE_EQ(1.0, f.PLineBulge(l, p, 0)); // pending: as given
  f.AddPLineVertex(l, p, geo_nee{0, 10, 0}, 0);
  // 4 * atan(1) = pi; with a chord of 10 the radius is 10 / (2 * sin(pi / 2)) = 5, and the length
  // is 5 * pi. A positive bulge gives direction 0.
  EXPECT_EQ(kPi, f.PLineBulgeAngle(l, p, 0));
  EXPECT_EQ(0, f.PLineBulgeDirection(l, p, 0));
  EXPECT_EQ(5.0f, f.PLineBulgeRadius(l, p, 0));
  EXPECT_NEAR(5 * std::numbers::pi, f.PLineLength(l, p), 1e-5);
  // The last vertex is straight: the sentinel radius, direction 1, bulge 0.
  EXPECT_EQ(1e30f, f.PLineBulgeRadius(l, p, 1));
  EXPECT_EQ(1, f.PLineBulgeDirection(l, p, 1));
  EXPECT_EQ(0.0, f.PLineBulge(l, p, 1));
  // Polyline 5 does not exist; the accessor answers 0 for it instead of failing.
  EXPECT_EQ(0.0, f.PLineBulgeAngle(l, 5, 0)); // bad index

  // An arc of one radian turning right.
  const uint16_t q = AddPolyline(f, l, {{0, 0, -std::tan(0.25)}, {0, 10, 0}});
  EXPECT_NEAR(-std::tan(0.25), f.PLineBulge(l, q, 0), 1e-7);
  EXPECT_EQ(1, f.PLineBulgeDirection(l, q, 0));
}

TEST(CLIXFile, ClosingResolvesTheLastBulgeOnTheClosingSegment) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  // The -0.5 sits on the last vertex, so its chord runs from (10, 10) back to (0, 0) and is known
  // only once the polyline is closed.
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0}, {0, 10, 0}, {10, 10, -0.5}}, true);
  EXPECT_EQ(1, f.PLineBulgeDirection(l, p, 2));
  // 4 * atan(0.5) is about 1.8546. It is rounded to float here, and the radius below starts from
  // that rounded angle, so that both can be compared exactly.
  const float angle = static_cast<float>(4 * std::atan(0.5));
  EXPECT_EQ(angle, f.PLineBulgeAngle(l, p, 2));
  // The chord is sqrt(200) = 14.142 and the sine of half the angle is 0.8, which gives a radius of
  // about 8.839.
  EXPECT_EQ(static_cast<float>(std::sqrt(200.0) / (2 * std::sin(double(angle) / 2))), f.PLineBulgeRadius(l, p, 2));
  // Without the closing segment the last vertex has nothing to bend, so its arc is dropped and not
  // kept for a later closing.
  f.UnclosePLine(l, p);
  EXPECT_EQ(0, f.PLineFlags(l, p) & lixfile_PLineClosed);
  EXPECT_EQ(0.0, f.PLineBulge(l, p, 2));
}

TEST(CLIXFile, SetPLineClosesWhenTheLastVertexRepeatsTheFirst) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = AddPolyline(f, l, {{5, 5, 0}, {6, 6, 0}});
  CArray<lixfile_PLineVertex, lixfile_PLineVertex &> vs;
  // SetPLine takes arcs as angle and direction, not as a bulge; the fields not set here stay zero.
  const auto add = [&](double n, double e, float angle, int32_t direction) {
    lixfile_PLineVertex v{};
    v.position = geo_nee{n, e, 0};
    v.angle = angle;
    v.direction = direction;
    vs.Add(v);
  };
  add(0, 0, kPi, 1);
  add(0, 10, 0, 1);
  add(10, 10, 0, 1);
  // Only near the first vertex, not equal to it: the match has a tolerance. This vertex is then
  // dropped, leaving three, and the closed flag is set although the caller passes just
  // lixfile_ColorSet.
  add(0.0001, 0, 0, 1);
  f.SetPLine(l, p, vs, lixfile_ColorSet, 9);
  ASSERT_EQ(3, f.PLineVCount(l, p));
  EXPECT_TRUE(f.PLineFlags(l, p) & lixfile_PLineClosed);
  EXPECT_EQ(9, f.PLineColorIdx(l, p));
  // Direction 1 makes the bulge negative: -tan(pi / 4) = -1.
  EXPECT_EQ(1, f.PLineBulgeDirection(l, p, 0));
  EXPECT_NEAR(-1.0, f.PLineBulge(l, p, 0), 1e-6);
  EXPECT_EQ(10.0, f.MaxEasting(l)); // the old vertices left the extents
  EXPECT_EQ(0.0, f.MinNorthing(l));
}

TEST(CLIXFile, ReverseMovesEachArcWithItsSegment) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0.5}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}});
  // An arc is stored on the vertex that starts its segment, so reversing moves it by one more than
  // the vertex. With four vertices the segment from old 0 to old 1 now starts at new 2, and its
  // sign flips.
  f.ReversePLine(l, p);
  EXPECT_EQ(30.0, f.PLineNEZ(l, p, 0).easting);
  EXPECT_EQ(0.0, f.PLineBulge(l, p, 0));
  EXPECT_NEAR(-0.5, f.PLineBulge(l, p, 2), 1e-6); // the old first segment, turning the other way
  EXPECT_EQ(0.0, f.PLineBulge(l, p, 3));

  // A closed polyline keeps its closing arc on the closing segment.
  const uint16_t q = AddPolyline(f, l, {{0, 0, 0.25}, {0, 10, 0}, {10, 10, -0.5}}, true);
  f.ReversePLine(l, q);
  EXPECT_EQ(10.0, f.PLineNEZ(l, q, 0).northing);
  EXPECT_NEAR(0.5, f.PLineBulge(l, q, 2), 1e-6);  // old closing segment (old 2 -> old 0)
  EXPECT_NEAR(-0.25, f.PLineBulge(l, q, 1), 1e-6); // old 0 -> old 1, now new 1 -> new 2
  // The straight segment from old 1 to old 2 now runs from new 0 to new 1.
  EXPECT_EQ(0.0, f.PLineBulge(l, q, 0));
}

TEST(CLIXFile, OffsetMovesAStraightLineSideways) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0}, {0, 10, 0}});
  // PLineNEZ returns a reference that can be written through. With the elevations at zero, the 0.5
  // expected below is the offset's rise alone.
  for (uint16_t v = 0; v < 2; ++v) f.PLineNEZ(l, p, v).elevation = 0;
  f.OffsetPLine(l, p, 0, 1, 0.5);
  // The positive side of a line heading east is its right, the south.
  EXPECT_NEAR(-1.0, f.PLineNEZ(l, p, 0).northing, 1e-9);
  EXPECT_NEAR(0.0, f.PLineNEZ(l, p, 0).easting, 1e-9);
  EXPECT_NEAR(-1.0, f.PLineNEZ(l, p, 1).northing, 1e-9);
  EXPECT_NEAR(10.0, f.PLineNEZ(l, p, 1).easting, 1e-9);
  EXPECT_NEAR(0.5, f.PLineNEZ(l, p, 1).elevation, 1e-12);

  // A clockwise square offset by 1 to its right, inwards: every corner moves diagonally.
  const uint16_t q = AddPolyline(f, l, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
  f.OffsetPLine(l, q, 0, 1, 0);
  // The corner (0, 0) moves by 1 along both axes to (1, 1), and the opposite one from (10, 10) to
  // (9, 9).
  EXPECT_NEAR(1.0, f.PLineNEZ(l, q, 0).northing, 1e-5);
  EXPECT_NEAR(1.0, f.PLineNEZ(l, q, 0).easting, 1e-5);
  EXPECT_NEAR(9.0, f.PLineNEZ(l, q, 2).northing, 1e-5);
  EXPECT_NEAR(9.0, f.PLineNEZ(l, q, 2).easting, 1e-5);
}

// Line-work converted from plan-only points has vertices without elevation: an offset keeps them
// without one, and the others move up from their own elevation (the grades are not known).
TEST(CLIXFile, OffsetKeepsAVertexWithoutElevationWithoutOne) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}});
  // Known and missing elevations alternate, so each segment has an end without one. Vertices 0 and
  // 2 should become 10.5 and 12.5.
  const double before[] = {10, geo_null, 12, geo_null};
  for (uint16_t v = 0; v < 4; ++v) f.PLineNEZ(l, p, v).elevation = before[v];
  f.OffsetPLine(l, p, 0, 1, 0.5);
  for (uint16_t v = 0; v < 4; ++v) {
    const double z = f.PLineNEZ(l, p, v).elevation;
    if (geo_is_null(before[v])) EXPECT_TRUE(geo_is_null(z)) << v << ": " << z;
    else EXPECT_DOUBLE_EQ(z, before[v] + 0.5) << v;
  }
}

TEST(CLIXFile, DeletingPolylinesAndVerticesRenumbersTheSelection) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  for (int i = 0; i < 4; ++i) AddPolyline(f, l, {{0, double(i), 0}, {1, double(i), 0}, {2, double(i), 0}});
  f.SelectPLine(l, 1);
  f.SelectPLine(l, 3);
  // Vertices 2 and 0 are picked in that order, and the selection keeps the order of picking, which
  // the lists below rely on.
  f.SelectVertex(l, 2, 2);
  f.SelectVertex(l, 2, 0);
  // Polyline 1 leaves the selection, the selected 3 becomes 2, and both selected vertices now
  // belong to polyline 1 instead of 2.
  f.DeletePLine(l, 1);
  // Fetched once and read again after later deletions, so Selection() must point at the live
  // selection and not at a snapshot.
  const lixfile_Selection *s = f.Selection();
  EXPECT_EQ((std::vector<uint16_t>{2}), s->plines);
  EXPECT_EQ((std::vector<uint16_t>{1, 1}), s->vertexPLines);
  // Vertex 1 is not selected; the selected vertex 2 above it moves down to 1, and vertex 0 stays.
  f.DeletePLineVertex(l, 1, 1);
  EXPECT_EQ((std::vector<uint16_t>{1, 0}), s->vertices);
  // This one is selected, so its entry goes, and the remaining 1 becomes 0.
  f.DeletePLineVertex(l, 1, 0);
  EXPECT_EQ((std::vector<uint16_t>{0}), s->vertices);
  f.ClearSelection();
  // A flag left on any item would mean that its selection entry had been renumbered to the wrong
  // place.
  for (uint16_t p = 0; p < f.NumberOfPLines(l); ++p) {
    EXPECT_EQ(0, f.PLineFlags(l, p) & lixfile_PLineSelected);
    for (uint16_t v = 0; v < f.PLineVCount(l, p); ++v) EXPECT_EQ(0, f.PLineBulgeFlags(l, p, v));
  }
}

TEST(CLIXFile, DeleteSelectedThenPurgeLeavesNoDeletedPolyline) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  AddPolyline(f, l, {{0, 0, 0}, {0, 100, 0}});
  AddPolyline(f, l, {{0, 0, 0}, {0, 10, 0}, {5, 5, 0}});
  f.SelectPLine(l, 0);
  // A vertex and then its whole polyline are selected, so the deletion has to empty both kinds of
  // selection.
  f.SelectVertex(l, 1, 0);
  f.SelectPLine(l, 1);
  f.DeleteSelectedPLines();
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
  EXPECT_EQ(0, f.TotalNumberSelectedVertices());
  // An exact match: the selected bit is gone as well. The polyline keeps its index until the
  // purge.
  EXPECT_EQ(lixfile_PLineDeleted, f.PLineFlags(l, 0));
  EXPECT_EQ(lixfile_VertexMarkDeleted, f.PLineBulgeFlags(l, 1, 1));
  EXPECT_EQ(0, f.PLineBulgeFlags(l, 1, 2));
  EXPECT_EQ(100.0, f.MaxEasting(l)); // deleted polylines count until purged
  // Removes both polylines for good, including the second, whose vertices carried the deletion
  // mark.
  f.PurgeDeletedPLines();
  EXPECT_EQ(0, f.NumberOfPLines(l));
  EXPECT_EQ(0, f.NumberOfUndeletedPLines(l));
}

TEST(CLIXFile, CopyPLineAndDeleteLayer) {
  CLIXFile f;
  const uint16_t a = f.CreateNewLayer(u"a", 0), b = f.CreateNewLayer(u"b", 0);
  const uint16_t p = AddPolyline(f, a, {{0, 0, 0.5}, {0, 10, 0}}, true);
  f.PLineSetColorIdx(a, p, 77);
  // A target layer that does not exist is refused with 0xFFFF.
  EXPECT_EQ(0xFFFF, f.CopyPLine(a, p, 0xFFFF));
  const uint16_t q = f.CopyPLine(a, p, b);
  ASSERT_EQ(0, q);
  EXPECT_EQ(lixfile_PLineClosed | lixfile_ColorSet, f.PLineFlags(b, q));
  EXPECT_EQ(77, f.PLineColorIdx(b, q));
  EXPECT_EQ(f.PLineBulge(a, p, 0), f.PLineBulge(b, q, 0));
  EXPECT_EQ(10.0, f.MaxEasting(b));
  f.SelectPLine(b, q);
  // Layer b moves from index 1 to 0. The selected polyline lies in b, which stays, yet the
  // selection ends up empty.
  f.DeleteLayer(a);
  EXPECT_EQ(1, f.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"b"), f.LayerName(0));
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
}

TEST(CLIXFile, LabelsCarryTheirStrokes) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 2);
  geo_nee at{0, 0, 0};
  // Layer 5 does not exist, so no label is made.
  EXPECT_EQ(0xFFFF, f.AddLabel(5, u"A", at, 0, 100, 0, 0));
  const uint16_t b = f.AddLabel(l, u"A", at, 0, 100, 0, 0);
  ASSERT_EQ(5, f.LabelSegmentCount(l, b));
  EXPECT_EQ(5.0, f.LabelSegmentX(l, b, 0));
  EXPECT_EQ(35.0, f.LabelSegmentX(l, b, 1));
  EXPECT_EQ(100.0, f.LabelSegmentY(l, b, 1));
  EXPECT_EQ(1, f.LabelSegmentType(l, b, 1));
  EXPECT_EQ(0, f.LabelInView(l, b)); // not yet known
  // Without a colour of its own a label shows its layer's; setting an index below makes it use the
  // palette entry instead.
  EXPECT_EQ(f.LayerColor(l), f.LabelColor(l, b));
  f.LabelSetColorIdx(l, b, 9);
  EXPECT_EQ(f.GetColorPalette()[9], f.LabelColor(l, b));
  // The text is cut to 32 units before its strokes are made: one A has 5, so 160 are expected.
  const uint16_t c = f.AddLabel(l, u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", at, 0, 100, 0, 0);
  EXPECT_EQ(32u, std::u16string(f.LabelText(l, c)).size());
  EXPECT_EQ(32 * 5, f.LabelSegmentCount(l, c)); // the strokes of the text as kept
}

// Keeps the registry in memory during each test, so that the remembered paths never reach the
// user's real settings, and switches back afterwards.
class CLIXFileRegistry : public ::testing::Test {
protected:
  void SetUp() override { platform::RegistrySetInMemory(true); }
  void TearDown() override { platform::RegistrySetInMemory(false); }
  TempFolder m_folder;
};

TEST_F(CLIXFileRegistry, RemembersTheLastFileUnderItsKey) {
  const CString key(u"Software\\Varnel\\Test\\LineWork");
  const std::u16string path = m_folder.WideFile("site.lix");
  {
    CLIXFile f(key);
    EXPECT_EQ(0, f.NumberOfLayers());
    FillRichFile(f);
    lixfile_Error e = lixfile_NoError;
    // The object goes out of scope before the registry is read, so the path must be stored by the
    // end of its life at the latest.
    ASSERT_EQ(1, f.Write(path.c_str(), &e));
  }
  EXPECT_EQ(path, _readLastUsedPath(key));
  {
    // The constructor reads the remembered file by itself, hence the three layers without a call
    // to Read.
    CLIXFile f(key);
    EXPECT_EQ(3, f.NumberOfLayers());
    EXPECT_EQ(CString(path), f.FilePath());
    f.ResetFilePath();
  }
  EXPECT_EQ(std::u16string(), _readLastUsedPath(key));
  // A remembered file that no longer reads leaves the object empty.
  _storeLastUsedPath(key, CString(m_folder.WideFile("missing.lix")));
  CLIXFile missing(key);
  EXPECT_EQ(0, missing.NumberOfLayers());
}

TEST(CLIXFile, ResetEmptiesTheSelection) {
  CLIXFile f;
  FillRichFile(f);
  f.SelectPLine(0, 0);
  f.SelectVertex(0, 1, 0);
  f.Reset();
  // Five parallel lists: a polyline with its layer, and a vertex with its polyline and layer. They
  // must empty together, or their entries would no longer line up.
  const lixfile_Selection *s = f.Selection();
  EXPECT_TRUE(s->plines.empty() && s->plineLayers.empty() && s->vertices.empty() && s->vertexPLines.empty() &&
              s->vertexLayers.empty());
  EXPECT_EQ(0, f.NumberOfLayers());
  EXPECT_EQ(0, f.IsModified());
  EXPECT_EQ(CString(u"Site lines"), f.Name());
}

} // namespace
