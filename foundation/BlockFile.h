// The block container that every data file of the library shares: the TIN and cut/fill TIN
// files, the plane, grid and drill-pattern files, the road, project, line-work and point
// files. This layer knows the container, not the formats: each format describes its header
// and its block header with a layout, and reads and writes its own records through it.
//
// The container
// -------------
// A file starts with a header of fixed size:
//   0   char[16]    magic, "Varnel " and the format's tag, NUL-terminated (compared only up
//                   to the NUL and never beyond the 16 bytes)
//   16  u32         major version
//   20  u32         minor version
//   24  u32         a word of the format (grid type, pattern flags, project flags; else 0)
//   28  u16         name size in UTF-16 units: always 33
//   30  UTF-16[33]  name: at most 32 units and a NUL
// followed by what the format places where: a directory (a u16 entry count and the entries),
// perhaps a second counted text (a u16 size at 96 and the text at 98), perhaps a description
// field, and the format's own fields. A directory entry names a section type (0 = unused)
// and the file offset of the section's first block; its 10-byte form also holds a size whose
// meaning the format fixes (the block header's size, or the size of a single record). The
// 6-byte form of the road files has no size.
//
// A section is either one record (the directory entry's size is the record's) or a chain of
// blocks: each block is a block header followed by its items, and every block header holds
// the absolute file offsets of the next and the previous block of its chain (0xFFFFFFFE for
// none). Blocks of different chains may lie interleaved anywhere in the file.
//
// Items are referred to from other records by {section type, block number, index in block}:
// item n is block n / per-block, index n mod per-block, so every block of a referenced chain
// but the last is full. Block 0xFFFE means "no item".
//
// The version number of a file is floor(major x 100 + minor + 0.1) / 100 (Version below);
// a feature present from some version is tested by comparing against the number of that
// version computed by the same rule.
//
// How a format uses this layer
// ----------------------------
// Writing (the TIN file as the example):
//
//   blockfile::Writer out(blockfile::TinFamilyHeader("Varnel TIX", 1, 2));
//   if (!out.Create(path)) -> error "cannot create"
//   blockfile::Header &h = out.GetHeader();
//   h.major = 1; h.minor = 2; h.name = name; h.description = description;
//   out.WriteHeader();                                   // placeholder
//   blockfile::ChainWriter points(out, blockfile::kTinBlock, {.type = 1, .itemSize = 24,
//       .perBlock = 128, .entrySize = 22, .referenced = true});
//   for (each point) { platform::ByteWriter item; item.F64(n); ...; points.Add(item); }
//   points.Finish();                                     // the partly filled last block
//   ... the other sections ...
//   if (!out.Commit()) -> out.GetError()                 // final header, rename over the target
//
// A single-record section (the plane's parameters, the grid definition) is written with
// Writer::WriteRecord, which fills a directory entry with the type, the record's size and its
// position. Format fields of the header (the project's counts, the pattern's parameters) are
// put into the header image with Header::SetFields before Commit. Chains of several sections
// may be open at once (the project and line-work writers interleave them); each links its own
// blocks. A chain whose sections are embedded in another file's records (the road chains of
// the project file) is given that record's own Directory instead of the file's.
//
// Nothing reaches the target until Commit: the data go to a temporary file beside it, which
// replaces the target only when everything was written. A failure anywhere (a write, an offset
// past the format's limit, a referenced section with more blocks than a 16-bit block number
// can name, a full directory) is kept as the writer's error, every later call fails, and
// Commit (or the destructor) removes the temporary file and leaves the target as it was.
//
// Reading:
//
//   blockfile::Reader in;
//   blockfile::Header h;
//   if (!in.Open(path) || !in.ReadHeader(layout, h)) -> error "bad file"
//   if (const blockfile::DirectoryEntry *e = h.directory.Find(1)) {
//     blockfile::ChainReader chain(in, blockfile::kTinBlock, {.type = 1, .itemSize = 24,
//         .entrySize = 22}, *e);
//     while (chain.Next()) {
//       platform::ByteReader items = chain.Items();      // Count() items of ItemSize() bytes
//       ...
//     }
//     if (chain.Failed()) -> error "bad file"
//   }
//
// The reader checks everything that comes from the file before it uses it: the magic within
// its 16 bytes, a name size of 33 (and the second counted text's size), a directory count
// within the header's room, a directory entry's size against the size the format expects,
// every block header within the file, its type, its header size, its item size (the same in
// every block of a chain of items; the format's size when it gives one), its capacity (the
// same in every block, and not below the count), its count
// against the format's per-block limit and against what the file holds, the chain's total
// against the format's bound, and every next offset against the file (a chain that leaves the
// file or comes back to a block it has already visited is an error). No block (its header and
// its items) may overlap the file's header or another block, of its own chain or of any other
// chain walked through the same Reader: so the items of all chains together fit in the file,
// and what a file's counts promise is bounded by its size before anything is sized by them.
// Walking the same chain again (a counting pass, then a reading pass) is allowed. A single
// record is read only when its entry's size lies within the record's bounds and the record
// within the file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/File.h"
#include "platform/WinTypes.h"

