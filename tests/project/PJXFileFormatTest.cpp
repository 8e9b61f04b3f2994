// The project file's records: sizes, round trips through bytes, and the header with the
// defaults of older versions and its checks.
#include <gtest/gtest.h>

#include <cstring>

#include "project/CPJXFile.h"
#include "project/PJXFileFormat.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

template <class R>
size_t EncodedSize(const R &record) {
  ByteWriter w(R::kSize);
  record.Encode(w);
  return w.Size();
}

// A record filled with distinct values survives encoding and decoding.
template <class R>
void ExpectRoundTrip(const R &record) {
  // Bytes are compared rather than fields, so a record needs no operator==. A field that decoding
  // loses comes back as its default, which shows only if the caller gave it another value.
  ByteWriter w;
  record.Encode(w);
  // ASSERT_EQ leaves this function alone, not the calling test, and it compiles only because the
  // function returns void.
  ASSERT_EQ(w.Size(), R::kSize);
  R back = pjxdef_DecodeRecord<R>(w.Data(), w.Size());
  ByteWriter again;
  back.Encode(again);
  EXPECT_EQ(w.Buffer(), again.Buffer());
}

} // namespace

TEST(PJXFileFormat, EveryRecordEncodesToItsSizeAndBack) {
  EXPECT_EQ(EncodedSize(pjxdef_Coord{}), 24u);
  EXPECT_EQ(EncodedSize(pjxdef_Point{}), 26u);
  EXPECT_EQ(EncodedSize(pjxdef_Attribute{}), 18u);
  EXPECT_EQ(EncodedSize(pjxdef_ExtendedAttribute{}), 6u);
  EXPECT_EQ(EncodedSize(pjxdef_Layer{}), 340u);
  EXPECT_EQ(EncodedSize(pjxdef_Polyline{}), 32u);
  EXPECT_EQ(EncodedSize(pjxdef_FloatBulge{}), 4u);
  EXPECT_EQ(EncodedSize(pjxdef_Bulge{}), 8u);
  EXPECT_EQ(EncodedSize(pjxdef_Label{}), 24u);
  EXPECT_EQ(EncodedSize(pjxdef_CalibrationPoint{}), 264u);
  EXPECT_EQ(EncodedSize(pjxdef_Almanac{}), 96u);
  EXPECT_EQ(EncodedSize(pjxdef_TIN{}), 332u);
  EXPECT_EQ(EncodedSize(pjxdef_Triangle{}), 24u);
  EXPECT_EQ(EncodedSize(pjxdef_BreakLine{}), 8u);
  EXPECT_EQ(EncodedSize(pjxdef_Alignment{}), 336u);
  EXPECT_EQ(EncodedSize(pjxdef_Plane{}), 374u);
  EXPECT_EQ(EncodedSize(pjxdef_Grid{}), 866u);
  EXPECT_EQ(EncodedSize(pjxdef_GridIndex{}), 4u);
  EXPECT_EQ(EncodedSize(pjxdef_GridData{}), 20u);
  EXPECT_EQ(EncodedSize(pjxdef_QLX4Station{}), 214u);
  EXPECT_EQ(EncodedSize(pjxdef_Region{}), 322u);
  EXPECT_EQ(EncodedSize(pjxdef_Hole{}), 122u);
  EXPECT_EQ(EncodedSize(pjxdef_HolePattern{}), 534u);
  EXPECT_EQ(EncodedSize(pjxdef_FeatureCode{}), 16u);
  EXPECT_EQ(EncodedSize(pjxdef_QuickCode{}), 16u);
  // The connection slot has no Encode of its own; a free function writes it, so EncodedSize can't
  // be used here.
  ByteWriter w;
  pjxdef_WorkNestConnection slot{};
  pjxdef_EncodeWorkNest(slot, w);
  EXPECT_EQ(w.Size(), 1086u);
  // The string types are numbered consecutively, so the loop reaches each pool. One character is
  // padded to the full record, whose size must agree with the block table that describes the pool.
  for (uint16_t t = pjxdef_TypeString4; t <= pjxdef_TypeString64; ++t) {
    ByteWriter s;
    pjxdef_String{u"x"}.Encode(s, t);
    EXPECT_EQ(s.Size(), pjxdef_Block(t).recordSize) << t;
  }

  pjxdef_Layer layer;
  layer.index = 3;
  layer.name = u"Kerbs";
  layer.rgb = 0x123456;
  layer.state = 0x201;
  layer.originE = 1000.5;
  layer.originN = -20.25;
  layer.symbol[7] = 0x380;
  layer.avoidanceProximity = 2.5;
  layer.colorIdx = 9;
  layer.note = u"note";
  ExpectRoundTrip(layer);

  pjxdef_Grid grid;
  grid.name = u"G";
  grid.dimX = 3;
  grid.dimY = 5;
  // One cell in the middle of a later table shows that the tables are written and read back at the
  // same positions, not just the first one.
  grid.tables[2][12] = 0xABCDEF;
  grid.words492[1] = 7;
  grid.staggerX = 0.5;
  ExpectRoundTrip(grid);

  pjxdef_HolePattern pattern;
  pattern.name = u"P";
  pattern.firstHole = {0, 1, 2};
  pattern.rl = 101.5;
  pattern.columnStartLabel = u"A";
  ExpectRoundTrip(pattern);

  pjxdef_QLX4Station station;
  station.name = "S";
  station.description = std::string(40, 'd'); // the field holds 31
  ByteWriter sw;
  // ExpectRoundTrip would not show the cut: the 40 characters are shortened in the first encoding,
  // and the second encoding would match it. The decoded text is compared directly instead.
  station.Encode(sw);
  auto back = pjxdef_DecodeRecord<pjxdef_QLX4Station>(sw.Data(), sw.Size());
  EXPECT_EQ(back.description, std::string(31, 'd'));
}

