// Writing the project file: the exact bytes of small projects, the block chains, a project with
// every block type decoded back from the file, and the failures that leave no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <thread>

#include "foundation/BlockFile.h"
#include "project/CPJXFile.h"
#include "project/PJXFileFormat.h"
#include "geometry/CGeoPoint.h"
#include "platform/TextCodec.h"
#include "tests/FileBytes.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/project/PjxTestProject.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Load(const std::string &path) {
  const std::string s = ReadAll(path);
  return Bytes(s.begin(), s.end());
}
uint16_t U16(const Bytes &b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
uint32_t U32(const Bytes &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A written file taken apart: its header, and per block type the offsets and headers of its
// blocks and its records in chain order.
struct Decoded {
  pjxdef_FileHeader header;
  std::map<uint16_t, std::vector<std::pair<uint32_t, blockfile::BlockHeader>>> blocks;
  std::map<uint16_t, std::vector<Bytes>> records;

  template <class R>
  R Record(uint16_t type, size_t n) const {
    const Bytes &b = records.at(type).at(n);
    return pjxdef_DecodeRecord<R>(b.data(), b.size());
  }
  // The record a reference names.
  const Bytes &At(const pjxdef_Ref &ref) const {
    const uint32_t perBlock = pjxdef_Block(ref.type).perBlock;
    return records.at(ref.type).at(size_t(ref.block) * perBlock + ref.index);
  }
  std::u16string Text(const pjxdef_Ref &ref) const {
    pjxdef_String s;
    platform::ByteReader r(At(ref));
    s.Decode(r, ref.type);
    return s.text;
  }
};

bool DecodeFile(const std::u16string &path, Decoded &d) {
  blockfile::Reader in;
  if (!in.Open(path.c_str()) || !pjxfile_ReadHeader(in, d.header)) return false;
  for (const blockfile::DirectoryEntry &e : d.header.directory) {
    if (e.type == 0) continue;
    blockfile::ChainReader chain(in, pjxdef_BlockLayout, pjxdef_Section(e.type), e);
    while (chain.Next()) {
      d.blocks[e.type].push_back({chain.BlockOffset(), chain.Header()});
      platform::ByteReader items = chain.Items();
      for (uint32_t i = 0; i < chain.Count(); ++i) {
        Bytes rec(chain.ItemSize());
        items.Bytes(rec.data(), rec.size());
        d.records[e.type].push_back(rec);
      }
      if (!items.Ok()) return false;
    }
    if (chain.Failed()) return false;
  }
  return true;
}

class PjxWriteTest : public ::testing::Test {
protected:
  std::u16string Path(const std::string &name) const { return m_folder.WideFile(name); }
  std::string Native(const std::string &name) const { return m_folder.File(name); }
  TempFolder m_folder;
};

} // namespace

TEST_F(PjxWriteTest, AnEmptyProjectIsTheHeaderAndTheProfileLibrary) {
  CPJXFile p;
  pjxfile_Error error = pjxfile_NoError;
  ASSERT_EQ(p.Write(Path("empty.pjx").c_str(), &error), 1);
  EXPECT_EQ(error, pjxfile_NoError);
  const Bytes file = Load(Native("empty.pjx"));
  ASSERT_EQ(file.size(), 2172u);

  // The expected bytes, field by field.
  platform::ByteWriter w;
  w.NarrowField("Varnel PJX", 16);
  w.U32(2);
  w.U32(29);
  w.U32(file[24] | file[25] << 8); // the calibration's flags (checked below)
  w.U16(33);
  w.Zeros(66);
  w.U16(33);
  w.Zeros(66);
  w.F64(0.0); // default rotation
  w.F64(1.0); // default scale
  w.U16(0xFFFF);
  w.U16(0xFFFF);
  w.F64(0.0);
  w.U16(30);
  w.U16(19);
  w.U32(18);
  w.U32(1818);
  w.Zeros(29 * 10);
  w.Zeros(76);     // counts 494..569, the profile library not counted
  w.U32(0);        // planes
  w.U16(0xFFFF);   // current plane
  w.U32(0);        // labels
  w.Zeros(514);    // description
  w.U16(0xFFFF);   // current surface
  w.Zeros(12);     // grids, grid index, grid data
  w.U16(0xFFFF);   // current grid
  w.Zeros(260);    // projection, geoid
  w.F64(1.0);      // grid-to-ground scale factor
  w.Zeros(4 + 130 + 8 + 132);
  w.F64(0.0);      // grid-to-ground elevation
  w.Zeros(8);
  w.U16(0xFFFF);   // current ground
  w.Zeros(8);
  w.U16(0xFFFF);   // current pattern
  w.Zeros(4 + 130 + 4);
  ASSERT_EQ(w.Size(), 1818u);
  // The profile library's block: {19, 18, capacity 1, count 1, 336, next -2, previous -2}.
  for (uint16_t v : {19, 18, 1, 1, 336}) w.U16(v);
  w.I32(-2);
  w.I32(-2);
  w.Zeros(336);
  EXPECT_EQ(file, w.Buffer());
  EXPECT_EQ(file[24] & ~0x200, 0); // at most the WGS84 flag
  EXPECT_EQ(p.FilePath().str(), Path("empty.pjx"));
  EXPECT_EQ(p.IsModified(), 0);
}

TEST_F(PjxWriteTest, A1025thPointStartsASecondChainedBlock) {
  CPJXFile p;
  const uint16_t layer = p.CreateNewLayer(u"L", 1, nullptr, nullptr);
  for (int i = 0; i < 1025; ++i) p.AddNEZ(geo_nee{1000.0 + i % 7, 2000.0 + i % 5, 1.0}, layer, 1, 1, 0);
  ASSERT_EQ(p.Write(Path("points.pjx").c_str(), nullptr), 1);
  const Bytes file = Load(Native("points.pjx"));
  // Worked out by hand: NEZ block (1024 records) at 1818, point block at 1818 + 18 + 1024 x 24,
  // the library's alignment block after it; then the partial blocks NEZ, layers, points.
  const uint32_t nez1 = 1818, pt1 = nez1 + 18 + 1024 * 24, lib = pt1 + 18 + 1024 * 26, nez2 = lib + 18 + 336,
                 layers = nez2 + 18 + 24, pt2 = layers + 18 + 340;
  ASSERT_EQ(file.size(), pt2 + 18 + 26);
  struct Entry {
    uint16_t type;
    uint32_t offset;
  } entries[] = {{2, nez1}, {1, pt1}, {19, lib}, {11, layers}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(U16(file, 194 + 10 * i), entries[i].type) << i;
    EXPECT_EQ(U32(file, 196 + 10 * i), 18u) << i;
    EXPECT_EQ(U32(file, 200 + 10 * i), entries[i].offset) << i;
  }
  EXPECT_EQ(U16(file, 194 + 40), 0);
  // The two point blocks link each other; so do the two NEZ blocks.
  for (auto [first, second, size] : {std::tuple{pt1, pt2, 26}, std::tuple{nez1, nez2, 24}}) {
    EXPECT_EQ(U16(file, first + 4), 1024);
    EXPECT_EQ(U16(file, first + 6), 1024);
    EXPECT_EQ(U16(file, first + 8), size);
    EXPECT_EQ(U32(file, first + 10), second);
    EXPECT_EQ(U32(file, first + 14), 0xFFFFFFFEu);
    EXPECT_EQ(U16(file, second + 6), 1);
    EXPECT_EQ(U32(file, second + 10), 0xFFFFFFFEu);
    EXPECT_EQ(U32(file, second + 14), first);
  }
  EXPECT_EQ(U32(file, 494), 1025u);
  EXPECT_EQ(U32(file, 498), 1025u);
  // The last point refers to NEZ record 1024: block 1, index 0.
  EXPECT_EQ(U16(file, pt2 + 18 + 0), 2);
  EXPECT_EQ(U16(file, pt2 + 18 + 2), 1);
  EXPECT_EQ(U16(file, pt2 + 18 + 4), 0);
}

TEST_F(PjxWriteTest, AProjectWithEveryBlockTypeIsWrittenInFull) {
  CPJXFile p;
  pjxtest::BuildFullProject(p);
  ASSERT_EQ(p.Write(Path("full.pjx").c_str(), nullptr), 1);
  Decoded d;
  ASSERT_TRUE(DecodeFile(Path("full.pjx"), d));

  // 30 types, the whole directory; each chain holds what the header counts.
  std::set<uint16_t> types;
  for (const auto &e : d.header.directory) types.insert(e.type);
  const std::set<uint16_t> expected = {1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18,
                                       19, 20, 21, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(d.header.directory.size(), 30u);
  for (uint16_t t : expected) {
    const size_t held = d.records[t].size();
    // The profile library's alignment record is not counted.
    EXPECT_EQ(held, d.header.count[t] + (t == 19 ? 1 : 0)) << "type " << t;
    // Chains: every block but the last is full, and each links to its neighbours.
    const auto &blocks = d.blocks[t];
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].second.prev, i ? blocks[i - 1].first : 0xFFFFFFFEu) << t;
      EXPECT_EQ(blocks[i].second.next, i + 1 < blocks.size() ? blocks[i + 1].first : 0xFFFFFFFEu) << t;
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i].second.count, blocks[i].second.capacity) << t;
      }
    }
  }
  EXPECT_EQ(d.header.count[pjxdef_TypePoint], 6u);
  EXPECT_EQ(d.header.count[pjxdef_TypeAlignment], 1u);
  EXPECT_EQ(d.header.count[pjxdef_TypeWorkNest], 2u);
  EXPECT_EQ(d.header.count[pjxdef_TypeComment], 1u);
  EXPECT_EQ(d.header.name, u"Full project");
  EXPECT_EQ(d.header.seedName, u"");
  EXPECT_EQ(d.header.currentTinId, 21);

  // The profile library: only its chain directory (the templates' section 5) is set.
  const pjxdef_Alignment library = d.Record<pjxdef_Alignment>(19, 0);
  EXPECT_EQ(library.chains[0].type, 5);
  EXPECT_EQ(library.chains[1].type, 0);
  EXPECT_TRUE(library.name.empty());
  const pjxdef_Alignment road = d.Record<pjxdef_Alignment>(19, 1);
  EXPECT_EQ(road.id, 11);
  EXPECT_EQ(road.name, u"Full road \u00E9");
  EXPECT_NE(road.chains[3].type, 0); // horizontal, vertical, templates, applications

  // Points: a name, a description and the extended attributes of a point with codes.
  const pjxdef_Point pt1 = d.Record<pjxdef_Point>(1, 1);
  const pjxdef_Attribute a1 = pjxdef_DecodeRecord<pjxdef_Attribute>(d.At(pt1.attribute).data(), 18);
  EXPECT_EQ(d.Text(a1.name), u"PT11111");
  EXPECT_EQ(d.Text(a1.description), u"abcdefg");
  ASSERT_EQ(a1.extendedCount, 4); // the format and three codes
  std::vector<std::u16string> ext;
  for (uint16_t k = 0; k < a1.extendedCount; ++k) {
    const pjxdef_Ref ref{31, a1.extendedBlock, static_cast<uint16_t>(a1.extendedIndex + k)};
    ext.push_back(d.Text(pjxdef_DecodeRecord<pjxdef_ExtendedAttribute>(d.At(ref).data(), 6).text));
  }
  EXPECT_EQ(ext, (std::vector<std::u16string>{u"%06 %s %s", u"1.5", u"", u"C3"}));
  const pjxdef_Point pt4 = d.Record<pjxdef_Point>(1, 4);
  const pjxdef_Attribute a4 = pjxdef_DecodeRecord<pjxdef_Attribute>(d.At(pt4.attribute).data(), 18);
  EXPECT_EQ(a4.name.type, pjxdef_TypeString32);
  EXPECT_EQ(a4.description.type, pjxdef_TypeString64);
  // A format without codes: the format alone.
  ASSERT_EQ(a4.extendedCount, 1);
  const pjxdef_Ref format4{31, a4.extendedBlock, a4.extendedIndex};
  EXPECT_EQ(d.Text(pjxdef_DecodeRecord<pjxdef_ExtendedAttribute>(d.At(format4).data(), 6).text), u"%06 %s %s");
  EXPECT_EQ(pt4.flags & 0xFFFFu, 0x609u);
  // The point without attributes has none.
  EXPECT_TRUE(pjxdef_IsNoRef(d.Record<pjxdef_Point>(1, 5).attribute));

  // Grid cells: the n-th data record and the n-th cell number describe one cell, numbered
  // column x rows + row; elevation 100 + column + row / 100 shows a swapped order.
  const auto &data = d.records[25];
  const auto &index = d.records[24];
  ASSERT_EQ(data.size(), index.size());
  ASSERT_EQ(data.size(), 16u); // 8 cells of each grid
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t dimY = i < 8 ? 3 : 5; // "Wide" (5 x 3), then "Tall" (3 x 5)
    const uint32_t cell = U32(index[i], 0);
    float z;
    std::memcpy(&z, data[i].data(), 4);
    EXPECT_FLOAT_EQ(z, static_cast<float>(100.0 + cell / dimY + (cell % dimY) / 100.0)) << i;
  }
  const pjxdef_Grid wide = d.Record<pjxdef_Grid>(23, 0);
  EXPECT_EQ(wide.dimX, 5u);
  EXPECT_EQ(wide.dimY, 3u);
  EXPECT_EQ(wide.cellCount, 8u);
  EXPECT_EQ(wide.state, 0x100 | 0x04); // shown, grid type 2
  // The cell chains' entries precede the grids' own.
  std::vector<uint16_t> order;
  for (const auto &e : d.header.directory)
    if (e.type == 23 || e.type == 24 || e.type == 25) order.push_back(e.type);
  EXPECT_EQ(order, (std::vector<uint16_t>{25, 24, 23}));

  // TIN: its runs, the break line, the origin in the middle.
  const pjxdef_TIN tin = d.Record<pjxdef_TIN>(17, 0);
  EXPECT_EQ(tin.vertexCount, 4u);
  EXPECT_EQ(tin.triangleCount, 2u);
  EXPECT_EQ(tin.breakLineCount, 1u);
  EXPECT_EQ(tin.originE, 3005.0);
  EXPECT_EQ(tin.id, 21);
  const pjxdef_BreakLine bl = d.Record<pjxdef_BreakLine>(18, 0);
  EXPECT_EQ(bl.v0, 0u);
  EXPECT_EQ(bl.v1, 2u);

  // Stations, slots, comment, quick code.
  const pjxdef_QLX4Station st = d.Record<pjxdef_QLX4Station>(26, 0);
  EXPECT_EQ(st.name, "Base");
  EXPECT_EQ(st.channel, 3);
  const pjxdef_QuickCode qc = d.Record<pjxdef_QuickCode>(35, 0);
  EXPECT_EQ(d.Text(qc.code), u"QC");
  EXPECT_EQ(qc.value1, 3);
  const pjxdef_Attribute qa = pjxdef_DecodeRecord<pjxdef_Attribute>(d.At(qc.attribute).data(), 18);
  EXPECT_EQ(d.Text(qa.name), u"first");
  EXPECT_EQ(d.Text(qa.description), u"second");
  EXPECT_EQ(qa.extendedCount, 2);
}