namespace blockfile {

// 0xFFFFFFFE (-2): no block, in the next and previous offsets of block headers.
inline constexpr uint32_t kNoOffset = 0xFFFFFFFEu;
// 0xFFFE (-2 as u16): no item, in the block number (and index) of an item reference.
inline constexpr uint16_t kNoBlock = 0xFFFEu;
// The largest block number a reference can hold without meaning "no item".
inline constexpr uint16_t kMaxBlockNumber = 0xFFFDu;

// The size of the name field, in UTF-16 units, that every header has at byte 28/30.
inline constexpr uint16_t kNameUnits = 33;
inline constexpr uint32_t kNameSizeOffset = 28;
inline constexpr uint32_t kNameOffset = 30;
// Where a second counted text lies when a format has one (its u16 size, then its field).
inline constexpr uint32_t kCountedTextSizeOffset = 96;
inline constexpr uint32_t kCountedTextOffset = 98;
// The usual description field: 65 units, at most 64 of them used.
inline constexpr uint16_t kDescriptionUnits = 65;
// Files whose offsets are u32 may not grow beyond this: every block then starts below
// 0xFFFFFFFE. Formats with i32 offsets give 0x7FFFFFFF.
inline constexpr uint64_t kU32OffsetLimit = 0xFFFFFFFEull;
inline constexpr uint64_t kI32OffsetLimit = 0x7FFFFFFFull;

// The version number of a file: floor(major x 100 + minor + 0.1) / 100. Major 1 and minor 2
// give 1.02, major 2 and minor 29 give 2.29.
double Version(uint32_t major, uint32_t minor);

// The forms of a directory entry.
enum class EntryForm : uint8_t {
  TypeSizeOffset, // 10 bytes: u16 type, u32 size, u32 offset of the first block
  TypeOffset,     // 6 bytes: u16 type, u32 offset (road files and the road chains of projects)
};
constexpr uint32_t EntryBytes(EntryForm form) { return form == EntryForm::TypeSizeOffset ? 10 : 6; }

// Where a format keeps the parts of its header that this layer reads and writes.
struct HeaderLayout {
  const char *magic = "";            // at most 15 characters
  uint32_t size = 0;                 // bytes of the header as the current version writes it
  uint16_t countedTextUnits = 0;     // 0, or the units of the counted text at 96/98
  uint32_t directoryOffset = 96;     // where the u16 directory count lies
  uint16_t directoryCapacity = 20;   // room for entries; written as the count
  EntryForm entryForm = EntryForm::TypeSizeOffset;
  uint32_t descriptionOffset = 0;    // 0: no description field of its own
  uint16_t descriptionUnits = kDescriptionUnits;
  uint32_t descriptionSinceMajor = 0; // the description is read from this version on
  uint32_t descriptionSinceMinor = 0;
  uint64_t offsetLimit = kU32OffsetLimit; // the file may not grow beyond this many bytes

  // True when the fields above fit into the header and do not overlap.
  constexpr bool Fits() const;
};

// The header shared by the TIN, cut/fill TIN, plane and grid files (428 bytes): the
// directory of 20 ten-byte entries at 96, the description at 298 from the given version on.
constexpr HeaderLayout TinFamilyHeader(const char *magic, uint32_t descriptionSinceMajor,
                                       uint32_t descriptionSinceMinor) {
  HeaderLayout l;
  l.magic = magic;
  l.size = 428;
  l.directoryOffset = 96;
  l.directoryCapacity = 20;
  l.entryForm = EntryForm::TypeSizeOffset;
  l.descriptionOffset = 298;
  l.descriptionUnits = kDescriptionUnits;
  l.descriptionSinceMajor = descriptionSinceMajor;
  l.descriptionSinceMinor = descriptionSinceMinor;
  return l;
}

struct DirectoryEntry {
  uint16_t type = 0;   // 0: unused
  uint32_t size = 0;   // 0 in the 6-byte form
  uint32_t offset = 0; // file offset of the section's first block or record
};

class Directory {
public:
  Directory() = default;
  Directory(uint16_t capacity, EntryForm form) : m_capacity(capacity), m_form(form) {}

