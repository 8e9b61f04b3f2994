// Copying between documents and importing them.
#include <gtest/gtest.h>

#include "anysurface/CGeoSurface.h"
#include "geometry/CGeoPoint.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoTIN.h"
#include "tests/FixedClock.h"
#include "tests/project/ProjectTestSupport.h"

namespace {




// The source of the copies: layer Kerbs with named, described and coded points and
// polylines, layer Trees with one point.
struct Source {
  // Declared before the project because members are constructed in this order: the fixed time must
  // be in force before the constructor adds anything.
  FixedClock clock;
  CPJXFile p;
  Source() {
    const uint16_t kerbs = p.CreateNewLayer(u"Kerbs", 4, u"K1", nullptr);
    const uint16_t trees = p.CreateNewLayer(u"Trees", 5, nullptr, nullptr);
    // Only the first of the 16 rows is given; the rest become zero. This makes the symbol easy to
    // tell from a new layer's own.
    const uint16_t rows[16] = {0xFFFF};
    p.SetSymbol(kerbs, rows);
    CGeoPoint at(10, 20, 30);
    const std::vector<CString> codes{u"2.5", u"x"};
    p.AddPoint(u"K1", u"kerb", at, kerbs, pjxfile_PtGrid, kNow - 1000, 0, u"%06 %s   ", &codes);
    p.AddPoint(nullptr, u"plain", at, kerbs, pjxfile_PtGrid, kNow - 2000, 0, nullptr, nullptr);
    p.AddPoint(u"K2", nullptr, at, kerbs, pjxfile_PtGrid, kNow - 3000, 0, nullptr, nullptr);
    // The deleted point keeps its place and its name in the layer: copies must skip it, yet the
    // next free name is still K3, not K2.
    p.DeletePoint(kerbs, 2);
    p.AddPoint(u"T1", u"oak", at, trees, pjxfile_PtGrid, 0, 0, nullptr, nullptr);
    AddStraightPLine(p, kerbs, {{0, 0}, {1, 1}});
    AddStraightPLine(p, kerbs, {{2, 2}, {3, 3}});
    AddStraightPLine(p, kerbs, {{4, 4}, {5, 5}});
    // Deleting the middle polyline leaves a gap, so a copy has to renumber: source index 2 becomes
    // index 1 in the destination.
    p.DeletePLine(kerbs, 1);
    p.AddLabel(u"L1", kerbs, geo_nee{1, 1, 0}, 1, 0, 0, 0);
  }
};

TEST(CPJXFileCopy, SelectedPointsOfAProject) {
  Source s;
  // Point 0 is put into a stored set as well as the current selection, to show that the copy
  // carries both marks.
  s.p.SelectPoint(0, 0, pjxfile_CurrentSelection);
  s.p.SelectPoint(0, 0, pjxfile_SelectionSet2);
  s.p.SelectPoint(0, 1, pjxfile_CurrentSelection);
  CPJXFile p;
  // An unrelated layer takes index 0, so Kerbs lands at index 1. This shows that layers are
  // matched by name and not by position.
  p.CreateNewLayer(u"Other", 0, nullptr, nullptr);
  EXPECT_EQ(p.CopySelectedPoints(s.p, nullptr), 1);
  ASSERT_EQ(p.NumberOfLayers(), 2);
  EXPECT_EQ(Text(p.LayerName(1)), u"Kerbs");
  EXPECT_EQ(p.LayerColorIdx(1), 4);
  EXPECT_EQ(p.GetSymbol(1), 0); // the source's rows, not the new layer's dot
  EXPECT_NE(p.SymbolPixel(1, 0, 15), 0);
  ASSERT_EQ(p.NumberOfPoints(1, 1), 2u);
  EXPECT_EQ(Text(p.PointName(1, 0)), u"K1");
  EXPECT_EQ(Text(p.PointDescription(1, 0)), u"kerb");
  EXPECT_EQ(Text(p.PointExtendedCode(1, 0, 1)), u"x");
  // The depth comes from the point's first extended code, the text "2.5".
  EXPECT_EQ(p.TotalDrilledDepth(1), 2.5);
  EXPECT_EQ(Ms(p.PointCreationTime(1, 0)), kNow - 1000);
  // The description's entry in the string table takes the time of the copied point and not the
  // time of copying.
  EXPECT_EQ(p.StringTableTime(0, u"kerb"), kNow - 1000);
  // Selected here; the stored-set marks are the source's.
  EXPECT_TRUE(p.PointIsSelected(1, 0, pjxfile_CurrentSelection));
  EXPECT_TRUE(p.PointIsSelected(1, 0, pjxfile_SelectionSet2));
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 2u);
  // The nameless point left the layer's names as they were.
  EXPECT_EQ(Text(p.NextPtName(1)), u"K2");
  EXPECT_TRUE(geo_is_null(p.PointSurfaceCut(1, 1)));
  // The nameless point is in the sorted list too, hence 2.
  EXPECT_EQ(p.SortedList()->GetSize(), 2);
}

