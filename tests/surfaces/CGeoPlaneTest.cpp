// The design plane: its geometry (flat and sloping planes, the steepest fall, grid
// orientation, transformation) and its file, written byte for byte, read back, and refused
// when truncated or damaged.
#include "surfaces/CGeoPlane.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/MathConstants.h"

namespace {

// Solves A*E + B*N + C*Z + D = 0 for Z, so A goes with easting and B with northing, although the
// arguments come northing first. For a flat plane at 50 the parameters are 0, 0, -1, 50 and the
// result is -(50) / -1 = 50. It divides by C, so the plane must already have an equation.
double PlaneZ(const CGeoPlane &p, double n, double e) {
  double A, B, C, D;
  p.GetPlaneParameters(A, B, C, D);
  return -(A * e + B * n + D) / C;
}

// With 4 vertices this gives a 100 by 100 square whose elevations 50 to 53 tell the corners apart.
// Another count gives a regular polygon of radius 50 around (1000, 2000), with the vertex index as
// elevation, so a vertex lost or swapped between file chunks shows up.
CGeoPolyLine PlaneSquare(int vertices = 4) {
  std::vector<geo_nee> v;
  if (vertices == 4) {
    v = {{0, 0, 50}, {0, 100, 51}, {100, 100, 52}, {100, 0, 53}};
  } else {
    for (int i = 0; i < vertices; ++i) {
      double a = 2 * kPi * i / vertices;
      v.push_back({1000 + 50 * std::cos(a), 2000 + 50 * std::sin(a), double(i)});
    }
  }
  return CGeoPolyLine(v, true);
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(CGeoPlaneTest, NewPlanesAndTheirDefaults) {
  CGeoPlane none;
  EXPECT_EQ(none.GetSurfaceType(), geosurf_Plane);
  EXPECT_EQ(std::u16string(none.GetFileExtension()), u"FLX");
  EXPECT_EQ(none.Method(), geoplane_NoPlane);
  EXPECT_EQ(none.IsAUsefulSurface(), 0);
  // Without a plane the slope is the null value, not 0, which would read as level ground.
  EXPECT_TRUE(geo_is_null(none.SlopeAt(0)));
  double A, B, C, D;
  none.GetPlaneParameters(A, B, C, D);
  EXPECT_TRUE(geo_is_null(A) && geo_is_null(B) && geo_is_null(C) && geo_is_null(D));

  CGeoPoint p(1000, 2000, 50);
  CGeoPlane flat(p);
  EXPECT_EQ(flat.GridColor(), 0x00FFFFFFu);
  EXPECT_EQ(flat.PerimeterColor(), 0x00FFFFFFu);
  EXPECT_EQ(flat.CutFillRatio(), 1.0);
  EXPECT_EQ(flat.ExtraImportVolume(), 0.0);
  // Bit 1 is the active flag and bit 2 the valid flag, so 3 means both. The getters return the
  // masked bit, which is why IsValid gives 2 and not 1.
  EXPECT_EQ(flat.Flags(), 3u);
  EXPECT_EQ(flat.IsActive(), 1u);
  EXPECT_EQ(flat.IsValid(), 2u);
  flat.GetPlaneParameters(A, B, C, D);
  EXPECT_EQ(A, 0.0);
  EXPECT_EQ(B, 0.0);
  EXPECT_EQ(C, -1.0);
  EXPECT_EQ(D, 50.0);
  EXPECT_EQ(flat.Method(), geoplane_Flat);
  EXPECT_EQ(flat.IsAUsefulSurface(), 1);
  for (double az : {0.0, 1.0, 4.0}) EXPECT_EQ(flat.SlopeAt(az), 0.0);
  EXPECT_EQ(flat.IsModified(), 1);

  flat.SetActive(0);
  flat.SetValid(0);
  EXPECT_EQ(flat.Flags(), 0u);
  // A nonzero argument sets just the valid bit. The 7 is not merged into the flags, so the active
  // bit cleared above stays clear.
  flat.SetValid(7);
  EXPECT_EQ(flat.Flags(), 2u);

  // A null cross interval takes the value of the main interval, giving a square grid of 5 by 5.
  flat.SetGridInterval(5, geo_null);
  EXPECT_EQ(flat.GridInterval(), 5.0);
  EXPECT_EQ(flat.GridIntervalCross(), 5.0);
  flat.SetGridInterval(5, 7);
  EXPECT_EQ(flat.GridIntervalCross(), 7.0);
}

TEST(CGeoPlaneTest, SlopingPlaneRisingNorth) {
  CGeoPlane plane;
  const geo_nee ref{1000, 2000, 50};
  // The arguments after the reference point are the main direction, the slope along it and the
  // slope a quarter turn to its right. Slopes are angles in radians, so a rise of 0.02 per metre
  // is passed as its arctangent.
  plane.SetSlopingPlane(ref, 0.0, std::atan(0.02), 0.0);
  EXPECT_EQ(plane.Method(), geoplane_Sloping);
  EXPECT_EQ(plane.IsAUsefulSurface(), 1);
  // Ten metres north at 0.02 per metre adds 0.2 to the reference elevation of 50. Going east, as
  // in the next check, adds nothing because the cross slope is 0.
  EXPECT_NEAR(PlaneZ(plane, 1010, 2000), 50.2, 1e-9);
  EXPECT_NEAR(PlaneZ(plane, 1000, 2037), 50.0, 1e-9);
  // The plane rises to the north, so it falls fastest to the south, at pi. A fall is reported as a
  // negative slope.
  EXPECT_NEAR(plane.MaxFallDirection(), kPi, 1e-12);
  EXPECT_NEAR(plane.MaxFall(), -std::atan(0.02), 1e-12);
  EXPECT_NEAR(plane.SlopeAt(0), std::atan(0.02), 1e-12);
  EXPECT_NEAR(plane.SlopeAt(kPi / 2), 0.0, 1e-12);

  double before[4], after[4];
  plane.GetPlaneParameters(before[0], before[1], before[2], before[3]);
  plane.SetGridOrientation(kPi / 2);
  plane.GetPlaneParameters(after[0], after[1], after[2], after[3]);
  // Turning the grid re-expresses the same plane in other directions. The comparison is exact
  // because the equation must be left alone, not recomputed with rounding.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], after[i]);
  EXPECT_EQ(plane.MainfallOrientation(), kPi / 2);
  EXPECT_NEAR(plane.Mainfall(), 0.0, 1e-12);
  EXPECT_NEAR(plane.Crossfall(), -std::atan(0.02), 1e-12); // the right of east is south

  // A flat plane has no grid orientation to turn.
  CGeoPlane flat;
  flat.SetFlatPlane(ref);
  flat.SetGridOrientation(1.0);
  EXPECT_EQ(flat.MainfallOrientation(), 0.0);
}

TEST(CGeoPlaneTest, SteepestFallInEveryQuarter) {
  // The gradient of a plane with slopes m along theta and c a quarter turn to its right is
  // tan(m) towards theta plus tan(c) towards theta + pi/2; the steepest fall is its opposite.
  struct Case {
    // The direction is in radians, but both slopes are tangents here and become angles in the call
    // below. Gradients add as tangents, not as angles, so the expected values are built from these
    // numbers directly.
    double orientation, mainfall, crossfall;
  } cases[] = {
      {0.0, 0.03, 0.04}, {0.0, -0.05, 0.0}, {kPi / 2, 0.05, 0.0}, // falling due west
      {3 * kPi / 2, 0.05, 0.0},                                  // falling due east
      {0.0, 0.0, -0.05},                                         // due east with B exactly 0
      {1.0, -0.01, 0.07}, {4.0, 0.02, -0.02}, {0.0, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.mainfall << " " << c.crossfall);
    CGeoPlane plane;
    plane.SetSlopingPlane({500, 700, 20}, c.orientation, std::atan(c.mainfall), std::atan(c.crossfall));
    // For the case 0, 0.03, 0.04 this gives gE = 0.04 and gN = 0.03, so g is 0.05. The fall then
    // points to atan2(-0.04, -0.03) = -2.214, which becomes 4.069 after a full turn is added.
    double gE = c.mainfall * std::sin(c.orientation) + c.crossfall * std::sin(c.orientation + kPi / 2);
    double gN = c.mainfall * std::cos(c.orientation) + c.crossfall * std::cos(c.orientation + kPi / 2);
    double g = std::hypot(gE, gN);
    // A level plane has no steepest direction, and the class reports exactly 0 for it. The formula
    // below would not: atan2 of two negative zeros is -pi, which would turn into pi.
    if (g < 1e-15) {
      EXPECT_EQ(plane.MaxFall(), 0.0);
      EXPECT_EQ(plane.MaxFallDirection(), 0.0);
      continue;
    }
    double expected = std::atan2(-gE, -gN);
    // atan2 answers between -pi and pi, while the plane reports directions from 0 up to a full
    // turn. A fall due west comes out as -pi/2 and has to be compared as 3*pi/2.
    if (expected < 0) expected += 2 * kPi;
    EXPECT_NEAR(plane.MaxFall(), -std::atan(g), 1e-9);
    EXPECT_NEAR(plane.MaxFallDirection(), expected, 1e-9);
    // Looking along the steepest direction must give the steepest fall itself, which ties SlopeAt
    // to MaxFall and MaxFallDirection.
    EXPECT_NEAR(plane.SlopeAt(expected), -std::atan(g), 1e-9);
    // Along the plane's own directions its slopes come back.
    EXPECT_NEAR(plane.SlopeAt(c.orientation), std::atan(c.mainfall), 1e-9);
  }
}

TEST(CGeoPlaneTest, SlopingPlaneWithAnUnsetInputKeepsItsEquation) {
  CGeoPlane plane;
  plane.SetSlopingPlane({0, 0, 10}, 0, 0.1, 0);
  double before[4], after[4];
  plane.GetPlaneParameters(before[0], before[1], before[2], before[3]);
  // The null main slope does not raise an error. The old equation survives, so PlaneZ would still
  // answer, but the plane stops being useful and SlopeAt gives null. Callers therefore have to ask
  // IsAUsefulSurface and not judge by the equation.
  plane.SetSlopingPlane({0, 0, 10}, 0, geo_null, 0);
  plane.GetPlaneParameters(after[0], after[1], after[2], after[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], after[i]);
  EXPECT_EQ(plane.Method(), geoplane_Sloping);
  EXPECT_EQ(plane.IsAUsefulSurface(), 0);
  EXPECT_TRUE(geo_is_null(plane.SlopeAt(0)));
}

TEST(CGeoPlaneTest, GridTransform) {
  // A flat plane turned by 0.1 becomes a sloping plane along 0.1 with zero slopes.
  const geo_nee origin{0, 0, 0};
  CGeo7PTrans turn(origin, 0.1);
  CGeoPlane plane;
  plane.SetFlatPlane({100, 0, 50});
  plane.SetPerimeter(PlaneSquare());
  plane.GridTransform(turn);
  EXPECT_EQ(plane.Method(), geoplane_Sloping);
  EXPECT_DOUBLE_EQ(plane.MainfallOrientation(), 0.1);
  EXPECT_EQ(plane.Mainfall(), 0.0);
  EXPECT_EQ(plane.Crossfall(), 0.0);
  // The reference point is sent through the same transformation separately, so the test compares
  // the plane with the transformation itself and not with rotation formulas of its own.
  geo_nee moved{100, 0, 50};
  turn.Transform(moved);
  EXPECT_DOUBLE_EQ(plane.PointOnSurface().northing, moved.northing);
  EXPECT_DOUBLE_EQ(plane.PointOnSurface().easting, moved.easting);
  // A turn in plan does not tilt a level plane, so an arbitrary position must still give 50.
  EXPECT_NEAR(PlaneZ(plane, 3, 4), 50, 1e-9);
  // This is the second vertex of PlaneSquare, the one GetAt(1) returns. It lies off the origin, so
  // the turn really changes its northing.
  geo_nee corner{0, 100, 51};
  turn.Transform(corner);
  EXPECT_DOUBLE_EQ(plane.Perimeter().GetAt(1).Northing(), corner.northing);

  // The slopes keep their values; their directions turn with the plane.
  CGeoPlane sloping;
  sloping.SetSlopingPlane({0, 0, 0}, 0.0, std::atan(0.02), 0.0);
  sloping.GridTransform(turn);
  EXPECT_DOUBLE_EQ(sloping.MainfallOrientation(), 0.1);
  EXPECT_NEAR(sloping.MaxFallDirection(), kPi + 0.1, 1e-12);

  // A plane that has no plane yet only has its perimeter moved.
  CGeoPlane none;
  none.SetPerimeter(PlaneSquare());
  none.GridTransform(turn);
  EXPECT_EQ(none.Method(), geoplane_NoPlane);
  // The orientation must stay null. Adding the turn of 0.1 to an unset value would make it look
  // like a real direction.
  EXPECT_TRUE(geo_is_null(none.MainfallOrientation()));
  EXPECT_DOUBLE_EQ(none.Perimeter().GetAt(1).Northing(), corner.northing);
}

TEST(CGeoPlaneTest, CopyAndAssignment) {
  CGeoPlane a;
  a.SetSlopingPlane({1, 2, 3}, 0.5, 0.01, -0.02);
  a.SetPerimeter(PlaneSquare());
  a.SetGridInterval(4, 6);
  a.SetCutFillRatio(1.5);
  a.SetExtraImportVolume(12);
  a.SetGridColor(0x123456);
  a.SetName(u"Pad");
  a.SetDescription(u"Building pad");
  // The flag is cleared on the source so that the two ways of copying can be told apart at the
  // end.
  a.SetModifiedFlag(0);

  CGeoPlane b(a);
  CGeoPlane c;
  c = a;
  for (const CGeoPlane *p : {&b, &c}) {
    EXPECT_EQ(p->Method(), geoplane_Sloping);
    EXPECT_EQ(p->MainfallOrientation(), 0.5);
    EXPECT_EQ(p->MaxFall(), a.MaxFall());
    EXPECT_EQ(p->GridIntervalCross(), 6.0);
    EXPECT_EQ(p->CutFillRatio(), 1.5);
    EXPECT_EQ(p->ExtraImportVolume(), 12.0);
    EXPECT_EQ(p->GridColor(), 0x123456u);
    EXPECT_EQ(p->Name(), u"Pad");
    EXPECT_EQ(p->Description(), u"Building pad");
    EXPECT_EQ(p->Perimeter().GetSize(), 4);
    EXPECT_EQ(PlaneZ(*p, 10, 10), PlaneZ(a, 10, 10));
  }
  // Copy construction gives an unmodified plane here, as its source is. Assignment changes a plane
  // that already existed, so the target counts as modified even though the source does not.
  EXPECT_EQ(b.IsModified(), 0);
  EXPECT_EQ(c.IsModified(), 1);
}

// ---------------------------------------------------------------------------------------------
// The file

class CGeoPlaneFileTest : public FolderTest {
protected:
  // A flat plane at (1000, 2000, 50) with the 4-vertex square perimeter.
  static CGeoPlane FlatWithSquare() {
    CGeoPlane plane;
    plane.SetFlatPlane({1000, 2000, 50});
    plane.SetPerimeter(PlaneSquare());
    plane.SetGridInterval(10, geo_null);
    // The ratio and the volume differ from the defaults of 1.0 and 0.0, so a reader that skipped
    // them would be noticed.
    plane.SetCutFillRatio(1.25);
    plane.SetExtraImportVolume(-7.5);
    plane.SetName(u"Pad A");
    plane.SetDescription(u"Level pad");
    return plane;
  }
};

TEST_F(CGeoPlaneFileTest, FlatPlaneWithFourVerticesByteForByte) {
  CGeoPlane plane = FlatWithSquare();
  geoplane_Error error = geoplane_NoError;
  const std::u16string path = Path("pad.flx");
  ASSERT_EQ(plane.Write(path.c_str(), &error), 1);
  // A successful write clears the modified flag, and the plane remembers the path it was written
  // to.
  EXPECT_EQ(plane.IsModified(), 0);
  EXPECT_EQ(plane.FilePath(), path.c_str());

  Bytes f = Load(path);
  // The size is the sum of a 428-byte header, 36 bytes of general parameters, 24 for the flat
  // record and 2412 for one perimeter chunk.
  ASSERT_EQ(f.size(), 2900u);
  // The string is built up to the first NUL, so this also checks that the magic text is terminated
  // inside its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data())), "Varnel FLX");
  EXPECT_EQ(Get32(f, 16), 1u);
  EXPECT_EQ(Get32(f, 20), 4u);
  // The name field holds 33 units of 2 bytes: 32 for text and one for the terminator. It runs from
  // 30 to 96, where the directory count follows.
  EXPECT_EQ(Get16(f, 28), 33u);
  EXPECT_EQ(Get16(f, 30), u'P');
  EXPECT_EQ(Get16(f, 30 + 2 * 5), 0u);
  // The directory has 20 entries of 10 bytes, used or not. They fill 98 to 298, and the
  // description starts right after them.
  EXPECT_EQ(Get16(f, 96), 20u);
  EXPECT_EQ(Get16(f, 298), u'L');
  // Each row is the type, size and offset of an entry: general parameters, flat plane, perimeter.
  // The records lie back to back, so an offset plus its size gives the next offset, as in 428 + 36
  // = 464. The chunk size of 2412 is a 12-byte head plus 100 slots of 24 bytes.
  const uint32_t entries[3][3] = {{4, 36, 428}, {2, 24, 464}, {5, 2412, 488}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Get16(f, 98 + 10 * i), entries[i][0]);
    EXPECT_EQ(Get32(f, 100 + 10 * i), entries[i][1]);
    EXPECT_EQ(Get32(f, 104 + 10 * i), entries[i][2]);
  }
  for (size_t at = 98 + 30; at < 298; ++at) EXPECT_EQ(f[at], 0) << at; // unused entries
  // General parameters: interval, ratio, volume, flags, cross interval (unset: the interval).
  EXPECT_EQ(GetF64(f, 428), 10.0);
  EXPECT_EQ(GetF64(f, 436), 1.25);
  EXPECT_EQ(GetF64(f, 444), -7.5);
  EXPECT_EQ(Get32(f, 452), 3u);
  EXPECT_EQ(GetF64(f, 456), 10.0);
  // Flat record: northing, easting, elevation.
  EXPECT_EQ(GetF64(f, 464), 1000.0);
  EXPECT_EQ(GetF64(f, 472), 2000.0);
  EXPECT_EQ(GetF64(f, 480), 50.0);
  // One chunk: no next, no previous, 4 vertices, then 96 zero slots.
  EXPECT_EQ(Get32(f, 488), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(f, 492), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(f, 496), 4u);
  EXPECT_EQ(GetF64(f, 500 + 24 + 8), 100.0); // easting of the second vertex
  EXPECT_EQ(GetF64(f, 500 + 3 * 24 + 16), 53.0);
  // ASSERT stops at the first nonzero byte, where EXPECT could report thousands of them.
  for (size_t at = 500 + 4 * 24; at < f.size(); ++at) ASSERT_EQ(f[at], 0) << at;

  CGeoPlane back;
  error = geoplane_NoError;
  ASSERT_EQ(back.Read(path.c_str(), &error), 1);
  EXPECT_EQ(error, geoplane_NoError);
  EXPECT_EQ(back.Method(), geoplane_Flat);
  EXPECT_EQ(back.Elevation(), 50.0);
  EXPECT_EQ(back.PointOnSurface().northing, 1000.0);
  EXPECT_EQ(back.GridInterval(), 10.0);
  EXPECT_EQ(back.GridIntervalCross(), 10.0);
  EXPECT_EQ(back.CutFillRatio(), 1.25);
  EXPECT_EQ(back.ExtraImportVolume(), -7.5);
  EXPECT_EQ(back.Flags(), 3u);
  EXPECT_EQ(back.Name(), u"Pad A");
  EXPECT_EQ(back.Description(), u"Level pad");
  EXPECT_EQ(back.IsModified(), 0);
  ASSERT_EQ(back.Perimeter().GetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.Perimeter().GetAt(i).Grid().northing, plane.Perimeter().GetAt(i).Grid().northing);
    EXPECT_EQ(back.Perimeter().GetAt(i).Grid().elevation, plane.Perimeter().GetAt(i).Grid().elevation);
  }

