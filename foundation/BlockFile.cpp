/*
 * Writes and reads binary files that begin with a fixed-size header holding a directory of
 * sections, followed by records and by chains of blocks linked through 32-bit file offsets. A
 * ChainWriter stages items into blocks and hands them to a Writer, which buffers appended bytes
 * and patches earlier ones, so each block's link to its successor is filled in once that successor
 * has a position. The header goes in first to hold its place and is written again by Commit, when
 * the directory is complete. On the way back Reader::ReadHeader must run before the chains are
 * walked, because it resets the table of claimed byte ranges. ChainReader then checks one block at
 * a time against the layout, the file size and those claims, and ChainRecords gathers the checked
 * blocks for later access.
 */
#include "foundation/BlockFile.h"

#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace blockfile {

namespace {

// Bytes collected before they go to the file.
constexpr size_t kWriteBuffer = size_t(1) << 20;

// A text of a field of `units` units holds at most units - 1 of them: the last is always NUL.
// The text of a field whose last unit is always taken as the terminator; a text that fills the
// field is cut before it, never between the two halves of a surrogate pair.
std::u16string FieldText(const std::u16string &text, size_t units) {
  // Answered first because units - 1 would wrap round to the largest size_t.
  if (units == 0) return std::u16string();
  return std::u16string(platform::TruncateUnits(text, units - 1));
}

// Puts the value into its field of a header image of `headerSize` bytes (little-endian, as
// every field of the files).
bool PutField(uint8_t *image, uint32_t headerSize, BlockField f, uint32_t v) {
  // Width 0 marks a field this layout does not have; leaving it out counts as success, so one
  // encoder serves every layout.
  if (f.width == 0) return true;
  if (uint32_t(f.offset) + f.width > headerSize) return false;
  if (f.width == 2) {
    // A value too big for two bytes is refused, not cut. A block count of 70000 in such a field
    // makes EncodeBlockHeader fail, and ChainWriter::WriteBlock then reports TooLarge.
    if (v > 0xFFFFu) return false;
    const uint16_t u = static_cast<uint16_t>(v);
    memcpy(image + f.offset, &u, 2);
    return true;
  }
  if (f.width == 4) {
    memcpy(image + f.offset, &v, 4);
    return true;
  }
  return false;
}

// Does no range check of its own: the chain classes pass their layout through UsableLayout first.
// A field of width 0 reads as 0.
uint32_t GetField(const uint8_t *bytes, BlockField f) {
  platform::ByteReader r(bytes + f.offset, f.width);
  if (f.width == 2) return r.U16();
  if (f.width == 4) return r.U32();
  return 0;
}

bool FieldInside(const BlockLayout &l, BlockField f) { return f.width == 0 || uint32_t(f.offset) + f.width <= l.size; }

// A block layout this layer can read: every field inside the header, and the links present.
bool UsableLayout(const BlockLayout &l) {
  // Both links must be four bytes wide because WriteBlock later patches a 32-bit offset over the
  // next field. The size limit lets header images live in fixed arrays of kMaxBlockHeader bytes.
  return l.size > 0 && l.size <= kMaxBlockHeader && l.next.width == 4 && l.prev.width == 4 && FieldInside(l, l.type) &&
         FieldInside(l, l.headerSize) && FieldInside(l, l.capacity) && FieldInside(l, l.count) &&
         FieldInside(l, l.itemSize) && FieldInside(l, l.next) && FieldInside(l, l.prev);
}

} // namespace

// The minor number counts as hundredths: 7 and 5 give floor(705.1) / 100 = 7.05, while 7 and 50
// give 7.5. A minor number of 100 or more would carry into the major one.
double Version(uint32_t major, uint32_t minor) {
  return std::floor(double(major) * 100.0 + double(minor) + 0.1) / 100.0;
}

// ---------------------------------------------------------------------------------------------
// Directory

const DirectoryEntry *Directory::Find(uint16_t type) const {
  // Type 0 is never found, so slots without a type cannot pass for a section. The search runs from
  // the back: of two entries with the same type, the one added last is the answer.
  if (type == 0) return nullptr;
  for (size_t i = m_entries.size(); i-- > 0;)
    if (m_entries[i].type == type) return &m_entries[i];
  return nullptr;
}

DirectoryEntry *Directory::Find(uint16_t type) {
  return const_cast<DirectoryEntry *>(static_cast<const Directory *>(this)->Find(type));
}

// Returns null once the capacity is reached. Use the returned pointer at once, since a later Add
// may move the entries. In the form without sizes the given size is dropped and 0 is kept.
DirectoryEntry *Directory::Add(uint16_t type, uint32_t size, uint32_t offset) {
  if (m_entries.size() >= m_capacity) return nullptr;
  m_entries.push_back(DirectoryEntry{type, m_form == EntryForm::TypeSizeOffset ? size : 0, offset});
  return &m_entries.back();
}