TEST_F(PjxWriteTest, WritingTwiceGivesTheSameBytesAlsoFromTwoThreads) {
  FixedClock clock;
  CPJXFile a, b;
  pjxtest::BuildFullProject(a);
  pjxtest::BuildFullProject(b);
  ASSERT_EQ(a.Write(Path("1.pjx").c_str(), nullptr), 1);
  ASSERT_EQ(a.Write(Path("2.pjx").c_str(), nullptr), 1);
  const Bytes first = Load(Native("1.pjx"));
  EXPECT_EQ(first, Load(Native("2.pjx")));
  // Two writes at once keep their chains apart.
  int ra = 0, rb = 0;
  std::thread ta([&] { ra = a.Write(Path("3.pjx").c_str(), nullptr); });
  std::thread tb([&] { rb = b.Write(Path("4.pjx").c_str(), nullptr); });
  ta.join();
  tb.join();
  EXPECT_EQ(ra, 1);
  EXPECT_EQ(rb, 1);
  EXPECT_EQ(first, Load(Native("3.pjx")));
  EXPECT_EQ(first, Load(Native("4.pjx")));
}

// The writer's bytes as they were when the point path was made faster: the project of every
// block type and one of many named and described points, read back and written again. (The
// project of every block type has points with a format but no codes, whose format has been
// stored since as an extended text of its own, with the flags of attributes and extended codes.)
TEST_F(PjxWriteTest, TheBytesAreThoseOfTheWriterBefore) {
  FixedClock clock;
  CPJXFile full;
  pjxtest::BuildFullProject(full);
  ASSERT_EQ(full.Write(Path("full.pjx").c_str(), nullptr), 1);
  CPJXFile many;
  many.SetName(u"Many");
  const WCHAR *codes[] = {u"Peg", u"Kerb", u"Manhole", u"Tree", u"tree"};
  for (int l = 0; l < 2; ++l) many.CreateNewLayer(l ? u"B" : u"A", 4, nullptr, nullptr);
  uint64_t x = 7;
  for (uint32_t i = 0; i < 3000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    CGeoPoint p(5000000 + double(x >> 20 & 0xFFFFF) / 1e2, 500000 + double(x >> 40) / 1e3, 100 + i % 17);
    const std::u16string name = i % 7 ? platform::Utf8ToUtf16(std::to_string(i + 1)) : u"P" + platform::Utf8ToUtf16(std::to_string(i));
    many.AddPoint(name.c_str(), codes[i / 10 % 5], p, i % 5 == 0 ? 1 : 0, pjxfile_PtGrid, pjxtest::kMillis + i * 1000, 0,
                  nullptr, nullptr);
  }
  ASSERT_EQ(many.Write(Path("many.pjx").c_str(), nullptr), 1);
  const std::string a = ReadAll(Native("full.pjx")), b = ReadAll(Native("many.pjx"));
  EXPECT_EQ(0x5d85f0c6cd956ee5ull, Fnv1a(a)) << std::hex << Fnv1a(a);
  EXPECT_EQ(0x938e6dc883975fa9ull, Fnv1a(b)) << std::hex << Fnv1a(b);
  CPJXFile back;
  ASSERT_EQ(back.Read(Path("many.pjx").c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(back.Write(Path("again.pjx").c_str(), nullptr), 1);
  EXPECT_TRUE(b == ReadAll(Native("again.pjx")));
}

TEST_F(PjxWriteTest, RecordDetails) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 2, nullptr, nullptr);
  // NEZ and WGS84 coordinates: the point refers to the WGS84 record.
  CGeoPoint pos(100.0, 200.0, 3.0);
  p.AddPoint(u"A", nullptr, pos, l, pjxfile_PtGrid | pjxfile_PtWGS84, 1, 0, nullptr, nullptr);
  // A format without codes: the format alone as the extended texts.
  p.AddPoint(u"B", nullptr, pos, l, pjxfile_PtGrid | pjxfile_PtAttributes, 1, 0, u"%s", nullptr);
  // A format without a name or a description: an attribute record all the same, and its flag.
  p.AddPoint(nullptr, nullptr, pos, l, pjxfile_PtGrid, 1, 0, u"kerb", nullptr);
  // A polyline of one vertex is not stored; one of two is.
  const uint16_t one = p.CreateNewPLine(l, 1, 0, 0);
  p.AddPLineVertex(l, one, geo_nee{100.0, 200.0, 0.0}, 0.0);
  const uint16_t two = p.CreateNewPLine(l, 1, 0, 0);
  p.AddPLineVertex(l, two, geo_nee{100.0, 200.0, 0.0}, 0.5);
  p.AddPLineVertex(l, two, geo_nee{150.0, 250.0, 0.0}, 0.0);
  // A station description of 40 characters keeps its first 31; the type byte stays.
  COvaroTransmitterParams station;
  station.Name = u"S";
  station.Description = CString(std::u16string(40, u'd'));
  station.SetType(static_cast<ovaro_TransmitterType>(2));
  p.SetOvaroStationData({station});
  ASSERT_EQ(p.Write(Path("details.pjx").c_str(), nullptr), 1);
  Decoded d;
  ASSERT_TRUE(DecodeFile(Path("details.pjx"), d));

  const pjxdef_Point a = d.Record<pjxdef_Point>(1, 0);
  EXPECT_EQ(a.coord.type, pjxdef_TypeWGS);
  EXPECT_EQ(d.records[2].size(), 1u + 1u + 1u + 2u); // A, B, C and the polyline's two vertices
  const auto extendedTexts = [&](const pjxdef_Attribute &a) {
    std::vector<std::u16string> texts;
    for (uint16_t k = 0; k < a.extendedCount; ++k) {
      const pjxdef_Ref ref{31, a.extendedBlock, static_cast<uint16_t>(a.extendedIndex + k)};
      texts.push_back(d.Text(pjxdef_DecodeRecord<pjxdef_ExtendedAttribute>(d.At(ref).data(), 6).text));
    }
    return texts;
  };
  const pjxdef_Point b = d.Record<pjxdef_Point>(1, 1);
  const pjxdef_Attribute ab = pjxdef_DecodeRecord<pjxdef_Attribute>(d.At(b.attribute).data(), 18);
  EXPECT_EQ(d.Text(ab.name), u"B");
  EXPECT_EQ(extendedTexts(ab), std::vector<std::u16string>{u"%s"});
  EXPECT_EQ(b.flags & 0xFFFFu, 0x609u);
  const pjxdef_Point c = d.Record<pjxdef_Point>(1, 2);
  ASSERT_FALSE(pjxdef_IsNoRef(c.attribute));
  const pjxdef_Attribute ac = pjxdef_DecodeRecord<pjxdef_Attribute>(d.At(c.attribute).data(), 18);
  EXPECT_TRUE(pjxdef_IsNoRef(ac.name));
  EXPECT_TRUE(pjxdef_IsNoRef(ac.description));
  EXPECT_EQ(extendedTexts(ac), std::vector<std::u16string>{u"kerb"});
  EXPECT_EQ(c.flags & 0xFFFFu, 0x609u);
  EXPECT_EQ(d.records[31].size(), 2u);
  ASSERT_EQ(d.records[12].size(), 1u);
  EXPECT_EQ(d.Record<pjxdef_Polyline>(12, 0).vertexCount, 2);
  EXPECT_EQ(d.Record<pjxdef_FloatBulge>(13, 0).bulge, 0.5f);
  const pjxdef_QLX4Station st = d.Record<pjxdef_QLX4Station>(26, 0);
  EXPECT_EQ(st.description, std::string(31, 'd'));
  EXPECT_EQ(st.type, 2);
  // The layer origin is the middle of the points; coordinates are stored relative to it.
  const pjxdef_Layer layer = d.Record<pjxdef_Layer>(11, 0);
  EXPECT_EQ(layer.originE, 200.0);
  EXPECT_EQ(layer.originN, 100.0);
}