  uint16_t Capacity() const { return m_capacity; }
  EntryForm Form() const { return m_form; }
  // The entries held: on reading the file's count of them, on writing those filled so far.
  size_t Count() const { return m_entries.size(); }
  const DirectoryEntry &operator[](size_t i) const { return m_entries[i]; }
  DirectoryEntry &operator[](size_t i) { return m_entries[i]; }
  // The last entry naming the type (a later entry overrides an earlier one), or null.
  const DirectoryEntry *Find(uint16_t type) const;
  DirectoryEntry *Find(uint16_t type);
  // Fills the next entry; null when the directory is full.
  DirectoryEntry *Add(uint16_t type, uint32_t size, uint32_t offset);
  void Clear() { m_entries.clear(); }

  // All Capacity() entries in their form, unused ones as zeros.
  void Encode(platform::ByteWriter &w) const;
  // `count` entries in the directory's form; false (and nothing kept) when the count exceeds
  // the capacity or the bytes run out.
  bool Decode(platform::ByteReader &r, size_t count);

private:
  uint16_t m_capacity = 0;
  EntryForm m_form = EntryForm::TypeSizeOffset;
  std::vector<DirectoryEntry> m_entries;
};

// The header of one file: the fields this layer knows, and the header's bytes, which hold the
// format's own fields.
class Header {
public:
  Header() = default;
  explicit Header(const HeaderLayout &layout);

  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t formatWord = 0;     // the u32 at byte 24
  std::u16string name;         // at most 32 units (longer names are cut when written)
  std::u16string countedText;  // the counted text at 96/98, when the layout has one
  std::u16string description;  // the layout's description field; empty below its version
  Directory directory;

  double Version() const { return blockfile::Version(major, minor); }

  // The format's own fields: bytes placed into the header at `offset` (they must lie inside
  // the header; the fields this layer writes take precedence where they would overlap).
  bool SetFields(size_t offset, const platform::ByteWriter &fields);
  // A reader over header bytes [offset, offset + size); its first read fails (Ok() false)
  // when the file's header does not reach that far.
  platform::ByteReader Fields(size_t offset, size_t size) const;
  bool Has(size_t offset, size_t size) const { return offset <= m_image.size() && size <= m_image.size() - offset; }
  // The header's bytes: as read from the file (fewer than the layout's size when the file is
  // shorter), or the format fields set so far.
  const std::vector<uint8_t> &Image() const { return m_image; }

