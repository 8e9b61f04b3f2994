#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "LandXMLTestSupport.h"
#include "imex/CIEData.h"

namespace {

constexpr double kTol = 1e-6;

// The hand-written design: every kind of content, each value worked out when it was written.
class SiteDesign : public ::testing::Test {
protected:
  void SetUp() override {
    o = ReadDesignFile(FixturePath("site.xml"));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    parts = o.data->GetAlignmentPartsDictionary();
    ds = o.data->GetDatasetAt(0);
    ASSERT_NE(nullptr, ds);
  }
  ReadOutcome o;
  CIEAlignmentPartsDictionary *parts = nullptr;
  CIEDataset *ds = nullptr;
};

TEST_F(SiteDesign, PointsWithNotesAndElevations) {
  ASSERT_EQ(3, ds->GetNumberOfElements(-1, eIEStateAll, false, false));
  struct Expect {
    const char16_t *name, *notes;
    double n, e, z;
    bool hasZ;
  } expect[] = {{u"12", u"Manhole", 1010.5, 2020.25, 101.5, true},
                {u"", u"TREE", 1020, 2030, 0, false},
                {u"A7", u"PEG", 1030.125, 2040, 103, true}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto *p = dynamic_cast<CIEDesignPoint *>(ds->GetObjectAt(i));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(eIEObjDesignPoint, p->GetObjectType());
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(expect[i].name, p->GetName().str());
    EXPECT_EQ(expect[i].notes, p->GetStation().GetNotes().str());
    EXPECT_EQ(expect[i].n, p->GetStation().GetNorth());
    EXPECT_EQ(expect[i].e, p->GetStation().GetEast());
    EXPECT_EQ(expect[i].z, p->GetStation().GetElevation());
    EXPECT_EQ(expect[i].hasZ, p->GetStation().HasElevation());
    EXPECT_TRUE(p->GetLayerName().IsEmpty());
  }
}

TEST_F(SiteDesign, PlanFeatureBecomesACompositeLine) {
  ASSERT_EQ(1, ds->GetNumberOfCompositeLines());
  const CIEHorizontalAlignment *kerb = ds->GetCompositeLineAt(0);
  EXPECT_EQ(u"Kerb", kerb->GetName().str());
  ASSERT_EQ(2, kerb->GetNumberOfSegments());
  const CIESegment *line = kerb->GetSegmentAt(0);
  EXPECT_EQ(eIESegmentLine, line->GetKind());
  EXPECT_EQ(2010, line->GetPosition(CIELine2D::eEnd).east);
  ASSERT_TRUE(line->GetPosition(CIELine2D::eElevations).IsDefined());
  EXPECT_EQ(100, line->GetPosition(CIELine2D::eElevations).north); // start elevation
  EXPECT_EQ(100.5, line->GetPosition(CIELine2D::eElevations).east); // end elevation
  EXPECT_NEAR(90, line->GetDataValue(CIELine2D::eAzimuth), kTol);
  EXPECT_NEAR(10, line->GetDataValue(CIELine2D::eLength), kTol);

  const CIESegment *curve = kerb->GetSegmentAt(1);
  EXPECT_EQ(eIESegmentCurve, curve->GetKind());
  EXPECT_EQ(-10, curve->GetDataValue(CIECurve::eRadius)); // counter-clockwise
  EXPECT_NEAR(90, curve->GetDataValue(CIECurve::eCentralAngle), kTol);
  EXPECT_NEAR(5 * M_PI, curve->GetDataValue(CIECurve::eLength), kTol);
  EXPECT_NEAR(90, curve->GetDataValue(CIECurve::eStartAzimuth), kTol);
  EXPECT_NEAR(0, curve->GetDataValue(CIECurve::eEndAzimuth), kTol);
}

// Each end of a plan feature's segment has its own point's elevation, whether the point is given
// by reference or by coordinates; an end given in plan only has none. Points 1 (0 0 10), 2
// (10 0, plan only) and 3 (10 10 12): the feature 1-2-3 (the fixture's own comment tells more).
TEST(LandXMLDesign, PlanFeatureEndsKeepTheirOwnPointsElevations) {
  ReadOutcome o = ReadDesignFile(FixturePath("linework_heights.xml"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEDataset *ds = o.data->GetDatasetAt(0);
  ASSERT_EQ(3, ds->GetNumberOfCompositeLines());
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    const CIEHorizontalAlignment *line = ds->GetCompositeLineAt(f);
    ASSERT_EQ(2, line->GetNumberOfSegments());
    const CIEPosition2D first = line->GetSegmentAt(0)->GetPosition(CIELine2D::eElevations);
    const CIEPosition2D second = line->GetSegmentAt(1)->GetPosition(f == 0 ? int(CIELine2D::eElevations)
                                                                               : int(CIECurve::eElevations));
    ASSERT_TRUE(first.IsDefined() && second.IsDefined());
    EXPECT_EQ(10, first.north);
    EXPECT_EQ(kIENoElevation, first.east);
    EXPECT_EQ(kIENoElevation, second.north);
    EXPECT_EQ(12, second.east);
  }
  EXPECT_FALSE(ds->GetCompositeLineAt(2)->GetSegmentAt(0)->GetPosition(CIELine2D::eElevations).IsDefined());
}

TEST_F(SiteDesign, AlignmentOfLineSpiralCurveSpiralLine) {
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartHorizontal));
  const CIEHorizontalAlignment *main = parts->GetHorizontalAlignmentAt(0);
  EXPECT_EQ(u"Main", main->GetName().str());
  EXPECT_EQ(1000, main->GetStartStation());
  ASSERT_NE(nullptr, main->GetStartPoint());
  EXPECT_EQ(1000, main->GetStartPoint()->GetStation().GetNorth());
  EXPECT_EQ(2000, main->GetStartPoint()->GetStation().GetEast());
  ASSERT_EQ(5, main->GetNumberOfSegments());
  const int kinds[] = {eIESegmentLine, eIESegmentSpiral, eIESegmentCurve, eIESegmentSpiral, eIESegmentLine};
  const double stations[] = {1000, 1100, 1140, 1200, 1240};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kinds[i], main->GetSegmentAt(i)->GetKind());
    const int staIndex = kinds[i] == eIESegmentLine ? int(CIELine2D::eStartStation) : int(CIECurve::eStartStation);
    EXPECT_NEAR(stations[i], main->GetSegmentAt(i)->GetDataValue(staIndex), kTol);
    EXPECT_FALSE(main->GetSegmentAt(i)->IsAzToPrevEl());
  }
  const CIESegment *line = main->GetSegmentAt(0);
  EXPECT_NEAR(45, line->GetDataValue(CIELine2D::eAzimuth), kTol);
  EXPECT_EQ(100, line->GetDataValue(CIELine2D::eLength));
  EXPECT_FALSE(line->GetPosition(CIELine2D::eElevations).IsDefined());

  // Entry spiral: from a straight to a 200 m radius turning clockwise; 40 m long turns
  // 40 / (2 * 200) radians.
  const CIESegment *in = main->GetSegmentAt(1);
  EXPECT_EQ(40, in->GetDataValue(CIESpiral::eLength));
  EXPECT_EQ(0, in->GetDataValue(CIESpiral::eStartRadius));
  EXPECT_EQ(200, in->GetDataValue(CIESpiral::eEndRadius));
  EXPECT_EQ(CIESpiral::eClothoid, in->GetDataValue(CIESpiral::eSpiralType));
  EXPECT_NEAR(0.1 * 180 / M_PI, in->GetDataValue(CIESpiral::eTotalAngle), kTol);
  EXPECT_NEAR(360 - 45, in->GetDataValue(CIESpiral::eStartDirectionCCW), 1e-5);
  EXPECT_NEAR(45 + 0.1 * 180 / M_PI, in->GetDataValue(CIESpiral::eEndAzimuth), 1e-5);
  EXPECT_NEAR(1098.024542, in->GetPosition(CIESpiral::eEnd).north, 1e-6);
  EXPECT_TRUE(in->GetPosition(CIESpiral::eIntersection).IsDefined());

  const CIESegment *curve = main->GetSegmentAt(2);
  EXPECT_EQ(200, curve->GetDataValue(CIECurve::eRadius));
  EXPECT_EQ(60, curve->GetDataValue(CIECurve::eLength));
  EXPECT_NEAR(0.3 * 180 / M_PI, curve->GetDataValue(CIECurve::eCentralAngle), 1e-6);
  EXPECT_NEAR(45 + 0.1 * 180 / M_PI, curve->GetDataValue(CIECurve::eStartAzimuth), 1e-5);
  EXPECT_NEAR(45 + 0.4 * 180 / M_PI, curve->GetDataValue(CIECurve::eEndAzimuth), 1e-5);
  EXPECT_NEAR(943.191127, curve->GetPosition(CIECurve::eCentre).north, 1e-6);

  const CIESegment *out = main->GetSegmentAt(3);
  EXPECT_EQ(200, out->GetDataValue(CIESpiral::eStartRadius));
  EXPECT_EQ(0, out->GetDataValue(CIESpiral::eEndRadius));
  EXPECT_NEAR(360 - (45 + 0.4 * 180 / M_PI), out->GetDataValue(CIESpiral::eStartDirectionCCW), 1e-5);

  // The last line has no points: its direction attribute is read counter-clockwise from east,
  // as the design's other elements show.
  const CIESegment *last = main->GetSegmentAt(4);
  EXPECT_FALSE(last->GetPosition(CIELine2D::eStart).IsDefined());
  EXPECT_NEAR(45 + 0.5 * 180 / M_PI, last->GetDataValue(CIELine2D::eAzimuth), 1e-6);

  ASSERT_EQ(1, main->GetNumberOfStationEquations());
  EXPECT_EQ(1150, main->GetStationEquationAt(0)->internalStation);
  EXPECT_EQ(2000, main->GetStationEquationAt(0)->aheadStation);
  EXPECT_TRUE(main->GetStationEquationAt(0)->increasing);
}

