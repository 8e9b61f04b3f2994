// Fuzz target of the block container (foundation/BlockFile.*). The input's first byte picks
// a shape the data files use (the TIN family with its 22-byte block headers, the line-work
// family with 18-byte headers that hold a capacity, the road files with records of their
// own type and size), the rest is the file. Every section the directory names is walked.
// What is read must fit in the file (the header, then blocks that overlap nothing), and must
// be writable again: the header and the sections written with the library's writer read back
// with the same names and the same items.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "fuzz/FuzzSupport.h"

using mcfuzz::Check;

namespace {

struct Shape {
  blockfile::HeaderLayout header;
  blockfile::BlockLayout block;
  bool records; // road records: one item of its own type and size a block
};

blockfile::HeaderLayout LineworkHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel LIX";
  l.size = 326;
  return l;
}

blockfile::HeaderLayout RoadHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel RWX";
  l.size = 348;
  l.entryForm = blockfile::EntryForm::TypeOffset;
  l.descriptionOffset = 218;
  l.descriptionSinceMajor = 2;
  l.descriptionSinceMinor = 20;
  return l;
}

const Shape kShapes[] = {
    {blockfile::TinFamilyHeader("Varnel TIX", 1, 2), blockfile::kTinBlock, false},
    {LineworkHeader(), blockfile::kBlock18, false},
    {RoadHeader(), blockfile::kRoadRecord, true},
};
constexpr size_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

// What the reader gave for one section.
struct Block {
  uint16_t type;
  uint32_t itemSize;
  std::string items;
};
struct Section {
  uint16_t type = 0;
  uint32_t itemSize = 0;
  std::vector<Block> blocks;
  std::string Items() const {
    std::string all;
    for (const Block &b : blocks) all += b.items;
    return all;
  }
};
struct Content {
  blockfile::Header header;
  std::vector<Section> sections; // by section type, in the order of first appearance
};

blockfile::SectionSpec ReadSpec(const Shape &shape, uint16_t type) {
  if (shape.records) return {.type = type, .anyBlockType = true};
  return {.type = type, .perBlock = shape.block.capacity.width ? 0u : 128u,
          .entrySize = shape.header.entryForm == blockfile::EntryForm::TypeSizeOffset ? shape.block.size : 0u};
}

// Reads the file as the shape; false when the reader refuses it.
bool Read(const Shape &shape, const std::string &name, Content &content) {
  blockfile::Reader in;
  if (!in.Open(mcfuzz::ScratchPath(name).c_str()) || !in.ReadHeader(shape.header, content.header)) return false;
  uint64_t used = 0;
  std::set<uint16_t> seen;
  for (size_t e = 0; e < content.header.directory.Count(); ++e) {
    const uint16_t type = content.header.directory[e].type;
    if (type == 0 || !seen.insert(type).second) continue;
    // A later entry of a type overrides an earlier one.
    const blockfile::DirectoryEntry &entry = *content.header.directory.Find(type);
    blockfile::ChainReader chain(in, shape.block, ReadSpec(shape, type), entry);
    Section section;
    section.type = type;
    while (chain.Next()) {
      platform::ByteReader items = chain.Items();
      Block block{chain.Header().type, chain.ItemSize(), std::string(items.Size(), '\0')};
      if (!items.Bytes(block.items.data(), block.items.size())) return false;
      used += shape.block.size + chain.PayloadSize();
      section.itemSize = chain.ItemSize();
      section.blocks.push_back(std::move(block));
    }
    if (chain.Failed()) return false;
    content.sections.push_back(std::move(section));
  }
  // The header and the blocks overlap nothing: together they fit in the file.
  Check(used <= in.Size() - std::min<uint64_t>(in.Size(), shape.header.size), "the blocks read do not fit in the file");
  return true;
}

