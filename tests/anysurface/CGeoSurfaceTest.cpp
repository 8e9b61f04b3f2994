// The surface holder: ownership, probing and reading every kind of file, writing, colours,
// extents, the remembered last file, default positions and the conversions to a TIN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/File.h"
#include "platform/Progress.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

using namespace platform;

// Exercises the surface holder from ownership through file reading and writing to the conversions
// into a TIN. Small planes, TINs and grids are built with bare new and handed to a CGeoSurface,
// which deletes what it still holds at its end; a surface detached with Set(nullptr) stays with
// the test. A holder built with a registry key opens the file remembered there and stores its own
// path when destroyed, so those tests close a block before they look at the value. The fixture
// supplies the folder, the in-memory registry and raw access to that value, so expected bytes are
// built independently of the holder.
constexpr const WCHAR *kKey = u"Software\\Tests\\Holder";

// Corners are given northing first, so the ring runs (0, 0), east to (0, size), north-east to
// (size, size) and back to (size, 0). Four vertices are enough; the first is not repeated.
CGeoPolyLine Square(double size = 100) {
  const geo_nee v[4] = {{0, 0, 0}, {0, size, 0}, {size, size, 0}, {size, 0, 0}};
  return CGeoPolyLine(v, 4, true);
}

// A flat plane at elevation 50 over a 100 m square whose south-west corner is at (0, 0).
CGeoPlane *FlatPlane(double z = 50) {
  // The caller owns the result and has to give it to a holder or delete it.
  auto *plane = new CGeoPlane;
  // The reference point is the middle of the square from Square(); DefaultPositionByKind expects
  // exactly this point back.
  plane->SetFlatPlane({50, 50, z});
  plane->SetPerimeter(Square());
  plane->SetGridInterval(10, geo_null);
  plane->SetName(u"Pad");
  plane->SetDescription(u"Level pad");
  return plane;
}

// The 3 m square with a 1 m square hole, as a TIN.
CGeoTIN *HoledTin() {
  auto *tin = new CGeoTIN;
  const std::vector<geo_nee> corners = SquareWithHole();
  // The list holds three corners per triangle, hence the division by 3. The result is not checked
  // here; DefaultPositionByKind asserts it for the same corners.
  tin->CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.001, nullptr);
  tin->SetName(u"Holed");
  tin->SetDescription(u"Square with a hole");
  return tin;
}

// Four columns by three rows with elevations 10 + c + r, so they run from 10 at (0, 0) to 10 + 3 +
// 2 = 15 at (3, 2). ExtentsByKind relies on those two values.
CGeoZGrid *SmallGrid() {
  auto *grid = new CGeoZGrid;
  grid->SetGrid(1000.0, 2000.0, 0.0, 2.0, 4, 3);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) {
      // Small whole numbers are exact in a float, so the tests can compare them as doubles without
      // a tolerance.
      const float z = 10.0f + c + r;
      grid->SetValue(c, r, &z, nullptr, nullptr, nullptr, nullptr);
    }
  grid->SetName(u"Grid");
  grid->SetDescription(u"Cells");
  return grid;
}

// A surface that records its destruction.
struct CountedPlane : CGeoPlane {
  // The counter is borrowed, not owned: it must outlive every plane that points to it, so the
  // tests declare it before the holders.
  explicit CountedPlane(int *deaths) : m_deaths(deaths) {}
  ~CountedPlane() override { ++*m_deaths; }
  int *m_deaths;
};

class CGeoSurfaceTest : public FolderTest {
protected:
  void SetUp() override {
    // The tests write below HKEY_LOCAL_MACHINE, so the in-memory mode is switched on before
    // anything else in every test.
    RegistrySetInMemory(true);
    FolderTest::SetUp();
  }

