// The block container: headers, directories, chains and references, written and read back byte
// for byte in the shapes the data files use (TIN family, plane, road, drill pattern, line-work,
// project), and the reader against truncated and damaged files.
#include "foundation/BlockFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tests/foundation/FileTestSupport.h"

namespace {

using blockfile::ChainReader;
using blockfile::ChainWriter;
using blockfile::DirectoryEntry;
using blockfile::Error;
using blockfile::Header;
using blockfile::HeaderLayout;
using blockfile::ItemReference;
using blockfile::Reader;
using blockfile::SectionSpec;
using blockfile::Writer;

// Text pokes for building expected files by hand.
void PutAscii(Bytes &b, size_t at, const char *s) { memcpy(b.data() + at, s, strlen(s)); }
void PutWide(Bytes &b, size_t at, std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) Put16(b, at + 2 * i, s[i]);
}
// n items of `size` bytes, each byte telling its item and position.
Bytes Pattern(uint32_t n, uint32_t size, uint8_t seed) {
  Bytes b(size_t(n) * size);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(seed + i * 7 + i / size);
  return b;
}

class BlockFileTest : public FolderTest {
protected:
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_folder.Native()), {}));
  }
};

// ---------------------------------------------------------------------------------------------
// The TIN family: a one-triangle TIN's sections (points, flags, triangle, segments, region).

const HeaderLayout kTix = blockfile::TinFamilyHeader("Varnel TIX", 1, 2);

struct TinSection {
  uint16_t type;
  uint32_t count;
  uint32_t itemSize;
};
const TinSection kTinSections[] = {{1, 3, 24}, {6, 3, 4}, {2, 1, 36}, {3, 3, 12}, {4, 1, 16}};

uint32_t TinItemSize(uint16_t type) {
  for (const auto &s : kTinSections)
    if (s.type == type) return s.itemSize;
  return 0;
}

bool WriteTin(const std::u16string &path, const std::u16string &name, const std::u16string &description,
              const TinSection *sections, size_t n) {
  Writer out(kTix);
  if (!out.Create(path.c_str())) return false;
  Header &h = out.GetHeader();
  h.major = 1;
  h.minor = 2;
  h.name = name;
  h.description = description;
  out.WriteHeader();
  for (size_t s = 0; s < n; ++s) {
    const TinSection &sec = sections[s];
    ChainWriter chain(out, blockfile::kTinBlock,
                      {.type = sec.type, .itemSize = sec.itemSize, .perBlock = 128, .entrySize = 22, .referenced = true});
    Bytes items = Pattern(sec.count, sec.itemSize, uint8_t(sec.type));
    for (uint32_t i = 0; i < sec.count; ++i) chain.Add(items.data() + size_t(i) * sec.itemSize, sec.itemSize);
    chain.Finish();
  }
  return out.Commit();
}

// Reads the header and every section as the TIN reader would; false on any refusal.
bool ReadTin(const std::u16string &path, Header *headerOut = nullptr, std::vector<Bytes> *sectionsOut = nullptr) {
  Reader in;
  Header h;
  if (!in.Open(path.c_str()) || !in.ReadHeader(kTix, h)) return false;
  for (size_t e = 0; e < h.directory.Count(); ++e) {
    const DirectoryEntry &entry = h.directory[e];
    if (entry.type == 0) continue;
    ChainReader chain(in, blockfile::kTinBlock,
                      {.type = entry.type, .itemSize = TinItemSize(entry.type), .perBlock = 128, .entrySize = 22}, entry);
    Bytes all;
    while (chain.Next()) {
      platform::ByteReader items = chain.Items();
      Bytes block(items.Size());
      if (!items.Bytes(block.data(), block.size())) return false;
      all.insert(all.end(), block.begin(), block.end());
    }
    if (chain.Failed()) return false;
    if (sectionsOut) sectionsOut->push_back(all);
  }
  if (headerOut) *headerOut = h;
  return true;
}

TEST(BlockFileVersion, NumberOfMajorAndMinor) {
  struct {
    uint32_t major, minor;
    double number;
  } cases[] = {{1, 2, 1.02}, {2, 29, 2.29}, {1, 0, 1.0}, {1, 4, 1.04}, {2, 2, 2.02}, {2, 20, 2.2}, {1, 99, 1.99}, {0, 0, 0.0}};
  for (const auto &c : cases) EXPECT_EQ(blockfile::Version(c.major, c.minor), c.number) << c.major << "." << c.minor;
  // 1.02 lies below 1.1 and 1.2; a road's 2.02 lies below its 2.2.
  EXPECT_LT(blockfile::Version(1, 2), 1.1);
  EXPECT_LT(blockfile::Version(1, 2), 1.2);
  EXPECT_LT(blockfile::Version(2, 2), blockfile::Version(2, 20));
}

