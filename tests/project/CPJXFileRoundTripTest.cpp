// A project with every block type the writer allows is written, read back into a new project,
// compared with the original, and written again: the second file is byte for byte the first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/CPJXFile.h"
#include "project/CPJXTemplateProfile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/project/PjxTestProject.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

// Every point's name, description, format, codes, position, flags, colour and time.
void ExpectSamePoints(CPJXFile &a, CPJXFile &b, uint16_t l) {
  ASSERT_EQ(a.NumberOfPoints(l, 1), b.NumberOfPoints(l, 1));
  for (uint32_t i = 0; i < a.NumberOfPoints(l, 1); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(a.PointName(l, i)), Text(b.PointName(l, i)));
    EXPECT_EQ(Text(a.PointDescription(l, i)), Text(b.PointDescription(l, i)));
    std::vector<CString> ca, cb;
    a.PointExtendedCodes(l, i, ca);
    b.PointExtendedCodes(l, i, cb);
    EXPECT_EQ(ca, cb);
    // A format without codes is not stored (the format's flag stays).
    EXPECT_EQ(Text(b.PointExtendedCodeFormat(l, i)), ca.empty() ? u"" : Text(a.PointExtendedCodeFormat(l, i)));
    const geo_nee &pa = a.PointNEZ(l, i), &pb = b.PointNEZ(l, i);
    EXPECT_EQ(pa.northing, pb.northing);
    EXPECT_EQ(pa.easting, pb.easting);
    EXPECT_EQ(pa.elevation, pb.elevation);
    EXPECT_EQ(a.PointFlags(l, i) & ~pjxfile_PtSelected, b.PointFlags(l, i));
    EXPECT_EQ(a.PointColorIdx(l, i), b.PointColorIdx(l, i));
    EXPECT_EQ(FileTimeToU64(a.PointCreationTime(l, i)), FileTimeToU64(b.PointCreationTime(l, i)));
  }
}