  // The buffers match the fields of the file: 32 units of name and 64 of description, with one
  // more in each for the terminator.
  WCHAR name[33], description[65];
  ASSERT_EQ(geoplane_GetInternalName(path.c_str(), name, description), 1);
  EXPECT_EQ(std::u16string(name), u"Pad A");
  EXPECT_EQ(std::u16string(description), u"Level pad");
  EXPECT_EQ(geoplane_GetInternalName(Path("none.flx").c_str(), name, description), 0);
}

TEST_F(CGeoPlaneFileTest, SlopingPlaneWith250VerticesMakesThreeChunks) {
  CGeoPlane plane;
  plane.SetSlopingPlane({1000, 2000, 50}, 0.3, 0.01, -0.02);
  plane.SetPerimeter(PlaneSquare(250));
  plane.SetGridInterval(5, 8);
  plane.SetActive(0);
  plane.SetName(std::u16string(40, u'n').c_str()); // kept whole in memory, cut in the file
  const std::u16string path = Path("big.flx");
  ASSERT_EQ(plane.Write(path.c_str(), nullptr), 1);

  Bytes f = Load(path);
  // The 250 vertices need chunks of 100, 100 and 50. The last one is written at full size although
  // half its slots are unused, so the file grows in steps of 2412 bytes.
  ASSERT_EQ(f.size(), 428u + 36 + 48 + 3 * 2412);
  // The second directory entry starts at 98 + 10 = 108. A sloping plane takes type 3 and 48 bytes
  // there, where a flat plane has type 2 and 24.
  EXPECT_EQ(Get16(f, 108), 3u); // the sloping record
  EXPECT_EQ(Get32(f, 110), 48u);
  // The direction follows the three coordinates of the reference point, hence 24 bytes into the
  // record.
  EXPECT_EQ(GetF64(f, 464 + 24), 0.3);
  const uint32_t chunk[3] = {512, 512 + 2412, 512 + 2 * 2412}, count[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    // The chunks form a doubly linked list of file offsets: 512, 2924 and 5336. The middle one
    // points both ways, and each end carries the marker for no neighbour.
    EXPECT_EQ(Get32(f, chunk[i]), i < 2 ? chunk[i + 1] : 0xFFFFFFFEu);
    EXPECT_EQ(Get32(f, chunk[i] + 4), i > 0 ? chunk[i - 1] : 0xFFFFFFFEu);
    EXPECT_EQ(Get32(f, chunk[i] + 8), count[i]);
  }

  CGeoPlane back;
  ASSERT_EQ(back.Read(path.c_str(), nullptr), 1);
  EXPECT_EQ(back.Method(), geoplane_Sloping);
  EXPECT_EQ(back.Name(), std::u16string(32, u'n').c_str());
  EXPECT_EQ(back.MainfallOrientation(), 0.3);
  EXPECT_EQ(back.Mainfall(), 0.01);
  EXPECT_EQ(back.Crossfall(), -0.02);
  EXPECT_EQ(back.MaxFall(), plane.MaxFall());
  EXPECT_EQ(back.GridIntervalCross(), 8.0);
  EXPECT_EQ(back.Flags(), 2u);
  // The record's six doubles are taken up by the point, the direction and the two slopes, so the
  // equation has to be rebuilt on reading. Exact equality shows that the rebuilt one does not
  // drift.
  EXPECT_EQ(PlaneZ(back, 1234, 5678), PlaneZ(plane, 1234, 5678));
  ASSERT_EQ(back.Perimeter().GetSize(), 250);
  for (int i = 0; i < 250; ++i) {
    geo_nee a = back.Perimeter().GetAt(i).Grid(), b = plane.Perimeter().GetAt(i).Grid();
    // Comparing bytes is stricter than comparing doubles with ==, which would accept -0.0 for 0.0.
    ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << i;
  }
  // Written again, the file is the same.
  ASSERT_EQ(back.Write(Path("again.flx").c_str(), nullptr), 1);
  EXPECT_EQ(Load(Path("again.flx")), f);
}