  // The complete header image for writing.
  std::vector<uint8_t> Encode(const HeaderLayout &layout) const;
  // Reads the fields of this layer from `bytes` (the file's first bytes, at most the layout's
  // size) and checks them. False when the bytes are not such a header.
  bool Decode(const HeaderLayout &layout, std::vector<uint8_t> bytes);

private:
  std::vector<uint8_t> m_image;
};

// The layout of a block header. A field of width 0 is absent from the format's block header;
// fields are u16 (width 2) or u32 (width 4).
struct BlockField {
  uint8_t offset = 0;
  uint8_t width = 0;
};
// The largest block header a layout may have.
inline constexpr uint32_t kMaxBlockHeader = 64;
struct BlockLayout {
  uint32_t size = 0; // at most kMaxBlockHeader
  BlockField type;       // section type of the block (record type for road records)
  BlockField headerSize; // the header's own size
  BlockField capacity;   // items the block has room for
  BlockField count;      // items in the block; absent: one item (road records)
  BlockField itemSize;   // bytes of one item
  BlockField next;       // offset of the next block
  BlockField prev;       // offset of the previous block
};

// Block header of the TIN and cut/fill TIN files (22 bytes): u16 type, u32 header size 22,
// u32 count, u32 item size, u32 next, u32 previous.
inline constexpr BlockLayout kTinBlock{22, {0, 2}, {2, 4}, {0, 0}, {6, 4}, {10, 4}, {14, 4}, {18, 4}};
// Chunk header of the plane, drill-pattern and grid files (12 bytes): u32 next, u32 previous,
// u32 count. The item size comes from the format.
inline constexpr BlockLayout kSurfaceChunk{12, {0, 0}, {0, 0}, {0, 0}, {8, 4}, {0, 0}, {0, 4}, {4, 4}};
// Block header of the project, line-work and point files (18 bytes): u16 type, u16 header
// size 18, u16 capacity, u16 count, u16 item size, next, previous.
inline constexpr BlockLayout kBlock18{18, {0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 4}, {14, 4}};
// Record header of the road chains (18 bytes): u16 record type, u32 header size 18, u32 data
// size, next, previous. Each record is one block whose payload is its data and the variable
// part that follows it.
inline constexpr BlockLayout kRoadRecord{18, {0, 2}, {2, 4}, {0, 0}, {0, 0}, {6, 4}, {10, 4}, {14, 4}};

// The fields of one block header (absent fields read as 0, the count of a block without one
// as 1).
struct BlockHeader {
  uint16_t type = 0;
  uint32_t headerSize = 0;
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t itemSize = 0;
  uint32_t next = kNoOffset;
  uint32_t prev = kNoOffset;
};

// Writes the header's fields that the layout has; false when a value does not fit its field.
bool EncodeBlockHeader(const BlockLayout &layout, const BlockHeader &header, platform::ByteWriter &w);
// The same into `image`, which has room for layout.size bytes (the fields the layout does not
// have are 0).
bool EncodeBlockHeader(const BlockLayout &layout, const BlockHeader &header, uint8_t *image);
// Reads a block header of the layout from `layout.size` bytes.
BlockHeader DecodeBlockHeader(const BlockLayout &layout, const uint8_t *bytes);

// What a format says about one chained section, for writing and for reading.
struct SectionSpec {
  uint16_t type = 0;         // section type: in the directory entry and in block headers
  uint32_t itemSize = 0;     // bytes of one item; on reading 0 takes the block header's
  uint32_t perBlock = 0;     // writing: items per block; reading: the most a block may hold (0: any)
  uint32_t entrySize = 0;    // the size in the directory entry (block header or whole chunk);
                             // reading: 0 leaves it unchecked (entries without a size)
  bool padded = false;       // every block has room for perBlock items, the unused ones zero
  bool referenced = false;   // writing: items are referred to by {type, block, index}
  bool anyBlockType = false; // reading: block types vary within the chain (road records)
  bool zeroEndsChain = false;           // reading: a next offset of 0 also ends the chain
  uint64_t maxItems = UINT64_MAX;       // reading: the most items the whole chain may hold
};

// A reference to an item of a chained section: {section type, block number, index in block}.
struct ItemReference {
  uint16_t type = 0;
  uint16_t block = kNoBlock;
  uint16_t index = kNoBlock;

  bool IsNone() const { return block == kNoBlock; }
  void Write(platform::ByteWriter &w) const {
    w.U16(type);
    w.U16(block);
    w.U16(index);
  }
  static ItemReference Read(platform::ByteReader &r) {
    ItemReference ref;
    ref.type = r.U16();
    ref.block = r.U16();
    ref.index = r.U16();
    return ref;
  }
  // The reference in its 6 bytes, taken at once (for the reads of many records).
  static ItemReference FromBytes(const uint8_t *bytes) {
    uint16_t field[3];
    std::memcpy(field, bytes, sizeof field);
    return ItemReference{field[0], field[1], field[2]};
  }
};
inline constexpr uint32_t kItemReferenceSize = 6;

// {type, 0xFFFE, 0xFFFE}: no item.
constexpr ItemReference NoReference(uint16_t type) { return ItemReference{type, kNoBlock, kNoBlock}; }
// The reference of item `position` of a section with `perBlock` items a block; false when its
// block number would pass kMaxBlockNumber (or perBlock is 0 or above 0xFFFF).
inline bool MakeReference(uint16_t type, uint64_t position, uint32_t perBlock, ItemReference &ref) {
  if (perBlock == 0 || perBlock > 0xFFFFu) return false;
  const uint64_t block = position / perBlock;
  if (block > kMaxBlockNumber) return false;
  ref = ItemReference{type, static_cast<uint16_t>(block), static_cast<uint16_t>(position % perBlock)};
  return true;
}
// The position block x blockSize + index of an item of section `type`; false when the
// reference is none, names another section type, its index lies beyond a block of blockSize
// items, or the position is not below the section's item count.
inline bool ReferencePosition(const ItemReference &ref, uint16_t type, uint32_t blockSize, uint64_t count,
                              uint64_t &position) {
  if (ref.IsNone() || ref.type != type || blockSize == 0 || ref.index >= blockSize) return false;
  const uint64_t p = uint64_t(ref.block) * blockSize + ref.index;
  if (p >= count) return false;
  position = p;
  return true;
}

enum class Error : int32_t {
  None = 0,
  CannotCreate,  // the file cannot be created
  WriteFailed,   // a write to the file failed
  TooLarge,      // an offset would pass the format's limit, a reference its 16-bit block
                 // number, or a count its field
  DirectoryFull, // no free directory entry for another section
  Invalid,       // the format asked for something the container cannot hold (a wrong item size,
                 // a header field outside the header)
};

// Writes a container file: to a temporary file beside the target, renamed over the target in
// Commit.
class Writer {
public:
  explicit Writer(const HeaderLayout &layout);
  ~Writer();
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  // Creates the temporary file for `path`; false (error CannotCreate) when it cannot be made.
  bool Create(const WCHAR *path);
  Header &GetHeader() { return m_header; }
  const HeaderLayout &Layout() const { return m_layout; }

