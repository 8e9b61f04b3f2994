// The .lix file: its bytes, the round trip, the version gates and damaged files.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <cstring>
#include <numbers>

#include "datafiles/CLIXFile.h"
#include "foundation/GeoConstants.h"
#include "platform/ByteIO.h"
#include "tests/FileBytes.h"
#include "tests/TempFolder.h"
#include "tests/datafiles/LixFixtures.h"

namespace {

class LixFormat : public ::testing::Test {
protected:
  std::u16string Path(const std::string &name) { return m_folder.WideFile(name); }
  std::string Write(CLIXFile &f, const std::string &name) {
    lixfile_Error e = lixfile_NoError;
    EXPECT_EQ(1, f.Write(Path(name).c_str(), &e));
    return ReadAll(m_folder.File(name));
  }
  // Reads bytes as a file; the result of Read.
  int ReadBytes(const std::string &bytes, CLIXFile &f, lixfile_Error &e) {
    WriteAll(m_folder.File("in.lix"), bytes);
    return f.Read(Path("in.lix").c_str(), &e);
  }
  TempFolder m_folder;
};

TEST_F(LixFormat, EmptyFileIsTheHeaderAlone) {
  CLIXFile f;
  f.SetName(u"Empty");
  const std::string bytes = Write(f, "empty.lix");
  ASSERT_EQ(326u, bytes.size());
  EXPECT_EQ(0, memcmp(bytes.data(), "Varnel LIX\0\0\0\0\0\0", 16));
  EXPECT_EQ(1u, U32At(bytes, 16));
  EXPECT_EQ(3u, U32At(bytes, 20));
  EXPECT_EQ(33, U16At(bytes, 28));
  EXPECT_EQ(u'E', U16At(bytes, 30));
  EXPECT_EQ(20, U16At(bytes, 96));
  for (size_t at = 98; at < 326; ++at) ASSERT_EQ(0, bytes[at]) << at;
  EXPECT_EQ(0, f.IsModified());

  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("empty.lix").c_str(), &e));
  EXPECT_EQ(0, back.NumberOfLayers());
  EXPECT_EQ(CString(u"Empty"), back.Name());
}

TEST_F(LixFormat, HundredThirtyPolylinesMakeChainsOfChunks) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"Lines", 1);
  for (int i = 0; i < 130; ++i) AddPolyline(f, l, {{double(i), 0, 0}, {double(i), 10, 0}});
  const std::string s = Write(f, "130.lix");
  ASSERT_EQ(7532u, s.size());
  EXPECT_EQ(260u, U32At(s, 298));
  EXPECT_EQ(1u, U32At(s, 302));
  EXPECT_EQ(130u, U32At(s, 314));
  EXPECT_EQ(260u, U32At(s, 318));
  EXPECT_EQ(0u, U32At(s, 322));

  // Walks a chain: the record counts of its chunks, each linked both ways.
  const auto chain = [&](uint16_t type, uint16_t recordSize) {
    std::vector<uint16_t> counts;
    uint32_t at = FirstChunk(s, type), previous = 0xFFFFFFFE;
    while (at != 0xFFFFFFFE && counts.size() < 10) {
      EXPECT_EQ(type, U16At(s, at));
      EXPECT_EQ(18, U16At(s, at + 2));
      EXPECT_EQ(128, U16At(s, at + 4));
      EXPECT_EQ(recordSize, U16At(s, at + 8));
      EXPECT_EQ(previous, U32At(s, at + 14));
      counts.push_back(U16At(s, at + 6));
      previous = at;
      at = U32At(s, at + 10);
    }
    return counts;
  };
  EXPECT_EQ(326u, FirstChunk(s, 1));
  EXPECT_EQ((std::vector<uint16_t>{128, 128, 4}), chain(1, 12));
  EXPECT_EQ((std::vector<uint16_t>{128, 128, 4}), chain(7, 4));
  EXPECT_EQ((std::vector<uint16_t>{128, 2}), chain(6, 21));
  EXPECT_EQ((std::vector<uint16_t>{1}), chain(5, 154));
  // The first coordinate chunk's next is the second one, which follows the first bulge chunk
  // and the first polyline chunk (the 129th polyline's record is staged before its vertices).
  EXPECT_EQ(326u + (18 + 128 * 12) + (18 + 128 * 4) + (18 + 128 * 21), U32At(s, 326 + 10));

  // The polyline record: first vertex {1, 0, 0}, first bulge {7, 0, 0}, 2 vertices, layer 0;
  // the 129th points at coordinate 256 = chunk 2, index 0.
  const uint32_t plines = FirstChunk(s, 6) + 18;
  EXPECT_EQ(1, U16At(s, plines));
  EXPECT_EQ(7, U16At(s, plines + 6));
  EXPECT_EQ(2, U16At(s, plines + 12));
  const uint32_t second = U32At(s, FirstChunk(s, 6) + 10) + 18;
  EXPECT_EQ(2, U16At(s, second + 2));
  EXPECT_EQ(0, U16At(s, second + 4));
}