TEST_F(CGeoPlaneFileTest, OlderVersionsReadWhatTheyHold) {
  CGeoPlane plane = FlatWithSquare();
  // The cross interval differs from the main one, and the plane is made inactive, so that the
  // fallbacks for older versions (cross 10, flags 3) differ from the stored values (12 and 2).
  plane.SetGridInterval(10, 12);
  plane.SetActive(0);
  const std::u16string path = Path("old.flx");
  ASSERT_EQ(plane.Write(path.c_str(), nullptr), 1);
  const Bytes written = Load(path);

  // Every row lists what a reader may take from that minor version. Version 1 adds the ratio and
  // the volume, 2 the flags, 3 the cross interval and 4 the description; what a version lacks gets
  // its default.
  struct Case {
    uint32_t minor;
    double ratio;
    uint32_t flags;
    double cross;
    const char16_t *description;
  } cases[] = {
      {0, 1.0, 3, 10.0, u""}, {1, 1.25, 3, 10.0, u""}, {2, 1.25, 2, 10.0, u""},
      {3, 1.25, 2, 12.0, u""}, {4, 1.25, 2, 12.0, u"Level pad"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.minor);
    Bytes f = written;
    // Just the version number changes. The newer fields still hold their values in the file, and
    // the reader must leave them unused.
    Put32(f, 20, c.minor);
    Save(path, f);
    CGeoPlane back;
    ASSERT_EQ(back.Read(path.c_str(), nullptr), 1);
    EXPECT_EQ(back.GridInterval(), 10.0);
    EXPECT_EQ(back.CutFillRatio(), c.ratio);
    // The import volume arrived together with the ratio, so a ratio at its default of 1.0 means
    // the volume is at its default too.
    EXPECT_EQ(back.ExtraImportVolume(), c.ratio == 1.0 ? 0.0 : -7.5);
    EXPECT_EQ(back.Flags(), c.flags);
    EXPECT_EQ(back.GridIntervalCross(), c.cross);
    EXPECT_EQ(back.Description(), c.description);
  }

  // Without general parameters (the entry's type unknown to the reader) both intervals are
  // 100 ft; an unknown section is skipped.
  Bytes f = written;
  // Offset 98 is the type of the first directory entry, which normally is 4. The entries after it
  // must still be read, as the flat method below confirms.
  Put16(f, 98, 9);
  Save(path, f);
  CGeoPlane back;
  ASSERT_EQ(back.Read(path.c_str(), nullptr), 1);
  EXPECT_EQ(back.GridInterval(), 30.48);
  EXPECT_EQ(back.GridIntervalCross(), 30.48);
  EXPECT_EQ(back.Method(), geoplane_Flat);
}

