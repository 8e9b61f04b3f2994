// The point file on disk: sizes worked out from the layout, round trips byte for byte, files of
// older versions built here from the layout, and broken files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FixedClock.h"
#include "FuzzSeed.h"
#include "TempFolder.h"
#include "FileBytes.h"
#include "datafiles/CPointFile.h"
#include "geometry/CGeoPoint.h"
#include "platform/ByteIO.h"
#include "platform/Parallel.h"
#include "platform/Registry.h"

namespace {

// The record count the header gives for a block.
uint32_t Count(const std::string &bytes, uint16_t block) {
  static const std::map<uint16_t, size_t> at = {{1, 298}, {2, 302}, {3, 306}, {4, 310}, {5, 314}, {11, 318},
                                               {6, 322}, {7, 326}, {8, 330}, {9, 334}, {10, 338}};
  return U32At(bytes, at.at(block));
}

std::string WriteBytes(CPointFile &f, const TempFolder &dir, const std::string &name) {
  pnxfile_Error error = pnxfile_NoError;
  EXPECT_EQ(1, f.Write(dir.WideFile(name).c_str(), &error));
  return ReadAll(dir.File(name));
}

int AddRecord(CPointFile &f, uint16_t l, double n, double e, double z, int32_t number, const char16_t *desc, uint32_t flags,
        uint64_t time = 1000, uint8_t colour = 0) {
  CGeoPoint point(n, e, z);
  return f.AddPoint(number, CString(desc), point, l, flags, time, colour);
}

// ---- a small encoder written from the layout, for files of older versions

struct Ref {
  uint16_t type, chunk, index;
};
constexpr Ref kNone{0, 0xFFFE, 0};

struct Rec {
  platform::ByteWriter w;
  Rec &U16(uint16_t v) { w.U16(v); return *this; }
  Rec &U32(uint32_t v) { w.U32(v); return *this; }
  Rec &F32(float v) { w.F32(v); return *this; }
  Rec &F64(double v) { w.F64(v); return *this; }
  Rec &R(Ref r) { w.U16(r.type); w.U16(r.chunk); w.U16(r.index); return *this; }
  Rec &Text(std::u16string_view t, size_t units) { w.WideField(t, units); return *this; }
  std::string Str() const { return std::string(reinterpret_cast<const char *>(w.Data()), w.Size()); }
};

// A block written as several chunks: the capacity they all give and the records each holds.
struct Chunks {
  uint16_t capacity;
  std::vector<uint16_t> counts;
};

// One chunk per block (at most 128 records) unless `split` says otherwise, the blocks in the
// map's order.
std::string Encode(uint32_t major, uint32_t minor, const std::map<uint16_t, std::vector<std::string>> &blocks,
                   const std::map<uint16_t, Chunks> &split = {}) {
  const size_t headerSize = (major == 1 && minor == 0) ? 342 : 350;
  std::string out(headerSize, '\0');
  memcpy(out.data(), "Varnel PNX", 10);
  PutU32(out, 16, major);
  PutU32(out, 20, minor);
  PutU16(out, 28, 33);
  const std::u16string name = u"Old file";
  for (size_t i = 0; i < name.size(); ++i) PutU16(out, 30 + 2 * i, name[i]);
  PutU16(out, 96, 20);
  static const std::map<uint16_t, size_t> countAt = {{1, 298}, {2, 302}, {3, 306}, {4, 310}, {5, 314}, {11, 318},
                                                    {6, 322}, {7, 326}, {8, 330}, {9, 334}, {10, 338}};
  size_t entry = 0;
  for (const auto &[type, records] : blocks) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    PutU16(out, 98 + 10 * entry, type);
    PutU32(out, 98 + 10 * entry + 2, 18);
    PutU32(out, 98 + 10 * entry + 6, offset);
    ++entry;
    PutU32(out, countAt.at(type), static_cast<uint32_t>(records.size()));
    const auto s = split.find(type);
    const Chunks chunks = s != split.end() ? s->second : Chunks{128, {static_cast<uint16_t>(records.size())}};
    const uint16_t size = static_cast<uint16_t>(records.empty() ? 0 : records[0].size());
    size_t next = 0;
    uint32_t previous = 0xFFFFFFFE;
    for (size_t c = 0; c < chunks.counts.size(); ++c) {
      const uint32_t at = static_cast<uint32_t>(out.size());
      const bool last = c + 1 == chunks.counts.size();
      Rec h;
      h.U16(type).U16(18).U16(chunks.capacity).U16(chunks.counts[c]).U16(size);
      h.U32(last ? 0xFFFFFFFE : at + 18 + uint32_t{chunks.counts[c]} * size).U32(previous);
      out += h.Str();
      for (uint16_t k = 0; k < chunks.counts[c]; ++k) out += records[next++];
      previous = at;
    }
  }
  return out;
}

std::string Str(std::u16string_view t, size_t units) { return Rec().Text(t, units).Str(); }

class CPointFileFormatTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::RegistrySetInMemory(true);
    ASSERT_TRUE(dir.Ok());
  }
  // Reads the bytes as a file; the result of Read and the error.
  int ReadBytes(CPointFile &f, const std::string &bytes, pnxfile_Error &error) {
    // A new file each time: rewriting one file over and over waits for the disk.
    const std::string name = "in" + std::to_string(++m_inputs) + ".pnx";
    WriteAll(dir.File(name), bytes);
    error = pnxfile_NoError;
    const int result = f.Read(dir.WideFile(name).c_str(), &error);
    std::remove(dir.File(name).c_str());
    return result;
  }
  int m_inputs = 0;
  TempFolder dir;
};