TEST_F(PjxWriteTest, FailuresLeaveNoFileAndTheOldOneAsItWas) {
  CPJXFile p;
  pjxtest::BuildFullProject(p);
  pjxfile_Error error = pjxfile_NoError;
  // A folder that does not exist.
  EXPECT_EQ(p.Write(Path("missing/x.pjx").c_str(), &error), 0);
  EXPECT_EQ(error, pjxfile_CannotCreate);
  // A path longer than the file API takes is refused, not cut.
  const std::u16string longPath = Path(std::string(300, 'a') + ".pjx");
  error = pjxfile_NoError;
  EXPECT_EQ(p.Write(longPath.c_str(), &error), 0);
  EXPECT_EQ(error, pjxfile_CannotCreate);
  EXPECT_TRUE(m_folder.Entries().empty());

  // The full project uses 30 block types; a point with WGS84 coordinates needs a 31st.
  WriteAll(Native("old.pjx"), "previous content");
  CGeoPoint pos(5000.0, 2000.0, 1.0);
  p.AddPoint(u"W", nullptr, pos, 0, pjxfile_PtGrid | pjxfile_PtWGS84, 1, 0, nullptr, nullptr);
  error = pjxfile_NoError;
  EXPECT_EQ(p.Write(Path("old.pjx").c_str(), &error), 0);
  EXPECT_EQ(error, pjxfile_CannotCreate);
  EXPECT_EQ(ReadAll(Native("old.pjx")), "previous content");
  EXPECT_EQ(m_folder.Entries(), (std::set<std::string>{"old.pjx"}));
  EXPECT_EQ(p.IsModified(), 1);
}

