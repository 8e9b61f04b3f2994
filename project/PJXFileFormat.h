// The project file (".pjx", magic "Varnel PJX", written at version 2.29, read from 1.00 on):
// its header, its block types and the packed records of every type, each with its packing to
// and from bytes (little-endian, field by field, never a struct copy).
//
// The file is a block container (foundation/BlockFile.h): the 1818-byte header, then chains of
// blocks, each block an 18-byte header {u16 type, u16 18, u16 capacity, u16 records in block,
// u16 record size, i32 next, i32 previous (-2 none)} followed by its records. Records refer to
// one another by {u16 type, u16 block, u16 index}, where block = n / capacity and index =
// n mod capacity for the n-th record of the type's chain; block 0xFFFE means none.
//
// Texts are UTF-16 in fixed fields of N + 1 units, NUL-terminated (at most N characters);
// station texts are 8-bit (CP-1252). Times are FILETIME (100 ns since 1601) for points and
// polylines, else milliseconds since 1970-01-01 UTC. Colours are 0x00BBGGRR.
//
// Version number: floor(major x 100 + minor + 0.1) / 100. The header has grown with the
// versions; an older file's header ends early and pjxfile_ReadHeader gives the fields it lacks
// their defaults (see pjxdef_FileHeader::Decode).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "platform/ByteIO.h"

// The version Write puts into the file.
inline constexpr uint32_t pjxdef_WriteMajor = 2;
inline constexpr uint32_t pjxdef_WriteMinor = 29;
// major x 100 + minor: compare versions as integers (2.29 -> 229).
constexpr uint32_t pjxdef_VersionCode(uint32_t major, uint32_t minor) { return major * 100 + minor; }

inline constexpr const char pjxdef_Magic[] = "Varnel PJX";
inline constexpr uint32_t pjxdef_HeaderSize = 1818;
inline constexpr uint16_t pjxdef_NameUnits = 33;
inline constexpr uint16_t pjxdef_DirectoryEntries = 30;
inline constexpr uint32_t pjxdef_DirectoryCountOffset = 192;
inline constexpr uint32_t pjxdef_BlockHeaderSize = 18;
// Offsets in block headers are i32: no block may start at or beyond 2 GiB.
inline constexpr uint64_t pjxdef_OffsetLimit = blockfile::kI32OffsetLimit;

// Block types.
enum pjxdef_BlockType : uint16_t {
  pjxdef_TypePoint = 1,
  pjxdef_TypeNEZ = 2,
  pjxdef_TypeHVD = 3,
  pjxdef_TypeWGS = 4,
  pjxdef_TypeAttribute = 5,
  pjxdef_TypeString4 = 6,
  pjxdef_TypeString8 = 7,
  pjxdef_TypeString16 = 8,
  pjxdef_TypeString32 = 9,
  pjxdef_TypeString64 = 10,
  pjxdef_TypeLayer = 11,
  pjxdef_TypePolyline = 12,
  pjxdef_TypeFloatBulge = 13,
  pjxdef_TypeTriangle = 14,
  pjxdef_TypeCalibrationPoint = 15,
  pjxdef_TypeAlmanac = 16,
  pjxdef_TypeTIN = 17,
  pjxdef_TypeBreakLine = 18,
  pjxdef_TypeAlignment = 19,
  pjxdef_TypePlane = 20,
  pjxdef_TypeLabel = 21,
  pjxdef_TypeGrid = 23,
  pjxdef_TypeGridIndex = 24,
  pjxdef_TypeGridData = 25,
  pjxdef_TypeStation = 26,
  pjxdef_TypeBulge = 27, // the older double bulge: never written, ignored on reading
  pjxdef_TypeWorkNest = 28,
  pjxdef_TypeComment = 29,
  pjxdef_TypeRegion = 30,
  pjxdef_TypeExtendedAttribute = 31,
  pjxdef_TypeHole = 32,
  pjxdef_TypeHolePattern = 33,
  pjxdef_TypeFeatureCode = 34,
  pjxdef_TypeQuickCode = 35,
};
inline constexpr uint16_t pjxdef_MaxBlockType = 35;

// What the format says of one block type: its record size, records per block and where the
// header keeps its record count (0: nowhere).
struct pjxdef_BlockInfo {
  uint16_t type = 0;
  uint16_t recordSize = 0;
  uint16_t perBlock = 0;
  uint16_t countOffset = 0;
};
// The type's entry; type 0 (all zero) for 0, 22 and types beyond 35.
pjxdef_BlockInfo pjxdef_Block(uint16_t type);
// The chain's description for blockfile::ChainWriter and ChainReader: the type, its record
// size and records per block, block-header size 18 in the directory entry, referenced items.
blockfile::SectionSpec pjxdef_Section(uint16_t type);