TEST_F(CPointFileFormatTest, SizesOfAnEmptyFileAndOfOnePoint) {
  CPointFile f;
  f.SetName(CString(u"Site points"));
  const std::string empty = WriteBytes(f, dir, "empty.pnx");
  ASSERT_EQ(350u, empty.size());
  EXPECT_EQ(std::string("Varnel PNX\0\0\0\0\0\0", 16), empty.substr(0, 16));
  EXPECT_EQ(1u, U32At(empty, 16));
  EXPECT_EQ(7u, U32At(empty, 20));
  EXPECT_EQ(33, U16At(empty, 28));
  EXPECT_EQ(u'S', U16At(empty, 30));
  EXPECT_EQ(20, U16At(empty, 96));
  EXPECT_EQ(std::string(350 - 98, '\0'), empty.substr(98)); // no directory entry, no count
  EXPECT_FALSE(f.IsModified());
  EXPECT_EQ(dir.WideFile("empty.pnx"), f.FilePath().str());

  f.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  ASSERT_EQ(1, AddRecord(f, 0, 100, 200, 5, 42, u"ABCD", 0x00040009));
  const std::string one = WriteBytes(f, dir, "one.pnx");
  // Header, then chunks of 1 point, 1 grid coordinate, 2 short strings, 1 attribute, 1 layer.
  EXPECT_EQ(350u + (18 + 30) + (18 + 24) + (18 + 2 * 10) + (18 + 18) + (18 + 186), one.size());
  EXPECT_EQ(718u, one.size());
  EXPECT_EQ(2u, Count(one, 6));
  CheckFuzzSeed("pnx_read", "empty.pnx", empty);
  CheckFuzzSeed("pnx_read", "one_point.pnx", one);
}