TEST_F(LixFormat, WriteReadWriteIsByteIdentical) {
  CLIXFile f;
  FillRichFile(f);
  const std::string first = Write(f, "a.lix");
  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("a.lix").c_str(), &e));
  const std::string second = Write(back, "b.lix");
  EXPECT_EQ(first, second);

  // What came back: the one-vertex polyline stayed behind, the rest kept their content.
  ASSERT_EQ(3, back.NumberOfLayers());
  EXPECT_EQ(CString(u"Site lines"), back.Name());
  EXPECT_EQ(std::u16string(u"Walls"), back.LayerName(1));
  EXPECT_EQ(200, back.LayerColorIdx(1));
  EXPECT_EQ(0, back.LayerState(1) & lixfile_LayerVisible);
  EXPECT_EQ(3, back.NumberOfPLines(0));
  EXPECT_EQ(2, back.NumberOfPLines(1));
  EXPECT_EQ(lixfile_PLineDeleted, back.PLineFlags(1, 0) & 0xFF);
  EXPECT_EQ(42, back.PLineColorIdx(0, 2));
  EXPECT_TRUE(back.PLineIsColorSet(0, 2));
  for (uint16_t p = 0; p < 3; ++p)
    for (uint16_t v = 0; v < f.PLineVCount(0, p); ++v) {
      SCOPED_TRACE(testing::Message() << p << "/" << v);
      EXPECT_NEAR(f.PLineNEZ(0, p, v).easting, back.PLineNEZ(0, p, v).easting, 1e-4);
      EXPECT_NEAR(f.PLineNEZ(0, p, v).northing, back.PLineNEZ(0, p, v).northing, 1e-4);
      EXPECT_NEAR(f.PLineBulge(0, p, v), back.PLineBulge(0, p, v), 1e-6);
    }
  // The closing arc (bulge 1.0) reads back as a half circle turning left.
  EXPECT_EQ(static_cast<float>(std::numbers::pi), back.PLineBulgeAngle(0, 1, 2));
  EXPECT_EQ(0, back.PLineBulgeDirection(0, 1, 2));
  // The open polyline keeps the arc of its last vertex, towards its first.
  EXPECT_NEAR(0.3, back.PLineBulge(0, 2, 1), 1e-6);
  EXPECT_NE(0.0, back.PLineBulgeRadius(0, 2, 1));

  ASSERT_EQ(1, back.NumberOfLabels(0));
  EXPECT_EQ(std::u16string(u"Kerb 12.5"), back.LabelText(0, 0));
  EXPECT_NEAR(5003.25, back.LabelNEZ(0, 0).easting, 1e-3);
  EXPECT_NEAR(11.5, back.LabelNEZ(0, 0).elevation, 1e-6);
  EXPECT_EQ(17, back.LabelColorIdx(0, 0));
  EXPECT_EQ(f.LabelSegmentCount(0, 0), back.LabelSegmentCount(0, 0));
  EXPECT_EQ(32u, std::u16string(back.LabelText(2, 0)).size());
  // A layer with labels only has its origin at 0, 0: the label's position is stored as it is.
  EXPECT_EQ(-5.0, back.LabelNEZ(2, 0).northing);
}