  // Writes the header at offset 0: the first call writes it (the file must still be empty),
  // later calls rewrite it.
  bool WriteHeader();
  // The file's current end, where the next bytes go.
  uint64_t Position() const { return m_end; }
  bool Write(const void *data, size_t size);
  bool Write(const platform::ByteWriter &w) { return Write(w.Data(), w.Size()); }
  bool WriteZeros(size_t size);
  // Overwrites bytes already written.
  bool Patch(uint64_t offset, const void *data, size_t size);
  // A single-record section: a directory entry {type, record size, position}, then the record.
  bool WriteRecord(uint16_t type, const platform::ByteWriter &record);

  // Writes the final header, flushes and moves the file over the target. False when anything
  // failed on the way; the target is then as it was.
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Abort();

  bool Failed() const { return m_error != Error::None; }
  Error GetError() const { return m_error; }
  // Marks the write failed (the first error is kept); returns false.
  bool Fail(Error error);

private:
  bool Flush();

  HeaderLayout m_layout;
  Header m_header;
  platform::AtomicFileWriter m_file;
  platform::ByteWriter m_buffer; // bytes from m_flushed to m_end, not yet in the file
  uint64_t m_flushed = 0;
  uint64_t m_end = 0;
  bool m_open = false;
  Error m_error = Error::None;
};

// Writes one chained section: blocks of at most spec.perBlock items, each block linked to the
// previous one. The section's directory entry is filled when its first block is placed: an
// entry of its type already in the directory gets the offset, else the next free entry is
// taken. A section without items writes nothing and gets no entry.
class ChainWriter {
public:
  // The section's entry goes into the file's directory.
  ChainWriter(Writer &out, const BlockLayout &layout, const SectionSpec &spec);
  // The section's entry goes into `directory` (none when null).
  ChainWriter(Writer &out, const BlockLayout &layout, const SectionSpec &spec, Directory *directory);

  // Adds one item of spec.itemSize bytes; a block is written as soon as it is full.
  bool Add(const void *item, size_t size);
  bool Add(const platform::ByteWriter &item) { return Add(item.Data(), item.Size()); }
  // The reference that the next item added will have; false when it cannot have one (its
  // block number would pass kMaxBlockNumber).
  bool NextReference(ItemReference &ref) const;
  // Writes one block as given (road records: the type of the record, count 1, the size of its
  // fixed part, and the fixed and variable parts as the payload).
  bool WriteBlock(uint16_t type, uint32_t count, uint32_t itemSizeField, const void *payload, size_t size);
  // The same with a payload in two parts (a record's fixed part and its variable part), written
  // one after the other.
  bool WriteBlock(uint16_t type, uint32_t count, uint32_t itemSizeField, const void *payload, size_t size,
                  const void *more, size_t moreSize);
  // Writes the partly filled last block.
  bool Finish();

  uint64_t Items() const { return m_items; }
  uint32_t Blocks() const { return m_blocks; }
  uint32_t FirstOffset() const { return m_first; }

private:
  bool FlushBlock();