TEST(CPJXFileCopy, PointsRenumberedOrAsTheyAre) {
  Source s;
  CPJXFile p;
  const uint16_t dest = p.CreateNewLayer(u"Dest", 0, u"P100", nullptr);
  // Layer 5 does not exist in the destination, so the call returns 0 and no point is added.
  EXPECT_EQ(p.CopyPoints(s.p, nullptr, 5, 0, 0xFFFE), 0);
  EXPECT_EQ(p.NumberOfPoints(0xFFFE, 1), 0u);
  // With renumbering on, names continue from the destination layer's next name and the creation
  // time becomes the present. The point without a name gets one as well.
  ASSERT_EQ(p.CopyPoints(s.p, nullptr, dest, 1, 0), 1);
  // The deleted point K2 is not copied.
  ASSERT_EQ(p.NumberOfPoints(dest, 1), 2u);
  EXPECT_EQ(Text(p.PointName(dest, 0)), u"P100");
  EXPECT_EQ(Text(p.PointName(dest, 1)), u"P101");
  EXPECT_EQ(Ms(p.PointCreationTime(dest, 0)), kNow);
  EXPECT_EQ(p.PointFlags(dest, 0) & 0xFFu, 0x1u | 0x8);
  // Into same-named layers, created with the source's names.
  CPJXFile q;
  // Without a destination layer each source layer goes to its namesake, created if needed. A layer
  // created this way continues the source's numbering.
  ASSERT_EQ(q.CopyPoints(s.p, nullptr, 0xFFFE, 1, 0xFFFE), 1);
  ASSERT_EQ(q.NumberOfLayers(), 2);
  EXPECT_EQ(Text(q.PointName(0, 0)), u"K3"); // the source layer's next name after K1 and K2
  EXPECT_EQ(Text(q.PointName(1, 0)), u"T2");
  CPJXFile r;
  // With renumbering off, the name and the creation time stay as they were in the source.
  r.CopyPoints(s.p, nullptr, 0xFFFE, 0, 0);
  EXPECT_EQ(Text(r.PointName(0, 0)), u"K1");
  EXPECT_EQ(Ms(r.PointCreationTime(0, 1)), kNow - 2000);
}

TEST(CPJXFileCopy, PointsOfAPointFile) {
  FixedClock clock;
  FakePointFile file;
  file.layers.resize(2);
  file.layers[0].name = u"Survey";
  file.layers[0].symbol[0] = 7;
  // Three points: one with a number and a description, one without a number, and one with flags
  // 0x21, which the copy leaves out. The number becomes the point's name, so the second point ends
  // up with an empty one.
  file.layers[0].points = {{{1, 2, 3}, 17, u"peg"}, {{4, 5, 6}}, {{7, 8, 9}, 3, u"", 0x21}};
  file.layers[0].points[1].colorSet = true;
  file.layers[0].points[1].colorIdx = 9;
  file.selected = {{0, 1}, {0, 2}};
  CPJXFile p;
  ASSERT_EQ(p.CopyPNXPoints(file, nullptr), 1);
  ASSERT_EQ(p.NumberOfLayers(), 1);
  EXPECT_EQ(p.GetSymbol(0), 0);
  ASSERT_EQ(p.NumberOfPoints(0, 1), 2u);
  EXPECT_EQ(Text(p.PointName(0, 0)), u"17");
  EXPECT_EQ(Text(p.PointDescription(0, 0)), u"peg");
  EXPECT_EQ(Text(p.PointName(0, 1)), u"");
  EXPECT_EQ(p.PointFlags(0, 1), pjxfile_PtGrid | pjxfile_PtColorSet);
  EXPECT_EQ(p.PointColorIdx(0, 1), 9);
  // Two points are selected in the file, but the count rises only from 2 to 3. The new point is
  // also selected in this project.
  ASSERT_EQ(p.CopySelectedPoints(file, nullptr), 1);
  EXPECT_EQ(p.NumberOfPoints(0, 1), 3u);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 1u);
}

