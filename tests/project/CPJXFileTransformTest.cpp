// Extents and the transformation of the whole project or of its selection.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPolyLine.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

// Compares bit patterns rather than values, so 0.0 and -0.0 count as different and even a rounding
// error in the last bit fails.
bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Builds a level plane at height z with a closed square perimeter running from -size to size in
// both directions. The plane is a raw allocation that the tests hand over to a project through
// AddPlane.
CGeoPlane *FlatPlane(double z, double size) {
  auto *plane = new CGeoPlane;
  plane->SetFlatPlane(geo_nee{0, 0, z});
  CGeoPolyLine perimeter;
  for (auto [n, e] : {std::pair{-size, -size}, {size, -size}, {size, size}, {-size, size}}) perimeter.Add(CGeoPoint(n, e, z));
  perimeter.Close(1);
  plane->SetPerimeter(perimeter);
  return plane;
}

// A project with a point, an arc polyline and a label on one layer.
struct Site {
  CPJXFile p;
  uint16_t l = 0, k = 0;
  Site() {
    l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
    p.AddNEZ(geo_nee{100.125, 200.375, 10.5}, l, 0, 1, 0);
    // This point has no elevation, the case in which Transform leaves a position where it is.
    p.AddNEZ(geo_nee{101, 201, geo_null}, l, 0, 1, 0);
    k = p.CreateNewPLine(l, 1, 0, 0);
    p.AddPLineVertex(l, k, geo_nee{100, 200, 1}, 0.4);
    p.AddPLineVertex(l, k, geo_nee{110, 210, 2}, 0);
    p.AddLabel(u"AB", l, geo_nee{105, 205, 0}, 2, 0.25, 0, 0);
  }
};

TEST(CPJXFileTransform, TheIdentityChangesNoBitAndRebuildsTheIndexes) {
  Site s;
  CPJXFile &p = s.p;
  const geo_nee point = p.PointNEZ(s.l, 0), vertex = p.PLineNEZ(s.l, s.k, 0);
  const double strokeX = p.LabelSegmentX(s.l, 0, 3), rotation = p.LabelRotation(s.l, 0);
  CPJXLabelSelection query;
  p.QueryLabelsUpdate(yaqt::CRect(0, 1000, 1000, 0), &query, false);
  // Cleared so that the later check shows that Transform itself sets the flag, even when no
  // coordinate changes.
  p.SetModifiedFlag(0);
  CGeo7PTrans identity;
  p.Transform(identity, nullptr);
  EXPECT_TRUE(Same(p.PointNEZ(s.l, 0).northing, point.northing) && Same(p.PointNEZ(s.l, 0).easting, point.easting) &&
              Same(p.PointNEZ(s.l, 0).elevation, point.elevation));
  EXPECT_TRUE(Same(p.PLineNEZ(s.l, s.k, 0).easting, vertex.easting));
  EXPECT_TRUE(Same(p.LabelSegmentX(s.l, 0, 3), strokeX));
  // The rotation is held only to float precision, unlike the coordinates above, which must keep
  // their bits.
  EXPECT_FLOAT_EQ(static_cast<float>(p.LabelRotation(s.l, 0)), static_cast<float>(rotation));
  EXPECT_EQ(p.IsModified(), 1);
  // The label quadtree is new: the query's layer selection went out of date.
  EXPECT_FALSE(query[0]->IsValid());
  EXPECT_EQ(p.FindClosestPoint(s.l, point, 0.01, nullptr, nullptr, 0), 0u);
}

TEST(CPJXFileTransform, AShiftMovesEverythingAndTheIndexesFollow) {
  Site s;
  CPJXFile &p = s.p;
  geotrans_CalibrationPoint cp{};
  cp.local = geo_nee{50, 60, 70};
  p.Transformation().AddPoint(&cp, nullptr);
  // A TIN without any vertices is in the project too, so the transformation also has to get
  // through an empty surface.
  p.AddTin(new CGeoTIN, 0xFFFF, 0x100, 1, 0, nullptr);
  // The shift takes east first while geo_nee takes north first: northing 100.125 becomes 2100.125
  // and easting 200.375 becomes 1200.375.
  CGeo7PTrans shift(1000, 2000, 5); // east, north, up
  p.Transform(shift, nullptr);
  EXPECT_DOUBLE_EQ(p.PointNEZ(s.l, 0).northing, 2100.125);
  EXPECT_DOUBLE_EQ(p.PointNEZ(s.l, 0).easting, 1200.375);
  EXPECT_DOUBLE_EQ(p.PointNEZ(s.l, 0).elevation, 15.5);
  // Without an elevation a point stays where it is.
  EXPECT_EQ(p.PointNEZ(s.l, 1).easting, 201);
  EXPECT_DOUBLE_EQ(p.PLineNEZ(s.l, s.k, 1).easting, 1210);
  EXPECT_DOUBLE_EQ(p.LabelNEZ(s.l, 0).northing, 2105);
  EXPECT_DOUBLE_EQ(p.PLineMaxEasting(s.l), 1210);
  EXPECT_DOUBLE_EQ(p.Transformation().NthPoint(0)->local.elevation, 75);
  // The polyline is found at its new place.
  CGeoPolyLine around;
  // The moved polyline runs from 2100, 1200 to 2110, 1210, so this square leaves 5 units around it
  // and is far from the old place.
  for (auto [n, e] : {std::pair{2095.0, 1195.0}, {2095, 1215}, {2115, 1215}, {2115, 1195}}) around.Add(CGeoPoint(n, e, 0));
  p.SelectVisiblePLinesWithinPoly(around, 0, 0xFFFE, 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.FindClosestPoint(s.l, geo_nee{2100.125, 1200.375, 0}, 0.01, nullptr, nullptr, 0), 0u);
}