// The block header (18 bytes) and its layout.
using pjxdef_BlockHeader = blockfile::BlockHeader;
inline constexpr const blockfile::BlockLayout &pjxdef_BlockLayout = blockfile::kBlock18;
static_assert(blockfile::kBlock18.size == pjxdef_BlockHeaderSize);

// A reference to a record: {type, block, index}; 6 bytes.
using pjxdef_Ref = blockfile::ItemReference;
// No record: type 0, block 0xFFFE, index 0.
constexpr pjxdef_Ref pjxdef_NoRef() { return pjxdef_Ref{0, blockfile::kNoBlock, 0}; }
// Absent: type 0 or block 0xFFFE.
constexpr bool pjxdef_IsNoRef(const pjxdef_Ref &r) { return r.type == 0 || r.block == blockfile::kNoBlock; }

// ---------------------------------------------------------------------------------------------
// The file header (1818 bytes at 2.29).

struct pjxdef_FileHeader {
  std::string magic = pjxdef_Magic; // at most 15 characters
  uint32_t major = pjxdef_WriteMajor;
  uint32_t minor = pjxdef_WriteMinor;
  uint32_t flags = 0; // pjxdef_Header* bits
  std::u16string name;     // 32
  std::u16string seedName; // 32, the calibration's seed point
  double defaultRotation = 0;
  double defaultScale = 0;
  uint16_t currentTinId = 0xFFFF;
  uint16_t currentAlignmentId = 0xFFFF;
  double headerDouble = 0;
  // The used entries, in directory order (at most 30). Encode writes the count 30 and zeros
  // for the entries not used.
  std::vector<blockfile::DirectoryEntry> directory;
  // Record counts by block type (count[t] for the types that pjxdef_Block gives a count offset).
  std::array<uint32_t, pjxdef_MaxBlockType + 1> count{};
  uint16_t currentPlaneId = 0xFFFF;
  std::u16string description;  // 256
  uint16_t currentSurfaceId = 0xFFFF;
  uint16_t currentGridId = 0xFFFF;
  std::u16string projection1;  // 64
  std::u16string geoidFile;    // 64
  double gridGroundScale = 1.0;
  std::u16string projection2;  // 64
  std::u16string workNestId;   // 32
  std::u16string ownerId;      // 32
  double gridGroundElevation = 0;
  uint16_t currentGroundId = 0xFFFF;
  uint16_t currentPatternId = 0xFFFF;
  std::u16string snakeGridFile; // 64

  double Version() const { return blockfile::Version(major, minor); }
  uint32_t VersionCode() const { return pjxdef_VersionCode(major, minor); }
  // The header as written (1818 bytes, directory count 30, both name lengths 33).
  void Encode(platform::ByteWriter &w) const;
  // Reads the header from the file's first bytes (at most 1818 of them), applying the defaults
  // of the fields the file's version lacks. False when the bytes are not a project header: a
  // wrong magic, a name length other than 33, more than 30 directory entries, a used entry
  // whose block-header size is not 18, or fewer bytes than the version's header has.
  bool Decode(const uint8_t *bytes, size_t size);
  // The header's size in a file of this version (570 for 1.03, 1818 for 2.29).
  uint32_t StoredSize() const;
  // The last directory entry of the type (a later entry overrides an earlier one), or null.
  const blockfile::DirectoryEntry *Find(uint16_t type) const;
};

inline constexpr uint32_t pjxdef_HeaderWGS84 = 0x200;
inline constexpr uint32_t pjxdef_HeaderProjection = 0x400;
inline constexpr uint32_t pjxdef_HeaderGeoid = 0x800;

// The header of an open project file: read, checked and decoded with the defaults of the
// file's version; the reader is told where the header ends. 1 on success, 0 when the file is
// not open or not a project file.
int pjxfile_ReadHeader(blockfile::Reader &file, pjxdef_FileHeader &header);
// The layout of the header for blockfile::Writer and Reader.
const blockfile::HeaderLayout &pjxdef_HeaderLayout();

// ---------------------------------------------------------------------------------------------
// Records. Each has its type, size and records per block, Encode (exactly kSize bytes) and
// Decode (kSize bytes; a shorter record of an older version is decoded from its bytes followed
// by zeros, see pjxdef_DecodeRecord). The records a file holds one or more of for every point
// decode inline from their kSize bytes (FromBytes, which Decode uses too), their fields taken
// straight from the little-endian bytes.

