/*
 * Translates the project file's header and records between their structs and a fixed byte layout.
 * Each Encode writes the fields in file order and fills reserved gaps with zeros, and the matching
 * Decode must read the same widths in the same order, since nothing in the bytes marks a field.
 * The header also depends on the version: kGroups says which later fields a file has, and
 * StoredSize and Decode both go by it. pjxfile_ReadHeader joins the container's own checks to that
 * decoding, while pjxdef_Block and pjxdef_Section hand out the record sizes by which blocks are
 * laid out.
 */
#include "project/PJXFileFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/TextCodec.h"
#include "project/CPJXFile.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// A text field of `units` units: at most units - 1 characters and the NULs.
void PutText(ByteWriter &w, const std::u16string &text, size_t units) { w.WideField(text, units); }
// Consumes the whole field, so the reader stands at the next one however short the text is, and
// then cuts the text to leave room for the NUL: a 33-unit field yields at most 32 characters.
std::u16string GetText(ByteReader &r, size_t units) {
  std::u16string s = r.WideField(units);
  return std::u16string(platform::TruncateUnits(s, units - 1));
}
// A 65-unit field holding at most `max` characters.
void PutTextMax(ByteWriter &w, const std::u16string &text, size_t units, size_t max) {
  w.WideField(platform::TruncateUnits(text, max), units);
}

// Each row gives the type, the record size in bytes, the records per block and the offset of the
// type's count in the header. pjxdef_Block uses the type as the index, so a row's position must
// equal its type number; the zero rows hold the places of 0 and 22. Bulges have count offset 0
// because the header stores no count for them.
constexpr pjxdef_BlockInfo kBlocks[] = {
    {0, 0, 0, 0},
    {pjxdef_TypePoint, 26, 1024, 494},
    {pjxdef_TypeNEZ, 24, 1024, 498},
    {pjxdef_TypeHVD, 24, 1024, 502},
    {pjxdef_TypeWGS, 24, 1024, 506},
    {pjxdef_TypeAttribute, 18, 1024, 510},
    {pjxdef_TypeString4, 10, 1024, 518},
    {pjxdef_TypeString8, 18, 1024, 522},
    {pjxdef_TypeString16, 34, 512, 526},
    {pjxdef_TypeString32, 66, 256, 530},
    {pjxdef_TypeString64, 130, 128, 534},
    {pjxdef_TypeLayer, 340, 128, 514},
    {pjxdef_TypePolyline, 32, 1024, 538},
    {pjxdef_TypeFloatBulge, 4, 128, 542},
    {pjxdef_TypeTriangle, 24, 1024, 546},
    {pjxdef_TypeCalibrationPoint, 264, 32, 550},
    {pjxdef_TypeAlmanac, 96, 32, 554},
    {pjxdef_TypeTIN, 332, 32, 558},
    {pjxdef_TypeBreakLine, 8, 32, 562},
    {pjxdef_TypeAlignment, 336, 1, 566},
    {pjxdef_TypePlane, 374, 32, 570},
    {pjxdef_TypeLabel, 24, 1024, 576},
    {0, 0, 0, 0},
    {pjxdef_TypeGrid, 866, 32, 1096},
    {pjxdef_TypeGridIndex, 4, 2048, 1100},
    {pjxdef_TypeGridData, 20, 2048, 1104},
    {pjxdef_TypeStation, 214, 32, 1378},
    {pjxdef_TypeBulge, 8, 128, 0},
    {pjxdef_TypeWorkNest, 1086, 1, 1512},
    {pjxdef_TypeComment, 2050, 1, 1516},
    {pjxdef_TypeRegion, 322, 32, 1660},
    {pjxdef_TypeExtendedAttribute, 6, 256, 1664},
    {pjxdef_TypeHole, 122, 256, 1670},
    {pjxdef_TypeHolePattern, 534, 32, 1674},
    {pjxdef_TypeFeatureCode, 16, 256, 1680},
    {pjxdef_TypeQuickCode, 16, 256, 1814},
};
// Catches a row that is missing or added, but not two rows that have changed places.
static_assert(std::size(kBlocks) == pjxdef_MaxBlockType + 1);
// The quick-code count is the header's last field: 1814 + 4 = 1818 bytes.
static_assert(kBlocks[pjxdef_TypeQuickCode].countOffset + 4 == pjxdef_HeaderSize);

// Record sizes: the end of each layout's last field.
static_assert(6 + 6 + 2 + 4 + 8 == pjxdef_Point::kSize);
// These sums restate the layouts by hand and are not tied to the Encode bodies. Whoever changes a
// field has to change the sum, the Encode and the Decode together.
static_assert(3 * 8 == pjxdef_Coord::kSize);
static_assert(6 + 6 + 2 + 2 + 2 == pjxdef_Attribute::kSize);
// The colour index is the single byte at 194, so the fields end at 195 and the reserved bytes run
// up to the note at 210.
static_assert(210 + 2 * 65 == pjxdef_Layer::kSize && 194 + 1 <= 210);
static_assert(24 + 8 == pjxdef_Polyline::kSize);
static_assert(20 + 4 == pjxdef_Label::kSize);
static_assert(260 + 4 == pjxdef_CalibrationPoint::kSize && 66 + 2 * 65 == 196 && 196 + 24 + 24 == 244);
static_assert(202 + 2 * 65 == pjxdef_TIN::kSize && 30 + 2 * 33 <= 160);
static_assert(6 * 4 == pjxdef_Triangle::kSize);
static_assert(206 + 2 * 65 == pjxdef_Alignment::kSize && 10 * 6 == 60 && 60 + 2 * 33 <= 190);
static_assert(244 + 2 * 65 == pjxdef_Plane::kSize && 204 + 8 <= 220);
static_assert(858 + 8 == pjxdef_Grid::kSize && 728 + 2 * 65 == 858 && 548 + 3 * 13 * 4 == 704 && 360 + 11 * 4 == 404 &&
              404 + 11 * 8 + 3 * 2 == 498 && 498 + 4 * 8 == 530);