TEST_F(BlockFileTest, TinFamilyFileByteForByte) {
  std::u16string name40 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_TRUE(WriteTin(Path("one.tix"), name40, u"Survey 7", kTinSections, std::size(kTinSections)));
  Bytes file = Load(Path("one.tix"));

  // 428 + (22 + 3x24) + (22 + 3x4) + (22 + 36) + (22 + 3x12) + (22 + 16).
  Bytes want(710, 0);
  PutAscii(want, 0, "Varnel TIX");
  Put32(want, 16, 1);
  Put32(want, 20, 2);
  Put16(want, 28, 33);
  PutWide(want, 30, name40.substr(0, 32));
  Put16(want, 96, 20);
  const uint32_t offsets[] = {428, 522, 556, 614, 672};
  for (size_t i = 0; i < 5; ++i) {
    const TinSection &s = kTinSections[i];
    Put16(want, 98 + 10 * i, s.type);
    Put32(want, 100 + 10 * i, 22);
    Put32(want, 104 + 10 * i, offsets[i]);
    size_t b = offsets[i];
    Put16(want, b, s.type);
    Put32(want, b + 2, 22);
    Put32(want, b + 6, s.count);
    Put32(want, b + 10, s.itemSize);
    Put32(want, b + 14, 0xFFFFFFFE);
    Put32(want, b + 18, 0xFFFFFFFE);
    Bytes items = Pattern(s.count, s.itemSize, uint8_t(s.type));
    std::copy(items.begin(), items.end(), want.begin() + b + 22);
  }
  PutWide(want, 298, u"Survey 7");
  EXPECT_EQ(file, want);

  Header h;
  std::vector<Bytes> sections;
  ASSERT_TRUE(ReadTin(Path("one.tix"), &h, &sections));
  EXPECT_EQ(h.name, name40.substr(0, 32));
  EXPECT_EQ(h.description, u"Survey 7");
  EXPECT_EQ(h.Version(), 1.02);
  ASSERT_EQ(sections.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(sections[i], Pattern(kTinSections[i].count, kTinSections[i].itemSize, uint8_t(kTinSections[i].type)));
}

TEST_F(BlockFileTest, BlocksHold128ItemsAndReferencesNameBlockAndIndex) {
  const TinSection full[] = {{1, 128, 24}};
  ASSERT_TRUE(WriteTin(Path("128.tix"), u"", u"", full, 1));
  EXPECT_EQ(Load(Path("128.tix")).size(), 428u + 22 + 128 * 24);

  // 129 items: the second block holds one, and the first block's next is its offset.
  Writer out(kTix);
  ASSERT_TRUE(out.Create(Path("129.tix").c_str()));
  out.GetHeader().major = 1;
  out.WriteHeader();
  ChainWriter points(out, blockfile::kTinBlock, {.type = 1, .itemSize = 24, .perBlock = 128, .entrySize = 22, .referenced = true});
  Bytes items = Pattern(129, 24, 1);
  ItemReference ref;
  for (uint32_t i = 0; i < 129; ++i) {
    ASSERT_TRUE(points.NextReference(ref));
    ASSERT_TRUE(points.Add(items.data() + i * 24, 24));
  }
  EXPECT_EQ(ref.type, 1);
  EXPECT_EQ(ref.block, 1);
  EXPECT_EQ(ref.index, 0);
  ASSERT_TRUE(points.Finish());
  EXPECT_EQ(points.Blocks(), 2u);
  ASSERT_TRUE(out.Commit());

  Bytes file = Load(Path("129.tix"));
  const uint32_t second = 428 + 22 + 128 * 24;
  ASSERT_EQ(file.size(), second + 22 + 24u);
  EXPECT_EQ(Get32(file, 428 + 6), 128u);
  EXPECT_EQ(Get32(file, 428 + 14), second);
  EXPECT_EQ(Get32(file, second + 6), 1u);
  EXPECT_EQ(Get32(file, second + 14), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(file, second + 18), 428u);

  Reader in;
  Header h;
  ASSERT_TRUE(in.Open(Path("129.tix").c_str()) && in.ReadHeader(kTix, h));
  EXPECT_TRUE(h.description.empty()); // stamped 1.00: below the description's 1.02
  ChainReader chain(in, blockfile::kTinBlock, {.type = 1, .itemSize = 24, .entrySize = 22}, *h.directory.Find(1));
  while (chain.Next()) {
  }
  EXPECT_FALSE(chain.Failed());
  EXPECT_EQ(chain.Blocks(), 2u);
  EXPECT_EQ(chain.TotalItems(), 129u);
  EXPECT_EQ(chain.MaxCount(), 128u);

  // References back to positions, by the largest block count.
  uint64_t pos = 0;
  EXPECT_TRUE(blockfile::ReferencePosition(ItemReference{1, 1, 0}, 1, chain.MaxCount(), 129, pos));
  EXPECT_EQ(pos, 128u);
  EXPECT_FALSE(blockfile::ReferencePosition(ItemReference{1, 1, 1}, 1, 128, 129, pos));   // past the section
  EXPECT_FALSE(blockfile::ReferencePosition(ItemReference{1, 0, 128}, 1, 128, 129, pos)); // index past a block
  EXPECT_FALSE(blockfile::ReferencePosition(blockfile::NoReference(1), 1, 128, 129, pos));
  EXPECT_FALSE(blockfile::ReferencePosition(ItemReference{7, 1, 0}, 1, 128, 129, pos)); // another section's type
  EXPECT_TRUE(blockfile::MakeReference(2, 0xFFFDull * 128 + 127, 128, ref));
  EXPECT_EQ(ref.block, 0xFFFD);
  EXPECT_EQ(ref.index, 127);
  EXPECT_FALSE(blockfile::MakeReference(2, 0xFFFEull * 128, 128, ref));
}

TEST_F(BlockFileTest, NameIsCutTo32UnitsWithoutSplittingAPair) {
  std::u16string name = std::u16string(31, u'a') + u"\U0001F600";
  ASSERT_TRUE(WriteTin(Path("pair.tix"), name, std::u16string(70, u'd'), nullptr, 0));
  Header h;
  ASSERT_TRUE(ReadTin(Path("pair.tix"), &h));
  EXPECT_EQ(h.name, std::u16string(31, u'a'));
  EXPECT_EQ(h.description, std::u16string(64, u'd'));
  EXPECT_EQ(h.directory.Count(), 20u);
  EXPECT_EQ(h.directory.Find(1), nullptr); // a TIN without points has no point section
  EXPECT_EQ(Load(Path("pair.tix")).size(), 428u);

  // A field with no terminator whose last two units hold a pair: the reader drops the pair
  // whole rather than keep its first half.
  Bytes b = Load(Path("pair.tix"));
  Put16(b, 30 + 2 * 31, 0xD83D);
  Put16(b, 30 + 2 * 32, 0xDE00);
  Save(Path("pair.tix"), b);
  ASSERT_TRUE(ReadTin(Path("pair.tix"), &h));
  EXPECT_EQ(h.name, std::u16string(31, u'a'));
}

// ---------------------------------------------------------------------------------------------
// The plane file's shape: single records, then a chain of fixed-size chunks.

const HeaderLayout kFlx = blockfile::TinFamilyHeader("Varnel FLX", 1, 4);
const SectionSpec kPerimeter{.type = 5, .itemSize = 24, .perBlock = 100, .entrySize = 2412, .padded = true};

bool WritePlane(const std::u16string &path, uint32_t vertices) {
  Writer out(kFlx);
  if (!out.Create(path.c_str())) return false;
  out.GetHeader().major = 1;
  out.GetHeader().minor = 4;
  out.WriteHeader();
  platform::ByteWriter general, flat;
  general.F64(30.48);
  general.F64(1.0);
  general.F64(0.0);
  general.U32(3);
  general.F64(30.48);
  flat.F64(1000);
  flat.F64(2000);
  flat.F64(50);
  out.WriteRecord(4, general);
  out.WriteRecord(2, flat);
  ChainWriter chunks(out, blockfile::kSurfaceChunk, kPerimeter);
  Bytes v = Pattern(vertices, 24, 5);
  for (uint32_t i = 0; i < vertices; ++i) chunks.Add(v.data() + i * 24, 24);
  chunks.Finish();
  return out.Commit();
}

bool ReadPlane(const std::u16string &path, Bytes *vertices = nullptr) {
  Reader in;
  Header h;
  if (!in.Open(path.c_str()) || !in.ReadHeader(kFlx, h)) return false;
  std::vector<uint8_t> record;
  for (size_t e = 0; e < h.directory.Count(); ++e) {
    const DirectoryEntry &entry = h.directory[e];
    if (entry.type == 4 && !in.ReadRecord(entry, 36, record)) return false;
    if (entry.type == 2 && !in.ReadRecord(entry, 24, record)) return false;
    if (entry.type == 5) {
      ChainReader chain(in, blockfile::kSurfaceChunk, kPerimeter, entry);
      while (chain.Next()) {
        platform::ByteReader items = chain.Items();
        Bytes b(items.Size());
        if (!items.Bytes(b.data(), b.size())) return false;
        if (vertices) vertices->insert(vertices->end(), b.begin(), b.end());
      }
      if (chain.Failed()) return false;
    }
  }
  return true;
}

TEST_F(BlockFileTest, PlaneShapedFileWithFixedChunks) {
  ASSERT_TRUE(WritePlane(Path("four.flx"), 4));
  Bytes file = Load(Path("four.flx"));
  ASSERT_EQ(file.size(), 2900u);
  // Entries {type, size, offset}: general parameters at 428, the flat record at 464, the chunk at 488.
  const uint32_t entries[3][3] = {{4, 36, 428}, {2, 24, 464}, {5, 2412, 488}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file[98 + 10 * i], entries[i][0]);
    EXPECT_EQ(Get32(file, 100 + 10 * i), entries[i][1]);
    EXPECT_EQ(Get32(file, 104 + 10 * i), entries[i][2]);
  }
  EXPECT_EQ(Get32(file, 428 + 24), 3u); // the flags word of the parameters
  EXPECT_EQ(Get32(file, 488), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(file, 492), 0xFFFFFFFEu);
  EXPECT_EQ(Get32(file, 496), 4u);
  EXPECT_TRUE(std::all_of(file.begin() + 500 + 4 * 24, file.end(), [](uint8_t b) { return b == 0; }));

  ASSERT_TRUE(WritePlane(Path("250.flx"), 250));
  file = Load(Path("250.flx"));
  ASSERT_EQ(file.size(), 488u + 3 * 2412);
  const uint32_t chunk[3] = {488, 2900, 5312}, count[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get32(file, chunk[i]), i < 2 ? chunk[i + 1] : 0xFFFFFFFEu);
    EXPECT_EQ(Get32(file, chunk[i] + 4), i > 0 ? chunk[i - 1] : 0xFFFFFFFEu);
    EXPECT_EQ(Get32(file, chunk[i] + 8), count[i]);
  }
  Bytes vertices;
  ASSERT_TRUE(ReadPlane(Path("250.flx"), &vertices));
  EXPECT_EQ(vertices, Pattern(250, 24, 5));
}