  Writer &m_out;
  BlockLayout m_layout;
  SectionSpec m_spec;
  Directory *m_directory;
  platform::ByteWriter m_staged;
  uint32_t m_stagedCount = 0;
  uint64_t m_items = 0;
  uint32_t m_blocks = 0;
  uint32_t m_first = kNoOffset;
  uint32_t m_last = kNoOffset;
};

// Reads a container file. Every read is checked against the file's size.
class Reader {
public:
  bool Open(const WCHAR *path);
  // Reads the whole open file into memory at once: every later read is then served from there,
  // and a chain's items are handed out in place. For a file that is read through in full;
  // false (and the reads stay on the file) when the memory cannot be had or the read fails.
  bool LoadWhole();
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }
  uint64_t Size() const { return m_size; }

  // Reads and checks the header; false when the file is not a header of the layout.
  bool ReadHeader(const HeaderLayout &layout, Header &header);
  // The header read last is `size` bytes long in this file (an older version's shorter header):
  // blocks may start right after it.
  void SetHeaderSize(uint64_t size);
  // Exactly `size` bytes at `offset`; false when they are not all in the file.
  bool ReadAt(uint64_t offset, void *buffer, size_t size);
  // The file's bytes after LoadWhole, else null.
  const uint8_t *Loaded() const { return m_data.get(); }
  // A single-record section: false unless the entry's size lies in [minSize, maxSize] and the
  // record in the file. `record` gets maxSize bytes: the stored ones, then zeros.
  bool ReadRecord(const DirectoryEntry &entry, uint32_t minSize, uint32_t maxSize, std::vector<uint8_t> &record);
  bool ReadRecord(const DirectoryEntry &entry, uint32_t size, std::vector<uint8_t> &record) {
    return ReadRecord(entry, size, size, record);
  }

  // Marks bytes [start, end) as taken by a block of the chain `owner` (its section type and
  // first offset); false when they overlap the header or bytes taken by another block. The
  // same range taken again by the same chain is a second walk of that chain and allowed.
  bool Claim(uint64_t start, uint64_t end, uint64_t owner);

private:
  struct Taken {
    uint64_t start;
    uint64_t end;
    uint64_t owner;
  };
  // Claim once the ranges are kept in the map.
  bool ClaimInMap(uint64_t start, uint64_t end, uint64_t owner);
  static constexpr size_t kMaxRuns = 16;
  struct FreeBlock {
    void operator()(uint8_t *block) const { std::free(block); }
  };

  platform::File m_file;
  uint64_t m_size = 0;
  std::unique_ptr<uint8_t[], FreeBlock> m_data; // the whole file, after LoadWhole (a large block)
  // The header and the blocks walked so far: in runs, each sorted by start as the blocks came
  // (chains walked forwards), with the largest end of all; once more runs than kMaxRuns would
  // be needed, by start in the map instead.
  std::vector<std::vector<Taken>> m_runs;
  std::vector<size_t> m_cursors; // per run: where the last search in it ended
  uint64_t m_runsEnd = 0;
  std::map<uint64_t, Taken> m_taken;
};

// Walks one chain from its first block:
//   while (chain.Next()) { ... chain.Items() ... }   then   if (chain.Failed()) ...
// Next reads and checks the next block header; it returns false at the end of the chain or on
// the first fault, which Failed() then reports.
class ChainReader {
public:
  ChainReader(Reader &in, const BlockLayout &layout, const SectionSpec &spec, uint32_t firstOffset);
  // Starts at the entry's offset; fails at once when spec.entrySize is given and the entry's
  // size differs from it.
  ChainReader(Reader &in, const BlockLayout &layout, const SectionSpec &spec, const DirectoryEntry &entry);

  bool Next();
  bool Failed() const { return m_failed; }

  const BlockHeader &Header() const { return m_header; }
  uint32_t BlockOffset() const { return m_offset; }
  uint64_t PayloadOffset() const { return uint64_t(m_offset) + m_layout.size; }
  // Bytes after the block header that belong to the block (count x item size, or the whole
  // padded block).
  uint64_t PayloadSize() const { return m_payload; }
  uint32_t Count() const { return m_header.count; }
  uint32_t ItemSize() const { return m_itemSize; }
  // The current block's items (Count() x ItemSize() bytes). Its reads fail when the bytes
  // could not be read; the chain is then failed too.
  platform::ByteReader Items();

  uint32_t Blocks() const { return m_blocks; }
  uint64_t TotalItems() const { return m_total; }
  // The largest count of the blocks walked so far: the block size M that references resolve by.
  uint32_t MaxCount() const { return m_maxCount; }

private:
  bool Fail();