  static void SaveText(const std::u16string &path, const std::string &text) { WriteAll(NativePath(path), text); }
  // Creates the key when it is absent, so a value can be planted before any holder has run. The
  // type is a parameter so that a value of the wrong registry type can be stored too. Returns the
  // first failing code.
  static LONG SetLastUsed(const std::vector<BYTE> &bytes, DWORD type = REG_BINARY) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, u"Last used", 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc;
  }
  // Returns the raw bytes of the value. A missing key, a missing value and a value of zero bytes
  // all give an empty vector, so a test that must tell them apart has to do so itself.
  static std::vector<BYTE> GetLastUsed() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // Larger than the biggest value stored here (600 bytes), so the query does not fail for lack
    // of room.
    std::vector<BYTE> bytes(2048);
    DWORD size = static_cast<DWORD>(bytes.size());
    const LONG rc = RegQueryValueExW(key, u"Last used", nullptr, nullptr, bytes.data(), &size);
    RegCloseKey(key);
    bytes.resize(rc == ERROR_SUCCESS ? size : 0);
    return bytes;
  }
  // The 522-byte value of a path: UTF-16LE, NUL, zeros.
  static std::vector<BYTE> LastUsedValue(const std::u16string &path) {
    // 522 bytes are 261 UTF-16 units: 260 characters and the NUL. The loop below does not check
    // the length, so a path passed in must have at most 260 units to keep its terminator.
    std::vector<BYTE> bytes(522, 0);
    for (size_t i = 0; i < path.size(); ++i) {
      // Low byte first: 'p' (0x70) becomes 70 00.
      bytes[2 * i] = static_cast<BYTE>(path[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<BYTE>(path[i] >> 8);
    }
    return bytes;
  }
};

TEST_F(CGeoSurfaceTest, EmptyHolder) {
  CGeoSurface holder;
  EXPECT_EQ(holder.Type(), geosurf_None);
  EXPECT_EQ(holder.Child(), nullptr);
  EXPECT_TRUE(holder.Name().IsEmpty());
  EXPECT_TRUE(holder.Description().IsEmpty());
  EXPECT_TRUE(holder.FilePath().IsEmpty());
  EXPECT_EQ(std::u16string(holder.FileExtension()), u"");
  EXPECT_FALSE(holder.CanBeIsolated());
  EXPECT_EQ(holder.IsAUsefulSurface(), 0);
  for (double v : {holder.MinEasting(), holder.MinNorthing(), holder.MaxEasting(), holder.MaxNorthing(),
                   holder.MinElevation(), holder.MaxElevation()})
    EXPECT_TRUE(geo_is_null(v));
  EXPECT_EQ(holder.SurfaceIsVisible(), 1);
  EXPECT_EQ(holder.PlanColor(), 0x00FFFFFFu);
  EXPECT_EQ(holder.PerimeterColor(), 0x00FFFFFFu);
  geosurf_Error error = geosurf_NoError;
  // Writing an empty holder fails through the return value alone; the error keeps the value it
  // had, so callers must test the result and not the error.
  EXPECT_EQ(holder.Write(Path("none.flx").c_str(), &error), 0);
  EXPECT_EQ(error, geosurf_NoError);
  // Starts away from zero so that the zeros below are seen to come from the call.
  CGeoPoint position(7, 8, 9);
  holder.DefaultPositionOnSurface(position, nullptr);
  EXPECT_EQ(position.Northing(), 0);
  EXPECT_EQ(position.Easting(), 0);
  EXPECT_EQ(position.Elevation(), 0);
}

TEST_F(CGeoSurfaceTest, ReadsEachKindByProbingAndWritesItBack) {
  // The pointer is owned by the writer made in the loop, and by nobody before that.
  struct Case {
    CGeoSurfaceImpl *surface;
    const char *file;
    geosurf_SurfaceType kind;
  };
  const Case cases[] = {{HoledTin(), "holed.tix", geosurf_TIN},
                        {FlatPlane(), "pad.flx", geosurf_Plane},
                        {SmallGrid(), "cells.grx", geosurf_ZGrid}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Takes over the surface until the end of this round, which is why c.surface can still be
    // asked for its extension further down.
    CGeoSurface writer(c.surface, c.kind);
    const std::u16string first = Path(std::string("first-") + c.file);
    geosurf_Error error = geosurf_NoError;
    ASSERT_EQ(writer.Write(first.c_str(), &error), 1);
    // A successful write makes the written file the holder's path;
    // FailingWriterKeepsThePathAndReportsTheError covers the opposite.
    EXPECT_EQ(writer.FilePath(), CString(first));

    // Room for 32 and 64 characters, each with its NUL.
    WCHAR name[33] = {}, description[65] = {};
    geosurf_SurfaceType kind = geosurf_None;
    ASSERT_EQ(geosurf_GetNameAndType(first.c_str(), name, description, kind), 1);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(CString(name), writer.Name());
    EXPECT_EQ(CString(description), writer.Description());

    CGeoSurface reader;
    ASSERT_EQ(reader.Read(first.c_str(), &error), 1);
    EXPECT_EQ(reader.Type(), c.kind);
    EXPECT_EQ(reader.Name(), writer.Name());
    EXPECT_EQ(reader.Description(), writer.Description());
    EXPECT_EQ(reader.FilePath(), CString(first));
    EXPECT_EQ(std::u16string(reader.FileExtension()), std::u16string(c.surface->GetFileExtension()));

    // Written back by the reader, the file is the same byte for byte.
    const std::u16string second = Path(std::string("second-") + c.file);
    ASSERT_EQ(reader.Write(second.c_str(), &error), 1);
    const std::string bytesA = ReadAll(NativePath(first)), bytesB = ReadAll(NativePath(second));
    if (c.kind != geosurf_ZGrid) EXPECT_TRUE(bytesA == bytesB);
    else EXPECT_EQ(bytesA.size(), bytesB.size()); // the grid file carries its update times
  }
}

TEST_F(CGeoSurfaceTest, FileThatNoKindAcceptsKeepsTheSurface) {
  const std::u16string text = Path("notes.txt");
  SaveText(text, "Varnel notes, not a surface\n");
  // The outputs start with other values, so the kind below is seen to be reset to geosurf_None by
  // the failed probe.
  WCHAR name[33] = u"x", description[65] = u"y";
  geosurf_SurfaceType kind = geosurf_TIN;
  EXPECT_EQ(geosurf_GetNameAndType(text.c_str(), name, description, kind), 0);
  EXPECT_EQ(kind, geosurf_None);

  auto *tin = new CGeoTIN;
  tin->SetName(u"Ground");
  CGeoSurface holder(tin, geosurf_TIN);
  holder.SetPlanColor(0x123456);
  geosurf_Error error = geosurf_NoError;
  // The file is probed before the current surface is given up. When no kind accepts it, the holder
  // still has the very same object, not a reloaded one.
  EXPECT_EQ(holder.Read(text.c_str(), &error), 0);
  EXPECT_EQ(error, geosurf_BadFile);
  EXPECT_EQ(holder.Child(), tin);
  EXPECT_EQ(holder.Name(), CString(u"Ground"));
  // Cleared so that the second failure has to set the error itself.
  error = geosurf_NoError;
  EXPECT_EQ(holder.Read(Path("missing.tix").c_str(), &error), 0);
  EXPECT_EQ(error, geosurf_BadFile);
  EXPECT_EQ(holder.Child(), tin);
}

TEST_F(CGeoSurfaceTest, FailingReaderEmptiesTheHolderWithItsError) {
  // A grid file whose header probes well but whose body is cut off.
  CGeoSurface writer(SmallGrid(), geosurf_ZGrid);
  const std::u16string path = Path("cut.grx");
  ASSERT_EQ(writer.Write(path.c_str(), nullptr), 1);
  // 440 bytes leave enough for the probe, which is asserted next, but not for the full read.
  // Changing the length may turn this into the refused-file case, where the old surface is kept.
  std::filesystem::resize_file(Utf16ToUtf8(path), 440);
  geosurf_SurfaceType kind = geosurf_None;
  // Name and description may be null when only the kind is wanted.
  ASSERT_EQ(geosurf_GetNameAndType(path.c_str(), nullptr, nullptr, kind), 1);

  CGeoSurface holder(FlatPlane(), geosurf_Plane);
  holder.SetPlanColor(0x0000AA);
  geosurf_Error error = geosurf_NoError;
  // Once the probe has chosen a kind, the old surface is gone even though the reader then fails:
  // the plane is not restored and the holder ends empty.
  EXPECT_EQ(holder.Read(path.c_str(), &error), 0);
  EXPECT_EQ(error, geosurf_BadFile);
  EXPECT_EQ(holder.Type(), geosurf_None);
  EXPECT_EQ(holder.PlanColor(), 0x0000AAu); // colours survive a read

  // A damaged plane file: the plane reader's own error.
  CGeoSurface planeWriter(FlatPlane(), geosurf_Plane);
  const std::u16string planePath = Path("cut.flx");
  ASSERT_EQ(planeWriter.Write(planePath.c_str(), nullptr), 1);
  std::filesystem::resize_file(Utf16ToUtf8(planePath), 470);
  error = geosurf_NoError;
  EXPECT_EQ(holder.Read(planePath.c_str(), &error), 0);
  EXPECT_EQ(error, geosurf_BadFile);
  EXPECT_EQ(holder.Type(), geosurf_None);
}

TEST_F(CGeoSurfaceTest, FailingWriterKeepsThePathAndReportsTheError) {
  const std::u16string nowhere = Path("no-such-folder/file");
  // The list type is spelled out because the elements have different pointer types, from which no
  // common type would be deduced.
  for (CGeoSurfaceImpl *surface : std::initializer_list<CGeoSurfaceImpl *>{FlatPlane(), SmallGrid(), new CGeoRoad}) {
    CGeoSurface holder(surface, surface->GetSurfaceType());
    // A recognisable path, to show that a failed write does not replace it with the new one.
    holder.SetFilePath(u"before");
    geosurf_Error error = geosurf_NoError;
    EXPECT_EQ(holder.Write(nowhere.c_str(), &error), 0);
    EXPECT_EQ(error, geosurf_CannotCreate);
    EXPECT_EQ(holder.FilePath(), CString(u"before"));
  }
}

TEST_F(CGeoSurfaceTest, ColoursAreTakenFromAndWrittenToTheSurface) {
  CGeoPlane *plane = FlatPlane();
  // A plane offers two colours for the holder's four: its grid colour serves plan, profile and
  // contour, and only the perimeter has its own.
  plane->SetGridColor(0x0000FF);
  plane->SetPerimeterColor(0x00FF00);
  CGeoSurface holder;
  holder.Set(plane, geosurf_Plane);
  EXPECT_EQ(holder.PlanColor(), 0x0000FFu);
  EXPECT_EQ(holder.ProfileColor(), 0x0000FFu);
  EXPECT_EQ(holder.ContourColor(), 0x0000FFu);
  EXPECT_EQ(holder.PerimeterColor(), 0x00FF00u);
  // The setters write through to the attached surface as well as changing the holder.
  holder.SetPlanColor(0x111111);
  holder.SetPerimeterColor(0x222222);
  EXPECT_EQ(plane->GridColor(), 0x111111u);
  EXPECT_EQ(plane->PerimeterColor(), 0x222222u);

  CGeoTIN *tin = new CGeoTIN; // 0x00FF00 triangles, 0x00FFFF contours, 0x0000FF segments
  // Reset deletes the plane, so the plane pointer must not be used from here on.
  holder.Reset();
  holder.Set(tin, geosurf_TIN);
  EXPECT_EQ(holder.PlanColor(), 0x00FF00u);
  EXPECT_EQ(holder.ProfileColor(), 0x00FF00u);
  EXPECT_EQ(holder.ContourColor(), 0x00FFFFu);
  EXPECT_EQ(holder.PerimeterColor(), 0x0000FFu);
  holder.SetContourColor(0x333333);
  EXPECT_EQ(tin->ContourColor(), 0x333333u);

  // Other kinds keep the colours.
  CGeoRoad road;
  // Set swaps the pointer without deleting the TIN that was attached, so the test has to delete it
  // below. The road lives on the stack and is only lent.
  holder.Set(&road, geosurf_Road);
  EXPECT_EQ(holder.ContourColor(), 0x333333u);
  // Detaches the road before Reset; otherwise the holder would delete an object on the stack.
  holder.Set(nullptr, geosurf_None);
  delete tin;
  // Unlike Set, Reset also puts the colours back to the white of a new holder.
  holder.Reset();
  EXPECT_EQ(holder.ContourColor(), 0x00FFFFFFu);
}

TEST_F(CGeoSurfaceTest, LentSurfaceSurvivesTheHolder) {
  int deaths = 0;
  auto *plane = new CountedPlane(&deaths);
  {
    CGeoSurface holder(plane, geosurf_Plane);
    // Detaching gives the plane back to the test, so the end of this block deletes nothing and the
    // plane can go into a second holder.
    holder.Set(nullptr, geosurf_None);
  }
  EXPECT_EQ(deaths, 0);
  {
    CGeoSurface holder(plane, geosurf_Plane);
  }
  // The second holder still had the plane when it ended, so it deleted it exactly once.
  EXPECT_EQ(deaths, 1);
}

TEST_F(CGeoSurfaceTest, CopiesShareAndCopyIsDeep) {
  int deaths = 0;
  auto *plane = new CountedPlane(&deaths);
  plane->SetFlatPlane({50, 50, 50});
  plane->SetName(u"Pad");
  CGeoSurface original(plane, geosurf_Plane);
  original.SetSurfaceVisible(0);
  {
    // The copy holds the same raw pointer, and nothing counts the sharers: each holder would
    // delete it at its end.
    CGeoSurface shared(original);
    EXPECT_EQ(shared.Child(), plane);
    EXPECT_EQ(shared.SurfaceIsVisible(), 0);
    // Assigning a holder that shares the same surface keeps it.
    shared = original;
    // The assignment must not release the old surface first, because it is also the new one.
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(shared.Child(), plane);
    // Detaches the copy before its block ends, leaving the original as the only owner. Without
    // this the plane would be deleted here and again with the original.
    shared.Set(nullptr, geosurf_None);
  }
  CGeoSurface deep;
  // Copy makes a surface of its own and takes over the holder's settings such as visibility, so
  // both holders may end without any detaching.
  deep.Copy(original);
  ASSERT_NE(deep.Child(), nullptr);
  EXPECT_NE(deep.Child(), plane);
  EXPECT_EQ(deep.Type(), geosurf_Plane);
  EXPECT_EQ(deep.Name(), CString(u"Pad"));
  EXPECT_EQ(deep.MinElevation(), 50);
  EXPECT_EQ(deep.SurfaceIsVisible(), 0);
  CGeoSurface empty;
  // Copying from an empty holder empties the target. The counter stays 0 because the counted plane
  // is still held by the original.
  deep.Copy(empty);
  EXPECT_EQ(deep.Type(), geosurf_None);
  EXPECT_EQ(deaths, 0);
}

#ifndef NDEBUG
// Locals are destroyed in reverse order: the copy deletes the plane first, and the original's
// attempt is the one that is stopped. EXPECT_DEATH runs the block in a separate process, so the
// abort does not end the test run. With NDEBUG defined the test is left out.
TEST_F(CGeoSurfaceTest, CheckingBuildsStopADoubleDelete) {
  EXPECT_DEATH(
      {
        CGeoSurface original(FlatPlane(), geosurf_Plane);
        CGeoSurface copy(original);
      },
      "deleted a second time");
}
#endif

TEST_F(CGeoSurfaceTest, ExtentsByKind) {
  CGeoSurface plane(FlatPlane(), geosurf_Plane);
  // A plane reports no plan extents even though it has a perimeter; only its elevations are known.
  EXPECT_TRUE(geo_is_null(plane.MinEasting()));
  EXPECT_TRUE(geo_is_null(plane.MaxNorthing()));
  EXPECT_EQ(plane.MinElevation(), 50);
  EXPECT_EQ(plane.MaxElevation(), 50);

  CGeoZGrid *grid = SmallGrid();
  CGeoSurface holder(grid, geosurf_ZGrid);
  EXPECT_EQ(holder.MinEasting(), grid->MinEasting());
  EXPECT_EQ(holder.MinNorthing(), grid->MinNorthing());
  EXPECT_EQ(holder.MaxEasting(), grid->MaxEasting());
  EXPECT_EQ(holder.MaxNorthing(), grid->MaxNorthing());
  EXPECT_EQ(holder.MinElevation(), 10);
  EXPECT_EQ(holder.MaxElevation(), 15);

  // A road without centre-line points has no extents.
  CGeoSurface road(new CGeoRoad, geosurf_Road);
  EXPECT_TRUE(geo_is_null(road.MinEasting()));
  EXPECT_TRUE(geo_is_null(road.MaxElevation()));
  EXPECT_TRUE(road.CanBeIsolated());
  // CanBeIsolated answers for the kind, so it is true even for an empty road, while the isolation
  // itself still fails when there is nothing to isolate.
  EXPECT_FALSE(road.IsolateSurfaceRegion(geo_nee{0, 0, 0}, 0.1, 0, 0, geo_null));
}

TEST_F(CGeoSurfaceTest, ModifiedFlagByKind) {
  CGeoSurface plane(FlatPlane(), geosurf_Plane);
  // Cleared first, so that the 1 read later comes from the setter and not from building the plane.
  plane.SetModifiedFlag(0);
  EXPECT_EQ(plane.IsModified(), 0);
  plane.SetModifiedFlag(1);
  EXPECT_EQ(plane.IsModified(), 1);
  CGeoSurface grid(SmallGrid(), geosurf_ZGrid);
  grid.SetModifiedFlag(1);
  EXPECT_EQ(grid.IsModified(), 1);
  CGeoSurface none;
  // With no surface attached the flag is not kept, and reading it gives 0.
  none.SetModifiedFlag(1);
  EXPECT_EQ(none.IsModified(), 0);
}

TEST_F(CGeoSurfaceTest, LastUsedRoundTripsThroughTheRegistry) {
  CGeoSurface writer(FlatPlane(), geosurf_Plane);
  const std::u16string path = Path("last.flx");
  ASSERT_EQ(writer.Write(path.c_str(), nullptr), 1);
  {
    // Braces are needed here: with parentheses the line would declare a function taking a CString
    // named kKey.
    CGeoSurface holder{CString(kKey)};
    EXPECT_EQ(holder.Type(), geosurf_None); // no value yet
    ASSERT_EQ(holder.Read(path.c_str(), nullptr), 1);
  }
  EXPECT_EQ(GetLastUsed(), LastUsedValue(path));
  {
    CGeoSurface holder{CString(kKey)};
    // This holder was given no path; it read the file again from the remembered one.
    EXPECT_EQ(holder.Type(), geosurf_Plane);
    EXPECT_EQ(holder.FilePath(), CString(path));
    EXPECT_EQ(holder.Name(), CString(u"Pad"));
  }
  // A holder that ends empty leaves the value as it was.
  {
    CGeoSurface holder{CString(kKey)};
    // The holder had loaded the plane from the remembered path; Reset makes it end empty, which is
    // the case where the destructor writes nothing.
    holder.Reset();
  }
  EXPECT_EQ(GetLastUsed(), LastUsedValue(path));
}

TEST_F(CGeoSurfaceTest, BadLastUsedStartsEmptyAndWritesNothing) {
  const std::u16string text = Path("notes.txt");
  SaveText(text, "plain text\n");
  // The right size, but without a terminator anywhere.
  std::vector<BYTE> noNul(522, 'a');
  // In order: no bytes, an empty path, a file that does not exist, a file no kind accepts, a path
  // without a NUL, and a value of the wrong size.
  const std::vector<std::vector<BYTE>> values = {
      {}, LastUsedValue(u""), LastUsedValue(Path("missing.flx")), LastUsedValue(text), noNul, std::vector<BYTE>(600, 0)};
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    // The second value is also stored with the wrong registry type.
    ASSERT_EQ(SetLastUsed(values[i], i == 1 ? REG_SZ : REG_BINARY), ERROR_SUCCESS);
    {
      CGeoSurface holder{CString(kKey)};
      EXPECT_EQ(holder.Type(), geosurf_None);
    }
    // Nothing was loaded, so the holder also ends empty and must leave even an unusable value byte
    // for byte as it was.
    EXPECT_EQ(GetLastUsed(), values[i]);
  }
  // No value at all.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueW(key, u"Last used");
  RegCloseKey(key);
  {
    CGeoSurface holder{CString(kKey)};
    EXPECT_EQ(holder.Type(), geosurf_None);
  }
  // The key itself still exists, so the empty result means that no value was created.
  EXPECT_TRUE(GetLastUsed().empty());
}