// Coordinates (types 2 NEZ, 3 HVD, 4 WGS): easting - origin, northing - origin, elevation.
struct pjxdef_Coord {
  static constexpr uint16_t kSize = 24;
  double x = 0, y = 0, z = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
  static pjxdef_Coord FromBytes(const uint8_t *bytes) {
    pjxdef_Coord c;
    std::memcpy(&c.x, bytes, 8);
    std::memcpy(&c.y, bytes + 8, 8);
    std::memcpy(&c.z, bytes + 16, 8);
    return c;
  }
};

struct pjxdef_Point {
  static constexpr uint16_t kType = pjxdef_TypePoint, kSize = 26, kPerBlock = 1024;
  pjxdef_Ref coord = pjxdef_NoRef();
  pjxdef_Ref attribute = pjxdef_NoRef();
  uint16_t layer = 0;
  uint32_t flags = 0; // bits 24..31 the colour index
  uint64_t time = 0;  // FILETIME
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
  static pjxdef_Point FromBytes(const uint8_t *bytes) {
    pjxdef_Point p;
    p.coord = pjxdef_Ref::FromBytes(bytes);
    p.attribute = pjxdef_Ref::FromBytes(bytes + 6);
    std::memcpy(&p.layer, bytes + 12, 2);
    std::memcpy(&p.flags, bytes + 14, 4);
    std::memcpy(&p.time, bytes + 18, 8);
    return p;
  }
};

struct pjxdef_Attribute {
  static constexpr uint16_t kType = pjxdef_TypeAttribute, kSize = 18, kPerBlock = 1024;
  pjxdef_Ref name = pjxdef_NoRef();
  pjxdef_Ref description = pjxdef_NoRef();
  uint16_t extendedCount = 0;
  uint16_t extendedBlock = blockfile::kNoBlock;
  uint16_t extendedIndex = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
  static pjxdef_Attribute FromBytes(const uint8_t *bytes) {
    pjxdef_Attribute a;
    a.name = pjxdef_Ref::FromBytes(bytes);
    a.description = pjxdef_Ref::FromBytes(bytes + 6);
    std::memcpy(&a.extendedCount, bytes + 12, 2);
    std::memcpy(&a.extendedBlock, bytes + 14, 2);
    std::memcpy(&a.extendedIndex, bytes + 16, 2);
    return a;
  }
};

// String pools: types 6 to 10 hold 4, 8, 16, 32 and 64 characters.
struct pjxdef_String {
  static constexpr uint16_t kPerBlock4 = 1024;
  std::u16string text;
  // The pool of a text: the smallest that holds it (fewer than 5, 9, 17, 33 characters: 6 to
  // 9, else 10); with `at most 32`, texts of 17 characters and more go to 9 (cut to 32).
  static uint16_t PoolFor(size_t units, bool atMost32);
  static uint16_t Units(uint16_t type);          // 5, 9, 17, 33, 65; 0 for another type
  static uint16_t Size(uint16_t type) { return static_cast<uint16_t>(2 * Units(type)); }
  void Encode(platform::ByteWriter &w, uint16_t type) const;
  void Decode(platform::ByteReader &r, uint16_t type);
};

struct pjxdef_ExtendedAttribute {
  static constexpr uint16_t kType = pjxdef_TypeExtendedAttribute, kSize = 6, kPerBlock = 256;
  pjxdef_Ref text = pjxdef_NoRef();
  void Encode(platform::ByteWriter &w) const { text.Write(w); }
  void Decode(platform::ByteReader &r) { text = pjxdef_Ref::Read(r); }
};

