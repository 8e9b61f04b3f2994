// The project's surface registry and hole patterns.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/FixedClock.h"

namespace {

CGeoTIN *NamedTin(const WCHAR *name) {
  auto *tin = new CGeoTIN;
  tin->SetName(name);
  return tin;
}

TEST(CPJXFileSurfaces, RegisteringGivesTimeIdAndVisibility) {
  FixedClock clock;
  CPJXFile p;
  CGeoTIN *tin = NamedTin(u"Ground");
  ASSERT_EQ(p.AddTin(tin, 0xFFFF, 0x100, 0, 0, nullptr), 1);
  const CPJXSurface *record = p.Surface(0);
  EXPECT_EQ(record->Child(), tin);
  EXPECT_EQ(record->m_creationTime, FixedClock::Milliseconds());
  EXPECT_NE(record->m_id, 0);
  EXPECT_EQ(record->SurfaceIsVisible(), 1);
  EXPECT_EQ(record->m_owner, &p);
  EXPECT_EQ(p.Tin(0), tin);
  EXPECT_EQ(p.IsModified(), 1);
  // A second surface with the id of the first gets an id of its own.
  ASSERT_EQ(p.AddPlane(new CGeoPlane, 0xFFFF, 0x200, 5, record->m_id, nullptr), 1);
  EXPECT_NE(p.Surface(1)->m_id, record->m_id);
  EXPECT_EQ(p.Surface(1)->SurfaceIsVisible(), 0);
  EXPECT_EQ(p.Surface(1)->m_creationTime, 5u);
}

TEST(CPJXFileSurfaces, GeneratedIdsAreNewAndNeverZero) {
  CPJXFile p;
  std::set<uint16_t> ids;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(p.AddTin(new CGeoTIN, 0xFFFF, 0x100, 1, 0, nullptr), 1);
    ids.insert(p.Surface(static_cast<uint16_t>(i))->m_id);
  }
  EXPECT_EQ(ids.size(), 300u);
  EXPECT_FALSE(ids.count(0));
  EXPECT_FALSE(ids.count(0xFFFF));
}

TEST(CPJXFileSurfaces, OtherTypesAndClassesAreRefused) {
  CPJXFile p;
  CGeoTIN tin;
  CGeoPlane plane;
  EXPECT_EQ(p.AddSurface(geosurf_CutFillTIN, &tin, 0xFFFF, 0x100, 0, 0, nullptr), 0);
  EXPECT_EQ(p.AddSurface(geosurf_None, &tin, 0xFFFF, 0x100, 0, 0, nullptr), 0);
  EXPECT_EQ(p.AddSurface(geosurf_TIN, &plane, 0xFFFF, 0x100, 0, 0, nullptr), 0);
  EXPECT_EQ(p.AddSurface(geosurf_ZGrid, nullptr, 0xFFFF, 0x100, 0, 0, nullptr), 0);
  EXPECT_EQ(p.NumberOfSurfaces(geosurf_None), 0);
  EXPECT_EQ(p.IsModified(), 0);
  EXPECT_EQ(p.RemoveSurface(0), 0);
  EXPECT_EQ(p.RemoveTin(0), 0);
  // A refused surface stays the caller's.
  std::unique_ptr<CGeoTIN> refused(NamedTin(u"x"));
  EXPECT_EQ(p.SetTin(0, refused.get(), 0, 0, 0, 0, nullptr), 0);
}

TEST(CPJXFileSurfaces, CurrentSurfacesFollowTheirIds) {
  CPJXFile p;
  CGeoTIN *first = NamedTin(u"A");
  CGeoTIN *second = NamedTin(u"B");
  p.AddTin(first, 0xFFFF, 0x100, 1, 0, nullptr);
  p.AddTin(second, 0xFFFF, 0x100, 1, 0, nullptr);
  p.SetModifiedFlag(0);
  p.SetCurrentTinIndex(1);
  EXPECT_EQ(p.IsModified(), 1);
  p.SetCurrentTinIndex(9); // nothing
  EXPECT_EQ(p.CurrentTin(), second);
  ASSERT_EQ(p.RemoveTin(0), 1);
  EXPECT_EQ(p.CurrentTinIndex(), 0);
  EXPECT_EQ(p.CurrentTin(), second);
  // Replacing the current TIN with a generated id: the current id follows.
  CGeoTIN *third = NamedTin(u"C");
  ASSERT_EQ(p.SetTin(0, third, 0xFFFF, 0x100, 1, 0, nullptr), 1);
  EXPECT_EQ(p.CurrentTin(), third);
  EXPECT_EQ(p.NumberOfSurfaces(geosurf_None), 1);
  // Setting an entry to the surface it holds keeps the surface alive.
  ASSERT_EQ(p.SetTin(0, third, 2, 0x400, 1, 55, nullptr), 1);
  EXPECT_EQ(p.Tin(0), third);
  EXPECT_EQ(p.Surface(0)->Child(), third);
  EXPECT_EQ(p.Surface(0)->m_id, 55);
  EXPECT_EQ(p.CurrentTin(), third);
  EXPECT_EQ(third->Name(), CString(u"C"));
  ASSERT_EQ(p.RemoveTin(0), 1);
  EXPECT_EQ(p.CurrentTin(), nullptr);
  EXPECT_EQ(p.CurrentTinIndex(), 0xFFFF);
  p.SetCurrentTinIndex(0xFFFF);
}