TEST_F(CGeoSurfaceTest, LongestPathFitsAndALongerOneIsNotStored) {
  // An earlier value is planted so that a path that is not stored can be told from one that is.
  ASSERT_EQ(SetLastUsed(LastUsedValue(u"/previous.flx")), ERROR_SUCCESS);
  // The order matters: the second round expects to find what the first one stored.
  for (size_t length : {260u, 261u}) {
    SCOPED_TRACE(length);
    std::u16string path = u"/";
    path.append(length - 1, u'p');
    {
      CGeoSurface holder{CString(kKey)};
      // A surface is needed because a holder that ends empty stores nothing. The path need not
      // exist, since it is only set and never opened for reading in this block.
      holder.Set(FlatPlane(), geosurf_Plane);
      holder.SetFilePath(CString(path));
    }
    // With 260 units the path itself is expected. With 261 the expected text is "/" and 259 times
    // 'p', which is the 260-unit path of the round before: the longer path is dropped whole, not
    // cut to fit.
    EXPECT_EQ(GetLastUsed(), LastUsedValue(length == 260 ? path : std::u16string(u"/") + std::u16string(259, u'p')));
  }
}

TEST_F(CGeoSurfaceTest, DefaultPositionByKind) {
  // A plane that is not useful gives (0, 0, 0); a useful one its reference point.
  CGeoSurface none(new CGeoPlane, geosurf_Plane);
  CGeoPoint position(1, 2, 3);
  none.DefaultPositionOnSurface(position, nullptr);
  EXPECT_EQ(position.Northing(), 0);
  EXPECT_EQ(position.Elevation(), 0);
  CGeoSurface plane(FlatPlane(), geosurf_Plane);
  plane.DefaultPositionOnSurface(position, nullptr);
  EXPECT_EQ(position.Northing(), 50);
  EXPECT_EQ(position.Easting(), 50);
  EXPECT_EQ(position.Elevation(), 50);

  // A grid: the middle of its extents at elevation 0.
  CGeoZGrid *grid = SmallGrid();
  CGeoSurface holder(grid, geosurf_ZGrid);
  holder.DefaultPositionOnSurface(position, nullptr);
  // The expected middle is taken from the grid's own extents, so the test does not depend on how
  // the origin and cell size turn into them.
  EXPECT_EQ(position.Northing(), (grid->MinNorthing() + grid->MaxNorthing()) / 2);
  EXPECT_EQ(position.Easting(), (grid->MinEasting() + grid->MaxEasting()) / 2);
  EXPECT_EQ(position.Elevation(), 0);

  // A TIN whose middle lies in its hole: the centroid of its first triangle.
  auto *tin = new CGeoTIN;
  const std::vector<geo_nee> corners = SquareWithHole();
  ASSERT_EQ(tin->CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.001, nullptr), 1);
  CGeoSurface tinHolder(tin, geosurf_TIN);
  tinHolder.DefaultPositionOnSurface(position, nullptr);
  // The TIN is owned by tinHolder, so this reference holds for the rest of the test.
  const geotin_Triangle &t = *tin->NthTriangle(0);
  double n = 0, e = 0;
  // The centroid is the mean of the three corners; each adds a third of its position.
  for (uint32_t v : t.vertex) {
    n += tin->NthPoint(v)->northing / 3;
    e += tin->NthPoint(v)->easting / 3;
  }
  EXPECT_NEAR(position.Northing(), n, 1e-12);
  EXPECT_NEAR(position.Easting(), e, 1e-12);
  // Both distances below 0.5 would put the point inside the hole, which spans 1 to 2 in each
  // direction around (1.5, 1.5).
  EXPECT_FALSE(std::abs(position.Northing() - 1.5) < 0.5 && std::abs(position.Easting() - 1.5) < 0.5);
}