struct pjxdef_Layer {
  static constexpr uint16_t kType = pjxdef_TypeLayer, kSize = 340, kPerBlock = 128;
  uint16_t index = 0;
  std::u16string name; // 64
  uint32_t rgb = 0;
  uint16_t state = 0;
  double originE = 0, originN = 0;
  std::array<uint16_t, 16> symbol{};
  double avoidanceProximity = 0;
  uint8_t colorIdx = 0;
  std::u16string note; // 64
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_Polyline {
  static constexpr uint16_t kType = pjxdef_TypePolyline, kSize = 32, kPerBlock = 1024;
  pjxdef_Ref firstVertex = pjxdef_NoRef();
  pjxdef_Ref firstBulge = pjxdef_NoRef();
  uint16_t vertexCount = 0;
  pjxdef_Ref unused = pjxdef_NoRef(); // at 14: written {0, 0xFFFE, 0}
  uint16_t layer = 0;
  uint16_t flags = 0; // low byte the flags, high byte the colour index
  uint64_t time = 0;  // FILETIME
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_FloatBulge {
  static constexpr uint16_t kType = pjxdef_TypeFloatBulge, kSize = 4, kPerBlock = 128;
  float bulge = 0;
  void Encode(platform::ByteWriter &w) const { w.F32(bulge); }
  void Decode(platform::ByteReader &r) { bulge = r.F32(); }
};

struct pjxdef_Bulge {
  static constexpr uint16_t kType = pjxdef_TypeBulge, kSize = 8, kPerBlock = 128;
  double bulge = 0;
  void Encode(platform::ByteWriter &w) const { w.F64(bulge); }
  void Decode(platform::ByteReader &r) { bulge = r.F64(); }
};

struct pjxdef_Label {
  static constexpr uint16_t kType = pjxdef_TypeLabel, kSize = 24, kPerBlock = 1024;
  pjxdef_Ref attribute = pjxdef_NoRef();
  pjxdef_Ref position = pjxdef_NoRef();
  uint16_t layer = 0;
  uint16_t flags = 0; // low byte the flags, high byte the colour index
  float rotation = 0;
  float height = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_CalibrationPoint {
  static constexpr uint16_t kType = pjxdef_TypeCalibrationPoint, kSize = 264, kPerBlock = 32;
  std::u16string name;        // 32
  std::u16string description; // 64
  double observed[3] = {};    // the triple of the input form the flags name
  double local[3] = {};       // northing, easting, elevation
  double value1 = 0, value2 = 0;
  uint32_t flags = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};
// Where the observed triple of a calibration point belongs: the writer's precedence, which
// the reader and the probe follow too.
inline constexpr uint32_t pjxdef_CalWGS84 = 0x40;
inline constexpr uint32_t pjxdef_CalForm80 = 0x80;
inline constexpr uint32_t pjxdef_CalForm100 = 0x100;
inline constexpr uint32_t pjxdef_CalSelected = 0x8; // cleared when written

// Almanac (type 16, 96 bytes): reserved, never written; its bytes are kept as they are.
struct pjxdef_Almanac {
  static constexpr uint16_t kType = pjxdef_TypeAlmanac, kSize = 96, kPerBlock = 32;
  std::array<uint8_t, kSize> bytes{};
  void Encode(platform::ByteWriter &w) const { w.Bytes(bytes.data(), bytes.size()); }
  void Decode(platform::ByteReader &r) { r.Bytes(bytes.data(), bytes.size()); }
};

struct pjxdef_TIN {
  static constexpr uint16_t kType = pjxdef_TypeTIN, kSize = 332, kPerBlock = 32;
  // The type words (0, 6, 12) are written 0 and not read.
  pjxdef_Ref firstVertex{0, 0, 0};
  pjxdef_Ref firstTriangle{0, 0, 0};
  pjxdef_Ref firstBreakLine{0, 0, 0};
  uint32_t vertexCount = 0, triangleCount = 0, breakLineCount = 0;
  std::u16string name; // 32
  double originE = 0, originN = 0;
  uint32_t profileColor = 0, contourColor = 0, perimeterColor = 0;
  uint16_t state = 0;
  uint16_t layer = 0xFFFF;
  uint64_t time = 0; // ms
  uint16_t id = 0;
  std::u16string description; // 64
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_Triangle {
  static constexpr uint16_t kType = pjxdef_TypeTriangle, kSize = 24, kPerBlock = 1024;
  uint32_t v[3] = {};
  uint32_t n[3] = {};
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_BreakLine {
  static constexpr uint16_t kType = pjxdef_TypeBreakLine, kSize = 8, kPerBlock = 32;
  uint32_t v0 = 0, v1 = 0;
  void Encode(platform::ByteWriter &w) const { w.U32(v0); w.U32(v1); }
  void Decode(platform::ByteReader &r) { v0 = r.U32(); v1 = r.U32(); }
};

struct pjxdef_Alignment {
  static constexpr uint16_t kType = pjxdef_TypeAlignment, kSize = 336, kPerBlock = 1;
  static constexpr int kChains = 10;
  struct Chain {
    uint16_t type = 0;
    uint32_t offset = 0;
  };
  std::array<Chain, kChains> chains{}; // the road's record chains (unused: type 0)
  std::u16string name;                 // 32
  uint16_t state = 0;
  uint16_t layer = 0;
  uint64_t time = 0; // ms
  uint16_t id = 0;
  std::u16string description; // 64
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_Plane {
  static constexpr uint16_t kType = pjxdef_TypePlane, kSize = 374, kPerBlock = 32;
  std::u16string name;                   // 32
  pjxdef_Ref firstPerimeter{0, 0, 0};    // at 130; its type word is written 0 and not read
  uint32_t perimeterCount = 0;
  double refE = 0, refN = 0, refZ = 0;
  double mainfallOrientation = 0, mainfall = 0, crossfall = 0, gridInterval = 0, cutFillRatio = 0,
         extraImportVolume = 0;
  uint32_t flags = 0;
  uint32_t profileColor = 0, perimeterColor = 0;
  uint16_t layer = 0xFFFF;
  uint64_t time = 0; // ms
  uint16_t id = 0;
  std::u16string description; // 64
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};
inline constexpr uint32_t pjxdef_PlaneActive = 0x1;
inline constexpr uint32_t pjxdef_PlaneValid = 0x2;
inline constexpr uint32_t pjxdef_PlaneMethod0 = 0x4;
inline constexpr uint32_t pjxdef_PlaneVisible = 0x8;

struct pjxdef_Grid {
  static constexpr uint16_t kType = pjxdef_TypeGrid, kSize = 866, kPerBlock = 32;
  std::u16string name; // 32
  uint16_t state = 0;  // surface state and the grid type's bit (pjxdef_GridTypeBit)
  double originX = 0, originY = 0, interval = 0, orientation = 0;
  uint32_t dimX = 0, dimY = 0; // columns, rows
  uint16_t cellSize = 20;
  double coloring[3] = {}; // at 174, 182, 190
  uint64_t created = 0;    // the grid's creation time, ms
  uint16_t layer = 0xFFFF;
  double value336 = 0, value344 = 0, value352 = 0;
  uint32_t colours[11] = {};
  double params404[11] = {};
  uint16_t words492[3] = {};
  double params498[4] = {};
  uint64_t time = 0; // the surface record's time, ms
  uint16_t id = 0;
  uint32_t cellCount = 0;
  uint32_t lastUpdate = 0; // 100-ms units after `created`
  uint32_t tables[3][13] = {};
  double value704 = 0, value712 = 0;
  double scalarY = 1.0;
  std::u16string description; // 64
  double staggerX = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};
// The state bit of a grid type (0 -> 0x01, 1 -> 0x02, 2 -> 0x04, 3 -> 0x08, 4 -> 0x10, 6 ->
// 0x20; 0 for other types), and back (0xFFFFFFFF when no bit is set).
uint16_t pjxdef_GridTypeBit(uint32_t gridType);
uint32_t pjxdef_GridTypeFromState(uint16_t state);

// Grid cell index (type 24): cell number = column x dimY + row.
struct pjxdef_GridIndex {
  static constexpr uint16_t kType = pjxdef_TypeGridIndex, kSize = 4, kPerBlock = 2048;
  uint32_t cell = 0;
  void Encode(platform::ByteWriter &w) const { w.U32(cell); }
  void Decode(platform::ByteReader &r) { cell = r.U32(); }
};
// Grid cell data (type 25): the z-grid's 20-byte cell record as it is.
struct pjxdef_GridData {
  static constexpr uint16_t kType = pjxdef_TypeGridData, kSize = 20, kPerBlock = 2048;
  std::array<uint8_t, kSize> bytes{};
  void Encode(platform::ByteWriter &w) const { w.Bytes(bytes.data(), bytes.size()); }
  void Decode(platform::ByteReader &r) { r.Bytes(bytes.data(), bytes.size()); }
};

struct pjxdef_QLX4Station {
  static constexpr uint16_t kType = pjxdef_TypeStation, kSize = 214, kPerBlock = 32;
  std::string name;        // CP-1252, 32
  std::string description; // CP-1252, 31
  uint8_t type = 0;
  int32_t channel = -1;
  uint32_t enabled = 0, setting1 = 0, setting2 = 0;
  double setting3 = 0;
  double position[3] = {}; // northing, easting, elevation
  double setting4 = 0;
  std::array<uint8_t, 80> settingBlock{};
  uint32_t setting6 = 0, setting7 = 0, setting5 = 1;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

// The transmitter station a record holds (texts from CP-1252, the type through SetType).
class COvaroTransmitterParams;
COvaroTransmitterParams pjxdef_StationFromRecord(const pjxdef_QLX4Station &record);

// One site-service slot (type 28, 1086 bytes), the project's own record.
struct pjxdef_WorkNestConnection;
inline constexpr uint16_t pjxdef_WorkNestSize = 1086;
void pjxdef_EncodeWorkNest(const pjxdef_WorkNestConnection &slot, platform::ByteWriter &w);
void pjxdef_DecodeWorkNest(platform::ByteReader &r, pjxdef_WorkNestConnection &slot);

// The project comment (type 29): one record of 1025 units.
inline constexpr uint16_t pjxdef_CommentUnits = 1025;
inline constexpr uint16_t pjxdef_CommentSize = 2 * pjxdef_CommentUnits;

struct pjxdef_Region {
  static constexpr uint16_t kType = pjxdef_TypeRegion, kSize = 322, kPerBlock = 32;
  std::u16string name; // 64
  uint32_t flags = 0;  // bits 8..15 the state, 24..31 the colour index
  uint16_t layer = 0xFFFF;
  uint64_t time = 0; // ms
  uint16_t id = 0;
  pjxdef_Ref firstVertex = pjxdef_NoRef();
  pjxdef_Ref firstBulge = pjxdef_NoRef();
  uint16_t vertexCount = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_Hole {
  static constexpr uint16_t kType = pjxdef_TypeHole, kSize = 122, kPerBlock = 256;
  std::u16string name; // 32
  double start[3] = {}; // northing, easting, elevation
  double end[3] = {};
  float diameter = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_HolePattern {
  static constexpr uint16_t kType = pjxdef_TypeHolePattern, kSize = 534, kPerBlock = 32;
  std::u16string name;        // 32 (in a 65-unit field)
  std::u16string description; // 64
  pjxdef_Ref firstHole{0, 0, 0}; // at 260; its type word is written 0 and not read
  uint32_t holeCount = 0;
  uint16_t layer = 0xFFFF;
  uint64_t time = 0; // ms
  uint16_t id = 0;
  uint16_t state = 0;
  uint32_t flags = 0;
  double origin[3] = {}; // northing, easting, elevation
  uint16_t rows = 0, columns = 0, rowOriginOffset = 0, columnOriginOffset = 0;
  double burden = 0, spacing = 0, orientation = 0, direction = 0, angle = 0, depth = 0, extension = 0;
  uint16_t alignmentReference = 0, elevationReference = 0;
  std::u16string rowStartLabel;    // 32
  std::u16string columnStartLabel; // 32
  double diameter = 0;
  double rl = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_FeatureCode {
  static constexpr uint16_t kType = pjxdef_TypeFeatureCode, kSize = 16, kPerBlock = 256;
  uint16_t table = 0;
  pjxdef_Ref text = pjxdef_NoRef();
  uint64_t time = 0; // ms
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

struct pjxdef_QuickCode {
  static constexpr uint16_t kType = pjxdef_TypeQuickCode, kSize = 16, kPerBlock = 256;
  pjxdef_Ref code = pjxdef_NoRef();
  pjxdef_Ref attribute = pjxdef_NoRef();
  uint16_t value1 = 0, value2 = 0;
  void Encode(platform::ByteWriter &w) const;
  void Decode(platform::ByteReader &r);
};

// Decodes a record of `stored` bytes (an older version's record may be shorter, a later one
// longer): at most R::kSize of them, the missing ones taken as zeros.
template <class R>
R pjxdef_DecodeRecordAt(const uint8_t *bytes, size_t stored);
template <class R>
R pjxdef_DecodeRecord(const uint8_t *bytes, size_t stored) {
  if constexpr (requires { R::FromBytes(bytes); }) {
    if (stored >= R::kSize) return R::FromBytes(bytes);
  }
  return pjxdef_DecodeRecordAt<R>(bytes, stored);
}
// (pjxdef_DecodeRecord through Decode.)
template <class R>
R pjxdef_DecodeRecordAt(const uint8_t *bytes, size_t stored) {
  if (stored >= R::kSize) {
    platform::ByteReader r(bytes, R::kSize);
    R record;
    record.Decode(r);
    return record;
  }
  std::array<uint8_t, R::kSize> padded{};
  for (size_t i = 0; i < stored && i < padded.size(); ++i) padded[i] = bytes[i];
  platform::ByteReader r(padded.data(), padded.size());
  R record;
  record.Decode(r);
  return record;
}