// A layer whose extents reach beyond what the file keeps (a polyline of one vertex, which is not
// written), its coordinates not held exactly in single precision: the file read back and saved
// unchanged is the same file (the layer keeps the origin it was read with, where the extents of
// what was read would move it, and every coordinate with it); once an edit moves the layer's
// extents, the layer is written from the centre of its new extents, byte for byte as a layer
// made afresh with the same vertices.
TEST_F(LixFormat, SavedUnchangedKeepsItsBytesAndAnEditMovesTheOrigin) {
  CLIXFile f;
  f.SetName(u"Awkward");
  const uint16_t l = f.CreateNewLayer(u"Survey", 3);
  AddPolyline(f, l, {{6123456.789123, 512345.6789123, 0}, {6123470.123457, 512399.9876543, 0.2}, {6123401.31, 512301.07, 0}});
  AddPolyline(f, l, {{6123477.777777, 512333.333333, 0}, {6123399.999991, 512400.000007, 0}});
  AddPolyline(f, l, {{6123300.123, 512250.987, 0}});
  const std::string first = Write(f, "a.lix");
  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("a.lix").c_str(), &e));
  EXPECT_EQ(first, Write(back, "b.lix"));

  // Widened by a polyline beyond the extents: as a file made afresh from what was read and added.
  const auto widen = [](CLIXFile &g, uint16_t layer) {
    AddPolyline(g, layer, {{6123500.5, 512500.25, 0}, {6123510.125, 512520.375, 0}});
  };
  widen(back, l);
  CLIXFile fresh;
  fresh.SetName(u"Awkward");
  const uint16_t k = fresh.CreateNewLayer(u"Survey", 3);
  for (uint16_t p = 0; p < 2; ++p) {
    const uint16_t q = fresh.CreateNewPLine(k, 0, 0);
    for (uint16_t v = 0; v < back.PLineVCount(l, p); ++v)
      fresh.AddPLineVertex(k, q, back.PLineNEZ(l, p, v), back.PLineBulge(l, p, v));
  }
  widen(fresh, k);
  EXPECT_EQ(Write(fresh, "fresh.lix"), Write(back, "c.lix"));
}

// A vertex without an elevation (a point given in plan only) keeps none: its record holds the
// largest single-precision value, and it reads back as the unset value; written again, the file
// is the same.
TEST_F(LixFormat, AVertexWithoutElevationKeepsNone) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"Kerb", 1);
  const uint16_t p = f.CreateNewPLine(l, 0, 0);
  for (const geo_nee &v : {geo_nee{0, 0, 10}, geo_nee{0, 10, geo_null}, geo_nee{10, 10, 12}}) f.AddPLineVertex(l, p, v, 0);
  const std::string bytes = Write(f, "a.lix");
  const uint32_t second = FirstChunk(bytes, 1) + 18 + 12;
  EXPECT_EQ(std::numeric_limits<float>::max(), std::bit_cast<float>(U32At(bytes, second + 8)));
  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("a.lix").c_str(), &e));
  ASSERT_EQ(3, back.PLineVCount(0, 0));
  EXPECT_EQ(10, back.PLineNEZ(0, 0, 0).elevation);
  EXPECT_TRUE(geo_is_null(back.PLineNEZ(0, 0, 1).elevation));
  EXPECT_EQ(10, back.PLineNEZ(0, 0, 1).easting);
  EXPECT_EQ(12, back.PLineNEZ(0, 0, 2).elevation);
  EXPECT_EQ(bytes, Write(back, "b.lix"));
}