TEST(CPJXFileSurfaces, IdsOfOtherKindsAndTheGround) {
  CPJXFile p;
  p.AddAlignment(new CGeoRoad, 0xFFFF, 0x100, 1, 10, nullptr);
  CGeoTIN *tin = NamedTin(u"Ground");
  p.AddTin(tin, 0xFFFF, 0x100, 1, 20, nullptr);
  p.AddGrid(new CGeoZGrid, 0xFFFF, 0x100, 1, 30, nullptr);
  p.SetCurrentGroundIndex(0);
  EXPECT_EQ(p.CurrentGroundId(), 20);
  EXPECT_EQ(p.CurrentGroundIndex(), 0);
  EXPECT_EQ(p.CurrentGround(), p.Surface(1));
  // An id of a road asked for as a TIN: the registry index, as documented...
  EXPECT_EQ(p.GetSurfaceIndex(geosurf_TIN, 10), 0);
  EXPECT_EQ(p.GetSurfaceIndex(geosurf_TIN, 20), 0);
  EXPECT_EQ(p.GetSurfaceIndex(geosurf_None, 30), 2);
  EXPECT_EQ(p.GetSurfaceIndex(geosurf_None, 99), 0xFFFF);
  // ...but never as the current TIN.
  p.SetCurrentSurfaceIndex(0, geosurf_None); // the road, as the current surface
  EXPECT_EQ(p.CurrentSurfaceId(), 10);
  EXPECT_EQ(p.CurrentSurface(), p.Surface(0));
  EXPECT_EQ(p.CurrentSurfaceIndex(geosurf_None), 0);
  p.SetCurrentAlignmentIndex(0);
  EXPECT_EQ(p.CurrentAlignmentId(), 10);
  EXPECT_EQ(p.CurrentAlignmentIndex(), 0);
  EXPECT_EQ(p.CurrentTinIndex(), 0xFFFF);
  p.SetCurrentSurfaceIndex(5, geosurf_None); // nothing
  EXPECT_EQ(p.CurrentSurfaceId(), 10);
  EXPECT_EQ(p.ChildSurfaceIndex(geosurf_ZGrid, 0), 2);
  EXPECT_EQ(p.ChildSurfaceIndex(geosurf_ZGrid, 1), 0xFFFF);
  EXPECT_EQ(p.ChildSurfaceIndex(geosurf_CutFillTIN, 0), 0xFFFF);
  // Removing by registry index takes the surface from its kind.
  ASSERT_EQ(p.RemoveSurface(0), 1);
  EXPECT_EQ(p.NumberOfAlignments(), 0);
  EXPECT_EQ(p.CurrentAlignment(), nullptr);
  EXPECT_EQ(p.CurrentGroundIndex(), 0);
  EXPECT_EQ(p.NumberOfSurfaces(geosurf_TIN), 1);
}