TEST(PJXFileFormat, OlderShorterRecordsDecodeWithZeros) {
  pjxdef_Layer layer;
  layer.name = u"L";
  layer.avoidanceProximity = 3;
  layer.note = u"gone";
  ByteWriter w;
  layer.Encode(w);
  // A record of an older version ends before the proximity.
  pjxdef_Layer old = pjxdef_DecodeRecord<pjxdef_Layer>(w.Data(), 186);
  // The name lies within the first 186 of the 340 bytes and survives. The proximity and the note
  // lie beyond them, so their values 3 and "gone" must not appear.
  EXPECT_EQ(old.name, u"L");
  EXPECT_EQ(old.avoidanceProximity, 0.0);
  EXPECT_TRUE(old.note.empty());
}

TEST(PJXFileFormat, StringPools) {
  struct Case {
    size_t units;
    bool atMost32;
    uint16_t type;
  } cases[] = {{0, false, 6},  {4, false, 6},  {5, false, 7},  {8, false, 7},  {9, false, 8},
               {16, false, 8}, {17, false, 9}, {32, false, 9}, {33, false, 10}, {100, false, 10},
               {33, true, 9},  {100, true, 9}};
  // The smallest pool that holds the text is chosen: 4 units fit type 6, and 5 need type 7.
  // Anything above 32 takes type 10, even 100 units, unless atMost32 caps the choice at type 9.
  for (const Case &c : cases) EXPECT_EQ(pjxdef_String::PoolFor(c.units, c.atMost32), c.type) << c.units;
}

namespace {

// A header of the given version as a file of that version holds it: the 2.29 layout cut to
// the version's size.
std::vector<uint8_t> HeaderBytes(const pjxdef_FileHeader &h) {
  ByteWriter w;
  h.Encode(w);
  std::vector<uint8_t> bytes = w.Buffer();
  // Cutting the tail is enough because newer versions only append fields: a 1.3 header is the
  // first 570 bytes of the full image.
  bytes.resize(h.StoredSize());
  return bytes;
}

} // namespace

TEST(PJXFileFormat, HeaderEncodesTo1818BytesAndBack) {
  pjxdef_FileHeader h;
  h.name = u"Site";
  h.seedName = u"CP1";
  // An entry is a type, the size of its block header and the file offset of the first block; 1818
  // is the first byte after the header.
  h.directory.push_back({19, 18, 1818});
  h.count[pjxdef_TypePoint] = 7;
  h.count[pjxdef_TypeQuickCode] = 3;
  h.count[pjxdef_TypeWorkNest] = 2;
  h.description = u"described";
  h.snakeGridFile = u"snake";
  h.gridGroundScale = 0.5;
  h.currentPatternId = 12;
  ByteWriter w;
  h.Encode(w);
  ASSERT_EQ(w.Size(), pjxdef_HeaderSize);
  ByteReader r(w.Buffer());
  r.Seek(192);
  // The directory count at 192 is the fixed number of slots, not the number in use: one entry was
  // added, yet 30 is stored, and decoding returns all 30.
  EXPECT_EQ(r.U16(), 30);
  r.Seek(1814);
  // The quick-code count fills the last four bytes, 1814 to 1817, of the 1818-byte header.
  EXPECT_EQ(r.U32(), 3u);

  pjxdef_FileHeader back;
  ASSERT_TRUE(back.Decode(w.Data(), w.Size()));
  EXPECT_EQ(back.name, u"Site");
  EXPECT_EQ(back.seedName, u"CP1");
  ASSERT_EQ(back.directory.size(), 30u);
  EXPECT_EQ(back.Find(19)->offset, 1818u);
  EXPECT_EQ(back.count, h.count);
  EXPECT_EQ(back.description, u"described");
  EXPECT_EQ(back.snakeGridFile, u"snake");
  EXPECT_EQ(back.gridGroundScale, 0.5);
  EXPECT_EQ(back.currentPatternId, 12);
}