TEST_F(LixFormat, StoredBulgesGiveAnglesAndDirections) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  AddPolyline(f, l, {{0, 0, 1.0}, {0, 10, -1.0}, {0, 20, 0}});
  Write(f, "b.lix");
  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("b.lix").c_str(), &e));
  EXPECT_EQ(0x40490FDBu, std::bit_cast<uint32_t>(static_cast<float>(back.PLineBulgeAngle(0, 0, 0))));
  EXPECT_EQ(0, back.PLineBulgeDirection(0, 0, 0));
  EXPECT_EQ(1, back.PLineBulgeDirection(0, 0, 1));
  EXPECT_EQ(5.0, back.PLineBulgeRadius(0, 0, 0));
  EXPECT_EQ(0x7149F2CAu, std::bit_cast<uint32_t>(static_cast<float>(back.PLineBulgeRadius(0, 0, 2))));
}

TEST_F(LixFormat, OlderVersionsKeepColoursTheirWay) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 12);
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0}, {0, 10, 0}});
  f.PLineSetColorIdx(l, p, 33);
  geo_nee at{1, 1, 0};
  f.AddLabel(l, u"T", at, 0, 1, 0, 0);
  std::string s = Write(f, "v.lix");
  const uint32_t layer = FirstChunk(s, 5) + 18;

  // 1.02: the layer's colour index in the low byte of the colour field.
  std::string v102 = s;
  PutU32(v102, 20, 2);
  PutU32(v102, layer + 132, 0x00123407);
  CLIXFile a;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, ReadBytes(v102, a, e));
  EXPECT_EQ(7, a.LayerColorIdx(0));
  EXPECT_EQ(33, a.PLineColorIdx(0, 0));

  // 1.01: the palette entry nearest to the stored colour; no colour of polylines.
  std::string v101 = s;
  PutU32(v101, 20, 1);
  CLIXFile b;
  ASSERT_EQ(1, ReadBytes(v101, b, e));
  EXPECT_EQ(f.GetColorPalette().FindClosestColor(f.GetColorPalette()[12]), b.LayerColorIdx(0));
  EXPECT_EQ(0, b.PLineColorIdx(0, 0));
  EXPECT_EQ(1, b.NumberOfLabels(0));

  // 1.0: no label count, no labels.
  std::string v100 = s;
  PutU32(v100, 20, 0);
  CLIXFile c;
  ASSERT_EQ(1, ReadBytes(v100, c, e));
  EXPECT_EQ(0, c.NumberOfLabels(0));
  EXPECT_EQ(1, c.NumberOfPLines(0));
  // A 1.0 file of a header alone has 322 bytes.
  CLIXFile empty;
  std::string header = Write(empty, "e.lix");
  PutU32(header, 20, 0);
  header.resize(322);
  ASSERT_EQ(1, ReadBytes(header, c, e));
  EXPECT_EQ(0, c.NumberOfLayers());
}

TEST_F(LixFormat, HeaderAndLayersAloneThroughTheFreeFunctions) {
  CLIXFile f;
  FillRichFile(f);
  Write(f, "a.lix");
  WCHAR name[33];
  ASSERT_EQ(1, lixfile_GetInternalName(Path("a.lix").c_str(), name));
  EXPECT_EQ(std::u16string(u"Site lines"), name);
  EXPECT_EQ(0, lixfile_GetInternalName(Path("none.lix").c_str(), name));
  CArray<lixfile_LayerData, lixfile_LayerData &> layers;
  ASSERT_EQ(1, lixfile_GetLayerData(Path("a.lix").c_str(), layers));
  ASSERT_EQ(3, layers.GetSize());
  EXPECT_EQ(std::u16string(u"Walls"), layers[1].name);
  EXPECT_EQ(f.GetColorPalette()[200], layers[1].color);
  EXPECT_EQ(200 << 8, layers[1].flags);
}

TEST_F(LixFormat, WriteFailureKeepsTheTargetAndSaysSo) {
  CLIXFile f;
  FillRichFile(f);
  lixfile_Error e = lixfile_NoError;
  EXPECT_EQ(0, f.Write(Path("no/such/folder.lix").c_str(), &e));
  EXPECT_EQ(lixfile_CannotCreate, e);
  EXPECT_EQ(1, f.IsModified());
}