TEST_F(CPointFileFormatTest, TextsGoToTheSmallestPoolAndCoordinatesToEveryForm) {
  struct Case {
    int32_t number;
    std::u16string description;
    uint16_t numberBlock, descriptionBlock;
  };
  const Case cases[] = {
      {42, u"ABCD", 6, 6},
      {10000, u"ABCDEFGH", 7, 7},
      {123456789, u"ABCDEFGHI", 8, 8},
      {-2147483647 - 1, std::u16string(32, u'x'), 8, 9},
      {7, std::u16string(33, u'x'), 6, 10},
      {7, std::u16string(80, u'x'), 6, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    CPointFile f;
    f.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
    AddRecord(f, 0, 1, 2, 3, c.number, c.description.c_str(), pnxfile_PointNEZ | pnxfile_PointWGS | pnxfile_PointAttribute);
    const std::string bytes = WriteBytes(f, dir, "t.pnx");
    for (uint16_t b = 6; b <= 10; ++b)
      EXPECT_EQ(uint32_t(b == c.numberBlock) + uint32_t(b == c.descriptionBlock), Count(bytes, b)) << b;
    EXPECT_EQ(1u, Count(bytes, 2));
    EXPECT_EQ(1u, Count(bytes, 4));
    const uint32_t point = FirstChunk(bytes, 1);
    EXPECT_EQ(4, U16At(bytes, point + 18)); // the reference names the geographic record

    CPointFile g;
    pnxfile_Error error;
    ASSERT_EQ(1, g.Read(dir.WideFile("t.pnx").c_str(), &error));
    EXPECT_EQ(c.number, g.PointNumber(0, 0));
    EXPECT_EQ(c.description.substr(0, 64), std::u16string(g.PointDescription(0, 0)));
  }
}

// A file of every kind of point: more than a chunk of points, every string pool, numbers at the
// 32-bit limits, deleted, selected and coloured points, points without coordinates, and layers
// with their own state, colour and symbol.
void FillRoundTripFile(CPointFile &f) {
  f.SetName(CString(u"Round trip"));
  f.CreateNewLayer(CString(u"Survey"), 3, 1, u"start", pnxfile_LayerVisible);
  const uint16_t b = f.CreateNewLayer(CString(u"Design"), 17, pnxfile_NoNumber, nullptr, 0x0022);
  f.CreateNewLayer(CString(std::u16string(64, u'L')), 200, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  uint16_t symbol[16] = {};
  for (int r = 0; r < 16; ++r) symbol[r] = static_cast<uint16_t>(0x8001u << (r % 2));
  f.SetSymbol(b, symbol);
  const std::u16string descriptions[] = {u"", u"abc", u"abcd", u"abcde", u"abcdefgh", u"abcdefghi",
                                         std::u16string(16, u'p'), std::u16string(17, u'q'), std::u16string(32, u'r'),
                                         std::u16string(33, u's'), std::u16string(64, u't'), std::u16string(70, u'u')};
  const int32_t numbers[] = {pnxfile_NoNumber, 0, 1, 9999, 10000, 12345678, 123456789, -2147483647 - 1, 2147483646, -1};
  const uint32_t flags[] = {0x0001, 0x0003, 0x0005, 0x0007, 0x0000, 0x0021, 0x0041, 0x0101, 0x00040009, 0x0010};
  for (int i = 0; i < 130; ++i) {
    const uint32_t fl = flags[i % 10] | ((i % 3) ? uint32_t(pnxfile_PointAttribute) : 0u);
    ASSERT_EQ(1, AddRecord(f, 0, 1000 + i * 0.25, 2000 - i * 0.5, i * 0.125, numbers[i % 10], descriptions[i % 12].c_str(), fl,
                     1000 + uint64_t(i) * 86400000, static_cast<uint8_t>(i)));
  }
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(1, AddRecord(f, b, -50 - i, 75 + i, 1, 500 + i, u"Kerb", pnxfile_PointNEZ | pnxfile_PointAttribute));
}

TEST_F(CPointFileFormatTest, RoundTripIsByteIdentical) {
  CPointFile f;
  FillRoundTripFile(f);
  const std::string first = WriteBytes(f, dir, "a.pnx");
  EXPECT_EQ(135u, Count(first, 1));
  EXPECT_EQ(3u, Count(first, 11));

  CPointFile g;
  pnxfile_Error error = pnxfile_NoError;
  ASSERT_EQ(1, g.Read(dir.WideFile("a.pnx").c_str(), &error));
  EXPECT_EQ(std::u16string(u"Round trip"), g.Name().str());
  EXPECT_FALSE(g.IsModified());
  ASSERT_EQ(3, g.NumberOfLayers());
  for (uint16_t l = 0; l < 3; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(std::u16string(f.LayerName(l)), std::u16string(g.LayerName(l)));
    EXPECT_EQ(f.LayerColorIdx(l), g.LayerColorIdx(l));
    EXPECT_EQ(f.LayerState(l) & 0xFF, g.LayerState(l) & 0xFF);
    EXPECT_EQ(f.LayerColorIdx(l), g.LayerState(l) >> 8); // the flags' high byte holds the colour
    for (int r = 0; r < 16; ++r) EXPECT_EQ(f.Symbol(l)[r], g.Symbol(l)[r]);
    ASSERT_EQ(f.NumberOfPoints(l, 1), g.NumberOfPoints(l, 1));
    for (uint32_t p = 0; p < f.NumberOfPoints(l, 1); ++p) {
      SCOPED_TRACE(p);
      const uint32_t flags = f.PointFlags(l, p);
      EXPECT_EQ((flags & ~0x40u) | (uint32_t(f.PointColorIdx(l, p)) << 24), g.PointFlags(l, p));
      EXPECT_EQ(f.PointColorIdx(l, p), g.PointColorIdx(l, p));
      EXPECT_EQ(Ticks(f.PointCreationTime(l, p)), Ticks(g.PointCreationTime(l, p)));
      const bool attribute = flags & pnxfile_PointAttribute;
      EXPECT_EQ(attribute ? f.PointNumber(l, p) : pnxfile_NoNumber, g.PointNumber(l, p));
      EXPECT_EQ(std::u16string(attribute ? f.PointDescription(l, p) : u""), std::u16string(g.PointDescription(l, p)));
      const bool located = flags & 0x7;
      const geo_nee &a = f.PointNEZ(l, p), &b = g.PointNEZ(l, p);
      EXPECT_EQ(located ? a.northing : geo_null, b.northing);
      EXPECT_EQ(located ? a.easting : geo_null, b.easting);
      EXPECT_EQ(located ? a.elevation : geo_null, b.elevation);
    }
  }
  // The 128th point of the first chunk kept its coordinates and attribute.
  EXPECT_EQ(1000 + 127 * 0.25, g.PointNEZ(0, 127).northing);
  EXPECT_EQ(f.PointNumber(0, 127), g.PointNumber(0, 127));
  // Numbering state after reading: the last number read, and the next after it.
  EXPECT_EQ(504, g.LastPtNumber(1));
  EXPECT_EQ(505, g.NextPtNumber(1));
  // The sorted list holds the undeleted points of visible layers.
  EXPECT_EQ(static_cast<int>(g.NumberOfPoints(0, 0)), g.SortedList()->GetSize());

  const std::string second = WriteBytes(g, dir, "b.pnx");
  EXPECT_TRUE(first == second);
}

// The writer's bytes as they were when the point path was made faster: the round-trip file and
// one of many numbered and described points, read back and written again.
TEST_F(CPointFileFormatTest, TheBytesAreThoseOfTheWriterBefore) {
  CPointFile f;
  FillRoundTripFile(f);
  const std::string first = WriteBytes(f, dir, "a.pnx");
  CPointFile many;
  many.SetName(CString(u"Many"));
  const char16_t *codes[] = {u"Peg", u"Kerb", u"Manhole", u"Tree", u"tree"};
  for (uint16_t l = 0; l < 2; ++l) many.CreateNewLayer(CString(l ? u"B" : u"A"), 4, pnxfile_NoNumber, nullptr, 1);
  uint64_t x = 7;
  for (uint32_t i = 0; i < 3000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const double e = 500000 + double(x >> 40) / 1e3, n = 5000000 + double(x >> 20 & 0xFFFFF) / 1e2;
    AddRecord(many, i % 5 == 0 ? 1 : 0, n, e, 100 + i % 17, int32_t(i + 1), codes[i / 10 % 5],
              pnxfile_PointNEZ | pnxfile_PointAttribute, 1000 + uint64_t(i) * 1000);
  }
  const std::string second = WriteBytes(many, dir, "b.pnx");
  EXPECT_EQ(0x750fae13c26f7707ull, Fnv1a(first)) << std::hex << Fnv1a(first);
  EXPECT_EQ(0x1e2f8f7a99326663ull, Fnv1a(second)) << std::hex << Fnv1a(second);
  CPointFile back;
  pnxfile_Error error = pnxfile_NoError;
  ASSERT_EQ(1, back.Read(dir.WideFile("b.pnx").c_str(), &error));
  EXPECT_TRUE(second == WriteBytes(back, dir, "c.pnx"));
}

TEST_F(CPointFileFormatTest, OlderVersionsReadAsTheirRulesSay) {
  FixedClock clock;
  const uint64_t now = platform::kFileTimeUnixEpoch + FixedClock::Milliseconds() * 10000;
  const ColorPalette palette;
  const FILETIME stored{0x11111111, 0x01D00000};
  auto point = [&](Ref coord, Ref attribute, uint32_t flags) {
    return Rec().R(coord).R(attribute).U16(0).U32(flags).F32(0).U32(stored.dwLowDateTime).U32(stored.dwHighDateTime).Str();
  };
  auto layer186 = [](std::u16string_view name, COLORREF colour, uint16_t flags, double oE, double oN) {
    Rec r;
    r.U16(0).Text(name, 65).U32(colour).U16(flags).F64(oE).F64(oN);
    for (int i = 0; i < 16; ++i) r.U16(static_cast<uint16_t>(i));
    return r.Str();
  };
  const std::string strings = Str(u"12", 5) + Str(u"Lyr", 5) + Str(u"Mh", 5);
  const std::string attribute = Rec().R({6, 0, 0}).R({6, 0, 2}).R(kNone).Str();

  {
    SCOPED_TRACE("1.0");
    const std::string v10 = Encode(1, 0, {{1, {point({2, 0, 0}, {5, 0, 0}, 0x0107)}},
                                          {2, {Rec().F64(5000.5).F64(3000.25).F64(12).Str()}},
                                          {5, {attribute}},
                                          {6, {Str(u"12", 5), Str(u"Lyr", 5), Str(u"Mh", 5)}},
                                          {11, {Rec().U16(0).R({6, 0, 1}).U32(0x0000FF).U16(0x0023).Str()}}});
    EXPECT_EQ(342u, FirstChunk(v10, 1)); // the shorter header of version 1.0
    CPointFile f;
    pnxfile_Error error;
    ASSERT_EQ(1, ReadBytes(f, v10, error));
    ASSERT_EQ(1, f.NumberOfLayers());
    EXPECT_EQ(std::u16string(u"Lyr"), std::u16string(f.LayerName(0)));
    EXPECT_EQ(ColorPalette::GetWhiteColorIndex(), f.LayerColorIdx(0));
    EXPECT_EQ(pnxfile_LayerVisible, f.LayerState(0));
    EXPECT_EQ(pnxfile_PointNEZ | pnxfile_PointAttribute, f.PointFlags(0, 0));
    EXPECT_EQ(5000.5, f.PointNEZ(0, 0).northing); // absolute northing, easting, elevation
    EXPECT_EQ(3000.25, f.PointNEZ(0, 0).easting);
    EXPECT_EQ(12, f.PointNumber(0, 0));
    EXPECT_EQ(std::u16string(u"Mh"), std::u16string(f.PointDescription(0, 0)));
    EXPECT_EQ(now, Ticks(f.PointCreationTime(0, 0)));
    EXPECT_EQ(0, f.PointColorIdx(0, 0));
    EXPECT_EQ(std::u16string(u"Old file"), f.Name().str());
    CheckFuzzSeed("pnx_read", "version_1_0.pnx", v10);
  }

  // 1.02 and 1.03: float coordinates against the layer origin; 1.02 points are stamped now.
  for (uint32_t minor : {2u, 3u}) {
    SCOPED_TRACE(minor);
    const std::string file =
        Encode(1, minor, {{1, {point({3, 0, 0}, {5, 0, 0}, 0x07000009)}},
                          {3, {Rec().F32(-1.5f).F32(2.25f).F32(7.5f).Str()}},
                          {5, {attribute}},
                          {6, {Str(u"12", 5), Str(u"Lyr", 5), Str(u"Mh", 5)}},
                          {11, {layer186(u"Road", palette[12], 0x0203, 1000, 2000)}}});
    CPointFile f;
    pnxfile_Error error;
    ASSERT_EQ(1, ReadBytes(f, file, error));
    EXPECT_EQ(palette[12], palette[f.LayerColorIdx(0)]); // the nearest palette entry
    EXPECT_EQ(0x0203, f.LayerState(0));
    EXPECT_EQ(13, f.NextPtNumber(0)); // numbering on: after the last number read
    EXPECT_EQ(998.5, f.PointNEZ(0, 0).easting);
    EXPECT_EQ(2002.25, f.PointNEZ(0, 0).northing);
    EXPECT_EQ(7.5, f.PointNEZ(0, 0).elevation);
    EXPECT_EQ(0, f.PointColorIdx(0, 0));
    EXPECT_EQ(minor == 2 ? now : Ticks(stored), Ticks(f.PointCreationTime(0, 0)));
    EXPECT_EQ(3, f.Symbol(0)[3]);
    if (minor == 2) CheckFuzzSeed("pnx_read", "version_1_02.pnx", file);
  }

  {
    SCOPED_TRACE("1.06");
    const std::string v106 = Encode(1, 6, {{1, {point({2, 0, 0}, kNone, 0x09000001), point(kNone, kNone, 0)}},
                                           {2, {Rec().F64(-1.5).F64(2.25).F64(7.5).Str()}},
                                           {11, {layer186(u"Road", 0x00000021, 0x0501, 10, 20)}}});
    CPointFile f;
    pnxfile_Error error;
    ASSERT_EQ(1, ReadBytes(f, v106, error));
    EXPECT_EQ(0x21, f.LayerColorIdx(0)); // the colour field's low byte
    EXPECT_EQ(9, f.PointColorIdx(0, 0));
    EXPECT_EQ(8.5, f.PointNEZ(0, 0).easting);
    EXPECT_EQ(geo_null, f.PointNEZ(0, 1).northing); // no coordinate record
    EXPECT_EQ(Ticks(stored), Ticks(f.PointCreationTime(0, 0)));
    CArray<pnxfile_LayerData, pnxfile_LayerData &> layers;
    WriteAll(dir.File("v106.pnx"), v106);
    ASSERT_EQ(1, pnxfile_GetLayerData(dir.WideFile("v106.pnx").c_str(), layers));
    ASSERT_EQ(1, layers.GetSize());
    EXPECT_EQ(palette[0x21], layers[0].color);
    EXPECT_EQ(0x0501, layers[0].flags);
    EXPECT_EQ(std::u16string(u"Road"), std::u16string(layers[0].name));
    CheckFuzzSeed("pnx_read", "version_1_06.pnx", v106);
  }
}

// A reference names the record at chunk x capacity + index counted in the order of the chain,
// whatever each chunk holds: here coordinates in chunks of 2, 3 and 1 records of capacity 4,
// and attributes in chunks of 1 and 2 of capacity 2.
TEST_F(CPointFileFormatTest, ReferencesCountRecordsInChainOrder) {
  std::vector<std::string> points, coords, attributes;
  for (uint16_t p = 0; p < 6; ++p) {
    const Ref attribute = p < 3 ? Ref{5, static_cast<uint16_t>(p / 2), static_cast<uint16_t>(p % 2)} : kNone;
    points.push_back(Rec().R({2, static_cast<uint16_t>(p / 4), static_cast<uint16_t>(p % 4)}).R(attribute).U16(0)
                         .U32(0x0009).F32(0).U32(0).U32(0).Str());
    coords.push_back(Rec().F64(100 + p).F64(200 + p).F64(p).Str());
  }
  for (uint16_t a = 0; a < 3; ++a) attributes.push_back(Rec().R({6, 0, a}).R(kNone).R(kNone).Str());
  Rec layer;
  layer.U16(0).Text(u"Pegs", 65).U32(0).U16(0x0001).F64(0).F64(0);
  for (int i = 0; i < 16; ++i) layer.U16(0);
  const std::string file = Encode(1, 7,
                                  {{1, points},
                                   {2, coords},
                                   {5, attributes},
                                   {6, {Str(u"7", 5), Str(u"8", 5), Str(u"9", 5)}},
                                   {11, {layer.Str()}}},
                                  {{2, {4, {2, 3, 1}}}, {5, {2, {1, 2}}}});
  CPointFile f;
  pnxfile_Error error;
  ASSERT_EQ(1, ReadBytes(f, file, error));
  ASSERT_EQ(6u, f.NumberOfPoints(0, 1));
  for (uint32_t p = 0; p < 6; ++p) {
    EXPECT_EQ(100.0 + p, f.PointNEZ(0, p).easting) << p;
    EXPECT_EQ(200.0 + p, f.PointNEZ(0, p).northing) << p;
    EXPECT_EQ(p < 3 ? int32_t(7 + p) : pnxfile_NoNumber, f.PointNumber(0, p)) << p;
  }
}

// The records in 128-record chunks.
Chunks InChunksOf128(size_t records) {
  Chunks c{128, {}};
  for (size_t left = records; left > 0; left -= std::min<size_t>(left, 128))
    c.counts.push_back(static_cast<uint16_t>(std::min<size_t>(left, 128)));
  return c;
}

// Letters compared without their case (the texts here are ASCII).
bool SameLetters(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return lower(x) == lower(y);
         });
}