// ---------------------------------------------------------------------------------------------
// The road file's shape: 6-byte entries, the description at 218, one record per block.

HeaderLayout RoadLayout() {
  HeaderLayout l;
  l.magic = "Varnel RWX";
  l.size = 348;
  l.directoryOffset = 96;
  l.directoryCapacity = 20;
  l.entryForm = blockfile::EntryForm::TypeOffset;
  l.descriptionOffset = 218;
  l.descriptionSinceMajor = 2;
  l.descriptionSinceMinor = 20;
  return l;
}

TEST_F(BlockFileTest, RoadShapedFileByteForByte) {
  const HeaderLayout road = RoadLayout();
  static_assert(98 + 20 * 6 + 130 == 348);
  ASSERT_TRUE(road.Fits());
  Writer out(road);
  ASSERT_TRUE(out.Create(Path("r1.rwx").c_str()));
  out.GetHeader().major = 2;
  out.GetHeader().minor = 2;
  out.GetHeader().name = u"R1";
  out.GetHeader().description = u"Main road";
  out.WriteHeader();
  ChainWriter horizontal(out, blockfile::kRoadRecord, {.type = 1});
  platform::ByteWriter start, line;
  for (double d : {1000.0, 2000.0, 2e-308, 0.0, 0.0, 15.24}) start.F64(d);
  line.F64(0.0);
  line.F64(100.0);
  ASSERT_TRUE(horizontal.WriteBlock(1, 1, 48, start.Data(), start.Size()));
  ASSERT_TRUE(horizontal.WriteBlock(2, 1, 16, line.Data(), line.Size()));
  // A template: a 70-byte fixed part and a 102-byte element after it.
  ChainWriter templates(out, blockfile::kRoadRecord, {.type = 5});
  Bytes tmpl = Pattern(1, 70 + 102, 9);
  ASSERT_TRUE(templates.WriteBlock(21, 1, 70, tmpl.data(), tmpl.size()));
  ASSERT_TRUE(out.Commit());

  Bytes file = Load(Path("r1.rwx"));
  Bytes want(448 + 18 + 172, 0);
  PutAscii(want, 0, "Varnel RWX");
  Put32(want, 16, 2);
  Put32(want, 20, 2);
  Put16(want, 28, 33);
  PutWide(want, 30, u"R1");
  Put16(want, 96, 20);
  Put16(want, 98, 1);
  Put32(want, 100, 348);
  Put16(want, 104, 5);
  Put32(want, 106, 448);
  PutWide(want, 218, u"Main road");
  const uint8_t rec1[] = {1, 0, 18, 0, 0, 0, 48, 0, 0, 0, 0x9E, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  const uint8_t rec2[] = {2, 0, 18, 0, 0, 0, 16, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x5C, 1, 0, 0};
  const uint8_t unset[] = {0xa4, 0xd1, 0x33, 0xf0, 0xac, 0x61, 0x0e, 0x00};
  std::copy(std::begin(rec1), std::end(rec1), want.begin() + 348);
  std::copy(start.Buffer().begin(), start.Buffer().end(), want.begin() + 366);
  EXPECT_TRUE(std::equal(std::begin(unset), std::end(unset), file.begin() + 366 + 16));
  std::copy(std::begin(rec2), std::end(rec2), want.begin() + 414);
  std::copy(line.Buffer().begin(), line.Buffer().end(), want.begin() + 432);
  const uint8_t rec21[] = {21, 0, 18, 0, 0, 0, 70, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(rec21), std::end(rec21), want.begin() + 448);
  std::copy(tmpl.begin(), tmpl.end(), want.begin() + 466);
  EXPECT_EQ(file, want);

  // Read back: version 2.02 lies below the description's 2.2, so it stays empty.
  Reader in;
  Header h;
  ASSERT_TRUE(in.Open(Path("r1.rwx").c_str()) && in.ReadHeader(road, h));
  EXPECT_EQ(h.name, u"R1");
  EXPECT_TRUE(h.description.empty());
  ASSERT_EQ(h.directory.Count(), 20u);
  EXPECT_EQ(h.directory[1].offset, 448u);
  ChainReader chain(in, blockfile::kRoadRecord, {.anyBlockType = true, .zeroEndsChain = true}, *h.directory.Find(1));
  std::vector<std::pair<uint16_t, uint32_t>> records;
  while (chain.Next()) records.emplace_back(chain.Header().type, chain.ItemSize());
  EXPECT_FALSE(chain.Failed());
  EXPECT_EQ(records, (std::vector<std::pair<uint16_t, uint32_t>>{{1, 48}, {2, 16}}));

  // A file stamped 2.20 gives its description back.
  Put32(file, 20, 20);
  Save(Path("r2.rwx"), file);
  ASSERT_TRUE(in.Open(Path("r2.rwx").c_str()) && in.ReadHeader(road, h));
  EXPECT_EQ(h.description, u"Main road");
}

// ---------------------------------------------------------------------------------------------
// The drill-pattern file's shape: a counted description before the directory, format fields
// after it, and chunks of 256 records.

HeaderLayout PatternLayout() {
  HeaderLayout l;
  l.magic = "Varnel DHX";
  l.size = 676;
  l.countedTextUnits = 65;
  l.directoryOffset = 228;
  l.directoryCapacity = 20;
  return l;
}

TEST_F(BlockFileTest, PatternShapedFileWithCountedTextAndFormatFields) {
  const HeaderLayout layout = PatternLayout();
  ASSERT_TRUE(layout.Fits());
  Writer out(layout);
  ASSERT_TRUE(out.Create(Path("p.dhx").c_str()));
  Header &h = out.GetHeader();
  h.major = 1;
  h.minor = 2;
  h.formatWord = 0x04440001;
  h.name = u"Bench 3";
  h.countedText = u"North face";
  platform::ByteWriter fields;
  fields.U16(122);
  fields.U32(600);
  fields.F64(1234.5);
  ASSERT_TRUE(h.SetFields(430, fields));
  EXPECT_FALSE(h.SetFields(672, fields)); // would pass the header's end
  out.WriteHeader();
  ChainWriter holes(out, blockfile::kSurfaceChunk, {.type = 1, .itemSize = 122, .perBlock = 256, .entrySize = 12});
  Bytes records = Pattern(600, 122, 3);
  for (uint32_t i = 0; i < 600; ++i) holes.Add(records.data() + size_t(i) * 122, 122);
  holes.Finish();
  ASSERT_TRUE(out.Commit());

  Bytes file = Load(Path("p.dhx"));
  ASSERT_EQ(file.size(), 73912u); // 676 + 3 x 12 + 600 x 122
  EXPECT_EQ(Get32(file, 24), 0x04440001u);
  EXPECT_EQ(file[96], 65);
  EXPECT_EQ(file[98], 'N');
  EXPECT_EQ(file[228], 20);
  EXPECT_EQ(file[230], 1);
  EXPECT_EQ(Get32(file, 232), 12u);
  EXPECT_EQ(Get32(file, 236), 676u);
  EXPECT_EQ(Get32(file, 432), 600u);
  EXPECT_EQ(Get32(file, 676 + 8), 256u);
  EXPECT_EQ(Get32(file, 676 + 12 + 256 * 122 + 8), 256u);
  EXPECT_EQ(Get32(file, 676 + 24 + 512 * 122 + 8), 88u);

  Reader in;
  Header back;
  ASSERT_TRUE(in.Open(Path("p.dhx").c_str()) && in.ReadHeader(layout, back));
  EXPECT_EQ(back.name, u"Bench 3");
  EXPECT_EQ(back.countedText, u"North face");
  platform::ByteReader r = back.Fields(430, 14);
  EXPECT_EQ(r.U16(), 122);
  EXPECT_EQ(r.U32(), 600u);
  EXPECT_EQ(r.F64(), 1234.5);
  EXPECT_TRUE(r.Ok());
  // The whole chain may hold no more than the header's number of holes.
  ChainReader fewer(in, blockfile::kSurfaceChunk, {.type = 1, .itemSize = 122, .perBlock = 256, .entrySize = 12, .maxItems = 599},
                    *back.directory.Find(1));
  while (fewer.Next()) {
  }
  EXPECT_TRUE(fewer.Failed());
  ChainReader exact(in, blockfile::kSurfaceChunk, {.type = 1, .itemSize = 122, .perBlock = 256, .entrySize = 12, .maxItems = 600},
                    *back.directory.Find(1));
  Bytes all;
  while (exact.Next()) {
    platform::ByteReader items = exact.Items();
    size_t n = all.size();
    all.resize(n + items.Size());
    items.Bytes(all.data() + n, items.Size());
  }
  EXPECT_FALSE(exact.Failed());
  EXPECT_EQ(all, records);

  // The counted text must have its format's size.
  file[96] = 64;
  Save(Path("bad.dhx"), file);
  ASSERT_TRUE(in.Open(Path("bad.dhx").c_str()));
  EXPECT_FALSE(in.ReadHeader(layout, back));
}

// ---------------------------------------------------------------------------------------------
// The line-work file's shape: 18-byte block headers with a capacity, chains interleaved, and
// entries taken in the order the chains start.

HeaderLayout LineworkLayout() {
  HeaderLayout l;
  l.magic = "Varnel LIX";
  l.size = 326;
  return l;
}

TEST_F(BlockFileTest, InterleavedChainsLinkTheirOwnBlocks) {
  const HeaderLayout layout = LineworkLayout();
  Writer out(layout);
  ASSERT_TRUE(out.Create(Path("l.lix").c_str()));
  out.GetHeader().major = 1;
  out.GetHeader().minor = 3;
  platform::ByteWriter counts;
  counts.U32(260);
  out.GetHeader().SetFields(298, counts);
  out.WriteHeader();
  ChainWriter coords(out, blockfile::kBlock18, {.type = 1, .itemSize = 12, .perBlock = 128, .entrySize = 18, .referenced = true});
  ChainWriter bulges(out, blockfile::kBlock18, {.type = 7, .itemSize = 4, .perBlock = 128, .entrySize = 18, .referenced = true});
  Bytes c = Pattern(260, 12, 1), b = Pattern(260, 4, 2);
  for (uint32_t i = 0; i < 260; ++i) {
    ASSERT_TRUE(coords.Add(c.data() + i * 12, 12));
    ASSERT_TRUE(bulges.Add(b.data() + i * 4, 4));
  }
  ASSERT_TRUE(coords.Finish() && bulges.Finish());
  ASSERT_TRUE(out.Commit());

  // Coordinate and bulge blocks alternate: c0 326, b0 1880, c1 2410, b1 3964, c2 4494, b2 4560.
  Bytes file = Load(Path("l.lix"));
  ASSERT_EQ(file.size(), 4594u);
  EXPECT_EQ(file[98], 1);
  EXPECT_EQ(Get32(file, 100), 18u);
  EXPECT_EQ(Get32(file, 104), 326u);
  EXPECT_EQ(file[108], 7);
  EXPECT_EQ(Get32(file, 114), 1880u);
  struct {
    uint32_t at, count, size, next, prev;
  } blocks[] = {{326, 128, 12, 2410, 0xFFFFFFFE}, {2410, 128, 12, 4494, 326}, {4494, 4, 12, 0xFFFFFFFE, 2410},
                {1880, 128, 4, 3964, 0xFFFFFFFE}, {3964, 128, 4, 4560, 1880}, {4560, 4, 4, 0xFFFFFFFE, 3964}};
  for (const auto &blk : blocks) {
    EXPECT_EQ(file[blk.at + 2], 18) << blk.at;
    EXPECT_EQ(file[blk.at + 4], 128) << blk.at;
    EXPECT_EQ(file[blk.at + 6], blk.count) << blk.at;
    EXPECT_EQ(file[blk.at + 8], blk.size) << blk.at;
    EXPECT_EQ(Get32(file, blk.at + 10), blk.next) << blk.at;
    EXPECT_EQ(Get32(file, blk.at + 14), blk.prev) << blk.at;
  }

  Reader in;
  Header h;
  ASSERT_TRUE(in.Open(Path("l.lix").c_str()) && in.ReadHeader(layout, h));
  EXPECT_EQ(h.Fields(298, 4).U32(), 260u);
  for (auto [type, size, want] : {std::tuple<uint16_t, uint32_t, Bytes *>{1, 12, &c}, {7, 4, &b}}) {
    ChainReader chain(in, blockfile::kBlock18, {.type = type, .itemSize = size, .entrySize = 18}, *h.directory.Find(type));
    Bytes all;
    while (chain.Next()) {
      platform::ByteReader items = chain.Items();
      size_t n = all.size();
      all.resize(n + items.Size());
      items.Bytes(all.data() + n, items.Size());
    }
    EXPECT_FALSE(chain.Failed());
    EXPECT_EQ(all, *want);
  }

  // Read with the item size the blocks give, the chain must keep the first block's.
  Bytes odd = file;
  odd[2410 + 8] = 13;
  Save(Path("odd.lix"), odd);
  ASSERT_TRUE(in.Open(Path("odd.lix").c_str()) && in.ReadHeader(layout, h));
  ChainReader any(in, blockfile::kBlock18, {.type = 1, .entrySize = 18}, *h.directory.Find(1));
  EXPECT_TRUE(any.Next());
  EXPECT_EQ(any.ItemSize(), 12u);
  EXPECT_FALSE(any.Next());
  EXPECT_TRUE(any.Failed());

  // A header that ends early (an older version's) still reads; its later fields are absent.
  Save(Path("short.lix"), file, 322);
  ASSERT_TRUE(in.Open(Path("short.lix").c_str()) && in.ReadHeader(layout, h));
  EXPECT_TRUE(h.Fields(318, 4).Ok());
  platform::ByteReader tail = h.Fields(322, 4);
  tail.U32();
  EXPECT_FALSE(tail.Ok());
}

// ---------------------------------------------------------------------------------------------
// The project file's shape: a 30-entry directory after a counted seed-point name.

TEST_F(BlockFileTest, ProjectShapedDirectoryOfThirtyEntries) {
  HeaderLayout layout;
  layout.magic = "Varnel PJX";
  layout.size = 570;
  layout.countedTextUnits = 33;
  layout.directoryOffset = 192;
  layout.directoryCapacity = 30;
  layout.offsetLimit = blockfile::kI32OffsetLimit;
  ASSERT_TRUE(layout.Fits());
  {
    Writer out(layout);
    ASSERT_TRUE(out.Create(Path("p.pjx").c_str()));
    out.GetHeader().countedText = u"Seed";
    out.WriteHeader();
    platform::ByteWriter rec;
    rec.U32(7);
    for (uint16_t t = 1; t <= 30; ++t) ASSERT_TRUE(out.WriteRecord(t, rec));
    EXPECT_FALSE(out.WriteRecord(31, rec));
    EXPECT_EQ(out.GetError(), Error::DirectoryFull);
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.GetError(), Error::DirectoryFull);
  }
  EXPECT_EQ(FilesInDir(), 0u); // nothing left behind
  {
    Writer out(layout);
    ASSERT_TRUE(out.Create(Path("p.pjx").c_str()));
    out.GetHeader().countedText = u"Seed";
    out.WriteHeader();
    platform::ByteWriter rec;
    rec.U32(7);
    for (uint16_t t = 1; t <= 30; ++t) ASSERT_TRUE(out.WriteRecord(t, rec));
    ASSERT_TRUE(out.Commit());
  }
  Reader in;
  Header h;
  ASSERT_TRUE(in.Open(Path("p.pjx").c_str()) && in.ReadHeader(layout, h));
  EXPECT_EQ(h.countedText, u"Seed");
  ASSERT_EQ(h.directory.Count(), 30u);
  std::vector<uint8_t> rec;
  ASSERT_TRUE(in.ReadRecord(*h.directory.Find(30), 4, rec));
  EXPECT_EQ(rec, (Bytes{7, 0, 0, 0}));
  EXPECT_FALSE(in.ReadRecord(*h.directory.Find(30), 5, rec)); // the entry's size must match
  EXPECT_TRUE(in.ReadRecord(*h.directory.Find(30), 4, 8, rec)); // an older, shorter record
  EXPECT_EQ(rec, (Bytes{7, 0, 0, 0, 0, 0, 0, 0}));

  Bytes file = Load(Path("p.pjx"));
  file[192] = 31;
  Save(Path("p31.pjx"), file);
  ASSERT_TRUE(in.Open(Path("p31.pjx").c_str()));
  EXPECT_FALSE(in.ReadHeader(layout, h));
}