TEST(CPJXFileCopy, PolylinesOfProjectsAndLineworkFiles) {
  Source s;
  CPJXFile p;
  ASSERT_EQ(p.CopyPolylines(s.p, nullptr, 0xFFFE, 0xFFFE), 1);
  ASSERT_EQ(p.NumberOfPLines(0, 1), 2);
  // The second copy starts at (4, 4), so it is the source's third polyline and the deleted one was
  // passed over.
  EXPECT_EQ(p.PLineNEZ(0, 1, 0).northing, 4);
  EXPECT_EQ(p.PLineMaxEasting(0), 5);
  EXPECT_EQ(p.CopyPolylines(s.p, nullptr, 9, 0xFFFE), 0);
  EXPECT_EQ(p.CopyPolylinesByLayer(s.p, 1, nullptr, 0xFFFF), 0); // Trees has no polylines
  // The layer is found by name again and the copies are appended: 2 already there plus 2 make 4.
  ASSERT_EQ(p.CopyPolylinesByLayer(s.p, 0, nullptr, 0xFFFF), 1);
  EXPECT_EQ(p.NumberOfPLines(0, 1), 4);
  s.p.SelectPLine(0, 2);
  ASSERT_EQ(p.CopySelectedPLines(s.p, nullptr), 1);
  EXPECT_EQ(p.NumberOfPLines(0, 1), 5);
  // Unlike copied points, a copied polyline does not arrive selected.
  EXPECT_EQ(p.PLineFlags(0, 4) & pjxfile_PLineSelected, 0);

  FakeLinework file;
  file.layers.resize(1);
  file.layers[0].name = u"Curbs";
  file.layers[0].colorIdx = 3;
  // A vertex is given as position, bulge and flags; after the vertices come the polyline's flags
  // and colour. The second polyline, with flags 0x2, is left out of the full copy.
  file.layers[0].plines = {{{{{0, 0, 0}, 0.5, 0x10}, {{0, 10, 0}}}, 0x1, true, 7}, {{{{1, 1, 0}}, {{2, 2, 0}}}, 0x2}};
  file.selected = {{0, 0}, {0, 1}};
  CPJXFile q;
  ASSERT_EQ(q.CopyLIXLinework(file, nullptr), 1);
  ASSERT_EQ(q.NumberOfLayers(), 1);
  EXPECT_EQ(q.LayerState(0), 0x3); // next point name "1" given
  ASSERT_EQ(q.NumberOfPLines(0, 1), 1);
  EXPECT_EQ(q.PLineFlags(0, 0), pjxfile_PLineClosed | pjxfile_PLineColorSet);
  EXPECT_EQ(q.PLineColorIdx(0, 0), 7);
  EXPECT_EQ(q.PLineVertexFlags(0, 0, 0), 0x10);
  EXPECT_EQ(q.PLineBulge(0, 0, 0), 0.5);
  ASSERT_EQ(q.CopySelectedPLines(file, nullptr), 1);
  // Both polylines of the file are selected, yet only one is added.
  EXPECT_EQ(q.NumberOfPLines(0, 1), 2);
  EXPECT_EQ(q.PLineVertexFlags(0, 1, 0), 0);
}