TEST(PjxRoundTrip, EveryBlockTypeReadsBackAndWritesTheSameBytes) {
  FixedClock clock;
  TempFolder dir;
  CPJXFile original;
  pjxtest::BuildFullProject(original);
  pjxfile_Error error = pjxfile_NoError;
  ASSERT_EQ(original.Write(dir.WideFile("a.pjx").c_str(), &error), 1) << error;

  CPJXFile read;
  ASSERT_EQ(read.Read(dir.WideFile("a.pjx").c_str(), &error, nullptr), 1) << error;
  EXPECT_EQ(Text(read.Name().GetString()), Text(original.Name().GetString()));
  EXPECT_EQ(Text(read.Description().GetString()), Text(original.Description().GetString()));
  EXPECT_EQ(read.HeaderDouble(), original.HeaderDouble());
  EXPECT_EQ(Text(read.WorkNestId().GetString()), Text(original.WorkNestId().GetString()));
  EXPECT_EQ(Text(read.OwnerId().GetString()), u"Owner");

  // Layers, points, polylines, labels, regions.
  ASSERT_EQ(read.NumberOfLayers(), original.NumberOfLayers());
  for (uint16_t l = 0; l < original.NumberOfLayers(); ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(Text(read.LayerName(l)), Text(original.LayerName(l)));
    EXPECT_EQ(read.LayerColorIdx(l), original.LayerColorIdx(l));
    EXPECT_EQ(read.LayerState(l), original.LayerState(l));
    EXPECT_EQ(read.LayerAvoidanceProximity(l), original.LayerAvoidanceProximity(l));
    EXPECT_EQ(read.GetSymbol(l), original.GetSymbol(l));
    ExpectSamePoints(original, read, l);
    ASSERT_EQ(read.NumberOfPLines(l, 1), original.NumberOfPLines(l, 1));
    for (uint16_t k = 0; k < original.NumberOfPLines(l, 1); ++k) {
      ASSERT_EQ(read.PLineVCount(l, k), original.PLineVCount(l, k));
      EXPECT_EQ(read.PLineFlags(l, k), original.PLineFlags(l, k));
      EXPECT_EQ(read.PLineColorIdx(l, k), original.PLineColorIdx(l, k));
      for (uint16_t v = 0; v < original.PLineVCount(l, k); ++v) {
        EXPECT_EQ(read.PLineNEZ(l, k, v).northing, original.PLineNEZ(l, k, v).northing);
        EXPECT_EQ(read.PLineNEZ(l, k, v).easting, original.PLineNEZ(l, k, v).easting);
        EXPECT_EQ(read.PLineBulge(l, k, v), double(float(original.PLineBulge(l, k, v))));
      }
    }
    ASSERT_EQ(read.NumberOfLabels(l), original.NumberOfLabels(l));
    for (uint16_t k = 0; k < original.NumberOfLabels(l); ++k) {
      EXPECT_EQ(Text(read.LabelText(l, k)), Text(original.LabelText(l, k)));
      EXPECT_EQ(read.LabelNEZ(l, k).easting, original.LabelNEZ(l, k).easting);
      EXPECT_EQ(read.LabelSegmentCount(l, k), original.LabelSegmentCount(l, k));
    }
  }
  ASSERT_EQ(read.NumberOfRegions(), 1);
  EXPECT_EQ(read.Region(0)->Vertices.size(), original.Region(0)->Vertices.size());
  EXPECT_EQ(read.Region(0)->Id, 61);
  EXPECT_EQ(read.Region(0)->Layer, original.Region(0)->Layer);
  EXPECT_EQ(read.Region(0)->State, original.Region(0)->State);

  // Surfaces with their registry values (the file keeps them by kind: TINs, planes, alignments,
  // grids).
  ASSERT_EQ(read.Surfaces().size(), original.Surfaces().size());
  for (size_t s = 0; s < original.Surfaces().size(); ++s) {
    SCOPED_TRACE(s);
    const CPJXSurface &a = *original.Surfaces()[s];
    const CPJXSurface *found = nullptr;
    for (const CPJXSurface *r : read.Surfaces())
      if (r->m_id == a.m_id) found = r;
    ASSERT_NE(found, nullptr);
    const CPJXSurface &b = *found;
    EXPECT_EQ(b.Type(), a.Type());
    EXPECT_EQ(b.m_layer, a.m_layer);
    EXPECT_EQ(b.m_state, a.m_state);
    EXPECT_EQ(b.m_creationTime, a.m_creationTime);
  }
  EXPECT_EQ(read.CurrentTinIndex(), 0);
  const CGeoTIN &ta = *original.Tin(0), &tb = *read.Tin(0);
  EXPECT_EQ(tb.NumberOfPoints(), ta.NumberOfPoints());
  EXPECT_EQ(tb.NumberOfTriangles(), ta.NumberOfTriangles());
  EXPECT_EQ(tb.NumberOfRegions(), ta.NumberOfRegions());
  EXPECT_EQ(tb.NumberOfHoles(), ta.NumberOfHoles());
  EXPECT_EQ(tb.Area(), ta.Area());
  EXPECT_TRUE(tb.IndicesValid());
  EXPECT_EQ(read.Plane(0)->Perimeter().size(), original.Plane(0)->Perimeter().size());
  EXPECT_EQ(read.Alignment(0)->NumberHorizontalElements(), original.Alignment(0)->NumberHorizontalElements());
  EXPECT_EQ(read.Alignment(0)->NumberVerticalElements(), original.Alignment(0)->NumberVerticalElements());
  EXPECT_EQ(read.NumberOfProfiles(), original.NumberOfProfiles());
  // Grids both ways: every cell where it was, with its time.
  ASSERT_EQ(read.NumberOfGrids(), 2);
  for (uint16_t g = 0; g < 2; ++g) {
    CGeoZGrid &a = *original.Grid(g), &b = *read.Grid(g);
    ASSERT_EQ(b.DimensionX(), a.DimensionX());
    ASSERT_EQ(b.DimensionY(), a.DimensionY());
    EXPECT_EQ(b.GetType(), a.GetType());
    EXPECT_EQ(b.Created(), a.Created());
    EXPECT_EQ(b.LastCellUpdate(), a.LastCellUpdate());
    for (int c = 0; c < a.DimensionX(); ++c)
      for (int r = 0; r < a.DimensionY(); ++r) {
        EXPECT_EQ(b.GridElevation(c, r), a.GridElevation(c, r)) << c << "," << r;
        EXPECT_EQ(b.GridCellUpdateTime(c, r), a.GridCellUpdateTime(c, r)) << c << "," << r;
      }
  }

  // Patterns, calibration, stations, slots, comment, quick codes.
  ASSERT_EQ(read.NumberOfPatterns(), 1);
  EXPECT_EQ(read.Pattern(0)->size(), 2u);
  EXPECT_EQ(read.Pattern(0)->HoleBurden(), 3.0);
  EXPECT_EQ(read.Pattern(0)->m_id, 51);
  ASSERT_EQ(read.Transformation().NumberOfPoints(), 1);
  geotrans_CalibrationPoint cp;
  read.Transformation().GetNthPoint(0, &cp);
  EXPECT_EQ(cp.wgs84.latitude, 0.9);
  ASSERT_EQ(read.OvaroStationData().size(), 1u);
  EXPECT_EQ(Text(read.OvaroStationData()[0].Description.GetString()), u"Roof");
  EXPECT_EQ(read.WorkNestConnections()[1].number1, 1);
  EXPECT_EQ(Text(read.GetComment().GetString()), u"A comment for the whole project");
  ASSERT_EQ(read.NumberOfQuickCodes(), 1);
  EXPECT_EQ(read.QuickCode(0)->Texts.size(), 2u);
  EXPECT_EQ(read.NumberOfStringTables(), original.NumberOfStringTables());

  // Written again: the same bytes.
  ASSERT_EQ(read.Write(dir.WideFile("b.pjx").c_str(), &error), 1) << error;
  const std::string first = ReadAll(dir.File("a.pjx")), second = ReadAll(dir.File("b.pjx"));
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "first difference at byte " << i;
}

} // namespace