TEST_F(CGeoSurfaceTest, DefaultPositionOnATinWithAnIterator) {
  // The middle of a whole square lies on it: the position is the middle of the extents.
  auto *tin = new CGeoTIN;
  // The corners lie on Z = 1 + N / 2, so the middle at N 2 has elevation 1 + 1 = 2, the value
  // expected below.
  const std::vector<geo_nee> corners = Corners({{0, 0, 1}, {4, 0, 1}, {4, 4, 3}, {0, 0, 1}, {4, 4, 3}, {0, 4, 3}});
  ASSERT_EQ(tin->CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  CGeoSurface holder(tin, geosurf_TIN);
  // Bound to the same holder and without an offset, so the elevation is that of the TIN itself.
  CGeoSurfaceIterator iterator(&holder, 0.0, 0xFFFFFFFFu, 0.001, false, false);
  CGeoPoint position;
  holder.DefaultPositionOnSurface(position, &iterator);
  EXPECT_EQ(position.Northing(), 2);
  EXPECT_EQ(position.Easting(), 2);
  EXPECT_EQ(position.Elevation(), 2);
  // A TIN without regions gives (0, 0, 0).
  CGeoSurface empty(new CGeoTIN, geosurf_TIN);
  empty.DefaultPositionOnSurface(position, nullptr);
  // The position still held 2 from the call above, so the zero shows that it was overwritten.
  EXPECT_EQ(position.Northing(), 0);
}

TEST_F(CGeoSurfaceTest, PlaneToTin) {
  // A plane rising 1:10 to the north; its perimeter repeats the first vertex at the end.
  CGeoPlane plane;
  // The slope is passed as an angle; atan(0.1) gives a rise of 0.1 m per metre.
  plane.SetSlopingPlane({0, 0, 20}, 0.0, std::atan(0.1), 0.0);
  const geo_nee v[5] = {{0, 0, 0}, {0, 30, 0}, {20, 30, 0}, {20, 0, 0}, {0, 0, 0}};
  plane.SetPerimeter(CGeoPolyLine(v, 5, true));
  CGeoTIN tin;
  // The conversion is static and works on objects of the caller; no holder is involved and nothing
  // changes owner, so both can live on the stack.
  ASSERT_TRUE(CGeoSurface::ConvertPlaneToTin(plane, tin));
  ASSERT_EQ(tin.NumberOfRegions(), 1u);
  // Five vertices went in; the repeated one is dropped, as it would form a side of zero length.
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 4u);
  EXPECT_EQ(tin.NumberOfPoints(), 4u);
  // Four corners without inner points make two triangles, together 20 x 30 = 600 square metres.
  EXPECT_EQ(tin.NumberOfTriangles(), 2u);
  EXPECT_NEAR(tin.Area(), 600, 1e-9);
  // The perimeter's own elevations are 0 and are not used: each point takes the plane's height at
  // its position, for example 20 + 0.1 x 20 = 22 at N 20.
  for (uint32_t p = 0; p < tin.NumberOfPoints(); ++p)
    EXPECT_NEAR(tin.NthPoint(p)->elevation, 20 + 0.1 * tin.NthPoint(p)->northing, 1e-9);
  // A plane that is not useful gives no TIN.
  CGeoPlane none;
  // Only the first four vertices are passed, a ring that is sound in itself, so the refusal comes
  // from the plane that was never set.
  none.SetPerimeter(CGeoPolyLine(v, 4, true));
  CGeoTIN other;
  EXPECT_FALSE(CGeoSurface::ConvertPlaneToTin(none, other));
  EXPECT_EQ(other.NumberOfTriangles(), 0u);
  // A perimeter whose sides cross, or whose vertex lies on a side that is not its own, gives
  // no TIN (the mesh generator could recurse without end on it); a vertex in the middle of a
  // straight side is kept.
  struct Ring {
    std::vector<geo_nee> corners;
    bool converts;
  };
  const Ring rings[] = {
      {{{0, 0, 0}, {0, 30, 0}, {20, 0, 0}, {20, 30, 0}}, false},              // bow-tie
      {{{0, 0, 0}, {0, 30, 0}, {20, 30, 0}, {0, 15, 0}, {20, 0, 0}}, false},  // a vertex on a side
      {{{0, 0, 0}, {0, 30, 0}, {0, 10, 0}, {20, 10, 0}}, false},              // a side folded back
      {{{0, 0, 0}, {0, 15, 0}, {0, 30, 0}, {20, 30, 0}, {20, 0, 0}}, true},   // straight through
  };
  // Each ring gets a new plane and a new TIN, so no result depends on the ring before it.
  for (const Ring &r : rings) {
    CGeoPlane shaped;
    shaped.SetFlatPlane({0, 0, 5});
    shaped.SetPerimeter(CGeoPolyLine(r.corners.data(), static_cast<int>(r.corners.size()), true));
    CGeoTIN shapedTin;
    EXPECT_EQ(r.converts, CGeoSurface::ConvertPlaneToTin(shaped, shapedTin)) << r.corners.size();
  }
  // A perimeter reaching huge but finite positions gives no TIN (and no crash of the mesh
  // generator).
  for (const geo_nee far : {geo_nee{-2.8e306, 10, 0}, geo_nee{10, 1.7e308, 0}}) {
    CGeoPlane plane2;
    plane2.SetFlatPlane({0, 0, 5});
    // The coordinates are finite doubles, but their squares and products overflow to infinity, so
    // a test for finite input alone would let them through.
    const geo_nee w[4] = {{0, 0, 0}, {0, 30, 0}, far, {20, 0, 0}};
    plane2.SetPerimeter(CGeoPolyLine(w, 4, true));
    CGeoTIN farTin;
    EXPECT_FALSE(CGeoSurface::ConvertPlaneToTin(plane2, farTin));
    EXPECT_EQ(farTin.NumberOfTriangles(), 0u);
  }
}