// Point cuts against a plane that moves with them stay what they were; against a plane that
// stays (only the selection moves) they change with the points' elevations.
TEST(CPJXFileTransform, CutsFollowConsistently) {
  CPJXFile p;
  // The perimeter reaches 5000 each way, so the points at 5, 5 and 6, 6 lie well inside it.
  p.AddPlane(FlatPlane(10, 5000), 0xFFFF, 0x100, 1, 0, nullptr);
  p.SetCurrentPlaneIndex(0);
  const uint16_t l = p.CreateNewLayer(u"Cuts", 0, nullptr, nullptr);
  p.SetLayerState(l, pjxfile_LayerVisible | pjxfile_LayerCutPlane);
  p.AddNEZ(geo_nee{5, 5, 12}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{6, 6, 13}, l, 0, 1, 0);
  // The only explicit recalculation: from here on the transformations themselves must keep the
  // cuts up to date. The first cut is 12 - 10 = 2.
  p.RecalcPointSurfaceCuts(nullptr);
  ASSERT_DOUBLE_EQ(p.PointSurfaceCut(l, 0), 2);
  CGeo7PTrans up(0, 0, 3);
  p.Transform(up, nullptr);
  // Point and plane both rose by 3, so the cut is still 15 - 13 = 2.
  EXPECT_DOUBLE_EQ(p.PointSurfaceCut(l, 0), 2);
  EXPECT_DOUBLE_EQ(p.PointNEZ(l, 0).elevation, 15);
  p.SelectPoint(l, 1, pjxfile_CurrentSelection);
  p.TransformSelected(up, nullptr);
  // The second point went from 13 to 16 with the project and to 19 with the selection, while the
  // plane stayed at 13: 19 - 13 = 6.
  EXPECT_DOUBLE_EQ(p.PointSurfaceCut(l, 1), 6);
  EXPECT_DOUBLE_EQ(p.PointSurfaceCut(l, 0), 2);
}

TEST(CPJXFileTransform, TheSelectionOnly) {
  Site s;
  CPJXFile &p = s.p;
  // This polyline is never selected and shows that its neighbour on the same layer moves alone.
  const uint16_t other = p.CreateNewPLine(s.l, 1, 0, 0);
  p.AddPLineVertex(s.l, other, geo_nee{0, 0, 0}, 0);
  p.AddPLineVertex(s.l, other, geo_nee{1, 1, 0}, 0);
  p.SelectPLine(s.l, s.k);
  p.SelectPoint(s.l, 0, pjxfile_CurrentSelection);
  p.AddLabel(u"C", s.l, geo_nee{7, 7, 0}, 1, 0, 0, 0);
  // A label member that lost its mark (another project copied it and took the mark) stays.
  p.SelectLabel(s.l, 1);
  CPJXFile copyTarget;
  copyTarget.CopySelectedLabels(p, nullptr);
  // Selected after the copy, so this label still has its mark: it moves from easting 205 to 215,
  // while the label at 7, 7 stays.
  p.SelectLabel(s.l, 0);
  CGeo7PTrans shift(10, 20, 0);
  p.TransformSelected(shift, nullptr);
  EXPECT_DOUBLE_EQ(p.PLineNEZ(s.l, s.k, 0).easting, 210);
  EXPECT_EQ(p.PLineNEZ(s.l, other, 1).easting, 1);
  EXPECT_DOUBLE_EQ(p.PointNEZ(s.l, 0).northing, 120.125);
  EXPECT_EQ(p.PointNEZ(s.l, 1).northing, 101);
  EXPECT_DOUBLE_EQ(p.LabelNEZ(s.l, 0).easting, 215);
  EXPECT_EQ(p.LabelNEZ(s.l, 1).easting, 7);
  // The selected polyline now ends at 130, 220, so a search at its old end must find nothing.
  EXPECT_EQ(p.FindPLine(s.l, geo_nee{110, 210, 0}, 0.01), 0xFFFF);
}