TEST_F(CGeoPlaneFileTest, ReadingReplacesTheWholePlane) {
  // A file without a perimeter or a plane record leaves nothing of the plane read into.
  CGeoPlane bare;
  bare.SetGridInterval(3, geo_null);
  ASSERT_EQ(bare.Write(Path("bare.flx").c_str(), nullptr), 1);
  // The file is the 428-byte header and the 36 bytes of general parameters. With no plane and no
  // vertices, neither of the other records is written.
  EXPECT_EQ(Load(Path("bare.flx")).size(), 464u);
  CGeoPlane plane = FlatWithSquare();
  ASSERT_EQ(plane.Read(Path("bare.flx").c_str(), nullptr), 1);
  EXPECT_EQ(plane.Method(), geoplane_NoPlane);
  EXPECT_EQ(plane.Perimeter().GetSize(), 0);
  EXPECT_EQ(plane.GridInterval(), 3.0);
  double A, B, C, D;
  plane.GetPlaneParameters(A, B, C, D);
  EXPECT_TRUE(geo_is_null(A) && geo_is_null(D));
  // The empty name in the file replaces "Pad A" as well; old values are not kept where the file
  // has nothing to say.
  EXPECT_EQ(plane.Name(), u"");
}

TEST_F(CGeoPlaneFileTest, EveryTruncationIsRefused) {
  CGeoPlane plane = FlatWithSquare();
  const std::u16string good = Path("good.flx"), cut = Path("cut.flx");
  ASSERT_EQ(plane.Write(good.c_str(), nullptr), 1);
  const Bytes f = Load(good);
  // The cuts include those in the zero slots after the fourth vertex, from byte 596 on. No vertex
  // is lost there, yet the chunk must be present at its full size.
  for (size_t n = 0; n < f.size(); ++n) {
    Save(cut, Bytes(f.begin(), f.begin() + n));
    CGeoPlane back;
    geoplane_Error error = geoplane_NoError;
    ASSERT_EQ(back.Read(cut.c_str(), &error), 0) << n;
    ASSERT_EQ(error, geoplane_BadFile) << n;
    // A refused read must not leave a half-filled plane, even when the cut comes after a complete
    // flat record.
    ASSERT_EQ(back.Method(), geoplane_NoPlane) << n;
  }
  CGeoPlane back;
  geoplane_Error error = geoplane_NoError;
  EXPECT_EQ(back.Read(Path("missing.flx").c_str(), &error), 0);
  EXPECT_EQ(error, geoplane_BadFile);
}