// A file of more points than the reader takes at once, in three layers whose points alternate,
// with descriptions that differ from the one before only in their letters' case (across the
// places where the reader cuts the points too), none, or empty: the same points, numbers and
// description pools as the rule worked out here, on one thread and on all.
TEST_F(CPointFileFormatTest, ManyPointsReadAsTheRuleSays) {
  constexpr uint32_t kPoints = 140000;
  const std::u16string bases[] = {u"Kerb", u"Peg", u"Manhole"};
  // Blocks 6 and 7: numbers of up to 4 and of 5 to 8 digits; block 8: descriptions.
  std::map<uint16_t, std::vector<std::string>> blocks;
  const auto add = [&](uint16_t block, std::string record) {
    std::vector<std::string> &records = blocks[block];
    const Ref ref{block, static_cast<uint16_t>(records.size() / 128), static_cast<uint16_t>(records.size() % 128)};
    records.push_back(std::move(record));
    return ref;
  };
  struct Expected {
    uint16_t layer;
    int32_t number = pnxfile_NoNumber;
    std::u16string description; // as given
  };
  std::vector<Expected> expected(kPoints);
  for (uint32_t i = 0; i < kPoints; ++i) {
    Expected &e = expected[i];
    e.layer = i % 7 == 0 ? 1 : i % 11 == 0 ? 2 : 0;
    Ref number = kNone, description = kNone;
    if (i % 5) {
      const std::string digits = std::to_string(i + 1);
      const bool small = digits.size() < 5;
      number = add(small ? 6 : 7, Str(std::u16string(digits.begin(), digits.end()), small ? 5 : 9));
      e.number = static_cast<int32_t>(i + 1);
    }
    if (i % 13) {
      e.description = i % 17 ? bases[i / 9 % 3] : u"";
      if (i % 2)
        for (char16_t &c : e.description) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
      description = add(8, Str(e.description, 17));
    }
    const Ref attribute = add(5, Rec().R(number).R(description).R(kNone).Str());
    const Ref coord = add(2, Rec().F64(i).F64(2.0 * i).F64(0.5).Str());
    add(1, Rec().R(coord).R(attribute).U16(e.layer).U32(0x0001).F32(0).U32(i).U32(0).Str());
  }
  for (uint16_t l = 0; l < 3; ++l)
    add(11, Rec().U16(l).Text(l == 2 ? u"Hidden" : u"L", 65).U32(0).U16(l == 2 ? 0 : 1).F64(0).F64(0).Text(u"", 16).Str());
  std::map<uint16_t, Chunks> split;
  for (const auto &[block, records] : blocks) split[block] = InChunksOf128(records.size());
  const std::string file = Encode(1, 7, blocks, split);

  // The rule, layer by layer in the order of the file: a description joins the pool unless the
  // pool's last entry equals it ignoring case; the point takes the last entry.
  std::vector<std::vector<std::u16string>> pools(3);
  std::vector<std::vector<uint32_t>> members(3); // each layer's points, in the order of the file
  std::vector<int32_t> entry(kPoints, pnxfile_NoDescription);
  for (uint32_t i = 0; i < kPoints; ++i) {
    const Expected &e = expected[i];
    members[e.layer].push_back(i);
    if (e.description.empty()) continue;
    std::vector<std::u16string> &pool = pools[e.layer];
    if (pool.empty() || !SameLetters(pool.back(), e.description)) pool.push_back(e.description);
    entry[i] = static_cast<int32_t>(pool.size() - 1);
  }
  ASSERT_GT(pools[0].size(), 100u);

  std::string written;
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    platform::SetWorkerThreadLimit(threads);
    CPointFile f;
    pnxfile_Error error = pnxfile_NoError;
    const int read = ReadBytes(f, file, error);
    platform::SetWorkerThreadLimit(0);
    ASSERT_EQ(1, read);
    ASSERT_EQ(3, f.NumberOfLayers());
    int listed = 0;
    for (uint16_t l = 0; l < 3; ++l) {
      SCOPED_TRACE(l);
      ASSERT_EQ(members[l].size(), f.NumberOfPoints(l, 1));
      int32_t last = pnxfile_NoNumber;
      std::u16string lastDescription;
      for (uint32_t p = 0; p < members[l].size(); ++p) {
        const uint32_t i = members[l][p];
        const Expected &e = expected[i];
        ASSERT_EQ(e.number, f.PointNumber(l, p)) << i;
        ASSERT_EQ(double(i), f.PointNEZ(l, p).easting) << i;
        ASSERT_EQ(i, f.PointCreationTime(l, p).dwLowDateTime) << i;
        ASSERT_EQ(entry[i] == pnxfile_NoDescription ? u"" : pools[l][static_cast<size_t>(entry[i])],
                  std::u16string(f.PointDescription(l, p)))
            << i;
        ASSERT_EQ(e.number != pnxfile_NoNumber || !e.description.empty(),
                  (f.PointFlags(l, p) & pnxfile_PointAttribute) != 0)
            << i;
        if (e.number != pnxfile_NoNumber) last = e.number;
        if (!e.description.empty()) lastDescription = e.description;
        ASSERT_EQ(l == 2 ? ptlist_NoPosition : listed++, f.PointListIndex(l, p)) << i;
      }
      EXPECT_EQ(last, f.LastPtNumber(l));
      EXPECT_EQ(lastDescription, std::u16string(f.LastPtDescriptor(l)));
    }
    EXPECT_EQ(listed, f.SortedList()->GetSize());
    // What is read writes alike on any number of threads.
    const std::string bytes = WriteBytes(f, dir, "many.pnx");
    if (written.empty()) written = bytes;
    EXPECT_TRUE(written == bytes);
  }
}