// Every row of the flag table on two projects that share the layer Kerbs.
class ImportRows : public ::testing::Test {
protected:
  Source s;
  CPJXFile p;
  // Both projects have a layer Kerbs with contents, and station lists that share the name North.
  // Each test can thus tell appending, with its duplicates, from replacing.
  void SetUp() override {
    const uint16_t kerbs = p.CreateNewLayer(u"Kerbs", 1, nullptr, nullptr);
    p.AddNEZ(geo_nee{0, 0, 0}, kerbs, 0, 1, 0);
    AddStraightPLine(p, kerbs, {{9, 9}, {8, 8}});
    p.AddLabel(u"Mine", kerbs, geo_nee{0, 0, 0}, 1, 0, 0, 0);
    std::vector<COvaroTransmitterParams> mine(2), theirs(2);
    mine[0].Name = u"North";
    mine[1].Name = u"East";
    theirs[0].Name = u"North";
    theirs[1].Name = u"West";
    p.SetOvaroStationData(mine);
    s.p.SetOvaroStationData(theirs);
    geotrans_CalibrationPoint cp{};
    cp.local = geo_nee{1, 2, 3};
    s.p.Transformation().AddPoint(&cp, nullptr);
  }
  std::vector<std::u16string> StationNames() {
    std::vector<std::u16string> names;
    for (const COvaroTransmitterParams &st : p.OvaroStationData()) names.push_back(st.Name.str());
    return names;
  }
};

TEST_F(ImportRows, CalibrationOnlyWithReplace) {
  // The calibration flag alone does nothing, since two calibrations are not merged; the replace
  // flag has to be set with it.
  p.ImportData(&s.p, pjxfile_ImportCalibration);
  EXPECT_EQ(p.Transformation().NumberOfPoints(), 0);
  p.ImportData(&s.p, pjxfile_ImportCalibration | pjxfile_ImportReplaceCalibration);
  EXPECT_EQ(p.Transformation().NumberOfPoints(), 1);
}

TEST_F(ImportRows, PointsAppendedOrReplacingTheLayer) {
  p.ImportData(&s.p, pjxfile_ImportPoints);
  EXPECT_EQ(p.NumberOfLayers(), 2);
  // One point of its own plus the two live ones of the source's Kerbs make 3.
  EXPECT_EQ(p.NumberOfPoints(0, 1), 3u); // the deleted source point is not brought back
  p.ImportData(&s.p, pjxfile_ImportPoints | pjxfile_ImportReplacePoints);
  // Kerbs and Trees are emptied before the copy, so the counts equal the source's instead of
  // growing to 5 and 2.
  EXPECT_EQ(p.NumberOfPoints(0, 1), 2u);
  EXPECT_EQ(p.NumberOfPoints(1, 1), 1u);
  EXPECT_EQ(p.NumberOfPLines(0, 1), 1); // the line-work stays
}

TEST_F(ImportRows, LineworkAppendedOrReplacingTheLayer) {
  p.ImportData(&s.p, pjxfile_ImportLinework);
  // One polyline of its own plus the source's two live ones; the labels come along with the
  // line-work, 1 + 1.
  EXPECT_EQ(p.NumberOfPLines(0, 1), 3);
  EXPECT_EQ(p.NumberOfLabels(0), 2);
  p.ImportData(&s.p, pjxfile_ImportLinework | pjxfile_ImportReplaceLinework);
  EXPECT_EQ(p.NumberOfPLines(0, 1), 2);
  EXPECT_EQ(p.NumberOfLabels(0), 1);
  EXPECT_EQ(Text(p.LabelText(0, 0)), u"L1");
  EXPECT_EQ(p.NumberOfPoints(0, 1), 1u);
}