// Writes all m_capacity slots however few are in use, at 10 bytes each with a size and 6 without.
// The directory therefore takes the same room each time, which lets the finished header be written
// over the first one.
void Directory::Encode(platform::ByteWriter &w) const {
  for (size_t i = 0; i < m_capacity; ++i) {
    DirectoryEntry e = i < m_entries.size() ? m_entries[i] : DirectoryEntry{};
    w.U16(e.type);
    if (m_form == EntryForm::TypeSizeOffset) w.U32(e.size);
    w.U32(e.offset);
  }
}

bool Directory::Decode(platform::ByteReader &r, size_t count) {
  m_entries.clear();
  if (count > m_capacity) return false;
  // The entries are read into a local list and taken over once all of them were there, so a failed
  // read leaves the directory empty and not half filled.
  std::vector<DirectoryEntry> entries(count);
  for (auto &e : entries) {
    e.type = r.U16();
    if (m_form == EntryForm::TypeSizeOffset) e.size = r.U32();
    e.offset = r.U32();
  }
  if (!r.Ok()) return false;
  m_entries = std::move(entries);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Header

Header::Header(const HeaderLayout &layout) : directory(layout.directoryCapacity, layout.entryForm) {
  // The image keeps the whole header, including bytes that no named member covers. SetFields
  // writes into it, and Encode lays the named members over a copy of it.
  m_image.assign(layout.size, 0);
}

bool Header::SetFields(size_t offset, const platform::ByteWriter &fields) {
  // The offset is compared first so that the subtraction cannot wrap. The image is not grown:
  // fields that would run past its end are refused whole.
  if (offset > m_image.size() || fields.Size() > m_image.size() - offset) return false;
  if (fields.Size()) memcpy(m_image.data() + offset, fields.Data(), fields.Size());
  return true;
}

platform::ByteReader Header::Fields(size_t offset, size_t size) const {
  if (!Has(offset, size)) return platform::ByteReader(nullptr, 0);
  return platform::ByteReader(m_image.data() + offset, size);
}

std::vector<uint8_t> Header::Encode(const HeaderLayout &layout) const {
  platform::ByteWriter img;
  // The kept image is the ground layer, cut or padded with zeros to the layout's size. The patches
  // below go over it, so bytes given to SetFields inside a patched region do not reach the file.
  img.Bytes(m_image.data(), std::min<size_t>(m_image.size(), layout.size));
  if (img.Size() < layout.size) img.Zeros(layout.size - img.Size());

  platform::ByteWriter p;
  p.NarrowField(layout.magic, 16);
  p.U32(major);
  p.U32(minor);
  p.U32(formatWord);
  p.U16(kNameUnits);
  p.WideField(name, kNameUnits);
  img.PatchBytes(0, p.Data(), p.Size());

  if (layout.countedTextUnits) {
    platform::ByteWriter c;
    c.U16(layout.countedTextUnits);
    c.WideField(countedText, layout.countedTextUnits);
    img.PatchBytes(kCountedTextSizeOffset, c.Data(), c.Size());
  }

  platform::ByteWriter d;
  // The number stored here is the capacity, not the entries in use. Decode takes it as the count
  // and so reads the unused slots back as entries too.
  d.U16(layout.directoryCapacity);
  Directory dir(layout.directoryCapacity, layout.entryForm);
  for (size_t i = 0; i < directory.Count(); ++i)
    dir.Add(directory[i].type, directory[i].size, directory[i].offset);
  dir.Encode(d);
  img.PatchBytes(layout.directoryOffset, d.Data(), d.Size());

  if (layout.descriptionOffset) {
    platform::ByteWriter t;
    t.WideField(description, layout.descriptionUnits);
    img.PatchBytes(layout.descriptionOffset, t.Data(), t.Size());
  }
  return std::move(img.Buffer());
}

// Clears the members first, then fills them in file order. After a failure those read before the
// failing check keep their new values, so the result must be tested before they are used.
bool Header::Decode(const HeaderLayout &layout, std::vector<uint8_t> bytes) {
  major = minor = formatWord = 0;
  name.clear();
  countedText.clear();
  description.clear();
  directory = Directory(layout.directoryCapacity, layout.entryForm);
  m_image = std::move(bytes);
  if (m_image.size() > layout.size) m_image.resize(layout.size);
  if (!layout.Fits() || m_image.size() < kNameOffset) return false;

  // The magic as a NUL-terminated text, never looked at beyond its 16 bytes.
  const char *magic = reinterpret_cast<const char *>(m_image.data());
  size_t n = strnlen(magic, 16);
  // The lengths are compared as well as the bytes, so a file whose magic is just the beginning of
  // the expected one is refused.
  if (n != strlen(layout.magic) || memcmp(magic, layout.magic, n) != 0) return false;

  platform::ByteReader r(m_image);
  r.Seek(16);
  major = r.U32();
  minor = r.U32();
  formatWord = r.U32();
  if (r.U16() != kNameUnits) return false;
  name = FieldText(r.WideField(kNameUnits), kNameUnits);
  if (!r.Ok()) return false;

  if (layout.countedTextUnits) {
    r.Seek(kCountedTextSizeOffset);
    if (r.U16() != layout.countedTextUnits) return false;
    countedText = FieldText(r.WideField(layout.countedTextUnits), layout.countedTextUnits);
    if (!r.Ok()) return false;
  }

  r.Seek(layout.directoryOffset);
  uint16_t count = r.U16();
  if (!r.Ok() || !directory.Decode(r, count)) return false;

  // For a file older than the version that brought the description, the text stays empty and the
  // bytes there are not interpreted. The namespace is spelled out because the member Version hides
  // the free function.
  if (layout.descriptionOffset &&
      Version() >= blockfile::Version(layout.descriptionSinceMajor, layout.descriptionSinceMinor)) {
    r.Seek(layout.descriptionOffset);
    description = FieldText(r.WideField(layout.descriptionUnits), layout.descriptionUnits);
    if (!r.Ok()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Block headers

bool EncodeBlockHeader(const BlockLayout &layout, const BlockHeader &h, uint8_t *image) {
  if (layout.size > kMaxBlockHeader) return false;
  // Zeroing first gives gaps between fields a fixed value, as the caller's array is uninitialised.
  // The image must have room for layout.size bytes.
  memset(image, 0, layout.size);
  return PutField(image, layout.size, layout.type, h.type) && PutField(image, layout.size, layout.headerSize, h.headerSize) &&
         PutField(image, layout.size, layout.capacity, h.capacity) && PutField(image, layout.size, layout.count, h.count) &&
         PutField(image, layout.size, layout.itemSize, h.itemSize) && PutField(image, layout.size, layout.next, h.next) &&
         PutField(image, layout.size, layout.prev, h.prev);
}

bool EncodeBlockHeader(const BlockLayout &layout, const BlockHeader &h, platform::ByteWriter &w) {
  // Encoding goes through a local image so that a refused value leaves nothing in w.
  uint8_t image[kMaxBlockHeader];
  if (!EncodeBlockHeader(layout, h, image)) return false;
  w.Bytes(image, layout.size);
  return true;
}

BlockHeader DecodeBlockHeader(const BlockLayout &layout, const uint8_t *bytes) {
  BlockHeader h;
  h.type = static_cast<uint16_t>(GetField(bytes, layout.type));
  h.headerSize = GetField(bytes, layout.headerSize);
  h.capacity = GetField(bytes, layout.capacity);
  // A block without a count field holds exactly one item, whose size is the header's item size;
  // this is how chains of single records are counted.
  h.count = layout.count.width ? GetField(bytes, layout.count) : 1;
  h.itemSize = GetField(bytes, layout.itemSize);
  h.next = GetField(bytes, layout.next);
  h.prev = GetField(bytes, layout.prev);
  return h;
}

// ---------------------------------------------------------------------------------------------
// References

// ---------------------------------------------------------------------------------------------
// Writer

Writer::Writer(const HeaderLayout &layout) : m_layout(layout), m_header(layout) {}

// Leaving scope without Commit gives the file up, so an early return in a caller does not commit a
// partial one.
Writer::~Writer() { Abort(); }

bool Writer::Fail(Error error) {
  // The first error is kept, since later ones are mostly its consequences. Until Create clears it
  // the writing calls return false, so a caller may make a series of them and test once at the
  // end.
  if (m_error == Error::None) m_error = error;
  return false;
}

bool Writer::Create(const WCHAR *path) {
  Abort();
  m_error = Error::None;
  // The buffer always holds the bytes from m_flushed up to m_end, where m_end is the file's length
  // as the callers see it. The header object is left alone, so its fields may be set before
  // Create.
  m_flushed = m_end = 0;
  m_buffer.Clear();
  // Room for what is flushed at once, so that the buffer is not grown (and copied) on the way.
  m_buffer.Buffer().reserve(kWriteBuffer + kWriteBuffer / 8);
  if (!m_layout.Fits() || m_layout.offsetLimit > kU32OffsetLimit) return Fail(Error::Invalid);
  if (!m_file.Open(path)) return Fail(Error::CannotCreate);
  m_open = true;
  return true;
}

bool Writer::Flush() {
  if (Failed()) return false;
  if (m_buffer.Size() == 0) return true;
  platform::File &f = m_file.GetFile();
  // Seeks each time because Patch may have moved the file position.
  if (!f.Seek(static_cast<int64_t>(m_flushed)) || !f.Write(m_buffer.Data(), m_buffer.Size()))
    return Fail(Error::WriteFailed);
  // The bytes go on to the disk while the next are made, so that the commit's flush to disk
  // waits for little more than the last of them.
  m_file.StartWriteBack(m_flushed, m_buffer.Size());
  m_flushed = m_end;
  m_buffer.Clear();
  return true;
}

bool Writer::Write(const void *data, size_t size) {
  if (Failed()) return false;
  if (!m_open) return Fail(Error::Invalid);
  // m_end never passes offsetLimit, so the subtraction cannot wrap, and offsets derived from m_end
  // fit the 32-bit fields of the file.
  if (size > m_layout.offsetLimit - m_end) return Fail(Error::TooLarge);
  m_buffer.Bytes(data, size);
  m_end += size;
  // kWriteBuffer is a threshold, not a cap: a larger piece is taken into the buffer whole and then
  // flushed together with what was waiting.
  if (m_buffer.Size() >= kWriteBuffer) return Flush();
  return true;
}

bool Writer::WriteZeros(size_t size) {
  if (Failed()) return false;
  if (!m_open) return Fail(Error::Invalid);
  if (size > m_layout.offsetLimit - m_end) return Fail(Error::TooLarge);
  m_buffer.Zeros(size);
  m_end += size;
  if (m_buffer.Size() >= kWriteBuffer) return Flush();
  return true;
}

bool Writer::Patch(uint64_t offset, const void *data, size_t size) {
  if (Failed()) return false;
  // A patch changes bytes already written and cannot lengthen the file.
  if (!m_open || offset > m_end || size > m_end - offset) return Fail(Error::Invalid);
  // With m_flushed 1000 and m_end 1500, a patch at 1200 changes the buffer at 200 and one at 500
  // goes straight to the file. Four bytes at 998 straddle the border, so the buffer is flushed
  // first and the patch then lies wholly in the file.
  if (offset >= m_flushed) {
    m_buffer.PatchBytes(static_cast<size_t>(offset - m_flushed), data, size);
    return true;
  }
  if (offset + size > m_flushed && !Flush()) return false;
  platform::File &f = m_file.GetFile();
  if (!f.Seek(static_cast<int64_t>(offset)) || !f.Write(data, size)) return Fail(Error::WriteFailed);
  return true;
}

bool Writer::WriteHeader() {
  if (Failed()) return false;
  if (m_header.directory.Capacity() != m_layout.directoryCapacity || m_header.directory.Form() != m_layout.entryForm)
    return Fail(Error::Invalid);
  std::vector<uint8_t> image = m_header.Encode(m_layout);
  // The first call appends the header and later calls overwrite it in place. It must come before
  // any block or record, or the header would be patched over whatever begins at offset 0.
  if (m_end == 0) return Write(image.data(), image.size());
  return Patch(0, image.data(), image.size());
}

bool Writer::WriteRecord(uint16_t type, const platform::ByteWriter &record) {
  if (Failed()) return false;
  if (!m_open) return Fail(Error::Invalid);
  // Write makes the same test, but here it must precede the directory entry: it keeps the two
  // casts below from cutting a value and avoids an entry for a record that does not fit.
  if (record.Size() > m_layout.offsetLimit - m_end) return Fail(Error::TooLarge);
  if (!m_header.directory.Add(type, static_cast<uint32_t>(record.Size()), static_cast<uint32_t>(m_end)))
    return Fail(Error::DirectoryFull);
  return Write(record);
}

bool Writer::Commit() {
  if (!m_open) return Fail(Error::Invalid);
  // The header is written again here because the directory has gained its entries since the first
  // time. It has to precede Flush, as its patch may still land in the buffer.
  bool ok = !Failed() && WriteHeader() && Flush();
  if (ok && !m_file.Commit()) ok = Fail(Error::WriteFailed);
  if (!ok) {
    // Takes effect only if no cause was recorded before, so an earlier and more exact error
    // survives.
    Fail(Error::WriteFailed);
    m_file.Abort();
  }
  m_open = false;
  m_buffer.Clear();
  return ok;
}

// Leaves m_error as it is, so the cause of a failure can still be asked for afterwards.
void Writer::Abort() {
  m_file.Abort();
  m_open = false;
  m_buffer.Clear();
}

// ---------------------------------------------------------------------------------------------
// ChainWriter

ChainWriter::ChainWriter(Writer &out, const BlockLayout &layout, const SectionSpec &spec)
    : ChainWriter(out, layout, spec, &out.GetHeader().directory) {}

ChainWriter::ChainWriter(Writer &out, const BlockLayout &layout, const SectionSpec &spec, Directory *directory)
    : m_out(out), m_layout(layout), m_spec(spec), m_directory(directory) {
  // A constructor has no result, so an unusable layout is recorded as the Writer's error, which
  // makes the later calls on both objects fail.
  if (!UsableLayout(layout)) m_out.Fail(Error::Invalid);
}

bool ChainWriter::Add(const void *item, size_t size) {
  if (m_out.Failed()) return false;
  if (m_spec.itemSize == 0 || m_spec.perBlock == 0 || size != m_spec.itemSize) return m_out.Fail(Error::Invalid);
  // The quotient is the number of the block this item will fall into: with 100 items per block,
  // item 250 goes to block 2. It is tested before staging because a reference could not name a
  // higher block.
  if (m_spec.referenced && m_items / m_spec.perBlock > kMaxBlockNumber) return m_out.Fail(Error::TooLarge);
  m_staged.Bytes(item, size);
  ++m_stagedCount;
  ++m_items;
  if (m_stagedCount == m_spec.perBlock) return FlushBlock();
  return true;
}

bool ChainWriter::NextReference(ItemReference &ref) const {
  // m_items includes the staged items, so this names the item the next Add will store. Ask before
  // that Add, not after it.
  return MakeReference(m_spec.type, m_items, m_spec.perBlock, ref);
}

bool ChainWriter::FlushBlock() {
  if (m_stagedCount == 0) return !m_out.Failed();
  // A padded block has its full size on disk whatever it holds. With 10 items of 8 bytes per block
  // and 3 staged, 56 zero bytes follow, while the count in the header stays 3.
  if (m_spec.padded) m_staged.Zeros(size_t(m_spec.perBlock - m_stagedCount) * m_spec.itemSize);
  uint32_t count = m_stagedCount;
  // Must be zero before WriteBlock is called: that method flushes staged items first and would
  // otherwise call back here without end.
  m_stagedCount = 0;
  m_items -= count; // WriteBlock counts them again
  bool ok = WriteBlock(m_spec.type, count, m_spec.itemSize, m_staged.Data(), m_staged.Size());
  m_staged.Clear();
  return ok;
}

bool ChainWriter::WriteBlock(uint16_t type, uint32_t count, uint32_t itemSizeField, const void *payload, size_t size) {
  return WriteBlock(type, count, itemSizeField, payload, size, nullptr, 0);
}

bool ChainWriter::WriteBlock(uint16_t type, uint32_t count, uint32_t itemSizeField, const void *payload, size_t size,
                             const void *more, size_t moreSize) {
  if (m_out.Failed()) return false;
  // Items staged earlier go out first, so the chain keeps the order of the calls.
  if (m_stagedCount && !FlushBlock()) return false;
  uint64_t pos = m_out.Position();
  // kNoOffset marks the end of a chain and therefore cannot also be a block's position.
  if (pos >= kNoOffset) return m_out.Fail(Error::TooLarge);
  BlockHeader h;
  h.type = type;
  h.headerSize = m_layout.size;
  h.capacity = m_spec.perBlock;
  h.count = count;
  h.itemSize = itemSizeField;
  h.next = kNoOffset;
  h.prev = m_last;
  uint8_t header[kMaxBlockHeader];
  if (!EncodeBlockHeader(m_layout, h, header)) return m_out.Fail(Error::TooLarge);
  if (m_blocks == 0 && m_directory) {
    // Only the first block touches the directory. An entry already present for the type is reused
    // and pointed at this chain. Without a directory the start is kept just in m_first.
    DirectoryEntry *e = m_directory->Find(m_spec.type);
    if (!e) e = m_directory->Add(m_spec.type, m_spec.entrySize, static_cast<uint32_t>(pos));
    if (!e) return m_out.Fail(Error::DirectoryFull);
    if (m_directory->Form() == EntryForm::TypeSizeOffset) e->size = m_spec.entrySize;
    e->offset = static_cast<uint32_t>(pos);
  }
  if (!m_out.Write(header, m_layout.size) || !m_out.Write(payload, size) || (moreSize && !m_out.Write(more, moreSize)))
    return false;
  if (m_last != kNoOffset) {
    const uint32_t link = static_cast<uint32_t>(pos);
    // The previous block was written with kNoOffset as its next link, since its successor's place
    // was unknown. If that block is at 500, its next field at 12 and this block at 900, the four
    // bytes at 512 become 900.
    if (!m_out.Patch(uint64_t(m_last) + m_layout.next.offset, &link, sizeof link)) return false;
  }
  if (m_blocks == 0) m_first = static_cast<uint32_t>(pos);
  m_last = static_cast<uint32_t>(pos);
  ++m_blocks;
  m_items += count;
  return true;
}

// Add writes full blocks only, so the last partial one depends on this call. It must precede
// Writer::Commit. A chain that got no items writes no block and makes no directory entry.
bool ChainWriter::Finish() { return FlushBlock(); }

// ---------------------------------------------------------------------------------------------
// Reader

bool Reader::Open(const WCHAR *path) {
  Close();
  if (!m_file.Open(path, platform::FileAccess::Read, platform::FileDisposition::OpenExisting)) return false;
  int64_t size = m_file.Size();
  if (size < 0) {
    Close();
    return false;
  }
  m_size = static_cast<uint64_t>(size);
  return true;
}

bool Reader::LoadWhole() {
  // A second call answers true without reading again. Loading is optional: after a failure ReadAt
  // still works from the file.
  if (!m_file.IsOpen() || m_data) return m_data != nullptr;
  if (m_size > SIZE_MAX / 2) return false;
  std::unique_ptr<uint8_t[], FreeBlock> data(static_cast<uint8_t *>(platform::AllocateLargeBlock(static_cast<size_t>(m_size))));
  if (!data) return false;
  // In pieces read side by side: most of the cost is the new memory's first touch, which the
  // processors then share.
  constexpr size_t kPiece = size_t{4} << 20;
  const size_t size = static_cast<size_t>(m_size);
  std::atomic<bool> read{true};
  platform::ParallelChunks(size, kPiece, [&](size_t begin, size_t end) {
    // Once a piece fails, pieces not yet begun are skipped. Relaxed order is enough for that
    // shortcut, as no data is handed over through the flag.
    if (read.load(std::memory_order_relaxed) && !m_file.ReadExactAt(begin, data.get() + begin, end - begin)) read = false;
  });
  if (!read) return false;
  m_data = std::move(data);
  return true;
}

void Reader::Close() {
  m_file.Close();
  m_data.reset();
  m_size = 0;
  m_runs.clear();
  m_runsEnd = 0;
  m_taken.clear();
}

// Records the bytes from start up to, but not including, end as belonging to owner, and returns
// false if they overlap a range already taken. The same range claimed again by the same owner is
// granted, so a chain may be read twice. Ranges are kept in a few sorted runs at first, and in a
// map once there would be too many runs.
bool Reader::Claim(uint64_t start, uint64_t end, uint64_t owner) {
  if (end <= start) return true;
  if (!m_taken.empty()) return ClaimInMap(start, end, owner);
  // A block beyond every range taken so far (a chain walked forwards the first time) needs no
  // search.
  if (!m_runs.empty() && start >= m_runsEnd && start >= m_runs.back().back().end) {
    m_runs.back().push_back(Taken{start, end, owner});
    m_runsEnd = end;
    return true;
  }
  // A run's first range that starts at or after `start`, searched from where the last search in
  // the run ended: a chain walked forwards asks for rising starts, so a few steps mostly find it.
  if (m_cursors.size() < m_runs.size()) m_cursors.resize(m_runs.size(), 0);
  for (size_t r = 0; r < m_runs.size(); ++r) {
    const std::vector<Taken> &run = m_runs[r];
    // The cursor is just a hint: it is cut to the run's length and dropped if it lies too far on.
    // An outdated one costs a longer search, not a wrong answer.
    size_t at = std::min(m_cursors[r], run.size());
    if (at > 0 && run[at - 1].start >= start) at = 0; // (every range before `at` starts before `start`)
    for (int steps = 0; at < run.size() && run[at].start < start && steps < 8; ++steps) ++at;
    if (at < run.size() && run[at].start < start)
      at = static_cast<size_t>(std::lower_bound(run.begin() + static_cast<std::ptrdiff_t>(at), run.end(), start,
                                                [](const Taken &t, uint64_t s) { return t.start < s; }) -
                               run.begin());
    m_cursors[r] = at;
    const auto next = run.begin() + static_cast<std::ptrdiff_t>(at);
    if (next != run.end() && next->start == start && next->end == end && next->owner == owner)
      return true; // the same block walked again
    // Ranges within a run are sorted and disjoint, so the two neighbours decide. With 100 to 200
    // and 300 to 400 taken, 200 to 300 is free, 250 to 310 meets the next range and 150 to 180 the
    // one before.
    if (next != run.end() && next->start < end) return false;
    if (next != run.begin() && std::prev(next)->end > start) return false;
  }
  // No run overlaps the new range at this point. It joins the last run if it lies beyond that
  // run's end, which keeps the run sorted; otherwise it opens a new run.
  if (!m_runs.empty() && start >= m_runs.back().back().end) {
    m_runs.back().push_back(Taken{start, end, owner});
  } else if (m_runs.size() < kMaxRuns) {
    m_runs.emplace_back(1, Taken{start, end, owner});
  } else {
    // Blocks that come back and forth: from here on the ranges are kept in the map, where an
    // insertion moves none of the others.
    for (const std::vector<Taken> &run : m_runs)
      for (const Taken &t : run) m_taken.emplace(t.start, t);
    m_runs.clear();
    m_taken.emplace(start, Taken{start, end, owner});
  }
  m_runsEnd = std::max(m_runsEnd, end);
  return true;
}

bool Reader::ClaimInMap(uint64_t start, uint64_t end, uint64_t owner) {
  // The map must not be empty here, which Claim has tested. As the ranges are disjoint, the one
  // with the highest start also has the highest end, so this single comparison proves the space
  // free.
  if (start >= m_taken.rbegin()->second.end) {
    m_taken.emplace_hint(m_taken.end(), start, Taken{start, end, owner});
    return true;
  }
  auto next = m_taken.lower_bound(start);
  if (next != m_taken.end() && next->first == start && next->second.end == end && next->second.owner == owner)
    return true; // the same block walked again
  if (next != m_taken.end() && next->first < end) return false;
  if (next != m_taken.begin() && std::prev(next)->second.end > start) return false;
  m_taken.emplace_hint(next, start, Taken{start, end, owner});
  return true;
}

void Reader::SetHeaderSize(uint64_t size) {
  Taken *header = nullptr;
  if (!m_taken.empty()) {
    if (auto it = m_taken.find(0); it != m_taken.end()) header = &it->second;
  } else {
    for (std::vector<Taken> &run : m_runs)
      if (run.front().start == 0) header = &run.front();
  }
  // UINT64_MAX is the owner ReadHeader gives the header's range. Ranges already claimed are not
  // compared with the new end, so call this after ReadHeader and before walking chains.
  if (header && header->owner == UINT64_MAX) {
    header->end = size;
    if (m_taken.empty()) m_runsEnd = std::max(m_runsEnd, size);
  }
}

bool Reader::ReadAt(uint64_t offset, void *buffer, size_t size) {
  // The offset is tested first so that the subtraction cannot wrap.
  if (!m_file.IsOpen() || offset > m_size || size > m_size - offset) return false;
  if (size == 0) return true;
  if (m_data) {
    std::memcpy(buffer, m_data.get() + offset, size);
    return true;
  }
  // Uses the file's shared position, so reads through this path must not run side by side;
  // LoadWhole uses ReadExactAt for that.
  return m_file.Seek(static_cast<int64_t>(offset)) && m_file.ReadExact(buffer, size);
}

bool Reader::ReadHeader(const HeaderLayout &layout, Header &header) {
  header = Header(layout);
  if (!m_file.IsOpen() || !layout.Fits()) return false;
  // A file shorter than the header yields fewer bytes, and Decode then decides whether they
  // suffice.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(m_size, layout.size)));
  if (!ReadAt(0, bytes.data(), bytes.size())) return false;
  if (!header.Decode(layout, std::move(bytes))) return false;
  // No block may start inside the header's bytes, whatever the file's size.
  m_taken.clear();
  m_runs.assign(1, std::vector<Taken>(1, Taken{0, layout.size, UINT64_MAX}));
  m_runsEnd = layout.size;
  return true;
}

bool Reader::ReadRecord(const DirectoryEntry &entry, uint32_t minSize, uint32_t maxSize, std::vector<uint8_t> &record) {
  // The record always comes back maxSize bytes long. A shorter stored one, down to minSize, leaves
  // zeros in the fields it lacks.
  record.assign(maxSize, 0);
  if (entry.size < minSize || entry.size > maxSize) return false;
  return ReadAt(entry.offset, record.data(), entry.size);
}

// ---------------------------------------------------------------------------------------------
// ChainReader

ChainReader::ChainReader(Reader &in, const BlockLayout &layout, const SectionSpec &spec, uint32_t firstOffset)
    : m_in(in), m_layout(layout), m_spec(spec), m_nextOffset(firstOffset),
      m_owner(uint64_t(spec.type) << 32 | firstOffset) {
  if (!UsableLayout(layout)) m_failed = true;
}

ChainReader::ChainReader(Reader &in, const BlockLayout &layout, const SectionSpec &spec, const DirectoryEntry &entry)
    : ChainReader(in, layout, spec, entry.offset) {
  // An entrySize of 0 in the spec means the directory entry's size is not checked.
  if (spec.entrySize && entry.size != spec.entrySize) m_failed = true;
}

bool ChainReader::Fail() {
  m_failed = true;
  return false;
}

bool ChainReader::Visit(uint32_t offset) {
  if (m_visited.empty()) {
    // While offsets rise, a sorted list is enough. After 100, 500 and 900, a second 500 is found
    // by the search and refused; a 300 is new but out of order, so everything moves into the set,
    // which serves from then on.
    if (m_forward.empty() || offset > m_forward.back()) {
      m_forward.push_back(offset);
      return true;
    }
    if (std::binary_search(m_forward.begin(), m_forward.end(), offset)) return false;
    m_visited.insert(m_forward.begin(), m_forward.end());
  }
  return m_visited.insert(offset).second;
}

// Returns false both at the end of the chain and on a damaged block; Failed tells them apart. The
// current block's members are set after all checks, so a refused block does not replace the last
// good one.
bool ChainReader::Next() {
  if (m_failed || m_done) return false;
  uint32_t off = m_nextOffset;
  if (off == kNoOffset || (m_spec.zeroEndsChain && off == 0)) {
    m_done = true;
    return false;
  }
  // Blocks of one chain do not overlap, so the file holds at most Size / header size of them;
  // a block met twice means the chain loops.
  if (m_blocks >= m_in.Size() / m_layout.size) return Fail();
  if (!Visit(off)) return Fail();
  uint8_t bytes[64];
  if (!m_in.ReadAt(off, bytes, m_layout.size)) return Fail();
  BlockHeader h = DecodeBlockHeader(m_layout, bytes);

  if (m_layout.type.width && !m_spec.anyBlockType && h.type != m_spec.type) return Fail();
  if (m_layout.headerSize.width && h.headerSize != m_layout.size) return Fail();
  if (m_layout.capacity.width) {
    if (h.count > h.capacity) return Fail();
    if (m_blocks == 0)
      m_firstCapacity = h.capacity;
    else if (h.capacity != m_firstCapacity)
      return Fail();
  }
  if (m_spec.perBlock && h.count > m_spec.perBlock) return Fail();
  uint32_t itemSize = m_spec.itemSize;
  if (m_layout.itemSize.width) {
    if (m_spec.itemSize && h.itemSize != m_spec.itemSize) return Fail();
    itemSize = h.itemSize;
    // The blocks of a chain of items share one item size (road records differ by type).
    if (m_layout.count.width && m_blocks > 0 && itemSize != m_itemSize) return Fail();
  }
  // Items of size 0 would take no room, so the file's size could not bound the count.
  if (m_layout.count.width && h.count > 0 && itemSize == 0) return Fail();
  if (m_spec.padded && m_spec.perBlock == 0) return Fail();
  // With 10 items of 8 bytes per block and a count of 3, a padded block occupies 80 bytes and an
  // unpadded one 24. The factors have 32 bits, so the 64-bit product cannot overflow.
  uint64_t payload = m_spec.padded ? uint64_t(m_spec.perBlock) * itemSize : uint64_t(h.count) * itemSize;
  uint64_t start = uint64_t(off) + m_layout.size;
  if (start > m_in.Size() || payload > m_in.Size() - start) return Fail();
  // m_total never exceeds maxItems, so the subtraction cannot wrap.
  if (h.count > m_spec.maxItems - m_total) return Fail();
  // Comes last because a granted claim stays recorded; a block refused by the checks above leaves
  // no range behind.
  if (!m_in.Claim(off, start + payload, m_owner)) return Fail();

  m_offset = off;
  m_header = h;
  m_itemSize = itemSize;
  m_payload = payload;
  m_total += h.count;
  m_maxCount = std::max(m_maxCount, h.count);
  ++m_blocks;
  m_nextOffset = h.next;
  return true;
}

platform::ByteReader ChainReader::Items() {
  if (m_failed || m_blocks == 0) return platform::ByteReader(nullptr, 0);
  // Covers the items in use and not the padding behind them.
  size_t n = static_cast<size_t>(uint64_t(m_header.count) * m_itemSize);
  // Next checked that the items lie in the file.
  if (const uint8_t *loaded = m_in.Loaded()) return platform::ByteReader(loaded + PayloadOffset(), n);
  m_items.resize(n);
  if (!m_in.ReadAt(PayloadOffset(), m_items.data(), n)) {
    m_failed = true;
    return platform::ByteReader(nullptr, 0);
  }
  return platform::ByteReader(m_items.data(), n);
}

// ---------------------------------------------------------------------------------------------
// ChainRecords

bool ChainRecords::Read(Reader &in, const BlockLayout &layout, const SectionSpec &spec, uint32_t firstOffset) {
  ChainReader chain(in, layout, spec, firstOffset);
  return Walk(chain, in);
}

bool ChainRecords::Read(Reader &in, const BlockLayout &layout, const SectionSpec &spec, const DirectoryEntry &entry) {
  ChainReader chain(in, layout, spec, entry);
  return Walk(chain, in);
}

bool ChainRecords::Walk(ChainReader &chain, Reader &in) {
  *this = ChainRecords();
  // Set before the walk, so it also holds for a chain that turns out damaged; the result tells
  // whether the records can be used.
  m_present = true;
  const uint8_t *loaded = in.Loaded();
  std::vector<size_t> copiedAt; // each block's place in m_copied while the file is not in memory
  uint64_t last = 0;            // the items of the block before
  while (chain.Next()) {
    if (chain.Blocks() == 1) {
      m_capacity = chain.Header().capacity;
      m_itemSize = chain.ItemSize();
    }
    const uint64_t items = chain.Count();
    // Uniform means that every block but the last is full, so item i lies in block i / capacity.
    // With capacity 64, counts of 64, 64 and 10 qualify; 64, 10 and 64 do not, which shows at the
    // third block.
    if (chain.Blocks() > 1 && last != m_capacity) m_uniform = false;
    m_starts.push_back(m_count);
    if (loaded) {
      // Points into the Reader's loaded bytes, which Reader::Close releases, so these records must
      // not be used after that.
      m_blocks.push_back(loaded + chain.PayloadOffset());
    } else {
      platform::ByteReader r = chain.Items();
      const size_t at = m_copied.size();
      m_copied.resize(at + r.Size());
      if (!r.Bytes(m_copied.data() + at, r.Size())) return false;
      copiedAt.push_back(at);
    }
    m_count += items;
    last = items;
  }
  if (chain.Failed()) return false;
  // Pointers are taken only now because m_copied may move each time it grows.
  for (size_t at : copiedAt) m_blocks.push_back(m_copied.data() + at);
  // A layout without a capacity field reads as capacity 0, by which nothing can be divided.
  m_uniform = m_uniform && m_capacity > 0;
  // For a power of two the division can be a shift: capacity 64 gives 6. Others, such as 100, get
  // no shift.
  if (m_uniform && m_capacity > 1 && (m_capacity & (m_capacity - 1)) == 0)
    while ((uint32_t{1} << m_shift) < m_capacity) ++m_shift;
  return true;
}

} // namespace blockfile