TEST_F(SiteDesign, ProfileNamedAfterItsAlignment) {
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartVertical));
  const CIEVerticalAlignment *v = parts->GetVerticalAlignmentAt(0);
  EXPECT_EQ(u"Design(Main)", v->GetName().str());
  EXPECT_EQ(0, v->GetNumberOfLongSections());
  ASSERT_EQ(4, v->GetNumberOfVerticalElements());
  struct Expect {
    int type;
    double station, elevation, length, radius;
  } expect[] = {{CIEVerticalElement::ePVI, 1000, 100, 0, 0},
                {CIEVerticalElement::eParabola, 1100, 104, 80, 0},
                {CIEVerticalElement::eCircular, 1250, 101, 40, 2000},
                {CIEVerticalElement::ePVI, 1340, 103, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CIEVerticalElement *e = v->GetVerticalElementAt(i);
    EXPECT_EQ(expect[i].type, e->GetType());
    EXPECT_EQ(expect[i].station, e->GetDataValue(CIEVerticalElement::eStation));
    EXPECT_EQ(expect[i].elevation, e->GetDataValue(CIEVerticalElement::eElevation));
    EXPECT_EQ(expect[i].length, e->GetDataValue(CIEVerticalElement::eCurveLength));
    EXPECT_EQ(expect[i].radius, e->GetDataValue(CIEVerticalElement::eRadius));
  }
}

TEST_F(SiteDesign, CrossSectionsRunOutwardFromTheCentreLine) {
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartCrossSection));
  const CIECrossSectionSet *set = parts->GetCrossSectionSetAt(0);
  EXPECT_EQ(u"Finish(Main)", set->GetName().str());
  ASSERT_EQ(4, set->GetNumberOfCrossSections());
  struct Side {
    double station;
    bool right;
    std::vector<double> u, w;
    std::vector<std::u16string> codes;
  } expect[] = {{1050, false, {0, 3.5, 5}, {101, 100.95, 100.9}, {u"CL", u"EP", u"SH"}},
                {1050, true, {0, 3.5, 5}, {101, 100.95, 100.9}, {u"CL", u"EP", u""}},
                {1150, false, {0}, {102}, {u"CL"}},
                {1150, true, {0, 3.5}, {102, 101.93}, {u"CL", u"EP"}}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CIECrossSection x = set->GetCrossSectionAt(i);
    EXPECT_EQ(expect[i].station, x.station);
    EXPECT_EQ(expect[i].right, x.rightSide);
    EXPECT_EQ(u"Finish", x.name);
    EXPECT_EQ(std::u16string(expect[i].right ? u"R" : u"L") + (expect[i].station == 1050 ? u"1050.000" : u"1150.000"),
              x.templateName);
    ASSERT_EQ(expect[i].u.size(), x.points.size());
    for (size_t j = 0; j < x.points.size(); ++j) {
      EXPECT_EQ(expect[i].u[j], x.points[j].offset);
      EXPECT_EQ(expect[i].w[j], x.points[j].elevation);
      EXPECT_EQ(expect[i].codes[j], set->GetText(x.points[j].code));
    }
  }
  ASSERT_EQ(1u, o.layers.size());
  EXPECT_EQ(u"Finish", o.layers[0].str());
}