// ---------------------------------------------------------------------------------------------
// Writing never destroys what was there.

TEST_F(BlockFileTest, FailedOrAbandonedWriteLeavesTheTargetAsItWas) {
  const std::u16string target = Path("keep.tix");
  Bytes old = {'o', 'l', 'd'};
  Save(target, old);

  { // abandoned: no Commit
    Writer out(kTix);
    ASSERT_TRUE(out.Create(target.c_str()));
    out.WriteHeader();
  }
  EXPECT_EQ(Load(target), old);
  EXPECT_EQ(FilesInDir(), 1u);

  { // offsets would pass the format's limit
    HeaderLayout small = kTix;
    small.offsetLimit = 1000;
    Writer out(small);
    ASSERT_TRUE(out.Create(target.c_str()));
    out.WriteHeader();
    ChainWriter points(out, blockfile::kTinBlock, {.type = 1, .itemSize = 24, .perBlock = 128, .entrySize = 22});
    Bytes items = Pattern(30, 24, 1);
    bool ok = true;
    for (uint32_t i = 0; i < 30 && ok; ++i) ok = points.Add(items.data() + i * 24, 24);
    ok = ok && points.Finish();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.GetError(), Error::TooLarge);
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_EQ(Load(target), old);
  EXPECT_EQ(FilesInDir(), 1u);

  // A file that cannot be created.
  Writer nowhere(kTix);
  EXPECT_FALSE(nowhere.Create(Path("missing/x.tix").c_str()));
  EXPECT_EQ(nowhere.GetError(), Error::CannotCreate);
  EXPECT_FALSE(nowhere.Commit());

  // A complete write replaces the target.
  ASSERT_TRUE(WriteTin(target, u"new", u"", kTinSections, 1));
  EXPECT_EQ(Load(target).size(), 428u + 22 + 72);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(BlockFileTest, WriterFailsRatherThanWrapsReferencesAndCounts) {
  // One item a block: block numbers run out after 0xFFFE items (0xFFFE itself means none).
  Writer out(kTix);
  ASSERT_TRUE(out.Create(Path("many.tix").c_str()));
  out.WriteHeader();
  ChainWriter chain(out, blockfile::kSurfaceChunk, {.type = 1, .itemSize = 1, .perBlock = 1, .entrySize = 12, .referenced = true});
  uint8_t item = 0x5A;
  ItemReference ref;
  for (uint32_t i = 0; i <= 0xFFFD; ++i) ASSERT_TRUE(chain.Add(&item, 1)) << i;
  EXPECT_FALSE(chain.NextReference(ref));
  EXPECT_FALSE(chain.Add(&item, 1));
  EXPECT_EQ(out.GetError(), Error::TooLarge);
  EXPECT_FALSE(out.Commit());
  EXPECT_FALSE(std::filesystem::exists(m_folder.File("many.tix")));

  // A count that does not fit its u16 field.
  Writer out2(LineworkLayout());
  ASSERT_TRUE(out2.Create(Path("wide.lix").c_str()));
  out2.WriteHeader();
  ChainWriter wide(out2, blockfile::kBlock18, {.type = 1, .itemSize = 1, .perBlock = 70000, .entrySize = 18});
  for (uint32_t i = 0; i < 70000 && wide.Add(&item, 1); ++i) {
  }
  EXPECT_EQ(out2.GetError(), Error::TooLarge);

  // An item of the wrong size is refused.
  Writer out3(kTix);
  ASSERT_TRUE(out3.Create(Path("size.tix").c_str()));
  ChainWriter points(out3, blockfile::kTinBlock, {.type = 1, .itemSize = 24, .perBlock = 128, .entrySize = 22});
  EXPECT_FALSE(points.Add(&item, 1));
  EXPECT_EQ(out3.GetError(), Error::Invalid);
}

// ---------------------------------------------------------------------------------------------
// Truncated and damaged files are refused, never crash.

TEST_F(BlockFileTest, EveryTruncationIsRefused) {
  ASSERT_TRUE(WriteTin(Path("t.tix"), u"T", u"D", kTinSections, std::size(kTinSections)));
  ASSERT_TRUE(WritePlane(Path("t.flx"), 150));
  struct {
    const char *name;
    bool (*read)(const std::u16string &);
  } files[] = {{"t.tix", [](const std::u16string &p) { return ReadTin(p); }},
               {"t.flx", [](const std::u16string &p) { return ReadPlane(p); }}};
  for (const auto &f : files) {
    Bytes full = Load(Path(f.name));
    ASSERT_TRUE(f.read(Path(f.name))) << f.name;
    for (size_t n = 0; n < full.size(); ++n) {
      Save(Path("cut"), full, n);
      EXPECT_FALSE(f.read(Path("cut"))) << f.name << " cut at " << n;
    }
  }
}

TEST_F(BlockFileTest, DamagedHeadersDirectoriesAndChainsAreRefused) {
  // Two point blocks (428 and 3522), then the flags section.
  const TinSection sections[] = {{1, 129, 24}, {6, 129, 4}};
  ASSERT_TRUE(WriteTin(Path("good.tix"), u"G", u"", sections, 2));
  const Bytes good = Load(Path("good.tix"));
  const uint32_t second = 428 + 22 + 128 * 24;
  ASSERT_EQ(Get32(good, 428 + 14), second);

  struct Case {
    const char *what;
    size_t at;
    Bytes bytes;
    bool readable;
  };
  auto u32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  const Case cases[] = {
      {"other magic", 7, {'C', 'U', 'X'}, false},
      {"magic without NUL in its 16 bytes", 10, Bytes(6, 'X'), false},
      {"bytes after the magic's NUL", 11, {'a', 'b', 'c', 'd', 'e'}, true},
      {"name size 34", 28, {34, 0}, false},
      {"name size 32", 28, {32, 0}, false},
      {"directory count 21", 96, {21, 0}, false},
      {"directory count 0", 96, {0, 0}, true},
      {"entry size 21", 100, u32(21), false},
      {"entry offset past the end", 104, u32(uint32_t(good.size())), false},
      {"entry offset near 4 GiB", 104, u32(0xFFFFFFF0u), false},
      {"entry offset none", 104, u32(0xFFFFFFFEu), true},
      {"entry offset into the header", 104, u32(100), false},
      {"block of another type", 428, {6, 0}, false},
      {"block header size 23", 430, u32(23), false},
      {"block count above 128", 434, u32(129), false},
      {"block count past the file", 434 + 0, u32(0xFFFFFFFFu), false},
      {"block count 0 with items left", 434, u32(0), true},
      {"item size 25", 438, u32(25), false},
      {"item size 0", 438, u32(0), false},
      {"next past the end", 442, u32(0x7FFFFFFFu), false},
      {"next at -1", 442, u32(0xFFFFFFFFu), false},
      {"next to itself", 442, u32(428), false},
      {"next back to the first block", second + 14, u32(428), false},
      {"next into the middle of a block", 442, u32(500), false},
      {"previous offsets are not followed", second + 18, u32(0x12345678u), true},
  };
  for (const Case &c : cases) {
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + c.at);
    Save(Path("bad.tix"), file);
    EXPECT_EQ(ReadTin(Path("bad.tix")), c.readable) << c.what;
  }
}