TEST_F(CPointFileFormatTest, NumbersAreParsedAsThirtyTwoBitValues) {
  struct Case {
    std::u16string text;
    int32_t number;
  };
  const Case cases[] = {{u"17", 17}, {u"-5", -5}, {u"A12", 0}, {u"12A", 12}, {u" 8", 8}, {u"99999999999", 0x7FFFFFFF},
                        {u"-99999999", -99999999}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const std::string file = Encode(1, 7, {{1, {Rec().R(kNone).R({5, 0, 0}).U16(0).U32(8).F32(0).U32(0).U32(0).Str()}},
                                           {5, {Rec().R({9, 0, 0}).R(kNone).R(kNone).Str()}},
                                           {9, {Str(c.text, 33)}},
                                           {11, {Rec().U16(0).Text(u"A", 65).U32(0).U16(1).F64(0).F64(0).Text(u"", 16).Str()}}});
    CPointFile f;
    pnxfile_Error error;
    ASSERT_EQ(1, ReadBytes(f, file, error));
    EXPECT_EQ(c.number, f.PointNumber(0, 0));
  }
}

TEST_F(CPointFileFormatTest, BrokenFilesGiveErrorOne) {
  CPointFile f;
  FillRoundTripFile(f);
  const std::string good = WriteBytes(f, dir, "good.pnx");
  const uint32_t points = FirstChunk(good, 1), grid = FirstChunk(good, 2), attributes = FirstChunk(good, 5);
  const uint32_t layers = FirstChunk(good, 11), strings = FirstChunk(good, 6);
  ASSERT_TRUE(points && grid && attributes && layers && strings);
  const uint32_t secondPoints = U32At(good, points + 10);

  struct Case {
    const char *what;
    size_t at;
    int width; // 2 or 4
    uint32_t value;
  };
  const Case cases[] = {
      {"magic", 7, 2, 0x5858},
      {"name slots", 28, 2, 34},
      {"directory count", 96, 2, 21},
      {"layer count above 400", 318, 4, 401},
      {"layer count below the layer records", 318, 4, 2},
      {"chunk of another type", grid, 2, 3},
      {"chunk header size", points + 2, 2, 17},
      {"record size", points + 8, 2, 31},
      {"count above capacity", points + 6, 2, 129},
      {"next chunk outside the file", points + 10, 4, static_cast<uint32_t>(good.size())},
      {"chain that loops", secondPoints + 10, 4, points},
      {"point's layer", points + 18 + 12, 2, 3},
      {"coordinate reference to the attributes", points + 18, 2, 5},
      {"coordinate reference beyond its block", points + 18 + 4, 2, 200},
      {"coordinate reference beyond the chunk", points + 18 + 2, 2, 9},
      {"attribute reference to a string block", points + 18 + 30 + 6, 2, 6},
      {"number text in the 64-unit pool", attributes + 18 + 18, 2, 10},
      {"description reference to no block", attributes + 18 + 6, 2, 12},
      {"layer record index", layers + 18, 2, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.width == 2)
      PutU16(bad, c.at, static_cast<uint16_t>(c.value));
    else
      PutU32(bad, c.at, c.value);
    CPointFile g;
    g.CreateNewLayer(CString(u"old"), 1, 1, nullptr, 1);
    pnxfile_Error error = pnxfile_NoError;
    EXPECT_EQ(0, ReadBytes(g, bad, error));
    EXPECT_EQ(pnxfile_BadFile, error);
    EXPECT_EQ(0, g.NumberOfLayers());
  }

  // Every truncation of a file with a record of every block, some of the large file's, and a
  // missing file.
  CPointFile small;
  small.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  AddRecord(small, 0, 1, 2, 3, 42, u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", 0x000F);
  AddRecord(small, 0, 4, 5, 6, 123456, u"ABCDEFGHIJKLMNOPQRSTU", 0x0009);
  AddRecord(small, 0, 4, 5, 6, 123456789, u"ABCDEFGHIJ", 0x0009);
  const std::string whole = WriteBytes(small, dir, "small.pnx");
  for (uint16_t b = 1; b <= 11; ++b) ASSERT_NE(0u, Count(whole, b)) << b;
  CheckFuzzSeed("pnx_read", "every_block.pnx", whole);
  for (size_t n = 0; n < whole.size(); ++n) {
    CPointFile g;
    pnxfile_Error error = pnxfile_NoError;
    ASSERT_EQ(0, ReadBytes(g, whole.substr(0, n), error)) << n;
    ASSERT_EQ(pnxfile_BadFile, error) << n;
  }
  for (size_t n = 350; n < good.size(); n += 61) {
    CPointFile g;
    pnxfile_Error error = pnxfile_NoError;
    ASSERT_EQ(0, ReadBytes(g, good.substr(0, n), error)) << n;
  }
  CPointFile g;
  pnxfile_Error error = pnxfile_NoError;
  EXPECT_EQ(0, g.Read(dir.WideFile("missing.pnx").c_str(), &error));
  EXPECT_EQ(pnxfile_BadFile, error);
  WCHAR name[33];
  EXPECT_EQ(0, pnxfile_GetInternalName(dir.WideFile("missing.pnx").c_str(), name));
}

// A position is kept only when it is finite and within 1e12 m (one beyond it would move its
// layer's origin and ruin the others): the reader refuses a file that holds one, the writer
// refuses to write one and keeps the file that was there. The unset value is a value.
TEST_F(CPointFileFormatTest, PositionsOutOfRangeAreNeitherReadNorWritten) {
  // One point at (0, 0, 0): the layer's origin is 0, so the stored values are the positions.
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  AddRecord(f, 0, 0, 0, 0, 1, u"", pnxfile_PointNEZ);
  const std::string good = WriteBytes(f, dir, "one.pnx");
  const uint32_t record = FirstChunk(good, 2) + 18; // f64 easting, northing, elevation
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    size_t field; // 0 easting, 1 northing, 2 elevation
    double value;
    bool kept;
  } cases[] = {
      {"easting 1e12", 0, 1e12, true},
      {"northing -1e12", 1, -1e12, true},
      {"unset elevation", 2, geo_null, true},
      {"easting just beyond 1e12", 0, 1.000001e12, false},
      {"northing -1e308", 1, -1e308, false},
      {"elevation infinite", 2, inf, false},
      {"easting NaN", 0, std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    memcpy(bytes.data() + record + 8 * c.field, &c.value, 8);
    CPointFile g;
    pnxfile_Error error = pnxfile_NoError;
    EXPECT_EQ(c.kept ? 1 : 0, ReadBytes(g, bytes, error));
    if (!c.kept) {
      EXPECT_EQ(pnxfile_BadFile, error);
      continue;
    }
    const geo_nee p = g.PointNEZ(0, 0);
    const double got[] = {p.easting, p.northing, p.elevation};
    EXPECT_EQ(std::bit_cast<uint64_t>(c.value), std::bit_cast<uint64_t>(got[c.field]));

    // The same value in memory: a point at it is written; with a point beyond the range next
    // to it, the write fails and the file stays.
    const std::string written = WriteBytes(g, dir, "kept.pnx");
    AddRecord(g, 0, inf, 5, 5, 2, u"", pnxfile_PointNEZ);
    EXPECT_EQ(0, g.Write(dir.WideFile("kept.pnx").c_str(), &error));
    EXPECT_EQ(pnxfile_CannotCreate, error);
    EXPECT_EQ(written, ReadAll(dir.File("kept.pnx")));
  }
}

// A damaged file whose point flags do not name the coordinate form its record refers to (or
// name forms for a point without a coordinate): read, save and read again give the position
// first read, and the flags then name the form read from (none without a coordinate).
TEST_F(CPointFileFormatTest, APositionReadIsAPositionSaved) {
  struct Case {
    const char *what;
    uint32_t flags; // as stored
    Ref coord;
    uint32_t forms; // the coordinate forms named after the read
  };
  const Case cases[] = {
      {"no form, grid record", 0x0008, {2, 0, 0}, 0x1},
      {"no form, observation record", 0x0008, {3, 0, 0}, 0x2},
      {"no form, geographic record", 0x0000, {4, 0, 0}, 0x4},
      {"grid form, geographic record", 0x0001, {4, 0, 0}, 0x5},
      {"grid form, no record", 0x0009, kNone, 0x0},
      {"every form, no record", 0x0007, kNone, 0x0},
  };
  // Two points of one layer, whose origin is not 0: the second a sound grid point far away.
  const Ref far{2, 0, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::map<uint16_t, std::vector<std::string>> blocks = {
        {1,
         {Rec().R(c.coord).R({5, 0, 0}).U16(0).U32(c.flags).F32(0).U32(0).U32(0).Str(),
          Rec().R(far).R(kNone).U16(0).U32(0x0001).F32(0).U32(0).U32(0).Str()}},
        {5, {Rec().R({6, 0, 0}).R(kNone).R(kNone).Str()}},
        {6, {Str(u"7", 5)}},
        {11, {Rec().U16(0).Text(u"A", 65).U32(0).U16(1).F64(500).F64(1000).Text(u"", 16).Str()}}};
    // Easting, northing, elevation against the origin (500, 1000).
    for (uint16_t type = 2; type <= 4; ++type) blocks[type].push_back(Rec().F64(-0.25).F64(0.5).F64(12.75).Str());
    blocks[2].push_back(Rec().F64(9000).F64(-7000).F64(1).Str());
    CPointFile f;
    pnxfile_Error error = pnxfile_NoError;
    ASSERT_EQ(1, ReadBytes(f, Encode(1, 7, blocks), error));
    const geo_nee read = f.PointNEZ(0, 0);
    const bool located = c.coord.type != 0;
    EXPECT_EQ(located ? 1000.5 : geo_null, read.northing);
    EXPECT_EQ(located ? 499.75 : geo_null, read.easting);
    EXPECT_EQ(located ? 12.75 : geo_null, read.elevation);
    EXPECT_EQ(c.forms, f.PointFlags(0, 0) & 0x7);
    EXPECT_EQ(7, f.PointNumber(0, 0));

    const std::string saved = WriteBytes(f, dir, "saved.pnx");
    CPointFile g;
    ASSERT_EQ(1, ReadBytes(g, saved, error));
    const geo_nee again = g.PointNEZ(0, 0);
    EXPECT_EQ(read.northing, again.northing);
    EXPECT_EQ(read.easting, again.easting);
    EXPECT_EQ(read.elevation, again.elevation);
    EXPECT_EQ(f.PointFlags(0, 0), g.PointFlags(0, 0));
    EXPECT_TRUE(saved == WriteBytes(g, dir, "again.pnx"));
  }
}

// A write that fails part way (here a file size limit below the file's size, as a full disk)
// says so with error 2 and leaves the file that was there.
TEST_F(CPointFileFormatTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  CPointFile f;
  FillRoundTripFile(f);
  const std::string before = WriteBytes(f, dir, "kept.pnx");
  ASSERT_GT(before.size(), 4096u);
  AddRecord(f, 0, 1, 2, 3, 99, u"new", pnxfile_PointNEZ | pnxfile_PointAttribute);
  rlimit old{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  rlimit small = old;
  small.rlim_cur = 1000;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  pnxfile_Error error = pnxfile_NoError;
  const int written = f.Write(dir.WideFile("kept.pnx").c_str(), &error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(0, written);
  EXPECT_EQ(pnxfile_CannotCreate, error);
  EXPECT_TRUE(f.IsModified());
  EXPECT_EQ(before, ReadAll(dir.File("kept.pnx")));
  EXPECT_EQ((std::set<std::string>{"kept.pnx"}), dir.Entries()); // nothing left beside it
}

TEST_F(CPointFileFormatTest, WriteFailuresAndTheFreeFunctions) {
  CPointFile f;
  FillRoundTripFile(f);
  pnxfile_Error error = pnxfile_NoError;
  EXPECT_EQ(0, f.Write(dir.WideFile("no/such/folder/x.pnx").c_str(), &error));
  EXPECT_EQ(pnxfile_CannotCreate, error);
  EXPECT_TRUE(f.IsModified());

  WriteBytes(f, dir, "x.pnx");
  WCHAR name[33];
  ASSERT_EQ(1, pnxfile_GetInternalName(dir.WideFile("x.pnx").c_str(), name));
  EXPECT_EQ(std::u16string(u"Round trip"), std::u16string(name));
  CArray<pnxfile_LayerData, pnxfile_LayerData &> layers;
  ASSERT_EQ(1, pnxfile_GetLayerData(dir.WideFile("x.pnx").c_str(), layers));
  ASSERT_EQ(3, layers.GetSize());
  EXPECT_EQ(std::u16string(u"Design"), std::u16string(layers[1].name));
  EXPECT_EQ(f.GetColorPalette()[17], layers[1].color);
  EXPECT_EQ((17 << 8) | 0x22, layers[1].flags);

  // Before 1.02 a layer record names its layer through a string record.
  const std::string v101 = Encode(1, 1, {{6, {Str(u"Old", 5)}},
                                         {11, {Rec().U16(0).R({6, 0, 0}).U32(0x00FF00).U16(0x0021).Str()}}});
  WriteAll(dir.File("v101.pnx"), v101);
  ASSERT_EQ(1, pnxfile_GetLayerData(dir.WideFile("v101.pnx").c_str(), layers));
  ASSERT_EQ(1, layers.GetSize());
  EXPECT_EQ(std::u16string(u"Old"), std::u16string(layers[0].name));
  EXPECT_EQ(0x00FF00u, layers[0].color);
  EXPECT_EQ(0x0021, layers[0].flags);
  CPointFile old;
  ASSERT_EQ(1, old.Read(dir.WideFile("v101.pnx").c_str(), &error));
  EXPECT_EQ(0x0001, old.LayerState(0)); // the second-elevation bit is not taken from these files
  EXPECT_EQ(old.GetColorPalette().FindClosestColor(0x00FF00), old.LayerColorIdx(0));
}

TEST_F(CPointFileFormatTest, TheRegistryKeyRemembersTheFile) {
  const CString key(u"Software\\Test\\PointFile");
  {
    CPointFile f(key);
    EXPECT_EQ(0, f.NumberOfLayers());
    FillRoundTripFile(f);
    WriteBytes(f, dir, "remembered.pnx");
  }
  CPointFile g(key);
  EXPECT_EQ(3, g.NumberOfLayers());
  EXPECT_EQ(dir.WideFile("remembered.pnx"), g.FilePath().str());
}

} // namespace