TEST_F(ImportRows, Stations) {
  p.ImportData(&s.p, pjxfile_ImportStations);
  // Plain import appends without comparing names, so North is there twice.
  EXPECT_EQ(StationNames(), (std::vector<std::u16string>{u"North", u"East", u"North", u"West"}));
  p.SetOvaroStationData({});
  // The reference to the project's own list is used to bring it back to North and East, so that
  // the next import starts without the duplicate.
  p.OvaroStationData().resize(2);
  p.OvaroStationData()[0].Name = u"North";
  p.OvaroStationData()[1].Name = u"East";
  p.ImportData(&s.p, pjxfile_ImportStations | pjxfile_ImportReplaceNamedStations);
  // Only the old North gives way. East stays in front because the incoming stations are added at
  // the end.
  EXPECT_EQ(StationNames(), (std::vector<std::u16string>{u"East", u"North", u"West"}));
  p.ImportData(&s.p, pjxfile_ImportStations | pjxfile_ImportReplaceAllStations);
  EXPECT_EQ(StationNames(), (std::vector<std::u16string>{u"North", u"West"}));
  p.ImportData(&s.p, pjxfile_ImportReplaceAllStations); // without 0x10: nothing
  EXPECT_EQ(StationNames().size(), 2u);
}

TEST_F(ImportRows, SurfacesOnTheirLayersByName) {
  auto *tin = new CGeoTIN;
  tin->SetName(u"Ground");
  s.p.AddTin(tin, 1, 0x400, 5, 40, nullptr); // on Trees
  auto *road = new CGeoRoad;
  road->SetName(u"Main");
  s.p.AddAlignment(road, 0, 0x400, 5, 41, nullptr); // on Kerbs
  auto *mine = new CGeoTIN;
  mine->SetName(u"ground");
  // It has the same id as the source's Ground and a name differing only in case, to test the clash
  // of ids here and the comparison of names further down.
  p.AddTin(mine, 0xFFFF, 0x100, 5, 40, nullptr);
  p.ImportData(&s.p, pjxfile_ImportSurfaces);
  ASSERT_EQ(p.NumberOfTins(), 2);
  EXPECT_EQ(p.Surface(1)->m_layer, 0xFFFF); // no layer Trees here
  EXPECT_NE(p.Surface(1)->m_id, 40);        // the id was in use
  EXPECT_EQ(p.Surface(2)->m_layer, 0);      // Kerbs
  EXPECT_EQ(p.Alignment(0)->Name(), CString(u"Main"));
  // The project holds a copy; the source keeps its own object.
  EXPECT_NE(p.Tin(1), tin);
  // Replacing takes out the first surface of each name and kind (here this project's own
  // "ground", then the first copy of "Main").
  p.ImportData(&s.p, pjxfile_ImportSurfaces | pjxfile_ImportReplaceSurface | pjxfile_ImportMakeCurrent);
  EXPECT_EQ(p.NumberOfTins(), 2);
  // After the removals the earlier copy of Ground comes first, followed by the new Ground and
  // Main. It is found as "ground", so the search ignores case.
  EXPECT_EQ(p.FindSurface(u"ground", geosurf_TIN), 0);
  EXPECT_EQ(p.NumberOfAlignments(), 1);
  // With several surfaces imported, the last one added becomes the current surface.
  EXPECT_EQ(p.CurrentSurface(), p.Surface(2));
  EXPECT_EQ(p.CurrentSurface()->Name(), CString(u"Main"));
}

TEST_F(ImportRows, ConnectionsAndSelf) {
  s.p.SetWorkNestConnectionParams(u"WN", u"a", u"b", u"c", 1, 2, 0);
  p.ImportData(&s.p, pjxfile_ImportConnections);
  EXPECT_EQ(p.WorkNestId(), CString(u"WN"));
  EXPECT_EQ(p.WorkNestConnections()[0].number1, 1);
  p.ImportData(&s.p, 0);
  EXPECT_EQ(p.IsModified(), 1);
  // Into itself: nothing.
  p.SetModifiedFlag(0);
  // Were the source not recognised as this same project, the point count would double and the
  // modified flag would be set.
  p.ImportData(&p, pjxfile_ImportPoints | pjxfile_ImportLinework | pjxfile_ImportSurfaces);
  EXPECT_EQ(p.NumberOfPoints(0, 1), 1u);
  EXPECT_EQ(p.IsModified(), 0);
  // The cast picks the overload, as a bare nullptr would fit several of them. A null source is
  // accepted.
  p.ImportData(static_cast<CPJXFile *>(nullptr), 0x2);
}