// The narrow name (33) and description (32) with the type byte make 66; four 4-byte fields and an
// 8-byte one bring that to 90, where the position starts.
static_assert(210 + 4 == pjxdef_QLX4Station::kSize && 122 + 80 == 202 && 90 + 24 + 8 == 122);
static_assert(1082 + 4 == pjxdef_WorkNestSize && 2 * 21 + 2 * 257 + 2 * 261 == 1078);
static_assert(158 + 2 <= pjxdef_Region::kSize && pjxdef_Region::kSize == 322);
static_assert(118 + 4 == pjxdef_Hole::kSize && 66 + 6 * 8 == 114);
static_assert(526 + 8 == pjxdef_HolePattern::kSize && 386 + 2 * 33 == 452 && 452 + 2 * 33 == 518 &&
              326 + 7 * 8 == 382 && 294 + 3 * 8 == 318);
static_assert(8 + 8 == pjxdef_FeatureCode::kSize && 12 + 2 + 2 == pjxdef_QuickCode::kSize);

constexpr blockfile::HeaderLayout ProjectHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel PJX"; // pjxdef_Magic, as a literal for the constant checks below
  l.size = pjxdef_HeaderSize;
  l.countedTextUnits = pjxdef_NameUnits;
  l.directoryOffset = pjxdef_DirectoryCountOffset;
  l.directoryCapacity = pjxdef_DirectoryEntries;
  l.entryForm = blockfile::EntryForm::TypeSizeOffset;
  l.descriptionOffset = 580;
  l.descriptionUnits = 257;
  // Version 1.8 is the same bound as the rule of the group at 580 in kGroups, where the last minor
  // without the description is 7. The two have to agree.
  l.descriptionSinceMajor = 1;
  l.descriptionSinceMinor = 8;
  l.offsetLimit = pjxdef_OffsetLimit;
  return l;
}
constexpr blockfile::HeaderLayout kHeaderLayout = ProjectHeader();
static_assert(kHeaderLayout.Fits());
// A directory entry takes 2 + 4 + 4 = 10 bytes, and the first block count follows the full table
// directly at 494.
static_assert(pjxdef_DirectoryCountOffset + 2 + pjxdef_DirectoryEntries * 10 == 494);

// The groups of header fields by the version that added them: [start, end) with the rule
// that tells whether a file has them. Groups up to 1381 are present when major > 1 or minor
// exceeds `minor`; those up to 1659 when major > 2 or major is 2 and minor exceeds `minor`;
// the later ones when the version is at least major.minor.
struct HeaderGroup {
  uint32_t start, end;
  enum Rule { Major1, Major2, Version } rule;
  uint32_t minor;   // Major1, Major2: the last minor without the group
  uint32_t version; // Version: the version code that added it
};
// The groups follow one another without gaps from 570 to 1818, which lets StoredSize take the
// highest end among those present. The number before the last belongs to the Major rules and the
// last one to the Version rule; the one that does not apply is 0.
constexpr HeaderGroup kGroups[] = {
    {570, 576, HeaderGroup::Major1, 3, 0},     {576, 580, HeaderGroup::Major1, 6, 0},
    {580, 1094, HeaderGroup::Major1, 7, 0},    {1094, 1096, HeaderGroup::Major1, 11, 0},
    {1096, 1110, HeaderGroup::Major1, 13, 0},  {1110, 1382, HeaderGroup::Major1, 14, 0},
    {1382, 1512, HeaderGroup::Major2, 3, 0},   {1512, 1520, HeaderGroup::Major2, 4, 0},
    {1520, 1586, HeaderGroup::Major2, 7, 0},   {1586, 1652, HeaderGroup::Major2, 8, 0},
    {1652, 1660, HeaderGroup::Major2, 14, 0},  {1660, 1664, HeaderGroup::Version, 0, 218},
    {1664, 1668, HeaderGroup::Version, 0, 220}, {1668, 1670, HeaderGroup::Version, 0, 221},
    {1670, 1680, HeaderGroup::Version, 0, 222}, {1680, 1684, HeaderGroup::Version, 0, 226},
    {1684, 1814, HeaderGroup::Version, 0, 227}, {1814, 1818, HeaderGroup::Version, 0, 229},
};

