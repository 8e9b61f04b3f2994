// The adapters between a real project and the data files: a project's content copied into a
// data file, written and read back; and a data file's content copied into a project.
#include <gtest/gtest.h>

#include "datafiles/CPJXFileAdapters.h"
#include "geometry/CGeoPoint.h"
#include "tests/TempFolder.h"

namespace {

// A project layer "edge" with a closed, coloured polyline of an arc and two straight segments,
// a deleted polyline and two labels; the first polyline and the second label are selected.
uint16_t BuildLinework(CPJXFile &project) {
  // Takes index 0, so that "edge" gets a different index here than in a data file holding it
  // alone, and the copies must match layers by name.
  project.CreateNewLayer(u"other", 1, nullptr, nullptr);
  const uint16_t l = project.CreateNewLayer(u"edge", 3, nullptr, nullptr);
  const uint16_t p = project.CreateNewPLine(l, 0, pjxfile_PLineClosed | pjxfile_PLineColorSet, 5);
  project.AddPLineVertex(l, p, {100, 200, 10}, 0.5);
  project.AddPLineVertex(l, p, {110, 205, 11}, 0);
  // On a closed polyline the last vertex's bulge belongs to the segment back to the first, so this
  // arc tests the closing segment too.
  project.AddPLineVertex(l, p, {105, 215, 12}, -0.25);
  const uint16_t gone = project.CreateNewPLine(l, 0, 0, 0);
  project.AddPLineVertex(l, gone, {0, 0, 0}, 0);
  project.AddPLineVertex(l, gone, {1, 1, 0}, 0);
  // Deleted after the live polyline was made, which therefore stays at index 0, where the tests
  // look for it.
  project.DeletePLine(l, gone);
  project.AddLabel(u"KERB", l, {101, 201, 10}, 1.5, 0.75, 0, 0);
  const uint16_t b = project.AddLabel(u"DRAIN", l, {120, 230, 9}, 2.0, -0.5, pjxfile_LabelColorSet, 7);
  project.SelectPLine(l, p);
  project.SelectLabel(l, b);
  // The caller gets the index of "edge", which is 1 because "other" was made first.
  return l;
}

TEST(CPJXFileAdapters, ProjectLineworkCopiedIntoTheLineworkFileSurvivesWriteAndRead) {
  CPJXFile project;
  const uint16_t L = BuildLinework(project);
  CLIXFile file;
  // No target layer is given, so the items go to a layer named like their own, made when it is
  // missing.
  file.CopyPJXPLines(project, nullptr, lixfile_NoLayer, lixfile_AllLayers);
  file.CopyPJXLabels(project, nullptr, lixfile_NoLayer, lixfile_AllLayers);
  // The selected items are copied a second time into the same layer. Copies are appended, not
  // merged, which gives two polylines and three labels.
  file.CopySelectedPLines(project, nullptr);
  file.CopySelectedLabels(project, nullptr);

  TempFolder dir;
  lixfile_Error error{};
  ASSERT_EQ(1, file.Write(dir.WideFile("a.lix").c_str(), &error));
  CLIXFile back;
  ASSERT_EQ(1, back.Read(dir.WideFile("a.lix").c_str(), &error));
  // Looked up by name, as the index in the file need not be the project's: L counts in the
  // project, l in the file.
  const uint16_t l = back.NamedLayerIndex(u"edge");
  ASSERT_NE(lixfile_NoLayer, l);
  EXPECT_EQ(3, back.LayerColorIdx(l));
  // The live polyline from the whole copy, then again from the selection; the deleted one not.
  ASSERT_EQ(2, back.NumberOfPLines(l));
  for (uint16_t p = 0; p < 2; ++p) {
    EXPECT_EQ(lixfile_PLineClosed, back.PLineFlags(l, p) & lixfile_PLineClosed);
    EXPECT_TRUE(back.PLineIsColorSet(l, p));
    EXPECT_EQ(5, back.PLineColorIdx(l, p));
    ASSERT_EQ(3, back.PLineVCount(l, p));
    for (uint16_t v = 0; v < 3; ++v) {
      // Both copies are compared with the project's polyline 0, since the whole copy and the
      // selection each took that one.
      const geo_nee &a = back.PLineNEZ(l, p, v), &b = project.PLineNEZ(L, 0, v);
      EXPECT_DOUBLE_EQ(b.northing, a.northing);
      EXPECT_DOUBLE_EQ(b.easting, a.easting);
      EXPECT_DOUBLE_EQ(b.elevation, a.elevation);
      // Looser than the positions, because the line-work file keeps an arc as a float angle and
      // the bulge is worked out from it again.
      EXPECT_NEAR(project.PLineBulge(L, 0, v), back.PLineBulge(l, p, v), 1e-6);
    }
  }
  // Both labels from the whole copy, then the selected one.
  ASSERT_EQ(3, back.NumberOfLabels(l));
  const WCHAR *texts[] = {u"KERB", u"DRAIN", u"DRAIN"};
  for (uint16_t b = 0; b < 3; ++b) {
    // Maps a label in the file to its source: 0 is KERB, while 1 and 2 are both DRAIN, once from
    // the whole copy and once from the selection.
    const uint16_t from = b == 0 ? 0 : 1;
    EXPECT_EQ(CString(texts[b]), CString(back.LabelText(l, b)));
    EXPECT_NEAR(project.LabelHeight(L, from), back.LabelHeight(l, b), 1e-6);
    EXPECT_NEAR(project.LabelRotation(L, from), back.LabelRotation(l, b), 1e-6);
    EXPECT_DOUBLE_EQ(project.LabelNEZ(L, from).northing, back.LabelNEZ(l, b).northing);
    // DRAIN alone has its own colour, so KERB must come back without the flag.
    EXPECT_EQ(from == 1, back.LabelIsColorSet(l, b) != 0);
  }
  EXPECT_EQ(7, back.LabelColorIdx(l, 2));
}

TEST(CPJXFileAdapters, ProjectPointsCopiedIntoThePointFileSurviveWriteAndRead) {
  CPJXFile project;
  const uint16_t L = project.CreateNewLayer(u"pts", 4, u"12", u"kerb");
  // The rows differ enough that a wrong row order or swapped bytes, as in 0x1234, would show in
  // the comparison below.
  const uint16_t rows[16] = {0x0001, 0x8000, 0, 0, 0, 0, 0, 0x0380, 0x07C0, 0x0380, 0, 0, 0, 0, 0x1234, 0xFFFF};
  project.SetSymbol(L, rows);
  CGeoPoint a(1000, 2000, 50), b(1010, 2020, 51), c(1020, 2040, 52);
  project.AddPoint(u"5", u"kerb", a, L, pjxfile_PtGrid, 1000, 0, nullptr, nullptr);
  // A null description is allowed and reads back as an empty string.
  project.AddPoint(u"6", nullptr, b, L, pjxfile_PtGrid | pjxfile_PtColorSet, 2000, 9, nullptr, nullptr);
  project.AddPoint(u"7", u"drain", c, L, pjxfile_PtGrid, 3000, 0, nullptr, nullptr);
  // Index 2 is the point named 7, which the whole copy must then leave out.
  project.DeletePoint(L, 2);
  project.SelectPoint(L, 0, pjxfile_CurrentSelection);

  CPointFile file;
  file.CopyPJXPoints(project, nullptr, pnxfile_AllLayers, 0);
  file.CopySelectedPoints(project, nullptr);
  TempFolder dir;
  pnxfile_Error error{};
  ASSERT_EQ(1, file.Write(dir.WideFile("a.pnx").c_str(), &error));
  CPointFile back;
  ASSERT_EQ(1, back.Read(dir.WideFile("a.pnx").c_str(), &error));

  const uint16_t l = back.NamedLayerIndex(u"pts");
  ASSERT_NE(pnxfile_NoLayer, l);
  EXPECT_EQ(4, back.LayerColorIdx(l));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(rows[r], back.Symbol(l)[r]) << "row " << r;
  // Points 5 and 6 from the whole copy (7 is deleted), then 5 again from the selection.
  ASSERT_EQ(3u, back.NumberOfPoints(l, 1));
  // The project names its points with text and the point file numbers them, so u"5" comes back as
  // the integer 5.
  const int32_t numbers[] = {5, 6, 5};
  const WCHAR *descriptions[] = {u"kerb", u"", u"kerb"};
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(numbers[p], back.PointNumber(l, p));
    EXPECT_EQ(CString(descriptions[p]), CString(back.PointDescription(l, p)));
    // Positions 0 and 2 in the file both come from the project's point 0, and position 1 from
    // point 1.
    const uint32_t from = p == 1 ? 1 : 0;
    EXPECT_DOUBLE_EQ(project.PointNEZ(L, from).northing, back.PointNEZ(l, p).northing);
    EXPECT_DOUBLE_EQ(project.PointNEZ(L, from).easting, back.PointNEZ(l, p).easting);
    EXPECT_EQ(project.PointCreationTime(L, from).dwLowDateTime, back.PointCreationTime(l, p).dwLowDateTime);
  }
  EXPECT_TRUE(back.PointIsColorSet(l, 1));
  EXPECT_EQ(9, back.PointColorIdx(l, 1));
  // Point 5 was added without pjxfile_PtColorSet, so it must not pick up a colour from its
  // neighbour.
  EXPECT_FALSE(back.PointIsColorSet(l, 0));
}