namespace {

// A position that the file cannot keep is not written (it would move its layer's origin and
// ruin the layer's other positions): the write fails and the old file stays.
TEST_F(PjxWriteTest, APositionOutOfRangeIsNotWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *what;
    std::function<void(CPJXFile &)> spoil;
  } cases[] = {
      {"point", [&](CPJXFile &p) { p.AddNEZ(geo_nee{inf, 0, 0}, 0, 0, 1, 0); }},
      {"polyline vertex",
       [&](CPJXFile &p) {
         const uint16_t k = p.CreateNewPLine(0, 0, 1, 0);
         p.AddPLineVertex(0, k, geo_nee{0, 0, 0}, 0);
         p.AddPLineVertex(0, k, geo_nee{0, 1e308, 0}, 0);
       }},
      {"label", [&](CPJXFile &p) { p.AddLabel(u"far", 0, geo_nee{0, 0, -1e13}, 1, 0, 0, 0); }},
      {"region vertex",
       [&](CPJXFile &p) {
         std::vector<CPJXRegion> regions = p.GetRegions();
         regions.emplace_back();
         regions.back().Vertices = {pjxfile_PLVertex{geo_nee{std::nan(""), 0, 0}, 0, 0}};
         p.SetRegions(regions);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CPJXFile p;
    pjxtest::BuildFullProject(p);
    pjxfile_Error error = pjxfile_NoError;
    ASSERT_EQ(p.Write(Path("kept.pjx").c_str(), &error), 1);
    const std::string before = ReadAll(Native("kept.pjx"));
    c.spoil(p);
    EXPECT_EQ(p.Write(Path("kept.pjx").c_str(), &error), 0);
    EXPECT_EQ(error, pjxfile_CannotCreate);
    EXPECT_EQ(ReadAll(Native("kept.pjx")), before);
    EXPECT_EQ(m_folder.Entries(), (std::set<std::string>{"kept.pjx"}));
  }
}

} // namespace