TEST_F(SiteDesign, SurfaceByPointIdsWithoutInvisibleFaces) {
  ASSERT_EQ(1, ds->GetNumberOfSurfaces());
  const CIESurface *top = ds->GetSurfaceAt(0);
  EXPECT_EQ(u"Top", top->GetName().str());
  EXPECT_EQ(4, top->GetNumberOfPositions());
  ASSERT_EQ(2, top->GetNumberOfTriangles());
  // Face "101 107 110": the positions of those ids.
  const CIETriangle *t = top->GetTriangleAt(1);
  EXPECT_EQ(1010, top->GetPositionAt(t->corner[1])->north);
  EXPECT_EQ(2010, top->GetPositionAt(t->corner[1])->east);
  EXPECT_EQ(101, top->GetPositionAt(t->corner[2])->elevation);
}

TEST_F(SiteDesign, JobInformationFromTheDesign) {
  TIEJobInfo info = o.data->GetCopyOfJobInfo();
  EXPECT_EQ(u"Handwritten", info.GetApplication().str());
  EXPECT_EQ(u"Tests", info.GetManufacturer().str());
  EXPECT_EQ(u"Site", info.GetProjectName().str());
}

TEST(LandXMLDesign, OnlyTheRequestedContentIsTaken) {
  TIESettings points;
  points.AddDataType(eIEDataPoints);
  ReadOutcome o = ReadDesignFile(FixturePath("site.xml"), points);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(3, o.data->GetDatasetAt(0)->GetNumberOfElements(-1, eIEStateAll, true, true));
  EXPECT_EQ(0, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));

  TIESettings profiles;
  profiles.AddDataType(eIEDataVerticalAlignments);
  o = ReadDesignFile(FixturePath("site.xml"), profiles);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(0, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));
  EXPECT_EQ(1, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartVertical));

  TIESettings layers;
  layers.AddDataType(eIEDataLayers);
  o = ReadDesignFile(FixturePath("site.xml"), layers);
  EXPECT_EQ(eIENothingFound, o.result);
}

// ---- Cross sections in the forms design packages write ----

// A design of one alignment "A", due north for 100 m, with the profile "FG" rising from p0 at
// station 0 to p1 at 100 (none when `profile` is false), and the given cross sections.
std::string SectionsDesign(const std::string &crossSects, double p0 = 50, double p1 = 51, bool profile = true,
                           const std::string &units = "<Metric linearUnit=\"meter\"/>") {
  std::string x =
      "<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>";
  if (profile)
    x += "<Profile><ProfAlign name=\"FG\"><PVI>0 " + std::to_string(p0) + "</PVI><PVI>100 " + std::to_string(p1) +
         "</PVI></ProfAlign></Profile>";
  return Design(x + "<CrossSects>" + crossSects + "</CrossSects></Alignment></Alignments>", units);
}

const CIECrossSectionSet *SetNamed(const ReadOutcome &o, const std::u16string &name) {
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  for (int i = 0; i < parts->GetNumberOfElements(eIEPartCrossSection); ++i)
    if (parts->GetCrossSectionSetAt(i)->GetName().str() == name) return parts->GetCrossSectionSetAt(i);
  return nullptr;
}

// The codes of the points of a set's side (section i), outward.
std::vector<std::u16string> Codes(const CIECrossSectionSet &set, int i) {
  std::vector<std::u16string> codes;
  for (const CIECrossSectionPoint &p : set.GetCrossSectionAt(i).points) codes.emplace_back(set.GetText(p.code));
  return codes;
}

// A corridor section as a civil design package exports it (feet): each layer a closed outline,
// its top from the centre outwards and its bottom back, the left and the right one apart.
TEST(LandXMLCrossSections, ClosedAreasGiveTheirTopAndTheSidesOfASurfaceMerge) {
  const std::string section = R"(<CrossSect sta="0." name="0+00.00">
    <DesignCrossSectSurf name="Pave1" side="left" closedArea="true">
      <CrossSectPnt code="Crown">0. 0.</CrossSectPnt><CrossSectPnt code="ETW">-12. -0.24</CrossSectPnt>
      <CrossSectPnt code="ETW_SubBase">-11.999 -0.91</CrossSectPnt><CrossSectPnt code="Crown_SubBase">0. -0.67</CrossSectPnt>
      <CrossSectPnt code="Crown">0. 0.</CrossSectPnt></DesignCrossSectSurf>
    <DesignCrossSectSurf name="Pave1" side="right" area="8.039785">
      <CrossSectPnt code="Crown">0. 0.</CrossSectPnt><CrossSectPnt code="ETW">12. -0.24</CrossSectPnt>
      <CrossSectPnt code="ETW_SubBase">11.999 -0.91</CrossSectPnt><CrossSectPnt code="Crown_SubBase">0. -0.67</CrossSectPnt>
      <CrossSectPnt code="Crown">0. 0.</CrossSectPnt></DesignCrossSectSurf>
    <DesignCrossSectSurf name="Curb" side="right" closedArea="true" area="1.9886625">
      <CrossSectPnt code="Flange">12. -0.24</CrossSectPnt><CrossSectPnt code="Flowline_Gutter">13.5 -0.33</CrossSectPnt>
      <CrossSectPnt code="Top_Curb">13.5417 0.42</CrossSectPnt><CrossSectPnt code="Back_Curb">14.0417 0.42</CrossSectPnt>
      <CrossSectPnt code="Back_Curb_Sub">14.0417 -1.08</CrossSectPnt><CrossSectPnt code="Flange_Sub">12. -1.08</CrossSectPnt>
    </DesignCrossSectSurf></CrossSect>)";
  ReadOutcome o = ReadDesignText(SectionsDesign(section, 77, 78, true, "<Imperial linearUnit=\"foot\"/>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIECrossSectionSet *pave = SetNamed(o, u"Pave1(A)");
  const CIECrossSectionSet *curb = SetNamed(o, u"Curb(A)");
  ASSERT_TRUE(pave && curb);
  ASSERT_EQ(2, pave->GetNumberOfCrossSections()); // one left and one right side at the station
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i == 1, pave->GetCrossSectionAt(i).rightSide);
    EXPECT_EQ((std::vector<std::u16string>{u"Crown", u"ETW"}), Codes(*pave, i));
  }
  ASSERT_EQ(2u, pave->GetCrossSectionAt(1).points.size());
  const CIECrossSectionPoint etw = pave->GetCrossSectionAt(1).points[1];
  EXPECT_NEAR(12 * 0.3048, etw.offset, 1e-12);
  EXPECT_NEAR(-0.24 * 0.3048, etw.elevation, 1e-12);
  ASSERT_EQ(1, curb->GetNumberOfCrossSections());
  EXPECT_TRUE(curb->GetCrossSectionAt(0).rightSide);
  EXPECT_EQ((std::vector<std::u16string>{u"Flange", u"Flowline_Gutter", u"Top_Curb", u"Back_Curb"}), Codes(*curb, 0));
  // The centre line is at 0 where the profile is at 77 ft: heights above the profile.
  EXPECT_TRUE(pave->IsRelativeToProfile());
  EXPECT_TRUE(curb->IsRelativeToProfile());
}