bool HasGroup(const HeaderGroup &g, uint32_t major, uint32_t minor) {
  switch (g.rule) {
  case HeaderGroup::Major1: return major > 1 || minor > g.minor;
  case HeaderGroup::Major2: return major > 2 || (major == 2 && minor > g.minor);
  // The code holds the major version in the hundreds: 218 is split into 2 and 18.
  case HeaderGroup::Version: return blockfile::Version(major, minor) >= blockfile::Version(g.version / 100, g.version % 100);
  }
  return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Block types

pjxdef_BlockInfo pjxdef_Block(uint16_t type) { return type <= pjxdef_MaxBlockType ? kBlocks[type] : pjxdef_BlockInfo{}; }

// Describes a type's chain of blocks for the container. An unknown type gets sizes of 0, because
// pjxdef_Block then returns an empty entry.
blockfile::SectionSpec pjxdef_Section(uint16_t type) {
  const pjxdef_BlockInfo b = pjxdef_Block(type);
  blockfile::SectionSpec s;
  s.type = type;
  s.itemSize = b.recordSize;
  s.perBlock = b.perBlock;
  // The same size that the header's Decode demands of every directory entry with a type.
  s.entrySize = pjxdef_BlockHeaderSize;
  s.referenced = true;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Header

const blockfile::HeaderLayout &pjxdef_HeaderLayout() { return kHeaderLayout; }

// Writes every group whatever major and minor say, so the output has the full header size. A
// reader goes by the version, so the last fields come back only if the version set here is high
// enough to include them.
void pjxdef_FileHeader::Encode(ByteWriter &w) const {
  const size_t start = w.Size();
  w.NarrowField(magic, 16);
  w.U32(major);
  w.U32(minor);
  w.U32(flags);
  w.U16(pjxdef_NameUnits);
  PutText(w, name, pjxdef_NameUnits);
  w.U16(pjxdef_NameUnits);
  PutText(w, seedName, pjxdef_NameUnits);
  w.F64(defaultRotation);
  w.F64(defaultScale);
  w.U16(currentTinId);
  w.U16(currentAlignmentId);
  w.F64(headerDouble);
  w.U16(pjxdef_DirectoryEntries);
  for (size_t i = 0; i < pjxdef_DirectoryEntries; ++i) {
    // Slots past the end of the list are written as empty entries, which keeps the counts behind
    // the table at their fixed place.
    blockfile::DirectoryEntry e = i < directory.size() ? directory[i] : blockfile::DirectoryEntry{};
    w.U16(e.type);
    w.U32(e.size);
    w.U32(e.offset);
  }
  // The counts up to 569, then the later fields in file order.
  for (uint16_t t : {1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19}) w.U32(count[t]);
  // From here on the order is that of kGroups, not that of the type numbers; each field has to
  // land on the offset that Decode seeks.
  w.U32(count[pjxdef_TypePlane]);
  w.U16(currentPlaneId);
  w.U32(count[pjxdef_TypeLabel]);
  PutText(w, description, 257);
  w.U16(currentSurfaceId);
  w.U32(count[pjxdef_TypeGrid]);
  w.U32(count[pjxdef_TypeGridIndex]);
  w.U32(count[pjxdef_TypeGridData]);
  w.U16(currentGridId);
  PutText(w, projection1, 65);
  PutText(w, geoidFile, 65);
  w.F64(gridGroundScale);
  w.U32(count[pjxdef_TypeStation]);
  PutText(w, projection2, 65);
  w.U32(count[pjxdef_TypeWorkNest]);
  w.U32(count[pjxdef_TypeComment]);
  PutText(w, workNestId, 33);
  PutText(w, ownerId, 33);
  w.F64(gridGroundElevation);
  w.U32(count[pjxdef_TypeRegion]);
  w.U32(count[pjxdef_TypeExtendedAttribute]);
  w.U16(currentGroundId);
  w.U32(count[pjxdef_TypeHole]);
  w.U32(count[pjxdef_TypeHolePattern]);
  w.U16(currentPatternId);
  w.U32(count[pjxdef_TypeFeatureCode]);
  PutText(w, snakeGridFile, 65);
  w.U32(count[pjxdef_TypeQuickCode]);
  (void)start; // the fields above make exactly pjxdef_HeaderSize bytes (checked by the tests)
}

uint32_t pjxdef_FileHeader::StoredSize() const {
  uint32_t size = 570;
  for (const HeaderGroup &g : kGroups)
    if (HasGroup(g, major, minor)) size = std::max(size, g.end);
  return size;
}

// Searches from the back, so the last of several entries with one type wins. The pointer leads
// into the directory and holds only until that list changes; null means there is no such entry.
const blockfile::DirectoryEntry *pjxdef_FileHeader::Find(uint16_t type) const {
  for (size_t i = directory.size(); i-- > 0;)
    if (directory[i].type == type) return &directory[i];
  return nullptr;
}

// Starts from a fresh header, so fields that the version lacks keep their defaults. After a false
// return the object may be partly filled and must not be used.
bool pjxdef_FileHeader::Decode(const uint8_t *bytes, size_t size) {
  *this = pjxdef_FileHeader();
  // Bytes beyond the known header are ignored, while fewer than the 570 that every version has are
  // refused.
  if (size > pjxdef_HeaderSize) size = pjxdef_HeaderSize;
  if (size < 570) return false;
  ByteReader r(bytes, size);
  // The 17th byte stays zero, so a magic that fills all 16 bytes still ends in a NUL.
  char m[17] = {};
  r.Bytes(m, 16);
  magic = std::string(m, strnlen(m, 16));
  if (magic != pjxdef_Magic) return false;
  major = r.U32();
  minor = r.U32();
  flags = r.U32();
  // The length stored before each name must be the expected one, because all later offsets assume
  // names of that size.
  if (r.U16() != pjxdef_NameUnits) return false;
  name = GetText(r, pjxdef_NameUnits);
  if (r.U16() != pjxdef_NameUnits) return false;
  seedName = GetText(r, pjxdef_NameUnits);
  defaultRotation = r.F64();
  defaultScale = r.F64();
  currentTinId = r.U16();
  currentAlignmentId = r.U16();
  headerDouble = r.F64();
  const uint16_t entries = r.U16();
  // Bounds the loop below by the table's capacity; a smaller number of entries is accepted.
  if (entries > pjxdef_DirectoryEntries) return false;
  for (uint16_t i = 0; i < entries; ++i) {
    blockfile::DirectoryEntry e;
    e.type = r.U16();
    e.size = r.U32();
    e.offset = r.U32();
    // Every chain's block headers are read with this size: only 18 is a block header.
    if (e.type != 0 && e.size != pjxdef_BlockHeaderSize) return false;
    directory.push_back(e);
  }
  // With fewer entries than the table holds, the reader stops short of the counts, so their
  // position is set outright.
  r.Seek(494);
  for (uint16_t t : {1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19}) count[t] = r.U32();
  if (!r.Ok()) return false;

  // Needs major and minor, which were read above. A file that ends inside the groups its version
  // promises is refused here: version 1.9 must supply 1094 bytes.
  const uint32_t stored = StoredSize();
  if (size < stored) return false;
  // Any offset inside a group finds that group's rule; the offsets used below are the group
  // starts.
  auto has = [&](uint32_t offset) {
    for (const HeaderGroup &g : kGroups)
      if (offset >= g.start && offset < g.end) return HasGroup(g, major, minor);
    return true;
  };
  // Each group is read only when the version has it; the defaults are those set above.
  if (has(570)) {
    r.Seek(570);
    count[pjxdef_TypePlane] = r.U32();
    currentPlaneId = r.U16();
  }
  if (has(576)) {
    r.Seek(576);
    count[pjxdef_TypeLabel] = r.U32();
  }
  if (has(580)) {
    r.Seek(580);
    description = GetText(r, 257);
  }
  if (has(1094)) {
    r.Seek(1094);
    currentSurfaceId = r.U16();
  }
  if (has(1096)) {
    r.Seek(1096);
    count[pjxdef_TypeGrid] = r.U32();
    count[pjxdef_TypeGridIndex] = r.U32();
    count[pjxdef_TypeGridData] = r.U32();
    currentGridId = r.U16();
  }
  if (has(1110)) {
    r.Seek(1110);
    projection1 = GetText(r, 65);
    geoidFile = GetText(r, 65);
    gridGroundScale = r.F64();
    count[pjxdef_TypeStation] = r.U32();
  }
  // Stands outside the version test, so a zero becomes 1.0 whether it was read from the file or
  // left by the reset.
  if (gridGroundScale == 0.0) gridGroundScale = 1.0;
  if (has(1382)) {
    r.Seek(1382);
    projection2 = GetText(r, 65);
  }
  if (has(1512)) {
    r.Seek(1512);
    count[pjxdef_TypeWorkNest] = r.U32();
    count[pjxdef_TypeComment] = r.U32();
    // A count above 4 is taken as no connections and does not make the header fail.
    if (count[pjxdef_TypeWorkNest] > 4) count[pjxdef_TypeWorkNest] = 0;
  }
  if (has(1520)) {
    r.Seek(1520);
    workNestId = GetText(r, 33);
  }
  if (has(1586)) {
    r.Seek(1586);
    ownerId = GetText(r, 33);
  }
  if (has(1652)) {
    r.Seek(1652);
    gridGroundElevation = r.F64();
  }
  if (has(1660)) {
    r.Seek(1660);
    count[pjxdef_TypeRegion] = r.U32();
  }
  if (has(1664)) {
    r.Seek(1664);
    count[pjxdef_TypeExtendedAttribute] = r.U32();
  }
  if (has(1668)) {
    r.Seek(1668);
    currentGroundId = r.U16();
  }
  if (has(1670)) {
    r.Seek(1670);
    count[pjxdef_TypeHole] = r.U32();
    count[pjxdef_TypeHolePattern] = r.U32();
    currentPatternId = r.U16();
  }
  if (has(1680)) {
    r.Seek(1680);
    count[pjxdef_TypeFeatureCode] = r.U32();
  }
  if (has(1684)) {
    r.Seek(1684);
    snakeGridFile = GetText(r, 65);
  }
  if (has(1814)) {
    r.Seek(1814);
    count[pjxdef_TypeQuickCode] = r.U32();
  }
  // Covers the reads made since the check after the block counts.
  return r.Ok();
}

// Returns 1 when the header is usable and 0 when the file is not open or either stage of checking
// fails. The header is reset first, so nothing from an earlier file remains in it.
int pjxfile_ReadHeader(blockfile::Reader &file, pjxdef_FileHeader &header) {
  header = pjxdef_FileHeader();
  if (!file.IsOpen()) return 0;
  blockfile::Header raw;
  // The container checks the magic, the name lengths and the directory count; the version's
  // groups and the entries' sizes are checked here.
  if (!file.ReadHeader(kHeaderLayout, raw)) return 0;
  const std::vector<uint8_t> &image = raw.Image();
  if (!header.Decode(image.data(), image.size())) return 0;
  // The reader is given the size that belongs to the file's version, 1520 for version 2.5, and not
  // the full 1818.
  file.SetHeaderSize(header.StoredSize());
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Records

void pjxdef_Coord::Encode(ByteWriter &w) const {
  w.F64(x);
  w.F64(y);
  w.F64(z);
}
void pjxdef_Coord::Decode(ByteReader &r) {
  uint8_t bytes[kSize];
  r.Bytes(bytes, kSize); // zeros when the reader holds too few
  *this = FromBytes(bytes);
}

// A point holds no coordinates or texts of its own: the first two fields are 6-byte references to
// records in other blocks, followed by layer, flags and time.
void pjxdef_Point::Encode(ByteWriter &w) const {
  coord.Write(w);
  attribute.Write(w);
  w.U16(layer);
  w.U32(flags);
  w.U64(time);
}
// Takes the record as one piece and leaves the fields to FromBytes, which therefore has to follow
// the order of Encode above.
void pjxdef_Point::Decode(ByteReader &r) {
  uint8_t bytes[kSize];
  r.Bytes(bytes, kSize);
  *this = FromBytes(bytes);
}

// Name and description are references to string records. The last three words describe the
// extended attributes: how many, and the block and index given for them.
void pjxdef_Attribute::Encode(ByteWriter &w) const {
  name.Write(w);
  description.Write(w);
  w.U16(extendedCount);
  w.U16(extendedBlock);
  w.U16(extendedIndex);
}
void pjxdef_Attribute::Decode(ByteReader &r) {
  uint8_t bytes[kSize];
  r.Bytes(bytes, kSize);
  *this = FromBytes(bytes);
}

// Picks the smallest pool that holds the text; the limits are one below the field sizes in Units
// because of the NUL. Four units go to String4 and five to String8. With atMost32 a text of 40
// units still goes to String32, and Encode then keeps 32 characters of it.
uint16_t pjxdef_String::PoolFor(size_t units, bool atMost32) {
  if (units < 5) return pjxdef_TypeString4;
  if (units < 9) return pjxdef_TypeString8;
  if (units < 17) return pjxdef_TypeString16;
  if (units < 33 || atMost32) return pjxdef_TypeString32;
  return pjxdef_TypeString64;
}
// Field sizes in UTF-16 units including the NUL; doubled they are the record sizes in kBlocks,
// such as 33 units for 66 bytes. Types that are not strings give 0.
uint16_t pjxdef_String::Units(uint16_t type) {
  switch (type) {
  case pjxdef_TypeString4: return 5;
  case pjxdef_TypeString8: return 9;
  case pjxdef_TypeString16: return 17;
  case pjxdef_TypeString32: return 33;
  case pjxdef_TypeString64: return 65;
  default: return 0;
  }
}
void pjxdef_String::Encode(ByteWriter &w, uint16_t type) const { PutText(w, text, Units(type)); }
void pjxdef_String::Decode(ByteReader &r, uint16_t type) {
  const uint16_t units = Units(type);
  // For a type that is no string pool nothing is read. The test also keeps GetText from computing
  // 0 - 1, which would wrap round to a huge length.
  text = units ? GetText(r, units) : std::u16string();
}

void pjxdef_Layer::Encode(ByteWriter &w) const {
  w.U16(index);
  PutText(w, name, 65);
  w.U32(rgb);
  w.U16(state);
  w.F64(originE);
  w.F64(originN);
  for (uint16_t s : symbol) w.U16(s);
  w.F64(avoidanceProximity);
  w.U8(colorIdx);
  // Fills the reserved bytes from 195, after the colour index, to 210, where the note starts.
  w.Zeros(210 - 195);
  PutText(w, note, 65);
}
void pjxdef_Layer::Decode(ByteReader &r) {
  index = r.U16();
  name = GetText(r, 65);
  rgb = r.U32();
  state = r.U16();
  originE = r.F64();
  originN = r.F64();
  for (uint16_t &s : symbol) s = r.U16();
  avoidanceProximity = r.F64();
  colorIdx = r.U8();
  r.Skip(210 - 195);
  note = GetText(r, 65);
}

// Vertices and bulges live in their own blocks. The record refers to the first of each and gives
// the number of vertices.
void pjxdef_Polyline::Encode(ByteWriter &w) const {
  firstVertex.Write(w);
  firstBulge.Write(w);
  w.U16(vertexCount);
  // Written back as it was read, so decoding and encoding a record keeps these 6 bytes.
  unused.Write(w);
  w.U16(layer);
  w.U16(flags);
  w.U64(time);
}
void pjxdef_Polyline::Decode(ByteReader &r) {
  firstVertex = pjxdef_Ref::Read(r);
  firstBulge = pjxdef_Ref::Read(r);
  vertexCount = r.U16();
  unused = pjxdef_Ref::Read(r);
  layer = r.U16();
  flags = r.U16();
  time = r.U64();
}

// Text and position are references, as in a point; rotation and height are 4-byte floats, which
// brings the record to 24 bytes.
void pjxdef_Label::Encode(ByteWriter &w) const {
  attribute.Write(w);
  position.Write(w);
  w.U16(layer);
  w.U16(flags);
  w.F32(rotation);
  w.F32(height);
}
void pjxdef_Label::Decode(ByteReader &r) {
  attribute = pjxdef_Ref::Read(r);
  position = pjxdef_Ref::Read(r);
  layer = r.U16();
  flags = r.U16();
  rotation = r.F32();
  height = r.F32();
}

void pjxdef_CalibrationPoint::Encode(ByteWriter &w) const {
  PutText(w, name, 33);
  PutText(w, description, 65);
  // The observed values start at 196, after the two texts (66 + 130), and the local ones at 220.
  for (double v : observed) w.F64(v);
  for (double v : local) w.F64(v);
  w.F64(value1);
  w.F64(value2);
  w.U32(flags);
}
void pjxdef_CalibrationPoint::Decode(ByteReader &r) {
  name = GetText(r, 33);
  description = GetText(r, 65);
  for (double &v : observed) v = r.F64();
  for (double &v : local) v = r.F64();
  value1 = r.F64();
  value2 = r.F64();
  flags = r.U32();
}

void pjxdef_TIN::Encode(ByteWriter &w) const {
  firstVertex.Write(w);
  firstTriangle.Write(w);
  firstBreakLine.Write(w);
  w.U32(vertexCount);
  w.U32(triangleCount);
  w.U32(breakLineCount);
  PutText(w, name, 33);
  // Three references and three counts make 30 bytes and the name 66, so it ends at 96; the
  // reserved bytes reach to 160.
  w.Zeros(160 - 96);
  w.F64(originE);
  w.F64(originN);
  w.U32(profileColor);
  w.U32(contourColor);
  w.U32(perimeterColor);
  w.U16(state);
  w.U16(layer);
  w.U64(time);
  w.U16(id);
  PutText(w, description, 65);
}
void pjxdef_TIN::Decode(ByteReader &r) {
  firstVertex = pjxdef_Ref::Read(r);
  firstTriangle = pjxdef_Ref::Read(r);
  firstBreakLine = pjxdef_Ref::Read(r);
  vertexCount = r.U32();
  triangleCount = r.U32();
  breakLineCount = r.U32();
  name = GetText(r, 33);
  r.Skip(160 - 96);
  originE = r.F64();
  originN = r.F64();
  profileColor = r.U32();
  contourColor = r.U32();
  perimeterColor = r.U32();
  state = r.U16();
  layer = r.U16();
  time = r.U64();
  id = r.U16();
  description = GetText(r, 65);
}

// All of v comes before all of n; the two are not interleaved.
void pjxdef_Triangle::Encode(ByteWriter &w) const {
  for (uint32_t x : v) w.U32(x);
  for (uint32_t x : n) w.U32(x);
}
void pjxdef_Triangle::Decode(ByteReader &r) {
  for (uint32_t &x : v) x = r.U32();
  for (uint32_t &x : n) x = r.U32();
}

// Ten chain heads of 6 bytes come first, each a block type with the offset of its chain, so the
// name starts at 60.
void pjxdef_Alignment::Encode(ByteWriter &w) const {
  for (const Chain &c : chains) {
    w.U16(c.type);
    w.U32(c.offset);
  }
  PutText(w, name, 33);
  w.Zeros(190 - 126);
  w.U16(state);
  // A reserved word between state and layer: written as 0, and read and dropped by Decode.
  w.U16(0);
  w.U16(layer);
  w.U64(time);
  w.U16(id);
  PutText(w, description, 65);
}
void pjxdef_Alignment::Decode(ByteReader &r) {
  for (Chain &c : chains) {
    c.type = r.U16();
    c.offset = r.U32();
  }
  name = GetText(r, 33);
  r.Skip(190 - 126);
  state = r.U16();
  r.U16();
  layer = r.U16();
  time = r.U64();
  id = r.U16();
  description = GetText(r, 65);
}

void pjxdef_Plane::Encode(ByteWriter &w) const {
  PutText(w, name, 33);
  w.Zeros(130 - 66);
  firstPerimeter.Write(w);
  w.U32(perimeterCount);
  // The order of this list is the file order. Decode repeats it with addresses, so a change in one
  // list has to be made in the other.
  for (double v : {refE, refN, refZ, mainfallOrientation, mainfall, crossfall, gridInterval, cutFillRatio,
                   extraImportVolume})
    w.F64(v);
  w.Zeros(220 - 212);
  w.U32(flags);
  w.U32(profileColor);
  w.U32(perimeterColor);
  w.U16(layer);
  w.U64(time);
  w.U16(id);
  PutText(w, description, 65);
}
void pjxdef_Plane::Decode(ByteReader &r) {
  name = GetText(r, 33);
  r.Skip(130 - 66);
  firstPerimeter = pjxdef_Ref::Read(r);
  perimeterCount = r.U32();
  for (double *v : {&refE, &refN, &refZ, &mainfallOrientation, &mainfall, &crossfall, &gridInterval, &cutFillRatio,
                    &extraImportVolume})
    *v = r.F64();
  r.Skip(220 - 212);
  flags = r.U32();
  profileColor = r.U32();
  perimeterColor = r.U32();
  layer = r.U16();
  time = r.U64();
  id = r.U16();
  description = GetText(r, 65);
}

// The bit is not simply 1 shifted by the type: 5 has none, and 6 takes 0x20. Types without a bit
// give 0.
uint16_t pjxdef_GridTypeBit(uint32_t gridType) {
  switch (gridType) {
  case 0: return 0x01;
  case 1: return 0x02;
  case 2: return 0x04;
  case 3: return 0x08;
  case 4: return 0x10;
  case 6: return 0x20;
  default: return 0;
  }
}
// Undoes pjxdef_GridTypeBit and ignores the other state bits. If several type bits are set, the
// lowest type wins: 0x24 gives 2, because 0x04 is tested before 0x20. With none set the result is
// 0xFFFFFFFF.
uint32_t pjxdef_GridTypeFromState(uint16_t state) {
  for (uint32_t t : {0u, 1u, 2u, 3u, 4u, 6u})
    if (state & pjxdef_GridTypeBit(t)) return t;
  return 0xFFFFFFFF;
}

// Numbers in member names are byte offsets in the record: value336 follows the layer, which ends
// at 336, and words492 follows the eleven doubles from 404.
void pjxdef_Grid::Encode(ByteWriter &w) const {
  PutText(w, name, 33);
  w.Zeros(130 - 66);
  w.U16(state);
  w.F64(originX);
  w.F64(originY);
  w.F64(interval);
  w.F64(orientation);
  w.U32(dimX);
  w.U32(dimY);
  w.U16(cellSize);
  for (double v : coloring) w.F64(v);
  w.U64(created);
  // The creation time ends at 206 and the layer has its place at 334.
  w.Zeros(334 - 206);
  w.U16(layer);
  w.F64(value336);
  w.F64(value344);
  w.F64(value352);
  for (uint32_t c : colours) w.U32(c);
  for (double v : params404) w.F64(v);
  for (uint16_t v : words492) w.U16(v);
  for (double v : params498) w.F64(v);
  w.U64(time);
  w.U16(id);
  w.U32(cellCount);
  w.U32(lastUpdate);
  // Written table by table: 3 tables of 13 entries of 4 bytes fill 548 to 704.
  for (const auto &table : tables)
    for (uint32_t c : table) w.U32(c);
  w.F64(value704);
  w.F64(value712);
  w.F64(scalarY);
  PutText(w, description, 65);
  // Comes after the description, at 858, apart from the other geometry values.
  w.F64(staggerX);
}
void pjxdef_Grid::Decode(ByteReader &r) {
  name = GetText(r, 33);
  r.Skip(130 - 66);
  state = r.U16();
  originX = r.F64();
  originY = r.F64();
  interval = r.F64();
  orientation = r.F64();
  dimX = r.U32();
  dimY = r.U32();
  cellSize = r.U16();
  for (double &v : coloring) v = r.F64();
  created = r.U64();
  r.Skip(334 - 206);
  layer = r.U16();
  value336 = r.F64();
  value344 = r.F64();
  value352 = r.F64();
  for (uint32_t &c : colours) c = r.U32();
  for (double &v : params404) v = r.F64();
  for (uint16_t &v : words492) v = r.U16();
  for (double &v : params498) v = r.F64();
  time = r.U64();
  id = r.U16();
  cellCount = r.U32();
  lastUpdate = r.U32();
  for (auto &table : tables)
    for (uint32_t &c : table) c = r.U32();
  value704 = r.F64();
  value712 = r.F64();
  scalarY = r.F64();
  description = GetText(r, 65);
  staggerX = r.F64();
}

// Unlike the other records, this one stores its texts with one byte per character;
// pjxdef_StationFromRecord converts them.
void pjxdef_QLX4Station::Encode(ByteWriter &w) const {
  w.NarrowField(name, 33);
  w.NarrowField(description, 32);
  w.U8(type);
  w.I32(channel);
  w.U32(enabled);
  w.U32(setting1);
  w.U32(setting2);
  w.F64(setting3);
  for (double v : position) w.F64(v);
  w.F64(setting4);
  w.Bytes(settingBlock.data(), settingBlock.size());
  w.U32(setting6);
  w.U32(setting7);
  // setting5 is the last field, at 210, after setting6 and setting7. Sorting these lines by number
  // would break the layout.
  w.U32(setting5);
}
void pjxdef_QLX4Station::Decode(ByteReader &r) {
  name = r.NarrowField(33);
  // A field filled to its end has no NUL. Cutting the name to 32 and the description to 31
  // characters leaves room for one when the record is written again.
  if (name.size() > 32) name.resize(32);
  description = r.NarrowField(32);
  if (description.size() > 31) description.resize(31);
  type = r.U8();
  channel = r.I32();
  enabled = r.U32();
  setting1 = r.U32();
  setting2 = r.U32();
  setting3 = r.F64();
  for (double &v : position) v = r.F64();
  setting4 = r.F64();
  r.Bytes(settingBlock.data(), settingBlock.size());
  setting6 = r.U32();
  setting7 = r.U32();
  setting5 = r.U32();
}

namespace {
template <size_t N>
void PutSlotText(ByteWriter &w, const char16_t (&field)[N]) {
  // The search stops at N, so an array without a NUL is not read past its end.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  w.WideField(std::u16string_view(field, n), N);
}
template <size_t N>
void GetSlotText(ByteReader &r, char16_t (&field)[N]) {
  const std::u16string s = GetText(r, N);
  // Clears what an earlier, longer text left behind. GetText returns at most N - 1 characters, so
  // the array ends in a NUL after the copy.
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(s.begin(), s.end(), field);
}
} // namespace

// Builds the station's working settings from a decoded record. The narrow texts are read as code
// page 1252, so characters above 127 turn into the right UTF-16 ones.
COvaroTransmitterParams pjxdef_StationFromRecord(const pjxdef_QLX4Station &r) {
  COvaroTransmitterParams s;
  s.Name = CString(platform::Cp1252ToUtf16(r.name));
  s.Description = CString(platform::Cp1252ToUtf16(r.description));
  s.SetType(static_cast<ovaro_TransmitterType>(r.type));
  s.Channel = r.channel;
  s.Enabled = r.enabled;
  s.Setting1 = r.setting1;
  s.Setting2 = r.setting2;
  s.Setting3 = r.setting3;
  s.Position = geo_nee{r.position[0], r.position[1], r.position[2]};
  s.Setting4 = r.setting4;
  // Copies the 80 bytes as they are; the target array must be at least that long.
  std::copy(r.settingBlock.begin(), r.settingBlock.end(), s.SettingBlock);
  s.Setting6 = r.setting6;
  s.Setting7 = r.setting7;
  s.Setting5 = r.setting5;
  return s;
}

// The array lengths in the slot type set the field widths: 21, 257 and 261 units make 1078 bytes,
// and the two numbers bring it to 1086. Changing an array there changes the file format.
void pjxdef_EncodeWorkNest(const pjxdef_WorkNestConnection &slot, ByteWriter &w) {
  PutSlotText(w, slot.text1);
  PutSlotText(w, slot.text2);
  PutSlotText(w, slot.text3);
  w.I32(slot.number1);
  w.I32(slot.number2);
}
void pjxdef_DecodeWorkNest(ByteReader &r, pjxdef_WorkNestConnection &slot) {
  GetSlotText(r, slot.text1);
  GetSlotText(r, slot.text2);
  GetSlotText(r, slot.text3);
  slot.number1 = r.I32();
  slot.number2 = r.I32();
}

void pjxdef_Region::Encode(ByteWriter &w) const {
  PutText(w, name, 65);
  w.U32(flags);
  w.U16(layer);
  w.U64(time);
  w.U16(id);
  firstVertex.Write(w);
  firstBulge.Write(w);
  w.U16(vertexCount);
  // The fields end at 160, and the rest of the 322 bytes is reserved.
  w.Zeros(kSize - 160);
}
void pjxdef_Region::Decode(ByteReader &r) {
  name = GetText(r, 65);
  flags = r.U32();
  layer = r.U16();
  time = r.U64();
  id = r.U16();
  firstVertex = pjxdef_Ref::Read(r);
  firstBulge = pjxdef_Ref::Read(r);
  vertexCount = r.U16();
  r.Skip(kSize - 160);
}

void pjxdef_Hole::Encode(ByteWriter &w) const {
  PutText(w, name, 33);
  for (double v : start) w.F64(v);
  for (double v : end) w.F64(v);
  // A hole's diameter is a 4-byte float, whereas the pattern record stores its own as a double.
  w.F32(diameter);
  w.U32(0);
}
void pjxdef_Hole::Decode(ByteReader &r) {
  name = GetText(r, 33);
  for (double &v : start) v = r.F64();
  for (double &v : end) v = r.F64();
  diameter = r.F32();
  r.U32();
}

void pjxdef_HolePattern::Encode(ByteWriter &w) const {
  // The field has room for 64 characters, but the name is held to 32. Decode makes the same cut,
  // so a longer name found in a file is shortened as well.
  PutTextMax(w, name, 65, 32);
  PutText(w, description, 65);
  firstHole.Write(w);
  w.U32(holeCount);
  w.U16(layer);
  w.U64(time);
  w.U16(id);
  w.U16(state);
  // The state ends at 284 and the flags start at 290.
  w.Zeros(290 - 284);
  w.U32(flags);
  for (double v : origin) w.F64(v);
  w.U16(rows);
  w.U16(columns);
  w.U16(rowOriginOffset);
  w.U16(columnOriginOffset);
  // Seven doubles from 326 to 382, in file order; the address list in Decode must keep the same
  // sequence.
  for (double v : {burden, spacing, orientation, direction, angle, depth, extension}) w.F64(v);
  w.U16(alignmentReference);
  w.U16(elevationReference);
  PutText(w, rowStartLabel, 33);
  PutText(w, columnStartLabel, 33);
  w.F64(diameter);
  w.F64(rl);
}
void pjxdef_HolePattern::Decode(ByteReader &r) {
  name = std::u16string(platform::TruncateUnits(GetText(r, 65), 32));
  description = GetText(r, 65);
  firstHole = pjxdef_Ref::Read(r);
  holeCount = r.U32();
  layer = r.U16();
  time = r.U64();
  id = r.U16();
  state = r.U16();
  r.Skip(290 - 284);
  flags = r.U32();
  for (double &v : origin) v = r.F64();
  rows = r.U16();
  columns = r.U16();
  rowOriginOffset = r.U16();
  columnOriginOffset = r.U16();
  for (double *v : {&burden, &spacing, &orientation, &direction, &angle, &depth, &extension}) *v = r.F64();
  alignmentReference = r.U16();
  elevationReference = r.U16();
  rowStartLabel = GetText(r, 33);
  columnStartLabel = GetText(r, 33);
  diameter = r.F64();
  rl = r.F64();
}

// The code's text is a reference, so the record stays at 2 + 6 + 8 = 16 bytes whatever its length.
void pjxdef_FeatureCode::Encode(ByteWriter &w) const {
  w.U16(table);
  text.Write(w);
  w.U64(time);
}
void pjxdef_FeatureCode::Decode(ByteReader &r) {
  table = r.U16();
  text = pjxdef_Ref::Read(r);
  time = r.U64();
}

// Two references, one for the code and one for its attribute, and two plain words: 6 + 6 + 2 + 2 =
// 16 bytes.
void pjxdef_QuickCode::Encode(ByteWriter &w) const {
  code.Write(w);
  attribute.Write(w);
  w.U16(value1);
  w.U16(value2);
}
void pjxdef_QuickCode::Decode(ByteReader &r) {
  code = pjxdef_Ref::Read(r);
  attribute = pjxdef_Ref::Read(r);
  value1 = r.U16();
  value2 = r.U16();
}
