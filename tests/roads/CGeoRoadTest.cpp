// The road model: its defaults, the point of beginning, the chaining and stationing of the
// horizontal elements, reversal, copying, the extents along the road and the grid
// transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "foundation/GeoConstants.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoad.h"
#include "tests/MemoryLimit.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/SameRoad.h"

namespace {

using namespace roadfixtures;

// Tolerance for results that go through station sums or a sine and cosine; results that must come
// back bit for bit are compared with EXPECT_EQ instead.
constexpr double kRoadEps = 1e-9;

// Coordinates where element n starts. An index that names no element yields the null value from
// HorzElementStartCoords, so a wrong index shows up as a failed comparison.
double StartN(const CGeoRoad &road, int n) { return road.HorzElementStartCoords(n).northing; }
double StartE(const CGeoRoad &road, int n) { return road.HorzElementStartCoords(n).easting; }

TEST(CGeoRoad, NewRoadIsEmpty) {
  CGeoRoad road;
  EXPECT_EQ(road.GetSurfaceType(), geosurf_Road);
  EXPECT_EQ(std::u16string(road.GetFileExtension()), u"RWX");
  EXPECT_EQ(road.StartStationHorizontal(), 0.0);
  EXPECT_EQ(road.EndStationHorizontal(), 0.0);
  EXPECT_TRUE(geo_is_null(road.StartAzimuthHorizontal()));
  EXPECT_TRUE(geo_is_null(road.EndAzimuthHorizontal()));
  EXPECT_EQ(road.StationInterval(), 15.24);
  EXPECT_TRUE(geo_is_null(road.StartStationVertical()));
  EXPECT_TRUE(geo_is_null(road.EndStationVertical()));
  EXPECT_EQ(road.StartPtHorizontal().Northing(), 0.0);
  EXPECT_EQ(road.NthHorizontalType(0), georoad_NoHorizontal);
  EXPECT_EQ(road.NthVerticalType(0), georoad_NoVertical);
  // IsAUsefulSurface has a const and a non-const overload that can disagree, so the cast picks the
  // const one. On an empty road both say 0; ExtentsAlongTheRoad has a case where they differ.
  EXPECT_EQ(static_cast<const CGeoRoad &>(road).IsAUsefulSurface(), 0);
  EXPECT_EQ(road.IsAUsefulSurface(), 0);
  // The queries above, the non-const IsAUsefulSurface included, leave the modified flag clear.
  EXPECT_EQ(road.IsModified(), 0);
  // Indices that name no element answer "none" instead of reading past the end.
  EXPECT_TRUE(geo_is_null(road.HorzElementStartCoords(0).northing));
  EXPECT_TRUE(geo_is_null(road.HorzElementStartCoords(-1).easting));
  EXPECT_TRUE(geo_is_null(road.NthPVIStation(0)));
  EXPECT_TRUE(geo_is_null(road.NthPVIElevation(-3)));
  EXPECT_TRUE(geo_is_null(road.HorzElementEndStation(0)));
}

TEST(CGeoRoad, StationIntervalAndPointOfBeginning) {
  CGeoRoad road;
  // 0.05 is below the smallest interval and is raised to 0.1. The limit itself is accepted through
  // SetPOBInfo, and 0.1000001, just above it, is kept without rounding.
  road.SetStationInterval(0.05);
  EXPECT_EQ(road.StationInterval(), 0.1);
  road.SetPOBInfo(0, 0, 0, 0.1, false);
  EXPECT_EQ(road.StationInterval(), 0.1);
  road.SetStationInterval(0.1000001);
  EXPECT_EQ(road.StationInterval(), 0.1000001);

  // The start station is 100, so the lines cover 100 to 150 and 150 to 180. The profile spans the
  // same stations, with a 20 m curve about the PVI at 140, from 130 to 150.
  road.SetPOBInfo(100, 1000, 2000, 20, false);
  AddLine(road, 50, 0.0);
  AddLine(road, 30);
  road.AddVertical(georoad_VertPoint, 100, 10, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 140, 12, 20, nullptr);
  road.AddVertical(georoad_VertPoint, 180, 11, 0, nullptr);
  EXPECT_EQ(road.HorzElementStartStation(1), 150.0);

  // Less than 0.0005 away: nothing moves.
  road.SetPOBInfo(100.0004, 1000.0004, 2000.0004, 20, true);
  // The differences of 0.0004 are dropped, not stored: the start station reads back as exactly
  // 100, and the next call is measured from there.
  EXPECT_EQ(road.StartStationHorizontal(), 100.0);
  EXPECT_EQ(road.HorzElementStartStation(1), 150.0);
  EXPECT_EQ(StartN(road, 0), 1000.0);
  EXPECT_EQ(road.NthPVIStation(1), 140.0);

  // 0.0005 away restations, and with shiftProfile moves every vertical element with it.
  road.SetPOBInfo(100.0005, 1000, 2000, 20, true);
  EXPECT_EQ(road.StartStationHorizontal(), 100.0005);
  EXPECT_NEAR(road.HorzElementStartStation(1), 150.0005, kRoadEps);
  EXPECT_NEAR(road.EndStationHorizontal(), 180.0005, kRoadEps);
  EXPECT_NEAR(road.NthPVIStation(1), 140.0005, kRoadEps);
  EXPECT_NEAR(road.StartStationVertical(), 100.0005, kRoadEps);
  EXPECT_NEAR(road.EndStationVertical(), 180.0005, kRoadEps);

  // A large shift keeps every curve whole: a later recomputation and a copy keep it.
  road.SetPOBInfo(500, 1000, 2000, 20, true);
  double s, z, cz, gi, go, ss, es, length;
  // The shift from 100.0005 to 500 carries the PVI from 140.0005 to 540. The curve's ends must
  // move along with it, to 530 and 550, half of its 20 m length on either side.
  ASSERT_EQ(road.GetNthVertical(1, georoad_VertParabola, s, z, cz, gi, go, ss, es, length), 1);
  EXPECT_NEAR(s, 540, kRoadEps);
  EXPECT_NEAR(ss, 530, kRoadEps);
  EXPECT_NEAR(es, 550, kRoadEps);
  EXPECT_EQ(length, 20.0);
  // Taking the last PVI away and putting it back at 580 makes the road work out its profile again
  // around the curve. Had the shift left stale values in the curve, its station or length would
  // change here or in the copy.
  road.DeleteNthVertical(2);
  road.AddVertical(georoad_VertPoint, 580, 11, 0, nullptr);
  CGeoRoad copy(road);
  ASSERT_EQ(copy.GetNthVertical(1, georoad_VertParabola, s, z, cz, gi, go, ss, es, length), 1);
  EXPECT_NEAR(s, 540, kRoadEps);
  EXPECT_EQ(length, 20.0);

  // A new start point moves the alignment, each element keeping its direction.
  road.SetPOBInfo(500, 0, 0, 20, false);
  // The lines run north, so from a start at 0 the second begins at 50 and the road ends at 50 + 30
  // = 80.
  EXPECT_EQ(StartN(road, 0), 0.0);
  EXPECT_NEAR(StartN(road, 1), 50.0, kRoadEps);
  EXPECT_NEAR(road.EndPtHorizontal().Northing(), 80.0, kRoadEps);
}

TEST(CGeoRoad, ElementsChainAndStation) {
  CGeoRoad road;
  road.SetPOBInfo(1000, 0, 0, 20, false);
  CGeoLine north(CGeoPoint(7, 7, 0), 0.0, 100.0, 0.0);
  CGeoLine east(CGeoPoint(-3, 9, 0), geo_half_pi, 50.0, 0.0);
  ASSERT_EQ(road.AddHorizontal(georoad_Line, &north), 1);
  ASSERT_EQ(road.AddHorizontal(georoad_Line, &east), 1);
  // A type value that AddHorizontal does not accept is refused with 0 and nothing is stored, as
  // the count of 2 shows.
  EXPECT_EQ(road.AddHorizontal(static_cast<georoad_HorzElementType>(4), &east), 0);
  EXPECT_EQ(road.NumberHorizontalElements(), 2);
  // Each element starts where the previous ends, keeping its own direction (a kink), whatever
  // its own start point; the lengths add up exactly.
  EXPECT_EQ(StartN(road, 1), 100.0);
  EXPECT_NEAR(StartE(road, 1), 0.0, kRoadEps);
  EXPECT_EQ(road.StartAzimuthHorizontal(), 0.0);
  EXPECT_EQ(road.EndAzimuthHorizontal(), geo_half_pi);
  EXPECT_EQ(road.EndStationHorizontal(), 1150.0);
  EXPECT_EQ(road.HorzElementEndStation(0), 1100.0);
  EXPECT_NEAR(road.EndPtHorizontal().Easting(), 50.0, kRoadEps);

  CGeoLine got;
  CGeoPoint start;
  double station = 0, azimuth = 0;
  // The type asked for must match the type stored. Element 1 is a line, so a request for an arc
  // returns 0, and the caller learns that its output object was not filled as an arc.
  EXPECT_EQ(road.GetNthHorizontal(1, georoad_Arc, station, start, azimuth, &got), 0);
  ASSERT_EQ(road.GetNthHorizontal(1, georoad_Line, station, start, azimuth, &got), 1);
  EXPECT_EQ(station, 1100.0);
  EXPECT_EQ(azimuth, geo_half_pi);
  EXPECT_EQ(start.Northing(), 100.0);
  EXPECT_EQ(got.GridHDistance(), 50.0);
  EXPECT_EQ(road.IsModified(), 1);

  // With two elements the valid indices are 0 and 1. An index equal to the count is refused by all
  // three edits; inserting there does not append, which is the job of AddHorizontal.
  EXPECT_EQ(road.InsertHorizontal(2, georoad_Line, &north, 0), 0);
  EXPECT_EQ(road.SetNthHorizontal(2, georoad_Line, &north, 0), 0);
  EXPECT_EQ(road.DeleteNthHorizontal(2, 0), 0);

  // Deleting the first element moves the second to the point of beginning.
  ASSERT_EQ(road.DeleteNthHorizontal(0, 0), 1);
  EXPECT_EQ(road.NumberHorizontalElements(), 1);
  EXPECT_EQ(StartN(road, 0), 0.0);
  EXPECT_EQ(road.StartAzimuthHorizontal(), geo_half_pi);
  // The start station belongs to the road and not to the deleted element, so it stays 1000. The
  // remaining 50 m line then ends at 1050.
  EXPECT_EQ(road.HorzElementStartStation(0), 1000.0);
  EXPECT_EQ(road.EndStationHorizontal(), 1050.0);
}

// Runs the same edits with the keepTangency argument on and off. With 1 the elements after the
// edited one are rotated to follow its new end direction; with 0 they are shifted to its new end
// point and keep their azimuths.
TEST(CGeoRoad, ReplacingTheFirstElementTurnsOrMovesTheOthers) {
  for (int keepTangency : {1, 0}) {
    SCOPED_TRACE(keepTangency);
    CGeoRoad road;
    for (int i = 0; i < 3; ++i) AddLine(road, 100, 0.0);
    CGeoLine diagonal(CGeoPoint(0, 0, 0), geo_pi / 4, 100, 0);
    ASSERT_EQ(road.SetNthHorizontal(0, georoad_Line, &diagonal, keepTangency), 1);
    // North and east run of the 100 m diagonal at 45 degrees, about 70.71, which is where element
    // 1 must start in both modes.
    const double d = 100 / std::sqrt(2.0);
    EXPECT_EQ(road.StartAzimuthHorizontal(), geo_pi / 4);
    EXPECT_NEAR(StartN(road, 1), d, kRoadEps);
    EXPECT_NEAR(StartE(road, 1), d, kRoadEps);
    if (keepTangency) {
      // Turned to continue the new direction.
      EXPECT_NEAR(road.HorzElementStartAzimuth(2), geo_pi / 4, kRoadEps);
      // The three lines now lie on one diagonal, so the easting is three times 70.71, about
      // 212.13.
      EXPECT_NEAR(road.EndPtHorizontal().Easting(), 3 * d, 1e-6);
    } else {
      // Only moved: each keeps its own direction.
      EXPECT_EQ(road.HorzElementStartAzimuth(2), 0.0);
      // The two later lines still run north: the end is at northing 70.71 + 200 = 270.71, with the
      // easting left at 70.71.
      EXPECT_NEAR(road.EndPtHorizontal().Northing(), d + 200, 1e-6);
      EXPECT_NEAR(road.EndPtHorizontal().Easting(), d, 1e-6);
    }
    // Turning or moving elements does not change their lengths, so the stationing is the same in
    // both modes.
    EXPECT_EQ(road.EndStationHorizontal(), 300.0);

    // An inserted element keeps its own direction; those after it follow it or keep theirs.
    CGeoLine east(CGeoPoint(0, 0, 0), geo_half_pi, 10, 0);
    ASSERT_EQ(road.InsertHorizontal(1, georoad_Line, &east, keepTangency), 1);
    EXPECT_EQ(road.NumberHorizontalElements(), 4);
    EXPECT_EQ(road.EndStationHorizontal(), 310.0);
    // The inserted line leaves the diagonal's end at easting 70.71 and runs 10 m east, so the
    // element after it starts at 80.71. Its azimuth is a quarter turn when tangency is kept and
    // stays 0 otherwise.
    EXPECT_NEAR(StartE(road, 2), d + 10, 1e-6);
    EXPECT_EQ(road.HorzElementStartAzimuth(2), keepTangency ? geo_half_pi : 0.0);
  }
}

TEST(CGeoRoad, ReverseRunsTheAlignmentBackwards) {
  CGeoRoad road;
  road.SetPOBInfo(1000, 0, 0, 20, false);
  AddLine(road, 100, 0.0);
  // The geometry turns round but the stationing does not: the old end point becomes the start and
  // takes station 1000, and stations still grow along the road, to 1100.
  road.ReverseHorizontal();
  CGeoLine line;
  CGeoPoint start;
  double station = 0, azimuth = 0;
  ASSERT_EQ(road.GetNthHorizontal(0, georoad_Line, station, start, azimuth, &line), 1);
  EXPECT_EQ(station, 1000.0);
  EXPECT_NEAR(line.StartPt().Northing(), 100, kRoadEps);
  EXPECT_NEAR(line.EndPt().Northing(), 0, kRoadEps);
  EXPECT_NEAR(azimuth, geo_pi, kRoadEps);
  EXPECT_EQ(road.EndStationHorizontal(), 1100.0);

  // Spirals swap kind and direction; a partial spiral keeps its second radius, so that the
  // reversed road runs through the same points.
  CGeoRoad curve;
  AddEntrySpiral(curve, 200, 40, geodef_Right, 800, 0.3);
  AddArc(curve, 200, 30, geodef_Right);
  const CGeoPoint end = curve.EndPtHorizontal();
  // The joint of spiral and arc has to be saved before the reversal. With two elements it is the
  // start of element 1 both before and after, so the same index can be compared.
  const CGeoPoint mid(curve.HorzElementStartCoords(1));
  curve.ReverseHorizontal();
  EXPECT_EQ(curve.NthHorizontalType(0), georoad_Arc);
  ASSERT_EQ(curve.NthHorizontalType(1), georoad_ExitSpiral);
  CGeoExitSpiral exit;
  ASSERT_EQ(curve.GetNthHorizontal(1, georoad_ExitSpiral, station, start, azimuth, &exit), 1);
  EXPECT_EQ(exit.Direction(), geodef_Left);
  EXPECT_EQ(exit.Radius2(), 800.0);
  EXPECT_NEAR(curve.StartPtHorizontal().Northing(), CGeoPoint(end).Northing(), kRoadEps);
  EXPECT_NEAR(curve.HorzElementStartCoords(1).northing, CGeoPoint(mid).Northing(), 1e-6);
  // The curve was built from the default point of beginning at 0, 0, so the reversed road must end
  // there. The looser 1e-6 allows for the error of recomputing the spiral.
  EXPECT_NEAR(curve.EndPtHorizontal().Northing(), 0, 1e-6);
  EXPECT_NEAR(curve.EndPtHorizontal().Easting(), 0, 1e-6);
}

// Walks through the suggested sequence: a line on an empty road, an entry spiral after a line, an
// arc after an entry spiral, an exit spiral after an arc. The arc suggestion takes over the
// spiral's radius and direction so that the two fit together.
TEST(CGeoRoad, LikelyElements) {
  CGeoRoad road;
  georoad_HorzElementType type;
  double station = 1, azimuth = 1, radius = 1;
  CGeoPoint point;
  geodef_Direction direction = geodef_Left;
  road.NextLikelyHorizontal(type, station, point, azimuth, radius, direction);
  EXPECT_EQ(type, georoad_Line);
  EXPECT_TRUE(geo_is_null(radius));
  AddLine(road, 10, 0.0);
  road.NextLikelyHorizontal(type, station, point, azimuth, radius, direction);
  EXPECT_EQ(type, georoad_EntrySpiral);
  AddEntrySpiral(road, 150, 20, geodef_Left);
  road.NextLikelyHorizontal(type, station, point, azimuth, radius, direction);
  EXPECT_EQ(type, georoad_Arc);
  EXPECT_EQ(radius, 150.0);
  EXPECT_EQ(direction, geodef_Left);
  // The suggested element starts where the road ends now: 10 m of line and 20 m of spiral.
  EXPECT_EQ(station, 30.0);
  AddArc(road, 150, 20, geodef_Left);
  road.NextLikelyHorizontal(type, station, point, azimuth, radius, direction);
  EXPECT_EQ(type, georoad_ExitSpiral);

  // 42 is a marker: index 7 is past the three elements, and the call must leave the caller's
  // station as it was. Index 1 then gives the line before the spiral, with station 10, where the
  // two meet.
  station = 42;
  road.PreviousLikelyHorizontal(7, type, station, point, azimuth, radius, direction);
  EXPECT_EQ(station, 42.0);
  road.PreviousLikelyHorizontal(1, type, station, point, azimuth, radius, direction);
  EXPECT_EQ(station, 10.0);
  EXPECT_EQ(type, georoad_Line);
}

TEST(CGeoRoad, ExtentsAlongTheRoad) {
  CGeoRoad road;
  AddLine(road, 300, 0.0);
  EXPECT_TRUE(geo_is_null(road.Min3DCLStationing()));
  road.AddVertical(georoad_VertPoint, 50, 0, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 250, 0, 0, nullptr);
  // The 3-D centreline needs both plan and profile, so the plan's 0 to 300 is cut to the profile's
  // 50 to 250. Without a profile the result was null.
  EXPECT_EQ(road.Min3DCLStationing(), 50.0);
  EXPECT_EQ(road.Max3DCLStationing(), 250.0);

  // One application a side: nothing to interpolate, so no 3-D start; the end is the later one.
  road.AddTemplateApplication(u"T", 100, geodef_LeftSide);
  road.AddTemplateApplication(u"T", 200, geodef_RightSide);
  // The overloads part here: the const one accepts a single application on each side, while the
  // non-const one returns 1 only further down, once the left side has more than one.
  EXPECT_EQ(static_cast<const CGeoRoad &>(road).IsAUsefulSurface(), 1);
  EXPECT_EQ(road.IsAUsefulSurface(), 0);
  EXPECT_TRUE(geo_is_null(road.Min3DStationing(geodef_BothSides)));
  EXPECT_EQ(road.Max3DStationing(geodef_BothSides), 200.0);

  // Two on the left, none on the right: the right side has no stations at all.
  road.AddTemplateApplication(u"T", 20, geodef_LeftSide);
  road.AddTemplateApplication(u"T", 280, geodef_LeftSide);
  EXPECT_EQ(road.IsAUsefulSurface(), 1);
  EXPECT_EQ(road.Min3DStationing(geodef_LeftSide), 50.0); // limited by the centreline
  EXPECT_EQ(road.Max3DStationing(geodef_LeftSide), 250.0);
  // The right side is judged by its own applications: its single one at 200 gives the start,
  // whatever the left side has.
  EXPECT_EQ(road.Min3DStationing(geodef_RightSide), 200.0);
  // Indices follow the order of adding, not the stations, so 1 is the right application at 200.
  // With it gone the right side answers null, while both sides together still take their start
  // from the left.
  road.DeleteNthTemplateApplication(1);
  EXPECT_TRUE(geo_is_null(road.Min3DStationing(geodef_RightSide)));
  EXPECT_TRUE(geo_is_null(road.Max3DStationing(geodef_RightSide)));
  EXPECT_EQ(road.Min3DStationing(geodef_BothSides), 50.0);
}

TEST(CGeoRoad, GridTransformRaisesTheProfileOnly) {
  CGeoRoad road;
  FullRoad(road);
  const double n = road.EndPtHorizontal().Northing();
  CGeo7PTrans shift(0, 0, 1.5);
  // Building the road sets the modified flag. It is cleared here so that the final check proves
  // that GridTransform itself sets it.
  road.SetModifiedFlag(0);
  road.GridTransform(shift);
  EXPECT_EQ(road.NthPVIElevation(0), 51.5);
  EXPECT_EQ(road.NthPVIElevation(2), 52.5);
  EXPECT_EQ(road.NthPVIStation(2), 1300.0);
  EXPECT_EQ(road.EndPtHorizontal().Northing(), n);
  EXPECT_EQ(road.IsModified(), 1);
}

// Covers whole copies by assignment, partial copies of plan or profile, a road copied onto itself,
// and the lock, which must not be shared between copies.
TEST(CGeoRoad, CopiesAreIndependentAndSelfCopiesChangeNothing) {
  CGeoRoad road;
  FullRoad(road);
  CGeoRoad copy;
  copy = road;
  EXPECT_EQ(copy.Name(), road.Name());
  EXPECT_EQ(copy.NumberHorizontalElements(), 5);
  EXPECT_EQ(copy.NumberVerticalElements(), 4);
  EXPECT_EQ(copy.NumberTemplates(), 2);
  EXPECT_EQ(copy.LeftApplications().size(), road.LeftApplications().size());
  EXPECT_EQ(copy.EndStationHorizontal(), road.EndStationHorizontal());
  EXPECT_EQ(copy.IsModified(), 1);
  // The original is edited after the copy was made; a copy sharing its elements would drop to
  // four.
  road.DeleteNthHorizontal(0, 0);
  EXPECT_EQ(copy.NumberHorizontalElements(), 5);

  // Self-assignment through a reference. An assignment or CopyHorizontal that cleared the target
  // before reading the source would lose the elements here, since source and target are one
  // object.
  CGeoRoad &alias = copy;
  copy = alias;
  EXPECT_EQ(copy.NumberHorizontalElements(), 5);
  EXPECT_EQ(copy.CopyHorizontal(&copy), 1);
  EXPECT_EQ(copy.CopyVertical(&copy), 1);
  EXPECT_EQ(copy.NumberHorizontalElements(), 5);
  EXPECT_EQ(copy.NumberVerticalElements(), 4);

  CGeoRoad other;
  EXPECT_EQ(other.CopyHorizontal(&copy), 1);
  EXPECT_EQ(other.CopyVertical(&copy), 1);
  // The end at 1420 shows that the start station of 1000 came along with the plan, since a new
  // road starts at 0. The station interval stays at the default and no templates are carried over.
  EXPECT_EQ(other.EndStationHorizontal(), 1420.0);
  EXPECT_EQ(other.EndStationVertical(), 1420.0);
  EXPECT_EQ(other.StationInterval(), 15.24);
  EXPECT_EQ(other.NumberTemplates(), 0);

  // The copy's lock is its own: holding the original's does not block it from another thread.
  road.Lock();
  bool entered = false;
  // The attempt is made on a second thread because a lock that its owner may enter again would let
  // the same thread in and prove nothing. The thread that entered also leaves, and join() puts the
  // write to entered before the read below.
  std::thread([&] {
    entered = copy.GetLock().TryEnter();
    if (entered) copy.Unlock();
  }).join();
  road.Unlock();
  EXPECT_TRUE(entered);
}

// An element added, inserted or set where memory runs out, each allocation of the edit failing
// once in turn: the road either takes the element as it does with memory enough, or is left as it
// was, and says why: error 4 where the library's heap had no room for the element (never a bare 0,
// nor the refusal of an element that does not fit), std::bad_alloc where its own lists had none.
TEST(CGeoRoad, AnElementWithoutRoomIsMemoryThatRanOutAndChangesNothing) {
  CGeoRoad base;
  FullRoad(base); // plan elements from station 1000 to 1420; PVIs at 1000, 1150, 1300 and 1420
  const CGeoLine line(CGeoPoint(0, 0, 0), 0.2, 50, 0.0);
  const CGeoArc arc(CGeoPoint(0, 0, 0), 0.2, 200, 30, geodef_Left, 0.0);
  const CGeoEntrySpiral spiral(CGeoPoint(0, 0, 0), 0.2, geodef_Right, 250, 40, geo_straight_radius);
  using Edit = std::function<int(CGeoRoad &, georoad_Error *)>;
  // Each edit returns the road's own result, 1 for success, and passes the error pointer through.
  // The indices address the full road: 4 is the last of its five plan elements and 3 the last of
  // its four PVIs.
  const std::pair<const char *, Edit> edits[] = {
      {"a line added", [&](CGeoRoad &r, georoad_Error *e) { return r.AddHorizontal(georoad_Line, &line, e); }},
      {"an arc added", [&](CGeoRoad &r, georoad_Error *e) { return r.AddHorizontal(georoad_Arc, &arc, e); }},
      {"a spiral inserted first",
       [&](CGeoRoad &r, georoad_Error *e) { return r.InsertHorizontal(0, georoad_EntrySpiral, &spiral, 1, e); }},
      {"a line set last", [&](CGeoRoad &r, georoad_Error *e) { return r.SetNthHorizontal(4, georoad_Line, &line, 0, e); }},
      {"a PVI added", [&](CGeoRoad &r, georoad_Error *e) { return r.AddVertical(georoad_VertPoint, 1500, 55, 0, e); }},
      {"a parabola added",
       [&](CGeoRoad &r, georoad_Error *e) { return r.AddVertical(georoad_VertParabola, 1500, 55, 40, e); }},
      {"a PVI inserted",
       [&](CGeoRoad &r, georoad_Error *e) { return r.InsertVertical(1, georoad_VertPoint, 1080, 51, 0, e); }},
      {"a PVI set", [&](CGeoRoad &r, georoad_Error *e) { return r.SetNthVertical(3, georoad_VertPoint, 1430, 52, 0, e); }},
  };
  for (const auto &named : edits) {
    SCOPED_TRACE(named.first);
    const Edit &edit = named.second;
    // The reference for an edit that succeeds, made with memory enough. It also shows that the
    // edit is valid, so a later refusal can come only from the failed allocation.
    CGeoRoad whole(base);
    ASSERT_EQ(edit(whole, nullptr), 1);
    CGeoRoad counted(base);
    // Counts the allocations of the edit alone: the copy is built outside the lambda. A fresh copy
    // of base is used, like the roads in the loop, so that the numbering of allocations matches
    // theirs.
    const uint64_t total = memlimit::CountAllocations([&] { EXPECT_EQ(edit(counted, nullptr), 1); });
    uint64_t noRoom = 0;
    // Fails allocation 0, then 1, up to total - 1, with a new road for each. The loop stops at the
    // first failed check, so that one fault is not reported again for the remaining allocations.
    for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
      SCOPED_TRACE(at);
      CGeoRoad road(base);
      georoad_Error error = georoad_NoError;
      // Neither 0 nor 1, so an edit that threw before returning cannot be taken for one that
      // returned a result.
      int result = -1;
      bool thrown = false;
      const bool failed = memlimit::FailingOnly(at, [&] {
        // The exception is caught inside the lambda, so it does not pass through FailingOnly,
        // which can then return whether the chosen allocation was reached and failed.
        try {
          result = edit(road, &error);
        } catch (const std::bad_alloc &) {
          thrown = true;
        }
      });
      EXPECT_TRUE(failed);
      // The edit may manage despite the failed allocation. It must then have done the whole job,
      // so the road is compared with the reference and not with base.
      if (result == 1) {
        ExpectSameRoad(road, whole);
        continue;
      }
      if (!thrown) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, georoad_NoMemory);
        // georoad_Added turns result and error into an answer for callers: a refusal such as
        // georoad_BadVertical gives false, whereas georoad_NoMemory is thrown as std::bad_alloc,
        // so lack of memory is not mistaken for an element that does not fit.
        EXPECT_FALSE(georoad_Added(result, georoad_BadVertical));
        EXPECT_THROW(georoad_Added(result, error), std::bad_alloc);
        ++noRoom;
      }
      // Reached both after an exception and after a returned 0: either way the road must equal
      // base, with no half-made element or shifted station left behind.
      ExpectSameRoad(road, base);
    }
    // Requires at least one failure reported through the error code. If every failed allocation
    // had ended in an exception or in success, the checks of georoad_NoMemory above would not have
    // run for this edit.
    EXPECT_GT(noRoom, 0u);
  }
}

} // namespace