// The points of each side of a cross section of one surface, outward, as (offset, elevation).
using SidePoints = std::vector<std::pair<double, double>>;
SidePoints SidePointsOf(const CIECrossSectionSet &set, double station, bool right) {
  SidePoints points;
  for (int i = 0; i < set.GetNumberOfCrossSections(); ++i) {
    const CIECrossSection x = set.GetCrossSectionAt(i);
    if (x.station != station || x.rightSide != right) continue;
    for (const CIECrossSectionPoint &p : x.points) points.emplace_back(p.offset, p.elevation);
  }
  return points;
}

// The section lines of design packages, each side running out from the centre line: a line that
// crosses the centre line without a point there gets one, interpolated, on both sides; of a
// closed area the top is the upper of its two chains between its outermost offsets, wherever the
// outline starts and whichever way it runs; a point on the centre line belongs to both sides.
TEST(LandXMLCrossSections, SectionLinesRunFromTheCentreLineOnBothSides) {
  const auto pnts = [](std::initializer_list<std::pair<double, double>> points) {
    std::string x;
    for (const auto &[o, z] : points) x += "<CrossSectPnt>" + std::to_string(o) + " " + std::to_string(z) + "</CrossSectPnt>";
    return x;
  };
  const struct Case {
    const char *what;
    std::string surface;
    SidePoints left, right;
  } cases[] = {
      {"a datum crossing the centre line without a point there",
       "<CrossSectSurf name=\"S\" state=\"proposed\"><PntList2D>-5 -0.3 5 -0.3</PntList2D></CrossSectSurf>",
       {{0, -0.3}, {5, -0.3}}, {{0, -0.3}, {5, -0.3}}},
      {"a slanted line crossing it", "<CrossSectSurf name=\"S\"><PntList2D>6 -1 -4 1</PntList2D></CrossSectSurf>",
       {{0, 0.2}, {4, 1}}, {{0, 0.2}, {6, -1}}},
      {"a closed area symmetric about the centre line",
       "<DesignCrossSectSurf name=\"S\" closedArea=\"true\">" + pnts({{-5, 0}, {5, 0}, {5, -0.1}, {-5, -0.1}, {-5, 0}}) +
           "</DesignCrossSectSurf>",
       {{0, 0}, {5, 0}}, {{0, 0}, {5, 0}}},
      {"an outline from its outer corner inward along its top",
       "<DesignCrossSectSurf name=\"S\" closedArea=\"true\">" + pnts({{12, -0.24}, {0, 0}, {0, -0.67}, {11.999, -0.91}}) +
           "</DesignCrossSectSurf>",
       {{0, 0}}, {{0, 0}, {12, -0.24}}},
      {"an outline from its outer corner along its bottom",
       "<DesignCrossSectSurf name=\"S\" closedArea=\"true\">" + pnts({{12, -0.24}, {11.999, -0.91}, {0, -0.67}, {0, 0}}) +
           "</DesignCrossSectSurf>",
       {{0, 0}}, {{0, 0}, {12, -0.24}}},
      {"an outline from its lower outer corner, repeating its first point",
       "<DesignCrossSectSurf name=\"S\">" + pnts({{12, -0.91}, {12, -0.24}, {0, 0}, {0, -0.67}, {12, -0.91}}) +
           "</DesignCrossSectSurf>",
       {{0, 0}}, {{0, 0}, {12, -0.24}}},
      {"a left side ending on the centre line",
       "<DesignCrossSectSurf name=\"S\">" + pnts({{-5, -0.1}, {0, 0}}) + "</DesignCrossSectSurf>", {{0, 0}, {5, -0.1}},
       {{0, 0}}},
      {"a left side ending on the centre line, named so",
       "<DesignCrossSectSurf name=\"S\" side=\"left\">" + pnts({{0, 0}, {-5, -0.1}}) + "</DesignCrossSectSurf>",
       {{0, 0}, {5, -0.1}}, {{0, 0}}},
      // Points that are no line (their offsets go back and forth) are taken in order of offset:
      // the centre, the right edge and the left one keep their crown; sides listed outward one
      // after the other cross the centre line between their innermost points.
      {"the centre, the right edge and the left edge",
       "<DesignCrossSectSurf name=\"S\">" + pnts({{0, 12.75}, {3.5, 12.68}, {-3.5, 12.68}}) + "</DesignCrossSectSurf>",
       {{0, 12.75}, {3.5, 12.68}}, {{0, 12.75}, {3.5, 12.68}}},
      {"each side outward, the right first, without a centre point",
       "<CrossSectSurf name=\"S\"><PntList2D>2 -0.1 5 -0.2 -4 0.2 -6 0.1</PntList2D></CrossSectSurf>",
       {{0, 0}, {4, 0.2}, {6, 0.1}}, {{0, 0}, {2, -0.1}, {5, -0.2}}},
      // A point that repeats the one before it is one point with it.
      {"each point listed twice",
       "<DesignCrossSectSurf name=\"S\">" + pnts({{-5, -0.1}, {-5, -0.1}, {0, 0}, {0, 0}, {5, -0.1}, {5, -0.1}}) +
           "</DesignCrossSectSurf>",
       {{0, 0}, {5, -0.1}}, {{0, 0}, {5, -0.1}}},
      {"the left and right halves of a closed area, each from the centre line",
       "<DesignCrossSectSurf name=\"S\" side=\"left\" closedArea=\"true\">" +
           pnts({{0, 0}, {-3, -0.06}, {-3, -0.5}, {0, -0.44}}) +
           "</DesignCrossSectSurf><DesignCrossSectSurf name=\"S\" side=\"right\" closedArea=\"true\">" +
           pnts({{0, 0}, {3, -0.06}, {3, -0.5}, {0, -0.44}}) + "</DesignCrossSectSurf>",
       {{0, 0}, {3, -0.06}}, {{0, 0}, {3, -0.06}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(SectionsDesign("<CrossSect sta=\"10\">" + c.surface + "</CrossSect>"));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIECrossSectionSet *set = SetNamed(o, u"S(A)");
    ASSERT_NE(nullptr, set);
    for (bool right : {false, true}) {
      SCOPED_TRACE(right ? "right" : "left");
      const SidePoints points = SidePointsOf(*set, 10, right);
      const SidePoints &expected = right ? c.right : c.left;
      ASSERT_EQ(expected.size(), points.size());
      for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(expected[k].first, points[k].first, 1e-12) << k;
        EXPECT_NEAR(expected[k].second, points[k].second, 1e-12) << k;
      }
    }
  }
}

// A point that repeats the one before it (the same offset and height) is one point with it: it
// keeps the code either has; two points at one place with codes of their own that differ stay
// both, and so does a point that repeats one further back.
TEST(LandXMLCrossSections, APointRepeatingTheOneBeforeIsOnePoint) {
  const std::string section = R"(<CrossSect sta="10"><DesignCrossSectSurf name="S">
      <CrossSectPnt code="CL">0 50</CrossSectPnt><CrossSectPnt>0 50</CrossSectPnt>
      <CrossSectPnt>3 49.9</CrossSectPnt><CrossSectPnt code="EP">3 49.9</CrossSectPnt>
      <CrossSectPnt code="EP">3 49.9</CrossSectPnt><CrossSectPnt code="TC">3 49.9</CrossSectPnt>
      <CrossSectPnt code="TC">3 50.05</CrossSectPnt><CrossSectPnt code="EP">3 49.9</CrossSectPnt>
    </DesignCrossSectSurf></CrossSect>)";
  ReadOutcome o = ReadDesignText(SectionsDesign(section));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIECrossSectionSet *set = SetNamed(o, u"S(A)");
  ASSERT_NE(nullptr, set);
  ASSERT_EQ(2, set->GetNumberOfCrossSections()); // the centre point on the left, the right side
  EXPECT_EQ((std::vector<std::u16string>{u"CL", u"EP", u"TC", u"TC", u"EP"}), Codes(*set, 1));
  EXPECT_EQ((SidePoints{{0, 50}, {3, 49.9}, {3, 49.9}, {3, 50.05}, {3, 49.9}}), SidePointsOf(*set, 10, true));
}