TEST(CPJXFileImport, SingleSurfaces) {
  CPJXFile p;
  CGeoTIN ground;
  ground.SetName(u"Ground");
  p.ImportData(&ground, 0);
  // Without the replace flag a second import of the same name is simply added.
  p.ImportData(&ground, 0);
  EXPECT_EQ(p.NumberOfTins(), 2);
  EXPECT_EQ(p.Surface(0)->m_state, 0x100);
  p.ImportData(&ground, pjxfile_ImportReplaceSurface);
  EXPECT_EQ(p.NumberOfTins(), 2); // the first of the two went
  // A surface of this project imported over itself.
  p.ImportData(p.Tin(0), pjxfile_ImportReplaceSurface);
  // The source is itself the surface to be replaced, so it must be copied before it is removed.
  // The name checked below shows that the copy is intact.
  EXPECT_EQ(p.NumberOfTins(), 2);
  EXPECT_EQ(p.Tin(1)->Name(), CString(u"Ground"));
  // Through a holder; a holder without a surface adds nothing.
  CGeoSurface holder(new CGeoRoad, geosurf_Road);
  p.ImportData(&holder, 0);
  EXPECT_EQ(p.NumberOfAlignments(), 1);
  CGeoSurface empty;
  p.ImportData(&empty, 0);
  // geosurf_None counts surfaces of all kinds: two TINs and one alignment.
  EXPECT_EQ(p.NumberOfSurfaces(geosurf_None), 3);
}

TEST(CPJXFileImport, PointAndLineworkFiles) {
  FakePointFile points;
  points.layers.resize(1);
  points.layers[0].name = u"Survey";
  points.layers[0].points = {{{1, 2, 3}, 1}};
  CPJXFile p;
  const uint16_t survey = p.CreateNewLayer(u"Survey", 0, nullptr, nullptr);
  const uint16_t other = p.CreateNewLayer(u"Other", 0, nullptr, nullptr);
  p.AddNEZ(geo_nee{0, 0, 0}, survey, 0, 1, 0);
  p.AddNEZ(geo_nee{0, 0, 0}, other, 0, 1, 0);
  p.ImportData(&points, 0);
  EXPECT_EQ(p.NumberOfPoints(survey, 1), 2u);
  // Replacing empties only layers named in the file: Survey goes from 2 points to 1, while Other
  // keeps its own.
  p.ImportData(&points, pjxfile_ImportReplacePoints);
  EXPECT_EQ(p.NumberOfPoints(survey, 1), 1u);
  EXPECT_EQ(p.NumberOfPoints(other, 1), 1u);
  // This flag empties all layers first, so the file's single point is the total.
  p.ImportData(&points, pjxfile_ImportDeleteAllPoints);
  EXPECT_EQ(p.NumberOfPoints(0xFFFE, 1), 1u);

  FakeLinework lines;
  lines.layers.resize(1);
  lines.layers[0].name = u"Other";
  lines.layers[0].plines = {{{{{0, 0, 0}}, {{1, 1, 0}}}}};
  lines.layers[0].labels = {{u"x", {0, 0, 0}}};
  // The file has no layer Survey, so this polyline shows how far each kind of deletion reaches.
  AddStraightPLine(p, survey, {{5, 5}, {6, 6}});
  p.ImportData(&lines, 0);
  p.ImportData(&lines, 0);
  EXPECT_EQ(p.NumberOfPLines(other, 1), 2);
  EXPECT_EQ(p.NumberOfLabels(other), 2);
  p.ImportData(&lines, pjxfile_ImportReplaceLinework);
  EXPECT_EQ(p.NumberOfPLines(other, 1), 1);
  // Survey is not in the file and keeps its polyline; only Other was emptied.
  EXPECT_EQ(p.NumberOfPLines(survey, 1), 1);
  p.ImportData(&lines, pjxfile_ImportDeleteAllLinework);
  EXPECT_EQ(p.NumberOfPLines(survey, 1), 0);
  // The labels are deleted together with the polylines, so only the newly imported one is left.
  EXPECT_EQ(p.NumberOfLabels(0xFFFE), 1);
}

} // namespace