TEST(CPJXFileSurfaces, VisibilityNamesAndLists) {
  CPJXFile p;
  const uint16_t shown = p.CreateNewLayer(u"Shown", 0, nullptr, nullptr);
  const uint16_t hidden = p.CreateNewLayer(u"Hidden", 0, nullptr, nullptr);
  p.SetLayerState(hidden, 0);
  p.AddTin(NamedTin(u"Ground"), 0xFFFF, 0x400, 1, 0, nullptr);
  p.AddTin(NamedTin(u"Top"), shown, 0x400, 1, 0, nullptr);
  p.AddTin(NamedTin(u"Base"), hidden, 0x400, 1, 0, nullptr);
  auto *plane = new CGeoPlane;
  plane->SetName(u"ground");
  p.AddPlane(plane, hidden, 0x100, 1, 0, nullptr);
  // 0x400 without a layer: shown by the record, not by the project.
  EXPECT_EQ(p.SurfaceIsVisible(0), 0);
  EXPECT_TRUE(p.Surface(0)->isSurfaceVisible());
  EXPECT_EQ(p.SurfaceIsVisible(1), 1);
  EXPECT_EQ(p.SurfaceIsVisible(2), 0);
  EXPECT_EQ(p.SurfaceIsVisible(3), 1);
  EXPECT_EQ(p.SurfaceIsVisible(9), 0);
  std::vector<CGeoSurface *> list{nullptr};
  p.GetSurfaces(list, true, false);
  EXPECT_EQ(list, (std::vector<CGeoSurface *>{p.Surface(0), p.Surface(1), p.Surface(3)}));
  p.GetSurfaces(list, false, true); // no TIN is triangulated, the plane has no equation
  EXPECT_TRUE(list.empty());
  // Names ignore case; a kind's finder looks at that kind only.
  EXPECT_EQ(p.FindSurface(u"GROUND", geosurf_TIN), 0);
  EXPECT_EQ(p.FindSurface(u"GROUND", geosurf_Plane), 3);
  EXPECT_EQ(p.IsSurfaceNameUnique(u"ground", geosurf_TIN), 0);
  EXPECT_EQ(p.IsSurfaceNameUnique(u"Roof", geosurf_TIN), 0xFFFF);
  EXPECT_EQ(p.FindTin(u"BASE"), 2);
  EXPECT_EQ(p.FindPlane(u"Base"), 0xFFFF);
  EXPECT_EQ(p.IsAlignmentNameUnique(u"Ground"), 0xFFFF);
}

TEST(CPJXFileSurfaces, HolePatterns) {
  FixedClock clock;
  CPJXFile p;
  CDrillPattern pattern;
  pattern.SetName(u"Bench 1");
  ASSERT_EQ(p.AddPattern(&pattern, 0xFFFF, 0x100, 0, 0), 1);
  EXPECT_EQ(p.Pattern(0)->m_creationTime, FixedClock::Milliseconds());
  EXPECT_NE(p.Pattern(0)->m_id, 0);
  EXPECT_EQ(p.Pattern(0)->m_owner, &p);
  ASSERT_EQ(p.AddPattern(&pattern, 0xFFFF, 0x200, 1, p.Pattern(0)->m_id), 1);
  EXPECT_NE(p.Pattern(1)->m_id, p.Pattern(0)->m_id);
  EXPECT_TRUE(p.Pattern(0)->IsVisible());
  EXPECT_FALSE(p.Pattern(1)->IsVisible());
  EXPECT_EQ(p.FindPattern(u"bench 1"), 0);
  p.SetCurrentPatternIndex(0);
  const uint16_t id = p.Pattern(0)->m_id;
  // Replacing gives a given id even when another pattern carries it; the last one wins.
  CDrillPattern other;
  other.SetName(u"Bench 2");
  ASSERT_EQ(p.SetPattern(1, &other, 0xFFFF, 0x100, 1, id), 1);
  EXPECT_EQ(p.CurrentPatternIndex(), 1);
  EXPECT_EQ(p.CurrentPattern()->Name(), CString(u"Bench 2"));
  // Replacing the current pattern: the current id follows.
  ASSERT_EQ(p.SetPattern(1, &pattern, 0xFFFF, 0x100, 1, 0), 1);
  EXPECT_EQ(p.CurrentPatternIndex(), 1);
  ASSERT_EQ(p.RemovePattern(1), 1);
  EXPECT_EQ(p.CurrentPatternIndex(), 0xFFFF);
  EXPECT_EQ(p.RemovePattern(1), 0);
  EXPECT_EQ(p.SetPattern(4, &pattern, 0, 0, 0, 0), 0);
  EXPECT_EQ(p.AddPattern(nullptr, 0, 0, 0, 0), 0);
  // A pattern assigned from a drill pattern loses the record values.
  CPJXHolePattern record = *p.Pattern(0);
  record = pattern;
  EXPECT_EQ(record.m_owner, nullptr);
  EXPECT_EQ(record.m_id, 0);
}

TEST(CPJXFileSurfaces, RecordCopiesOwnTheirSurface) {
  CPJXFile p;
  p.AddTin(NamedTin(u"Ground"), 3, 0x400, 9, 12, nullptr);
  CPJXSurface copy(*p.Surface(0));
  EXPECT_NE(copy.Child(), p.Surface(0)->Child());
  EXPECT_EQ(copy.Name(), CString(u"Ground"));
  EXPECT_EQ(copy.m_id, 12);
  CPJXSurface assigned(&p);
  assigned = copy;
  EXPECT_NE(assigned.Child(), copy.Child());
  EXPECT_EQ(assigned.m_layer, 3);
}

} // namespace