TEST(PJXFileFormat, OlderHeadersTakeTheDefaultsOfWhatTheyLack) {
  pjxdef_FileHeader h;
  h.count[pjxdef_TypePlane] = 4;
  h.currentPlaneId = 9;
  h.count[pjxdef_TypeWorkNest] = 5; // more than 4 slots: read as none
  h.gridGroundScale = 0.0;          // read as 1.0
  h.currentGroundId = 3;

  h.major = 2;
  h.minor = 29;
  pjxdef_FileHeader back;
  std::vector<uint8_t> bytes = HeaderBytes(h);
  ASSERT_TRUE(back.Decode(bytes.data(), bytes.size()));
  EXPECT_EQ(back.count[pjxdef_TypeWorkNest], 0u);
  EXPECT_EQ(back.gridGroundScale, 1.0);
  EXPECT_EQ(back.count[pjxdef_TypePlane], 4u);
  EXPECT_EQ(back.currentGroundId, 3);

  h.major = 1;
  h.minor = 3;
  bytes = HeaderBytes(h);
  EXPECT_EQ(bytes.size(), 570u);
  ASSERT_TRUE(back.Decode(bytes.data(), bytes.size()));
  // The same object held 4 planes and ground 3 from the 2.29 header, so Decode has to reset what
  // an older header lacks instead of leaving earlier values in place. Here the ids return to
  // 0xFFFF, meaning no current surface.
  EXPECT_EQ(back.count[pjxdef_TypePlane], 0u);
  EXPECT_EQ(back.currentPlaneId, 0xFFFF);
  EXPECT_EQ(back.currentGroundId, 0xFFFF);

  h.minor = 4;
  bytes = HeaderBytes(h);
  // The six bytes added since 1.3 are the four-byte plane count at 570 and the two-byte current
  // plane id at 574, which is why both values now come through.
  EXPECT_EQ(bytes.size(), 576u);
  ASSERT_TRUE(back.Decode(bytes.data(), bytes.size()));
  EXPECT_EQ(back.count[pjxdef_TypePlane], 4u);
  EXPECT_EQ(back.currentPlaneId, 9);

  // Boundaries of the version groups: the size of the header each version has.
  struct Case {
    uint32_t major, minor, size;
  } cases[] = {{1, 14, 1110}, {1, 15, 1382}, {2, 4, 1512}, {2, 5, 1520}, {2, 17, 1660},
               {2, 18, 1664}, {2, 28, 1814}, {2, 29, 1818}, {3, 0, 1818}};
  // Pairs such as 1.14 and 1.15 or 2.17 and 2.18 stand on either side of a step in size. Version
  // 3.0 shows that anything newer than 2.29 keeps the 1818 bytes of 2.29.
  for (const Case &c : cases) {
    h.major = c.major;
    h.minor = c.minor;
    EXPECT_EQ(h.StoredSize(), c.size) << c.major << "." << c.minor;
    bytes = HeaderBytes(h);
    EXPECT_TRUE(back.Decode(bytes.data(), bytes.size())) << c.major << "." << c.minor;
    // One byte short of its version's header is refused.
    EXPECT_FALSE(back.Decode(bytes.data(), bytes.size() - 1)) << c.major << "." << c.minor;
  }
}

TEST(PJXFileFormat, MalformedHeadersAreRefused) {
  pjxdef_FileHeader h;
  h.directory.push_back({19, 18, 1818});
  ByteWriter w;
  h.Encode(w);
  const std::vector<uint8_t> good = w.Buffer();
  pjxdef_FileHeader back;
  // The unpatched header must decode first; otherwise the refusals below could have some other
  // cause.
  ASSERT_TRUE(back.Decode(good.data(), good.size()));

  // Each call patches a fresh copy of the good header, so every case carries exactly one fault.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
    return b;
  };
  // Values are little-endian, so {40, 0} is 40. The magic is ten characters, which makes offset 9
  // its last one and offset 10 the byte that must end it. The directory starts at 194 with a
  // two-byte type, so 196 is the block-header size of the first entry, changed from 18 to 10.
  const std::vector<std::vector<uint8_t>> bad = {
      patched(0, {'v'}),          // magic
      patched(9, {'Y'}),          // magic
      patched(10, {'X'}),         // magic longer
      patched(28, {40, 0}),       // name length
      patched(96, {32, 0}),       // seed-name length
      patched(192, {31, 0}),      // directory count
      patched(196, {10, 0, 0, 0}), // block-header size of a used entry
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(back.Decode(bad[i].data(), bad[i].size())) << i;
  // 569 is one byte less than the shortest header, the 570 bytes of version 1.3.
  EXPECT_FALSE(back.Decode(good.data(), 569));
}