// A surface whose points a cross section gives as slope and distance (dataFormat "Slope
// Distance", on a CrossSectPnt or a PntList2D) is not read as offsets and elevations: it is left
// out at every station, and a text names it; the alignment's other surfaces are taken.
TEST(LandXMLCrossSections, SlopeAndDistanceIsNotReadAsOffsetAndElevation) {
  const std::string sections = R"(
    <CrossSect sta="10"><DesignCrossSectSurf name="Top"><CrossSectPnt>0 50</CrossSectPnt>
        <CrossSectPnt dataFormat="Slope Distance">-2 3.5</CrossSectPnt></DesignCrossSectSurf>
      <DesignCrossSectSurf name="Sub"><CrossSectPnt>0 49.5</CrossSectPnt><CrossSectPnt>4 49.4</CrossSectPnt></DesignCrossSectSurf></CrossSect>
    <CrossSect sta="20"><DesignCrossSectSurf name="Top"><CrossSectPnt>0 50.1</CrossSectPnt><CrossSectPnt>4 50</CrossSectPnt>
      </DesignCrossSectSurf></CrossSect>)";
  ReadOutcome o = ReadDesignText(SectionsDesign(sections));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(nullptr, SetNamed(o, u"Top(A)"));
  ASSERT_NE(nullptr, SetNamed(o, u"Sub(A)"));
  ASSERT_EQ(2, o.data->GetNumberOfMessages());
  EXPECT_EQ("1 of the 2 cross sections of alignment \"A\" holds no design surface and gives no template",
            o.data->GetMessageAt(0).ToUtf8());
  EXPECT_EQ("alignment \"A\": the cross-section surface \"Top\" gives its points as slope and distance (dataFormat "
            "\"Slope Distance\") at 1 station, a form that is not read; no road is made of it",
            o.data->GetMessageAt(1).ToUtf8());

  o = ReadDesignText(SectionsDesign(R"(
    <CrossSect sta="10"><CrossSectSurf name="Ground" state="existing"><PntList2D dataFormat="Slope Distance">-2 3</PntList2D>
      </CrossSectSurf><CrossSectSurf name="Top"><PntList2D dataFormat="Slope Distance">-2 3.5 2 3.5</PntList2D></CrossSectSurf>
    </CrossSect><CrossSect sta="20"><CrossSectSurf name="Top"><PntList2D dataFormat=" Slope  Distance ">-2 3.5</PntList2D>
      </CrossSectSurf></CrossSect>)"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error; // the alignment and its profile
  EXPECT_EQ(0, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartCrossSection));
  std::vector<std::string> texts;
  for (int i = 0; i < o.data->GetNumberOfMessages(); ++i) texts.push_back(o.data->GetMessageAt(i).ToUtf8());
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "alignment \"A\": the cross-section surface \"Top\" gives its points as slope and distance "
                       "(dataFormat \"Slope Distance\") at 2 stations, a form that is not read; no road is made of it"),
            1);
}