TEST_F(CGeoPlaneFileTest, DamagedFilesAreRefused) {
  CGeoPlane plane = FlatWithSquare();
  plane.SetPerimeter(PlaneSquare(150)); // two chunks: 488 and 2900
  const std::u16string path = Path("bad.flx");
  ASSERT_EQ(plane.Write(path.c_str(), nullptr), 1);
  const Bytes good = Load(path);
  ASSERT_EQ(good.size(), 488u + 2 * 2412);

  // The offsets follow the layout checked above: entry sizes at 100, 110 and 120, entry offsets at
  // 104, 114 and 124, chunk heads at 488 and 2900 with the next link first and the count 8 bytes
  // in. Some damages are off by little: size - 23 leaves 23 bytes for a 24-byte record, and a link
  // to size - 100 starts inside the file but has no room for a chunk.
  struct Damage {
    const char *what;
    void (*apply)(Bytes &);
  } damages[] = {
      {"magic", [](Bytes &b) { b[7] = 'T'; }},
      {"magic without NUL", [](Bytes &b) { memset(b.data(), 'V', 16); }},
      {"name size", [](Bytes &b) { Put16(b, 28, 34); }},
      {"directory count", [](Bytes &b) { Put16(b, 96, 21); }},
      {"directory count huge", [](Bytes &b) { Put16(b, 96, 0xFFFF); }},
      {"general entry size", [](Bytes &b) { Put32(b, 100, 37); }},
      {"general entry size short", [](Bytes &b) { Put32(b, 100, 8); }},
      {"flat entry size", [](Bytes &b) { Put32(b, 110, 48); }},
      {"flat offset outside", [](Bytes &b) { Put32(b, 114, 0xFFFFFFF0u); }},
      {"flat offset at the end", [](Bytes &b) { Put32(b, 114, uint32_t(b.size()) - 23); }},
      {"chunk entry size", [](Bytes &b) { Put32(b, 120, 2400); }},
      {"chunk offset outside", [](Bytes &b) { Put32(b, 124, uint32_t(b.size())); }},
      {"chunk count above 100", [](Bytes &b) { Put32(b, 488 + 8, 101); }},
      {"chunk count huge", [](Bytes &b) { Put32(b, 2900 + 8, 0xFFFFFFFFu); }},
      {"next outside", [](Bytes &b) { Put32(b, 488, uint32_t(b.size()) - 100); }},
      {"next far outside", [](Bytes &b) { Put32(b, 488, 0x7FFFFFFFu); }},
      {"next to itself", [](Bytes &b) { Put32(b, 488, 488); }},
      {"loop of two", [](Bytes &b) { Put32(b, 2900, 488); }},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    // Every damage starts from a fresh copy, so a refusal can be put down to that single change.
    // The two loop cases also need the reader to stop by itself, since following the links would
    // never end.
    Bytes f = good;
    d.apply(f);
    Save(path, f);
    CGeoPlane back;
    geoplane_Error error = geoplane_NoError;
    EXPECT_EQ(back.Read(path.c_str(), &error), 0);
    EXPECT_EQ(error, geoplane_BadFile);
    EXPECT_EQ(back.Method(), geoplane_NoPlane);
    EXPECT_EQ(back.IsAUsefulSurface(), 0);
  }
}