// A TIN block header written by hand: type, header size 22, count, item size, next, previous.
void PutTinBlock(Bytes &b, size_t at, uint16_t type, uint32_t count, uint32_t itemSize, uint32_t next, uint32_t prev) {
  Put16(b, at, type);
  Put32(b, at + 2, 22);
  Put32(b, at + 6, count);
  Put32(b, at + 10, itemSize);
  Put32(b, at + 14, next);
  Put32(b, at + 18, prev);
}

// Blocks whose bytes overlap the header or other blocks are refused, each block being sound in
// itself: a file's counts then never promise more items than its bytes hold.
TEST_F(BlockFileTest, OverlappingBlocksAreRefused) {
  const TinSection sections[] = {{1, 129, 24}, {6, 129, 4}};
  ASSERT_TRUE(WriteTin(Path("good.tix"), u"G", u"", sections, 2));
  const Bytes good = Load(Path("good.tix"));
  const uint32_t inItems = 428 + 22 + 10 * 24; // inside the first point block's items
  ASSERT_TRUE(ReadTin(Path("good.tix")));

  Bytes file = good;
  Put32(file, 428 + 14, inItems);
  PutTinBlock(file, inItems, 1, 1, 24, blockfile::kNoOffset, 428);
  Save(Path("bad.tix"), file);
  EXPECT_FALSE(ReadTin(Path("bad.tix"))) << "a block inside the previous block's items";

  file = good;
  Put32(file, 98 + 6, 298); // the point section starts in the header's description field
  PutTinBlock(file, 298, 1, 1, 24, blockfile::kNoOffset, blockfile::kNoOffset);
  Save(Path("bad.tix"), file);
  EXPECT_FALSE(ReadTin(Path("bad.tix"))) << "a block inside the header";

  file = good;
  Put32(file, 98 + 10 + 6, inItems); // the flags section starts inside the point items
  PutTinBlock(file, inItems, 6, 1, 4, blockfile::kNoOffset, blockfile::kNoOffset);
  Save(Path("bad.tix"), file);
  EXPECT_FALSE(ReadTin(Path("bad.tix"))) << "a block of another chain inside the point items";

  // 1,000 full blocks, each starting 22 bytes after the last: 25 KB would promise 128,000
  // points.
  Bytes many(428 + 999 * 22 + 22 + 128 * 24, 0);
  std::copy(good.begin(), good.begin() + 428, many.begin());
  Put16(many, 98 + 10, 0); // the flags section goes
  for (uint32_t k = 0; k < 1000; ++k)
    PutTinBlock(many, 428 + 22 * k, 1, 128, 24, k == 999 ? blockfile::kNoOffset : 428 + 22 * (k + 1),
                k == 0 ? blockfile::kNoOffset : 428 + 22 * (k - 1));
  Save(Path("many.tix"), many);
  EXPECT_FALSE(ReadTin(Path("many.tix"))) << "overlapping full blocks";
}