// Proposed and state-less CrossSectSurf point lists are design sections; existing ground is
// not, and a cross section with nothing else is named in a text.
TEST(LandXMLCrossSections, PointListsOfProposedSurfaces) {
  const std::string sections = R"(
    <CrossSect sta="10"><CrossSectSurf name="EG" state="existing"><PntList2D>-20 48 20 48</PntList2D></CrossSectSurf>
      <CrossSectSurf name="Top" state="proposed"><PntList2D>-5 50.0 0 50.1 5 50.0</PntList2D></CrossSectSurf>
      <CrossSectSurf name="Sub"><PntList2D>0 49.6 4 49.5</PntList2D></CrossSectSurf></CrossSect>
    <CrossSect sta="20"><CrossSectSurf name="EG" state="existing"><PntList2D>-20 48 20 48</PntList2D></CrossSectSurf></CrossSect>)";
  ReadOutcome o = ReadDesignText(SectionsDesign(sections));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(2, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ(nullptr, SetNamed(o, u"EG(A)"));
  const CIECrossSectionSet *top = SetNamed(o, u"Top(A)");
  const CIECrossSectionSet *sub = SetNamed(o, u"Sub(A)");
  ASSERT_TRUE(top && sub);
  ASSERT_EQ(2, top->GetNumberOfCrossSections());
  const CIECrossSection right = top->GetCrossSectionAt(1);
  ASSERT_EQ(2u, right.points.size());
  EXPECT_EQ(5, right.points[1].offset);
  EXPECT_EQ(50.0, right.points[1].elevation);
  EXPECT_EQ(10, right.station);
  EXPECT_FALSE(top->IsRelativeToProfile());
  ASSERT_EQ(2, sub->GetNumberOfCrossSections());
  EXPECT_EQ(2u, sub->GetCrossSectionAt(1).points.size());
  // The set of the surface without a state is named, so that a user can tell it from the others.
  ASSERT_EQ(2, o.data->GetNumberOfMessages());
  EXPECT_EQ("1 of the 2 cross sections of alignment \"A\" holds no design surface and gives no template",
            o.data->GetMessageAt(0).ToUtf8());
  EXPECT_EQ("alignment \"A\": the cross-section surface \"Sub\" has no state (proposed or existing) and is taken as "
            "a design surface, a road of its own",
            o.data->GetMessageAt(1).ToUtf8());

  ReadOutcome odd = ReadDesignText(SectionsDesign(R"(<CrossSect sta="10"><CrossSectSurf name="Top">
      <PntList2D>-5 50 0</PntList2D></CrossSectSurf></CrossSect>)"));
  EXPECT_EQ(eIEMalformed, odd.result);
  EXPECT_EQ("alignment \"A\" is not converted: an odd count of numbers in the point list of cross-section surface "
            "\"Top\" at station 10",
            odd.error);
}

// A national profile's sample writes the existing ground and the soil layers as CrossSectSurf
// without a state beside the DesignCrossSectSurf of the carriageway: they are not design, also
// where they come before the alignment's first DesignCrossSectSurf; "proposed" stays design. An
// alignment whose cross sections hold no DesignCrossSectSurf keeps its state-less ones.
TEST(LandXMLCrossSections, StateLessSurfacesBesideDesignSurfacesAreNotDesign) {
  const std::string line = "<CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>";
  ReadOutcome o = ReadDesignText(Design(
      "<Alignments><Alignment name=\"A\">" + line + R"(<CrossSects>
    <CrossSect sta="10"><CrossSectSurf name="ExistingGround"><PntList2D>-20 48 20 48</PntList2D></CrossSectSurf>
      <CrossSectSurf name="Soil"><PntList2D>-20 47 20 47</PntList2D></CrossSectSurf></CrossSect>
    <CrossSect sta="20"><CrossSectSurf name="ExistingGround"><PntList2D>-20 48 20 48</PntList2D></CrossSectSurf>
      <DesignCrossSectSurf name="Carriageway"><CrossSectPnt code="CL">0 50</CrossSectPnt>
        <CrossSectPnt code="EP">3.5 49.93</CrossSectPnt></DesignCrossSectSurf></CrossSect>
    <CrossSect sta="30"><CrossSectSurf name="Top" state="proposed"><PntList2D>0 50.2 4 50.1</PntList2D></CrossSectSurf>
    </CrossSect></CrossSects></Alignment>
    <Alignment name="B">)" + line + R"(<CrossSects>
    <CrossSect sta="10"><CrossSectSurf name="Finish"><PntList2D>-3 50 0 50.1 3 50</PntList2D></CrossSectSurf>
    </CrossSect></CrossSects></Alignment></Alignments>)"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  std::vector<std::u16string> sets;
  for (int i = 0; i < parts->GetNumberOfElements(eIEPartCrossSection); ++i)
    sets.push_back(parts->GetCrossSectionSetAt(i)->GetName().str());
  EXPECT_EQ((std::vector<std::u16string>{u"Carriageway(A)", u"Top(A)", u"Finish(B)"}), sets);
  EXPECT_EQ((std::vector<CVrxStringT>{u"Carriageway", u"Top", u"Finish"}), o.layers);
  ASSERT_NE(nullptr, SetNamed(o, u"Carriageway(A)"));
  EXPECT_EQ((std::vector<std::u16string>{u"CL", u"EP"}), Codes(*SetNamed(o, u"Carriageway(A)"), 1));
  ASSERT_NE(nullptr, SetNamed(o, u"Finish(B)"));
  EXPECT_EQ(2, SetNamed(o, u"Finish(B)")->GetNumberOfCrossSections());
  // The station of ground and soil alone holds no design surface; of A no set is taken from a
  // surface without a state (those passed over are named), of B one is.
  ASSERT_EQ(3, o.data->GetNumberOfMessages());
  EXPECT_EQ("1 of the 3 cross sections of alignment \"A\" holds no design surface and gives no template",
            o.data->GetMessageAt(0).ToUtf8());
  EXPECT_EQ("alignment \"A\": the 2 cross-section surfaces \"ExistingGround\", \"Soil\" have no state (proposed or "
            "existing) and are passed over beside the design surfaces (DesignCrossSectSurf)",
            o.data->GetMessageAt(1).ToUtf8());
  EXPECT_EQ("alignment \"B\": the cross-section surface \"Finish\" has no state (proposed or existing) and is "
            "taken as a design surface, a road of its own",
            o.data->GetMessageAt(2).ToUtf8());
}

// Heights above the profile or absolute, decided per alignment from the centre-line heights.
TEST(LandXMLCrossSections, HeightsRelativeOrAbsolutePerAlignment) {
  struct Case {
    const char *what;
    double p0, p1;   // the profile at stations 0 and 100
    bool profile;
    double h0;       // the centre-line height at station 0 ...
    bool follows;    // ... and along the road: following the profile, or constant
    bool relative;   // the reading
  } cases[] = {
      {"on the profile", 77, 78, true, 77, true, false},
      {"a layer below the profile", 77, 78, true, 76.5, true, false},
      {"0 on a high profile", 77, 78, true, 0, false, true},
      {"a layer below 0 on a high profile", 77, 78, true, -0.5, false, true},
      {"0 on a profile below 0", -40, -39, true, 0, false, true},
      {"on a profile below 0", -40, -39, true, -40, true, false},
      {"0 on a profile near 0", 0.3, 1.3, true, 0, false, true},
      {"on a profile near 0", 0.3, 1.3, true, 0.3, true, false},
      {"without a profile", 0, 0, false, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string sections;
    for (double s : {0.0, 50.0, 100.0}) {
      const double h = c.h0 + (c.follows ? (c.p1 - c.p0) * s / 100 : 0);
      sections += "<CrossSect sta=\"" + std::to_string(s) + "\"><DesignCrossSectSurf name=\"Top\"><CrossSectPnt>0 " +
                  std::to_string(h) + "</CrossSectPnt><CrossSectPnt>5 " + std::to_string(h - 0.1) +
                  "</CrossSectPnt></DesignCrossSectSurf></CrossSect>";
    }
    const std::string design = SectionsDesign(sections, c.p0, c.p1, c.profile);
    ReadOutcome o = ReadDesignText(design);
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    ASSERT_NE(nullptr, SetNamed(o, u"Top(A)"));
    EXPECT_EQ(c.relative, SetNamed(o, u"Top(A)")->IsRelativeToProfile());
    // Without the profiles asked for, the profile still tells the reading.
    TIESettings sets;
    sets.AddDataType(eIEDataCrossSectionSets);
    o = ReadDesignText(design, sets);
    ASSERT_NE(nullptr, SetNamed(o, u"Top(A)"));
    EXPECT_EQ(c.relative, SetNamed(o, u"Top(A)")->IsRelativeToProfile());
    EXPECT_EQ(0, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartVertical));
  }
}

// A profile's or a surface's own brackets do not hide the alignment in the joined name.
TEST(LandXMLCrossSections, JoinedNamesKeepTheAlignmentFindable) {
  ReadOutcome o = ReadDesignText(Design(
      "<Alignments><Alignment name=\"Alignment - (1)\"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line>"
      "</CoordGeom><Profile><ProfAlign name=\"Layout (1)\"><PVI>0 50</PVI><PVI>100 51</PVI></ProfAlign></Profile>"
      "<CrossSects><CrossSect sta=\"0\"><DesignCrossSectSurf name=\"Pave (1)\"><CrossSectPnt>0 50</CrossSectPnt>"
      "</DesignCrossSectSurf></CrossSect></CrossSects></Alignment></Alignments>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  EXPECT_EQ(u"Alignment - (1)", parts->GetHorizontalAlignmentAt(0)->GetName().str());
  EXPECT_EQ(u"Layout [1](Alignment - (1))", parts->GetVerticalAlignmentAt(0)->GetName().str());
  EXPECT_EQ(u"Layout (1)", parts->GetVerticalAlignmentAt(0)->GetOwnName().str()); // what texts call it
  EXPECT_EQ(u"Pave [1](Alignment - (1))", parts->GetCrossSectionSetAt(0)->GetName().str());
}

// A circular vertical curve's radius may carry a sign, negative for a crest (as a national
// profile's examples write them); the design is read with the radius as given. A negative
// length is no curve, and refuses the design.
TEST(LandXMLProfiles, CircularCurvesOfEitherSign) {
  auto design = [](const std::string &curves) {
    return Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>0 100</End></Line>"
                  "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 18</PVI>" +
                  curves + "<PVI>100 18</PVI></ProfAlign></Profile></Alignment></Alignments>");
  };
  ReadOutcome o = ReadDesignText(design("<CircCurve length=\"11.383712\" radius=\"-750.000000\">23.389279 18.042864"
                                        "</CircCurve><CircCurve length=\"8\" radius=\"1000\">60 17.9</CircCurve>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEVerticalAlignment *v = o.data->GetAlignmentPartsDictionary()->GetVerticalAlignmentAt(0);
  ASSERT_EQ(4, v->GetNumberOfVerticalElements());
  const struct {
    double station, elevation, length, radius;
  } expect[] = {{23.389279, 18.042864, 11.383712, -750}, {60, 17.9, 8, 1000}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CIEVerticalElement *e = v->GetVerticalElementAt(i + 1);
    EXPECT_EQ(CIEVerticalElement::eCircular, e->GetType());
    EXPECT_EQ(expect[i].station, e->GetDataValue(CIEVerticalElement::eStation));
    EXPECT_EQ(expect[i].elevation, e->GetDataValue(CIEVerticalElement::eElevation));
    EXPECT_EQ(expect[i].length, e->GetDataValue(CIEVerticalElement::eCurveLength));
    EXPECT_EQ(expect[i].radius, e->GetDataValue(CIEVerticalElement::eRadius));
  }
  for (const char *curve : {"<CircCurve length=\"-11.4\" radius=\"-750\">23 18</CircCurve>",
                            "<ParaCurve length=\"-20\">50 19</ParaCurve>",
                            "<UnsymParaCurve lengthIn=\"10\" lengthOut=\"-5\">50 19</UnsymParaCurve>"}) {
    SCOPED_TRACE(curve);
    ReadOutcome refused = ReadDesignText(design(curve));
    EXPECT_EQ(eIEMalformed, refused.result);
    EXPECT_NE(std::string::npos, refused.error.find("a negative vertical curve length")) << refused.error;
  }
}

// A curve's length that is not a number (missing, "NaN", "abc", "", either length of an
// unsymmetric curve) spoils only that curve: the alignment is read, and the curve comes with NaN
// lengths (the conversion lays it as its PVI and names it). An attribute of another kind's (a
// PVI's length, a parabola's lengthIn) is not read. An infinite length ("INF", or beyond the
// doubles) refuses the alignment.
TEST(LandXMLProfiles, CurveLengthsThatAreNoNumber) {
  auto design = [](const std::string &curve) {
    return Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>0 100</End></Line>"
                  "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI length=\"abc\">0 18</PVI>" +
                  curve + "<PVI>100 18</PVI></ProfAlign></Profile></Alignment></Alignments>");
  };
  const struct {
    std::string curve;
    bool notANumber;
  } cases[] = {
      {"<ParaCurve>50 19</ParaCurve>", true},
      {"<ParaCurve length=\"NaN\">50 19</ParaCurve>", true},
      {"<CircCurve length=\"abc\" radius=\"-500\">50 19</CircCurve>", true},
      {"<CircCurve length=\"\" radius=\"-500\">50 19</CircCurve>", true},
      {"<UnsymParaCurve lengthIn=\"NaN\" lengthOut=\"10\">50 19</UnsymParaCurve>", true},
      {"<UnsymParaCurve lengthIn=\"10\">50 19</UnsymParaCurve>", true},
      {"<UnsymParaCurve lengthIn=\"10\" lengthOut=\"1,5\">50 19</UnsymParaCurve>", true},
      {"<ParaCurve length=\"20\" lengthIn=\"abc\">50 19</ParaCurve>", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.curve);
    ReadOutcome o = ReadDesignText(design(c.curve));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIEVerticalAlignment *v = o.data->GetAlignmentPartsDictionary()->GetVerticalAlignmentAt(0);
    ASSERT_EQ(3, v->GetNumberOfVerticalElements());
    const CIEVerticalElement *e = v->GetVerticalElementAt(1);
    EXPECT_EQ(50, e->GetDataValue(CIEVerticalElement::eStation));
    EXPECT_EQ(19, e->GetDataValue(CIEVerticalElement::eElevation));
    EXPECT_EQ(c.notANumber, std::isnan(e->GetDataValue(CIEVerticalElement::eCurveLength)));
    if (e->GetType() == CIEVerticalElement::eUnsymmetricParabola) {
      EXPECT_TRUE(std::isnan(e->GetDataValue(CIEVerticalElement::eLengthIn)));
      EXPECT_TRUE(std::isnan(e->GetDataValue(CIEVerticalElement::eLengthOut)));
    }
    if (!c.notANumber) {
      EXPECT_EQ(20, e->GetDataValue(CIEVerticalElement::eCurveLength));
    }
  }
  for (const char *curve : {"<ParaCurve length=\"INF\">50 19</ParaCurve>",
                            "<UnsymParaCurve lengthIn=\"10\" lengthOut=\"-INF\">50 19</UnsymParaCurve>",
                            "<CircCurve length=\"1e400\" radius=\"-500\">50 19</CircCurve>"}) {
    SCOPED_TRACE(curve);
    EXPECT_EQ(eIEMalformed, ReadDesignText(design(curve)).result);
  }
}

// ---- The real files of civil design packages ----

class RealFiles : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(RealFilePath("README.md"))) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  }
};

TEST_F(RealFiles, TinSurfacesKeepTheAreasTheFileStates) {
  ReadOutcome o = ReadDesignFile(RealFilePath("Example_Clean.xml"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  // The file states the plan and surface areas of each surface's visible faces.
  struct Expect {
    const char16_t *name;
    double area2D, area3D;
  } expect[] = {{u"A", 782.534993295878, 787.571393159215},
                {u"B", 276.288603169264, 285.932864395357},
                {u"C", 106.922785151175, 116.345528954459}};
  const CIEDataset *ds = o.data->GetDatasetAt(0);
  ASSERT_EQ(3, ds->GetNumberOfSurfaces());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CIESurface *s = ds->GetSurfaceAt(i);
    EXPECT_EQ(expect[i].name, s->GetName().str());
    double area2D = 0, area3D = 0;
    for (int k = 0; k < s->GetNumberOfTriangles(); ++k) {
      const CIETriangle *t = s->GetTriangleAt(k);
      const CIEPosition3D *a = s->GetPositionAt(t->corner[0]), *b = s->GetPositionAt(t->corner[1]), *c = s->GetPositionAt(t->corner[2]);
      double ux = b->east - a->east, uy = b->north - a->north, uz = b->elevation - a->elevation;
      double vx = c->east - a->east, vy = c->north - a->north, vz = c->elevation - a->elevation;
      area2D += std::fabs(ux * vy - vx * uy) / 2;
      area3D += std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) + std::pow(ux * vy - uy * vx, 2)) / 2;
    }
    EXPECT_NEAR(expect[i].area2D, area2D, 1e-6);
    EXPECT_NEAR(expect[i].area3D, area3D, 1e-6);
  }
  EXPECT_EQ(u"Autodesk Civil 3D", o.data->GetCopyOfJobInfo().GetApplication().str());
}