TEST(CPJXFileAdapters, DataFilesCopiedIntoAProject) {
  CPJXFile source;
  BuildLinework(source);
  CLIXFile lix;
  lix.CopyPJXPLines(source, nullptr, lixfile_NoLayer, lixfile_AllLayers);
  lix.CopyPJXLabels(source, nullptr, lixfile_NoLayer, lixfile_AllLayers);

  CPointFile pnx;
  const uint16_t pl = pnx.CreateNewLayer(u"pts", 2, 30, u"", pnxfile_LayerVisible);
  CGeoPoint a(10, 20, 3);
  // The reverse of the test above: the number 21 must become the point name "21" in the project.
  pnx.AddPoint(21, u"fence", a, pl, pnxfile_PointNEZ, 0, 0);

  CPJXFile project;
  // The project reads the data files through these adapters; the line-work one serves both the
  // polylines and the labels.
  CPJXLineworkAdapter linework(lix);
  CPJXPointFileAdapter points(pnx);
  project.CopyLIXLinework(linework, nullptr);
  project.CopyLIXLabels(linework, nullptr);
  project.CopyPNXPoints(points, nullptr);

  uint16_t l = 0;
  // For a name already in use the call returns false and puts that layer's index in l, so the
  // assertion has to hold before l is used.
  ASSERT_FALSE(project.IsLayerNameUnique(u"edge", l));
  // Only the live polyline arrives; the deleted one was already left out on the way into the
  // line-work file.
  ASSERT_EQ(1, project.NumberOfPLines(l, 0));
  ASSERT_EQ(3, project.PLineVCount(l, 0));
  for (uint16_t v = 0; v < 3; ++v) {
    // The literal 1 is the index of "edge" in the source project, where "other" holds 0.
    EXPECT_DOUBLE_EQ(source.PLineNEZ(1, 0, v).easting, project.PLineNEZ(l, 0, v).easting);
    EXPECT_NEAR(source.PLineBulge(1, 0, v), project.PLineBulge(l, 0, v), 1e-6);
  }
  EXPECT_EQ(2, project.NumberOfLabels(l));
  EXPECT_EQ(CString(u"DRAIN"), CString(project.LabelText(l, 1)));

  uint16_t q = 0;
  ASSERT_FALSE(project.IsLayerNameUnique(u"pts", q));
  ASSERT_EQ(1u, project.NumberOfPoints(q, 0));
  EXPECT_EQ(CString(u"21"), CString(project.PointName(q, 0)));
  EXPECT_EQ(CString(u"fence"), CString(project.PointDescription(q, 0)));
  EXPECT_DOUBLE_EQ(20, project.PointNEZ(q, 0).easting);
}

} // namespace