TEST_F(CGeoPlaneFileTest, AFailedWriteLeavesTheTargetAsItWas) {
  CGeoPlane plane = FlatWithSquare();
  geoplane_Error error = geoplane_NoError;
  EXPECT_EQ(plane.Write(Path("no/such/folder/x.flx").c_str(), &error), 0);
  EXPECT_EQ(error, geoplane_CannotCreate);
  // The plane was not saved, so it must stay marked as modified.
  EXPECT_EQ(plane.IsModified(), 1);

  // A folder in the target's place cannot be replaced: error 3, and the folder stays.
  const std::u16string folder = Path("taken.flx");
  ASSERT_EQ(mkdir(platform::Utf16ToUtf8(folder).c_str(), 0700), 0);
  // The file inside lets the test check later that the folder was left with its contents, not
  // removed and made again.
  Save(Path("taken.flx/inside"), Bytes{1, 2, 3});
  error = geoplane_NoError;
  EXPECT_EQ(plane.Write(folder.c_str(), &error), 0);
  EXPECT_EQ(error, geoplane_CannotCreate);
  EXPECT_TRUE(platform::IsDirectoryPath(folder.c_str()));
  EXPECT_EQ(Load(Path("taken.flx/inside")), (Bytes{1, 2, 3}));
  // Nothing is left beside it.
  size_t entries = 0;
  // Whatever else lies in the test folder is counted, so a temporary file left behind by the
  // failed write would show.
  for (auto &e : std::filesystem::directory_iterator(m_folder.Native())) entries += e.path().filename() != "taken.flx";
  EXPECT_EQ(entries, 0u);
}