// Writes what was read with the library's writer.
bool Write(const Shape &shape, const Content &content, const std::string &name) {
  blockfile::Writer out(shape.header);
  if (!out.Create(mcfuzz::ScratchPath(name).c_str())) return false;
  blockfile::Header &h = out.GetHeader();
  h.major = content.header.major;
  h.minor = content.header.minor;
  h.formatWord = content.header.formatWord;
  h.name = content.header.name;
  h.countedText = content.header.countedText;
  h.description = content.header.description;
  out.WriteHeader();
  for (const Section &s : content.sections) {
    if (s.Items().empty()) continue; // an empty section is written as none
    if (shape.records) {
      blockfile::ChainWriter chain(out, shape.block, {.type = s.type});
      for (const Block &b : s.blocks) chain.WriteBlock(b.type, 1, b.itemSize, b.items.data(), b.items.size());
    } else {
      blockfile::ChainWriter chain(out, shape.block,
                                   {.type = s.type, .itemSize = s.itemSize, .perBlock = 128,
                                    .entrySize = ReadSpec(shape, s.type).entrySize});
      const std::string all = s.Items();
      for (size_t at = 0; at < all.size(); at += s.itemSize) chain.Add(all.data() + at, s.itemSize);
      chain.Finish();
    }
  }
  return out.Commit();
}

bool SameContent(const Shape &shape, const Content &a, const Content &b) {
  if (a.header.name != b.header.name || a.header.description != b.header.description ||
      a.header.major != b.header.major || a.header.minor != b.header.minor)
    return false;
  // Sections without items may be absent from the file written.
  std::vector<const Section *> x, y;
  for (const Section &s : a.sections)
    if (!s.Items().empty()) x.push_back(&s);
  for (const Section &s : b.sections)
    if (!s.Items().empty()) y.push_back(&s);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i]->type != y[i]->type || x[i]->Items() != y[i]->Items()) return false;
    if (!shape.records) {
      if (x[i]->itemSize != y[i]->itemSize) return false;
      continue;
    }
    // Road records keep their own types and sizes.
    if (x[i]->blocks.size() != y[i]->blocks.size()) return false;
    for (size_t k = 0; k < x[i]->blocks.size(); ++k)
      if (x[i]->blocks[k].type != y[i]->blocks[k].type || x[i]->blocks[k].itemSize != y[i]->blocks[k].itemSize)
        return false;
  }
  return true;
}

// Seeds: files of each shape written by the library's writer.
void WriteSeeds(const std::string &folder) {
  for (uint8_t s = 0; s < kShapeCount; ++s) {
    const Shape &shape = kShapes[s];
    Content content;
    content.header = blockfile::Header(shape.header);
    content.header.major = s == 2 ? 2 : 1;
    content.header.minor = s == 2 ? 29 : 2;
    content.header.name = u"Seed \u00E4\U0001F600";
    content.header.description = u"Written by the library";
    for (uint16_t type : {uint16_t(1), uint16_t(6), uint16_t(2)}) {
      Section section;
      section.type = type;
      section.itemSize = shape.records ? 0 : type;
      // 130 items of `type` bytes: two blocks, the second holding 2 (road records: 3 records).
      if (shape.records) {
        for (uint16_t r = 0; r < 3; ++r)
          section.blocks.push_back(Block{uint16_t(r + 1), uint32_t(8 * (r + 1)), std::string(8 * (r + 1), char('a' + r))});
      } else {
        std::string items;
        for (uint32_t i = 0; i < 130u * type; ++i) items.push_back(char(i * 7 + type));
        section.blocks.push_back(Block{type, type, items});
      }
      content.sections.push_back(std::move(section));
    }
    if (!Write(shape, content, "seed")) mcfuzz::Fail("seed not written");
    std::string bytes = std::string(1, char(s)) + mcfuzz::GetFile("seed");
    mcfuzz::WriteSeed(folder, "shape" + std::to_string(s), bytes);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const Shape &shape = kShapes[data[0] % kShapeCount];
  mcfuzz::PutFile("in", data + 1, size - 1);
  Content content;
  if (!Read(shape, "in", content)) return 0;
  Check(Write(shape, content, "out"), "what was read cannot be written");
  Content back;
  Check(Read(shape, "out", back), "what was written does not read back");
  Check(SameContent(shape, content, back), "what was written reads back otherwise");
  return 0;
}