TEST_F(LixFormat, EveryTruncationIsABadFile) {
  CLIXFile f;
  FillRichFile(f);
  const std::string s = Write(f, "a.lix");
  for (size_t n = 0; n < s.size(); ++n) {
    CLIXFile g;
    lixfile_Error e = lixfile_NoError;
    ASSERT_EQ(0, ReadBytes(s.substr(0, n), g, e)) << n;
    EXPECT_EQ(lixfile_BadFile, e);
    EXPECT_EQ(0, g.NumberOfLayers());
  }
}

TEST_F(LixFormat, DamagedFilesAreBadFiles) {
  CLIXFile f;
  FillRichFile(f);
  const std::string s = Write(f, "a.lix");
  const uint32_t coords = FirstChunk(s, 1), layers = FirstChunk(s, 5), plines = FirstChunk(s, 6),
                 labels = FirstChunk(s, 8);
  struct Case {
    const char *what;
    std::function<void(std::string &)> damage;
  };
  const std::vector<Case> cases = {
      {"magic", [](std::string &b) { b[7] = 'X'; }},
      {"name slots", [](std::string &b) { PutU16(b, 28, 34); }},
      {"directory count", [](std::string &b) { PutU16(b, 96, 21); }},
      {"layer count over 400", [](std::string &b) { PutU32(b, 302, 401); }},
      {"layer count below the records", [&](std::string &b) { PutU32(b, 302, 2); }},
      {"coordinate count above the chain", [](std::string &b) { PutU32(b, 298, U32At(b, 298) + 1); }},
      {"coordinate count below the chain", [](std::string &b) { PutU32(b, 298, U32At(b, 298) - 1); }},
      {"chunk of another type", [&](std::string &b) { PutU16(b, coords, 5); }},
      {"record size", [&](std::string &b) { PutU16(b, layers + 8, 150); }},
      {"count above capacity", [&](std::string &b) { PutU16(b, plines + 6, 129); }},
      {"chain loops", [&](std::string &b) { PutU32(b, coords + 10, coords); }},
      {"next chunk beyond the file", [&](std::string &b) { PutU32(b, coords + 10, 0x7FFFFFFF); }},
      {"layer index beyond the count", [&](std::string &b) { PutU16(b, layers + 18, 3); }},
      {"polyline layer beyond the count", [&](std::string &b) { PutU16(b, plines + 18 + 14, 3); }},
      {"vertex reference of another block", [&](std::string &b) { PutU16(b, plines + 18, 7); }},
      {"vertex reference beyond the coordinates", [&](std::string &b) { PutU16(b, plines + 18 + 2, 9); }},
      {"vertex index beyond a chunk", [&](std::string &b) { PutU16(b, plines + 18 + 4, 128); }},
      {"vertex count beyond the coordinates", [&](std::string &b) { PutU16(b, plines + 18 + 12, 60000); }},
      {"bulge reference beyond the bulges", [&](std::string &b) { PutU16(b, plines + 18 + 10, 200); }},
      {"label position none", [&](std::string &b) { PutU16(b, labels + 18 + 132, 0xFFFE); }},
      {"label layer beyond the count", [&](std::string &b) { PutU16(b, labels + 18 + 136, 9); }},
      // Positions that are not finite or beyond 1e12 m: the first vertex, the first label's
      // position (its record index is its reference's, all in the first chunk) and the origin
      // of their layer.
      {"vertex easting infinite", [&](std::string &b) { PutU32(b, coords + 18, 0x7F800000); }},
      {"vertex northing NaN", [&](std::string &b) { PutU32(b, coords + 18 + 4, 0x7FC00000); }},
      {"vertex elevation of exponent 0x7F", [&](std::string &b) { PutU32(b, coords + 18 + 8, 0xFF800001); }},
      {"vertex easting beyond 1e12", [&](std::string &b) { PutU32(b, coords + 18, std::bit_cast<uint32_t>(2e12f)); }},
      {"label position infinite",
       [&](std::string &b) { PutU32(b, coords + 18 + 12 * U16At(b, labels + 18 + 134), 0xFF800000); }},
      {"layer origin 1e308", [&](std::string &b) {
         const double far = 1e308;
         memcpy(b.data() + layers + 18 + 138, &far, 8);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = s;
    c.damage(damaged);
    CLIXFile g;
    lixfile_Error e = lixfile_NoError;
    EXPECT_EQ(0, ReadBytes(damaged, g, e));
    EXPECT_EQ(lixfile_BadFile, e);
    EXPECT_EQ(0, g.NumberOfLayers());
  }
  CLIXFile g;
  lixfile_Error e = lixfile_NoError;
  EXPECT_EQ(0, g.Read(Path("missing.lix").c_str(), &e));
  EXPECT_EQ(lixfile_BadFile, e);
}

// A position that a layer cannot keep (it would move the layer's origin and ruin the others)
// is not written: the write fails and the file already there stays as it was.
TEST_F(LixFormat, APositionOutOfRangeIsNotWritten) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    std::function<void(CLIXFile &)> spoil;
  } cases[] = {
      {"vertex northing 1e308", [](CLIXFile &f) { AddPolyline(f, 0, {{1e308, 5000, 0}, {1000, 5000, 0}}); }},
      {"vertex easting -1.000001e12", [](CLIXFile &f) { AddPolyline(f, 1, {{0, -1.000001e12, 0}, {0, 0, 0}}); }},
      {"vertex elevation NaN", [&](CLIXFile &f) { f.AddPLineVertex(0, 0, geo_nee{1030, 5020, nan}, 0); }},
      {"single vertex infinite", [&](CLIXFile &f) { AddPolyline(f, 0, {{inf, 0, 0}}); }},
      {"label easting infinite", [&](CLIXFile &f) {
         geo_nee at{0, -inf, 0};
         f.AddLabel(2, u"far", at, 0, 1, 0, 0);
       }},
      // Within the range as given, beyond it as read back: the layer's origin lies half-way to
      // 6.5e6, and the single-precision offset from it adds 3,920 m.
      {"vertex northing 1e12 far from the others", [](CLIXFile &f) {
         AddPolyline(f, f.CreateNewLayer(u"Far", 1), {{6.5e6, 3e5, 0}, {1e12, 3e5, 0}});
       }},
      {"label northing 1e12 far from the layer's polylines", [](CLIXFile &f) {
         const uint16_t l = f.CreateNewLayer(u"Far", 1);
         AddPolyline(f, l, {{6.5e6, 3e5, 0}, {6.5e6 + 10, 3e5, 0}});
         geo_nee at{1e12, 3e5, 0};
         f.AddLabel(l, u"far", at, 0, 1, 0, 0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CLIXFile f;
    FillRichFile(f);
    const std::string before = Write(f, "kept.lix");
    c.spoil(f);
    lixfile_Error e = lixfile_NoError;
    EXPECT_EQ(0, f.Write(Path("kept.lix").c_str(), &e));
    EXPECT_EQ(lixfile_CannotCreate, e);
    EXPECT_EQ(before, ReadAll(m_folder.File("kept.lix")));
  }

  // At the limit where the record gives it back exactly (the layer's origin is the position
  // itself; a label-only layer's origin is 0 and 1e12 rounds down in single precision): written,
  // and read back within the range.
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"Edge", 1);
  AddPolyline(f, l, {{1e12, -1e12, 0}, {1e12, -1e12, 5}});
  const uint16_t labels = f.CreateNewLayer(u"Labels", 2);
  geo_nee at{1e12, -1e12, 0};
  f.AddLabel(labels, u"edge", at, 0, 1, 0, 0);
  Write(f, "edge.lix");
  CLIXFile back;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, back.Read(Path("edge.lix").c_str(), &e));
  EXPECT_EQ(1e12, back.PLineNEZ(l, 0, 1).northing);
  EXPECT_EQ(-1e12, back.PLineNEZ(l, 0, 1).easting);
  EXPECT_EQ(float(1e12), back.LabelNEZ(labels, 0).northing);
}

} // namespace