// The diagnostic goes to the temporary folder and does not follow a link planted there.
TEST_F(CGeoPlaneFileTest, WritePlaneParameters) {
  const char *old = getenv("TMPDIR");
  // The value is copied first because setenv may invalidate the pointer from getenv. Afterwards
  // the pointer just tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", m_folder.Native().c_str(), 1);

  CGeoPlane plane;
  plane.SetFlatPlane({0, 0, 50});
  // The argument 0 starts the file anew and 1 appends to it, so this pair of calls leaves two
  // blocks and the later call with 0 leaves one.
  plane.WritePlaneParameters(0);
  plane.WritePlaneParameters(1);
  // The lines are A, B, C and D in turn, each 10 characters wide with 6 decimals.
  const std::string once = "  0.000000\n  0.000000\n -1.000000\n 50.000000\n";
  Bytes text = Load(Path("planes.txt"));
  EXPECT_EQ(std::string(text.begin(), text.end()), once + once);
  plane.WritePlaneParameters(0);
  text = Load(Path("planes.txt"));
  EXPECT_EQ(std::string(text.begin(), text.end()), once);

  // The real file has to go first, as a link cannot be created under a name that exists.
  std::filesystem::remove(m_folder.File("planes.txt"));
  Save(Path("victim"), Bytes{'k', 'e', 'e', 'p'});
  std::filesystem::create_symlink(m_folder.File("victim"), m_folder.File("planes.txt"));
  // Both modes are tried, because starting anew would empty the link's target and appending would
  // lengthen it.
  plane.WritePlaneParameters(0);
  plane.WritePlaneParameters(1);
  EXPECT_EQ(Load(Path("victim")), (Bytes{'k', 'e', 'e', 'p'}));

  // The environment belongs to the whole process, so later tests would see the change. An unset
  // variable is removed again, not set to an empty text. The checks above are EXPECTs, so a failed
  // one still gets here.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

} // namespace