// A chain laid out backwards, each of its 40 blocks before the one before it (the reader keeps
// the ranges taken in runs that each go forwards, and in a map once there are many): it reads,
// and reads again through the same reader; a block that overlaps one far back in the chain is
// refused all the same, and so is one early in the chain overlapping the other section's block.
TEST_F(BlockFileTest, BlocksLaidOutBackwardsAreCheckedAsAnyOthers) {
  const TinSection sections[] = {{1, 1, 24}, {6, 1, 4}};
  ASSERT_TRUE(WriteTin(Path("good.tix"), u"G", u"", sections, 2));
  const Bytes good = Load(Path("good.tix"));
  constexpr uint32_t kBlocks = 40, kBlockBytes = 22 + 24, kFirst = 428 + 22 + 4; // after the flag block
  const auto at = [&](uint32_t k) { return kFirst + (kBlocks - 1 - k) * kBlockBytes; };
  Bytes file(kFirst + kBlocks * kBlockBytes, 0);
  std::copy(good.begin(), good.begin() + 428, file.begin());
  std::copy(good.begin() + 428 + kBlockBytes, good.begin() + 428 + kBlockBytes + 22 + 4, file.begin() + 428);
  Put32(file, 98 + 6, at(0));
  Put32(file, 98 + 10 + 6, 428); // the flag block first
  for (uint32_t k = 0; k < kBlocks; ++k)
    PutTinBlock(file, at(k), 1, 1, 24, k + 1 == kBlocks ? blockfile::kNoOffset : at(k + 1),
                k == 0 ? blockfile::kNoOffset : at(k - 1));
  Save(Path("backwards.tix"), file);
  Reader in;
  Header h;
  ASSERT_TRUE(in.Open(Path("backwards.tix").c_str()) && in.ReadHeader(kTix, h));
  for (int walk = 0; walk < 2; ++walk) {
    ChainReader chain(in, blockfile::kTinBlock, {.type = 1, .itemSize = 24, .perBlock = 128, .entrySize = 22},
                      *h.directory.Find(1));
    uint32_t blocks = 0;
    while (chain.Next()) ++blocks;
    EXPECT_FALSE(chain.Failed()) << walk;
    EXPECT_EQ(blocks, kBlocks) << walk;
  }
  EXPECT_TRUE(ReadTin(Path("backwards.tix")));

  Bytes bad = file;
  const uint32_t inside = at(5) + 22 + 4; // in the items of block 5
  Put32(bad, at(29) + 14, inside);
  PutTinBlock(bad, inside, 1, 1, 24, blockfile::kNoOffset, at(29));
  Save(Path("bad.tix"), bad);
  EXPECT_FALSE(ReadTin(Path("bad.tix"))) << "a block inside the items of one walked long before";

  bad = file;
  Put32(bad, at(8) + 14, 428 + 22); // the flag block's item
  Save(Path("bad.tix"), bad);
  EXPECT_FALSE(ReadTin(Path("bad.tix"))) << "a block over the flag block";
}

TEST_F(BlockFileTest, NoByteChangedAnywhereCrashesTheReader) {
  // Every byte of the header, the directory, the records and the block headers, set to a few
  // values: the reader either reads the file or refuses it (the sanitizers watch the rest).
  ASSERT_TRUE(WriteTin(Path("m.tix"), u"M", u"", kTinSections, std::size(kTinSections)));
  ASSERT_TRUE(WritePlane(Path("m.flx"), 4));
  struct {
    const char *name;
    size_t upTo; // the plane's vertex slots past here are plain data
    bool (*read)(const std::u16string &);
  } files[] = {{"m.tix", SIZE_MAX, [](const std::u16string &p) { return ReadTin(p); }},
               {"m.flx", 600, [](const std::u16string &p) { return ReadPlane(p); }}};
  for (const auto &f : files) {
    const Bytes good = Load(Path(f.name));
    size_t refused = 0;
    for (size_t at = 0; at < std::min(good.size(), f.upTo); ++at) {
      for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(0x80), uint8_t(good[at] ^ 1)}) {
        Bytes file = good;
        file[at] = v;
        Save(Path("x"), file);
        refused += !f.read(Path("x"));
      }
    }
    EXPECT_GT(refused, 0u) << f.name;
  }
}

} // namespace