  Reader &m_in;
  BlockLayout m_layout;
  SectionSpec m_spec;
  uint32_t m_nextOffset;
  uint32_t m_offset = kNoOffset;
  BlockHeader m_header;
  uint32_t m_itemSize = 0;
  uint64_t m_payload = 0;
  uint32_t m_firstCapacity = 0;
  uint32_t m_blocks = 0;
  uint64_t m_total = 0;
  uint32_t m_maxCount = 0;
  uint64_t m_owner; // the chain, for Reader::Claim: section type and first offset
  bool m_failed = false;
  bool m_done = false;
  // The blocks met so far: a sorted list while the chain runs forwards through the file (as
  // writers lay it out), a hash set from the first step back.
  bool Visit(uint32_t offset);
  std::vector<uint32_t> m_forward;
  std::unordered_set<uint32_t> m_visited;
  std::vector<uint8_t> m_items;
};

// The items of one chain as one list, numbered in the order of the chain: where each block's
// items lie (in the Reader's bytes when it holds the file whole, else copied), and the capacity
// of the chain's first block, by which item references resolve. The chain is walked once.
//   blockfile::ChainRecords points;
//   if (!points.Read(in, kBlock18, {.type = 1, .itemSize = 30, .entrySize = 18}, *entry)) -> bad file
//   platform::ByteReader r = points.Item(n);
class ChainRecords {
public:
  // Walks the chain; false when it is damaged or cannot be read.
  bool Read(Reader &in, const BlockLayout &layout, const SectionSpec &spec, uint32_t firstOffset);
  // From the directory entry (its size checked against spec.entrySize).
  bool Read(Reader &in, const BlockLayout &layout, const SectionSpec &spec, const DirectoryEntry &entry);

  // A chain was read.
  bool Present() const { return m_present; }
  uint64_t Count() const { return m_count; }
  uint32_t Capacity() const { return m_capacity; }
  uint32_t ItemSize() const { return m_itemSize; }
  // Item n (below Count()) in place, ItemSize() bytes.
  const uint8_t *At(uint64_t n) const {
    // (A capacity of a power of two, as writers use, needs no division.)
    const size_t k = m_shift ? static_cast<size_t>(n >> m_shift)
                     : m_uniform ? static_cast<size_t>(n / m_capacity)
                                 : static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), n) -
                                                       m_starts.begin() - 1);
    return m_blocks[k] + (n - m_starts[k]) * m_itemSize;
  }
  platform::ByteReader Item(uint64_t n) const { return platform::ByteReader(At(n), m_itemSize); }

private:
  bool Walk(ChainReader &chain, Reader &in);

  bool m_present = false;
  bool m_uniform = true; // every block but the last holds `capacity` items
  uint32_t m_capacity = 0;
  uint32_t m_shift = 0; // log2 of a uniform capacity that is a power of two above 1, else 0
  uint32_t m_itemSize = 0;
  uint64_t m_count = 0;
  std::vector<const uint8_t *> m_blocks; // the first item of each block
  std::vector<uint64_t> m_starts;        // the number of the first item of each block
  std::vector<uint8_t> m_copied;
};

constexpr bool HeaderLayout::Fits() const {
  if (size < kNameOffset + 2u * kNameUnits || !magic) return false;
  uint32_t used = kNameOffset + 2u * kNameUnits; // the end of the name field
  if (countedTextUnits) {
    if (kCountedTextSizeOffset < used) return false;
    used = kCountedTextOffset + 2u * countedTextUnits;
  }
  if (directoryOffset < used) return false;
  used = directoryOffset + 2 + directoryCapacity * EntryBytes(entryForm);
  if (used > size) return false;
  if (descriptionOffset) {
    if (descriptionOffset < used || descriptionUnits == 0) return false;
    if (descriptionOffset + 2u * descriptionUnits > size) return false;
  }
  size_t n = 0;
  while (magic[n]) ++n;
  return n < 16;
}

static_assert(TinFamilyHeader("Varnel TIX", 1, 2).size == 428 && TinFamilyHeader("Varnel TIX", 1, 2).Fits());
static_assert(98 + 20 * 10 + 130 == 428, "the TIN family's description ends the header");
static_assert(kTinBlock.size == 22 && kSurfaceChunk.size == 12 && kBlock18.size == 18 && kRoadRecord.size == 18);

} // namespace blockfile