TEST_F(RealFiles, DesignsWithoutASurfaceAreReadAsEmpty) {
  for (const char *name : {"land_xml_empty_surface.xml", "land_xml_no_surface.xml"}) {
    SCOPED_TRACE(name);
    ReadOutcome o = ReadDesignFile(RealFilePath(name));
    EXPECT_EQ(eIENothingFound, o.result) << o.error;
    ASSERT_NE(nullptr, o.data->GetDatasetAt(0));
    EXPECT_EQ(0, o.data->GetDatasetAt(0)->GetNumberOfSurfaces());
  }
}

TEST_F(RealFiles, OtherDocumentsAreRefused) {
  ReadOutcome o = ReadDesignFile(RealFilePath("land_xml_with_unsupported_schema.xml"));
  EXPECT_EQ(eIEUnsupportedVersion, o.result);
  EXPECT_EQ(nullptr, o.data->GetDatasetAt(0));
  o = ReadDesignFile(RealFilePath("just_xml.xml"));
  EXPECT_EQ(eIEWrongDocument, o.result);
  EXPECT_EQ(nullptr, o.data->GetDatasetAt(0));
}

TEST_F(RealFiles, ClothoidAlignmentWithDirectionsClockwiseFromNorth) {
  ReadOutcome o = ReadDesignFile(RealFilePath("road_cl_sample.xml"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEHorizontalAlignment *a = o.data->GetAlignmentPartsDictionary()->GetHorizontalAlignmentAt(0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(u"Main Road CL", a->GetName().str());
  ASSERT_EQ(5, a->GetNumberOfSegments());
  const int kinds[] = {eIESegmentLine, eIESegmentSpiral, eIESegmentCurve, eIESegmentSpiral, eIESegmentLine};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kinds[i], a->GetSegmentAt(i)->GetKind());
  EXPECT_NEAR(30, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eAzimuth), 1e-9);
  EXPECT_EQ(-400, a->GetSegmentAt(1)->GetDataValue(CIESpiral::eEndRadius));
  EXPECT_EQ(-400, a->GetSegmentAt(2)->GetDataValue(CIECurve::eRadius));
  EXPECT_NEAR(24.270422048692, a->GetSegmentAt(2)->GetDataValue(CIECurve::eStartAzimuth), 1e-6);
  EXPECT_NEAR(28.647889756541, a->GetSegmentAt(2)->GetDataValue(CIECurve::eCentralAngle), 1e-9);
  EXPECT_NEAR(360 - 30, a->GetSegmentAt(1)->GetDataValue(CIESpiral::eStartDirectionCCW), 1e-6);
  EXPECT_NEAR(660, a->GetSegmentAt(4)->GetDataValue(CIELine2D::eStartStation), 1e-9);
  EXPECT_NEAR(349.892954340842, a->GetSegmentAt(4)->GetDataValue(CIELine2D::eAzimuth), 1e-6);
}

} // namespace