TEST_F(CGeoSurfaceTest, RoadAsTinTakesTheTinAndReleasesThePrevious) {
  int deaths = 0;
  CGeoSurface holder(new CountedPlane(&deaths), geosurf_Plane);
  CGeoRoad road;
  CProgressCtrl progress;
  // A range neither call would set, so that the changes below are visible.
  progress.SetRange(5, 7);
  auto *tin = new CGeoTIN;
  // With the negative value the call is refused: the progress range is reset to 0..100, but the
  // plane stays attached and the TIN still belongs to the test.
  holder.SetRoadAsTIN(&road, tin, -1.0, &progress);
  int lower = 0, upper = 0;
  progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(holder.Type(), geosurf_Plane);
  EXPECT_EQ(deaths, 0);

  // Now the holder takes the TIN and deletes the plane it had. The road is only read, so it may
  // stay on the stack.
  holder.SetRoadAsTIN(&road, tin, 0.01, &progress);
  progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 100);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(holder.Child(), tin);
  EXPECT_EQ(deaths, 1);
  // The same TIN again is kept.
  holder.SetRoadAsTIN(&road, tin, 0.01, nullptr);
  // Releasing the previous surface here would delete the TIN being set, so the same pointer has to
  // be recognised. A null progress control is accepted.
  EXPECT_EQ(holder.Child(), tin);
}

} // namespace