TEST(CPJXFileExtents, LayersSurfacesAndTheWholeProject) {
  CPJXFile p;
  double minN = 0, maxN = 0, minE = 0, maxE = 0;
  p.MinMaxNE(minN, maxN, minE, maxE);
  EXPECT_TRUE(geo_is_null(minN) && geo_is_null(maxN) && geo_is_null(minE) && geo_is_null(maxE));
  // A layer without positions changes the result: instead of nulls, the extents are the inverted
  // start values, with each minimum above its maximum.
  const uint16_t empty = p.CreateNewLayer(u"E", 0, nullptr, nullptr);
  EXPECT_EQ(p.MinEasting(0xFFFE), 1e308);
  EXPECT_EQ(p.MaxNorthing(empty), -1e308);
  p.MinMaxNE(minN, maxN, minE, maxE);
  EXPECT_EQ(std::tuple(minN, maxN, minE, maxE), std::tuple(1e308, -1e308, 1e308, -1e308));
  // Negative eastings: the least negative is the maximum.
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  p.AddNEZ(geo_nee{10, -50, 0}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{20, -30, 0}, l, 0, 1, 0);
  const uint16_t k = p.CreateNewPLine(l, 1, 0, 0);
  p.AddPLineVertex(l, k, geo_nee{5, -40, 0}, 0);
  p.AddPLineVertex(l, k, geo_nee{25, -45, 0}, 0);
  // A plane on the layer has no extents of its own: it does not pull the layer to zero.
  p.AddPlane(new CGeoPlane, l, 0x100, 1, 0, nullptr);
  // Points and polylines are combined: the eastings -50 and -30 come from the points, the
  // northings 5 and 25 from the polyline.
  EXPECT_EQ(p.MinEasting(l), -50);
  EXPECT_EQ(p.MaxEasting(l), -30);
  EXPECT_EQ(p.MinNorthing(l), 5);
  EXPECT_EQ(p.MaxNorthing(l), 25);
  p.MinMaxNE(minN, maxN, minE, maxE);
  EXPECT_EQ(std::tuple(minN, maxN, minE, maxE), std::tuple(5.0, 25.0, -50.0, -30.0));
  EXPECT_EQ(p.MinEasting(0xFFFE), -50);

  // Starts inverted so that the first position found replaces every bound. GetVisibleExtents only
  // widens what it is given, so the calls below build on each other.
  SPlaneExtents e{-1e308, -1e308, 1e308, 1e308};
  // A mask of 0 picks no kind of object, so the extents stay as they were.
  p.GetVisibleExtents(e, 0);
  EXPECT_EQ(e.maxNorthing, -1e308);
  // With the layer hidden, neither its points nor its polylines count, although the mask asks for
  // both.
  p.SetLayerState(l, 0);
  p.GetVisibleExtents(e, 0x20 | 0x40);
  EXPECT_EQ(e.maxNorthing, -1e308);
  p.SetLayerState(l, 1);
  p.GetVisibleExtents(e, 0x20);
  EXPECT_EQ(std::tuple(e.maxNorthing, e.maxEasting, e.minNorthing, e.minEasting), std::tuple(20.0, -30.0, 10.0, -50.0));
  // The polyline widens the northings to 5 and 25. Its own eastings reach only -45, so the -50 is
  // left over from the points of the call before.
  p.GetVisibleExtents(e, 0x40);
  EXPECT_EQ(std::tuple(e.maxNorthing, e.minNorthing, e.minEasting), std::tuple(25.0, 5.0, -50.0));
  // Regions without a layer count; planes count through their perimeters.
  const uint16_t ring = p.CreateNewPLine(l, 1, pjxfile_PLineClosed, 0);
  for (auto [n, e2] : {std::pair{-100.0, 0.0}, {-100, 10}, {-90, 10}}) p.AddPLineVertex(l, ring, geo_nee{n, e2, 0}, 0);
  p.AddRegion(u"R", l, ring, 0, 0xFFFF, 0, 1);
  p.AddPlane(FlatPlane(3, 1000), 0xFFFF, 0x100, 1, 0, nullptr);
  // The ring's polylines are not asked for by this mask, so the -100 comes from the region.
  p.GetVisibleExtents(e, 0x80);
  EXPECT_EQ(e.minNorthing, -100);
  p.GetVisibleExtents(e, 0x02);
  EXPECT_EQ(std::tuple(e.maxNorthing, e.maxEasting, e.minNorthing, e.minEasting), std::tuple(1000.0, 1000.0, -1000.0, -1000.0));
}

} // namespace
