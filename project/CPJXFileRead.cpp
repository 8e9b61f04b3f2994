// Reading the project file, every version from 1.00 to 2.29: the opening, the header, the
// directory and the first blocks, the staged tables (coordinates, strings, attributes), the
// layers, points, labels, polylines, regions and codes, progress and cancelling, and the
// finishing steps. The surfaces and the site data are in CPJXFileReadSurfaces.cpp.
//
// A position of a point, label, polyline or region that is not finite or lies beyond
// geo_max_coordinate makes the file malformed (error 1): one such value would move its layer's
// origin at the next write and ruin every other position of the layer.
//
// The read holds the project's lock from the header check to the end and empties the project
// first; a failure after the header check leaves it empty (a cancel at the first checkpoint and
// a bad first block leave it as emptied, with the header's name, description and ids). Memory
// that runs out anywhere in a read is error 3, never an exception to the caller.
//
// A point's flags name the coordinate form it was read from (and none when its record has no
// coordinate), as the point file's reader makes them: the writer writes a coordinate for each
// form the flags name.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <unordered_map>
#include <atomic>

#include "foundation/SetError.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"
#include "project/CPJXFileReader.h"
#include "project/ProjectTimes.h"

namespace {

using blockfile::ItemReference;

constexpr uint16_t kAbsent = blockfile::kNoBlock;

// The earliest time a string table holds (milliseconds since 1970; 0 stands for now).
constexpr uint64_t kEarliestTableTime = 1;

// The point flags of the coordinate forms, one a coordinate block type (NEZ, HVD, WGS).
constexpr uint32_t kCoordinateForms = pjxfile_PtGrid | pjxfile_PtHVD | pjxfile_PtWGS84;
static_assert(pjxdef_TypeHVD == pjxdef_TypeNEZ + 1 && pjxdef_TypeWGS == pjxdef_TypeNEZ + 2 &&
              pjxfile_PtHVD == pjxfile_PtGrid << 1 && pjxfile_PtWGS84 == pjxfile_PtGrid << 2);
constexpr uint32_t FormFlag(uint16_t coordinateType) { return pjxfile_PtGrid << (coordinateType - pjxdef_TypeNEZ); }

// A record of the type decoded from its stored bytes (an older, shorter record is
// zero-extended; a longer one's further bytes are not looked at).
template <class R>
R Decode(const std::vector<uint8_t> &record) {
  return pjxdef_DecodeRecord<R>(record.data(), record.size());
}

// A text cut to the units (never between the halves of a surrogate pair).
template <class Text> CString Cut(const Text &text, size_t units) {
  return text ? CString(platform::TruncateUnits(text.Str(), units)) : CString();
}

} // namespace

int CPJXFile::Read(const WCHAR *path, pjxfile_Error *error, IProgressStatus *status) {
  // The reader turns memory running out into error 3 from the moment it has emptied the
  // project; before (opening the file, its header) the project is untouched.
  try {
    FileReader reader(*this, status);
    return reader.Read(path, error);
  } catch (const std::bad_alloc &) {
    SetError(error, pjxfile_NoMemory);
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Opening, the header and the directory.

int CPJXFile::FileReader::Read(const WCHAR *path, pjxfile_Error *error) {
  if (!path || !m_in.Open(path)) {
    SetError(error, pjxfile_BadFile);
    return 0;
  }
  if (m_status) {
    m_status->SetRange(0, 100);
    m_status->SetPos(0);
    m_status->SetStep(4);
  }
  if (!ReadHeader()) {
    SetError(error, pjxfile_BadFile);
    return 0;
  }
  // The whole file is read through: into memory at once (when that fails, block by block).
  m_in.LoadWhole();
  StepIt();
  vrx_util::AutoCriticalSection lock(m_p.m_lock);
  // Every allocation from here to the end is within this try: memory that runs out fails the
  // read with error 3, and the project is emptied (End) without anything made for it first.
  try {
    m_p.ResetLocked();
    CopyHeaderFields(path);

    const bool directoryOk = CollectDirectory();
    // The first checkpoint; a cancel here returns at once.
    if (m_status && m_status->IsCancelled()) {
      SetError(error, pjxfile_Cancelled);
      return 0;
    }
    StepIt();
    if (!directoryOk || !FirstBlockPass()) {
      SetError(error, pjxfile_BadFile);
      return 0;
    }
    ReadSections();
    if (Ok()) Finish();
  } catch (const std::bad_alloc &) {
    Fail(pjxfile_NoMemory);
  }
  End();
  if (!Ok()) SetError(error, m_error);
  return m_result;
}

void CPJXFile::FileReader::ReadSections() {
  ReadCoordinates();
  ReadStrings();
  ReadExtendedAttributes();
  ReadAttributes();
  if (Ok()) ReadQuickCodes();
  if (Ok()) ReadLayers();
  if (Ok()) ReadPoints();
  if (Ok()) ReadFeatureCodes();
  m_extended = {};
  if (Ok()) ReadLabels();
  m_attributes = {};
  m_strings = {};
  ReadTriangles();
  if (Ok()) ReadTins();
  m_triangles = {};
  m_breakLines = {};
  if (Ok()) ReadBulges();
  if (Ok()) ReadPolylines();
  if (Ok()) ReadRegions();
  m_bulges = {};
  if (Ok()) ReadPlanes();
  m_coords = {};
  if (Ok()) ReadAlignments();
  ReadGridCells();
  if (Ok()) ReadGrids();
  m_cellIndex = {};
  m_cellData = {};
  if (Ok()) ReadPatterns();
  m_holes = {};
  if (Ok()) ApplyCalibrationSettings();
  if (Ok()) ReadCalibrationPoints();
  if (Ok()) ReadAlmanac();
  if (Ok()) ReadStations();
  if (Ok()) ApplySeedPoint();
  if (Ok()) {
    m_p.m_workNestId = m_h.workNestId;
    m_p.m_ownerId = m_h.ownerId;
  }
  if (Ok()) ReadConnections();
  if (Ok()) ReadComment();
}

bool CPJXFile::FileReader::ReadHeader() {
  // The name lengths (33), the directory count (at most 30), the entries' block-header size
  // (18) and the version's header length are checked here.
  if (!pjxfile_ReadHeader(m_in, m_h)) return false;
  m_version = uint64_t(m_h.major) * 100 + m_h.minor;
  return true;
}

void CPJXFile::FileReader::CopyHeaderFields(const WCHAR *path) {
  m_p.m_filePath = CString(path);
  m_p.m_name = CString(m_h.name);
  m_p.m_description = CString(m_h.description);
  m_p.m_currentIds[CPJXFile::kCurrentTin] = m_h.currentTinId;
  m_p.m_currentIds[CPJXFile::kCurrentAlignment] = m_h.currentAlignmentId;
  m_p.m_currentIds[CPJXFile::kCurrentPlane] = m_h.currentPlaneId;
  m_p.m_currentIds[CPJXFile::kCurrentSurface] = m_h.currentSurfaceId;
  m_p.m_currentIds[CPJXFile::kCurrentGrid] = m_h.currentGridId;
  m_p.m_currentIds[CPJXFile::kCurrentGround] = m_h.currentGroundId;
  m_p.m_currentIds[CPJXFile::kCurrentPattern] = m_h.currentPatternId;
  m_p.m_headerDouble = m_h.headerDouble;
}

bool CPJXFile::FileReader::CollectDirectory() {
  m_first.fill(blockfile::kNoOffset);
  m_capacity.fill(0);
  // Every block header of the file is read with the first entry's size: only 18 will do.
  if (!m_h.directory.empty() && m_h.directory[0].size != pjxdef_BlockHeaderSize) return false;
  for (const blockfile::DirectoryEntry &e : m_h.directory)
    if (e.type >= 1 && e.type <= pjxdef_MaxBlockType && e.type != 22) m_first[e.type] = e.offset;
  return true;
}

bool CPJXFile::FileReader::FirstBlockPass() {
  static constexpr uint16_t order[] = {1,  0,  2,  3,  4,  0,  5,  31, 11, 6,  7,  8,  9,  10, 12, 13, 15, 16, 14,
                                       17, 18, 19, 20, 23, 24, 25, 21, 26, 28, 29, 30, 32, 33, 34, 35};
  for (uint16_t type : order) {
    if (type == 0) {
      StepIt();
      continue;
    }
    if (m_first[type] == blockfile::kNoOffset) continue;
    uint8_t bytes[18];
    if (!m_in.ReadAt(m_first[type], bytes, sizeof bytes)) return false;
    const blockfile::BlockHeader h = blockfile::DecodeBlockHeader(blockfile::kBlock18, bytes);
    if (h.type != type || h.headerSize != blockfile::kBlock18.size) return false;
    m_capacity[type] = h.capacity;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Progress.

void CPJXFile::FileReader::StepIt() {
  if (m_status) m_status->StepIt();
}

void CPJXFile::FileReader::Checkpoint(bool always) {
  if (!m_status || (!always && !Ok())) return;
  if (m_status->IsCancelled())
    Fail(pjxfile_Cancelled);
  else
    m_status->StepIt();
}

void CPJXFile::FileReader::Fail(pjxfile_Error error) {
  m_result = 0;
  m_error = error;
}

// ---------------------------------------------------------------------------------------------
// Chains.

bool CPJXFile::FileReader::Stage(uint16_t type, uint32_t size, Table &out) {
  out = Table{};
  out.size = size;
  const uint64_t count = m_h.count[type];
  if (count == 0) return true;
  if (m_first[type] == blockfile::kNoOffset) {
    Fail(pjxfile_BadFile);
    return false;
  }
  blockfile::SectionSpec spec;
  spec.type = type;
  spec.itemSize = size;
  spec.maxItems = count;
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[type]);
  // Room for the records the header counts, as far as the file can hold them.
  out.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(count * size, m_in.Size())));
  while (chain.Next()) {
    platform::ByteReader items = chain.Items();
    const size_t at = out.bytes.size();
    out.bytes.resize(at + items.Size());
    if (!items.Bytes(out.bytes.data() + at, items.Size())) break;
  }
  if (chain.Failed() || chain.TotalItems() != count) {
    Fail(pjxfile_BadFile);
    return false;
  }
  out.count = count;
  return true;
}

bool CPJXFile::FileReader::Records(uint16_t type, uint32_t size, blockfile::ChainRecords &out) {
  out = blockfile::ChainRecords();
  const uint64_t count = m_h.count[type];
  if (count == 0) return true;
  blockfile::SectionSpec spec;
  spec.type = type;
  spec.itemSize = size;
  spec.maxItems = count;
  if (m_first[type] == blockfile::kNoOffset || !out.Read(m_in, blockfile::kBlock18, spec, m_first[type]) ||
      out.Count() != count) {
    out = blockfile::ChainRecords();
    Fail(pjxfile_BadFile);
    return false;
  }
  return true;
}

bool CPJXFile::FileReader::Walk(uint16_t type, bool checkCount, const RecordFn &each) {
  const uint64_t count = m_h.count[type];
  if (checkCount && count == 0) return true;
  if (m_first[type] == blockfile::kNoOffset) {
    if (!checkCount) return true;
    Fail(pjxfile_BadFile);
    return false;
  }
  blockfile::SectionSpec spec;
  spec.type = type;
  spec.maxItems = checkCount ? count : UINT64_MAX;
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[type]);
  std::vector<uint8_t> record;
  while (Ok() && chain.Next()) {
    platform::ByteReader items = chain.Items();
    record.resize(chain.ItemSize());
    for (uint32_t k = 0; k < chain.Count(); ++k) {
      if (!items.Bytes(record.data(), record.size())) break;
      if (!each(record)) {
        if (Ok()) Fail(pjxfile_BadFile);
        return false;
      }
      if (!Ok()) return false;
    }
  }
  if (!Ok()) return false;
  if (chain.Failed() || (checkCount && chain.TotalItems() != count)) {
    Fail(pjxfile_BadFile);
    return false;
  }
  return true;
}


// ---------------------------------------------------------------------------------------------
// References.

uint64_t CPJXFile::FileReader::Position(uint16_t type, const ItemReference &ref) const {
  return uint64_t(ref.block) * m_capacity[type] + ref.index;
}

std::u16string CPJXFile::FileReader::TextRef::Str() const {
  char16_t text[65];
  return std::u16string(text, Into(text));
}

size_t CPJXFile::FileReader::TextRef::Into(char16_t *out) const {
  size_t n = 0;
  if (record)
    while (n < units) {
      const char16_t c = static_cast<char16_t>(record[2 * n] | (record[2 * n + 1] << 8));
      if (c == 0) break;
      out[n++] = c;
    }
  n = platform::TruncateUnits(std::u16string_view(out, n), units ? units - 1u : 0u).size();
  out[n] = 0;
  return n;
}

CPJXFile::FileReader::TextRef CPJXFile::FileReader::Text(const ItemReference &ref) const {
  if (ref.type < 6 || ref.type > 10 || ref.block == kAbsent) return {};
  const blockfile::ChainRecords &pool = m_strings[ref.type - 6];
  const uint64_t p = Position(ref.type, ref);
  if (p >= pool.Count()) return {};
  return TextRef{pool.At(p), pjxdef_String::Units(ref.type)};
}

bool CPJXFile::FileReader::CoordPosition(const ItemReference &ref, uint64_t &position, bool &bad) const {
  bad = false;
  if (ref.type == 0 || ref.block == kAbsent) return false;
  if (ref.type < 2 || ref.type > 4) return false; // no coordinate
  const size_t kind = ref.type - 2u;
  const uint64_t p = Position(ref.type, ref);
  if (p >= m_coordCounts[kind] || ref.index >= m_capacity[ref.type]) {
    bad = true;
    return false;
  }
  position = p;
  for (size_t k = 0; k < kind; ++k) position += m_coordCounts[k];
  return true;
}

bool CPJXFile::FileReader::AttributeOf(const ItemReference &ref, Attribute &a, bool &bad) const {
  bad = false;
  if (ref.type == 0 || ref.block == kAbsent) return false;
  const uint64_t p = Position(5, ref);
  if (p >= m_attributes.Count()) {
    bad = true;
    return false;
  }
  const auto r = pjxdef_DecodeRecord<pjxdef_Attribute>(m_attributes.At(p), m_attributes.ItemSize());
  a = Attribute();
  a.first = Text(r.name);
  a.second = Text(r.description);
  if (r.extendedCount != 0 && r.extendedBlock != kAbsent && r.extendedIndex != kAbsent) {
    a.extFirst = int64_t(Position(pjxdef_TypeExtendedAttribute,
                                  ItemReference{pjxdef_TypeExtendedAttribute, r.extendedBlock, r.extendedIndex}));
    a.extCount = r.extendedCount;
  }
  return true;
}

CPJXFile::FileReader::Coord CPJXFile::FileReader::CoordAt(uint64_t c) const {
  size_t kind = 0;
  while (kind < 2 && c >= m_coordCounts[kind]) c -= m_coordCounts[kind++];
  if (Floats()) {
    // Files before 1.05: three floats.
    platform::ByteReader r = m_coords[kind].Item(c);
    const float e = r.F32(), n = r.F32(), z = r.F32();
    return Coord{e, n, z};
  }
  // (The records are of their full size: ReadCoordinates staged them so.)
  const pjxdef_Coord x = pjxdef_Coord::FromBytes(m_coords[kind].At(c));
  return Coord{x.x, x.y, x.z};
}

bool CPJXFile::FileReader::Run(uint16_t type, const ItemReference &start, uint64_t n, uint64_t staged,
                               uint64_t &first) const {
  first = 0;
  if (n == 0) return true;
  if (start.block == kAbsent || m_capacity[type] == 0) return false;
  const uint64_t p = uint64_t(start.block) * m_capacity[type] + start.index;
  if (p > staged || n > staged - p) return false;
  first = p;
  return true;
}

std::vector<CPJXFile::FileReader::TextRef> CPJXFile::FileReader::ExtendedTexts(const Attribute &a) const {
  std::vector<TextRef> texts;
  for (uint16_t k = 0; k < a.extCount; ++k) {
    if (a.extFirst < 0 || uint64_t(a.extFirst) + k >= m_extended.Count()) break;
    const uint64_t at = uint64_t(a.extFirst) + k;
    texts.push_back(Text(pjxdef_DecodeRecord<pjxdef_ExtendedAttribute>(m_extended.At(at), m_extended.ItemSize()).text));
  }
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Staged tables.

// The coordinates, strings and attributes that other records refer to are not copied: they are
// read where the file holds them when a record refers to them.
void CPJXFile::FileReader::ReadCoordinates() {
  const uint32_t size = Floats() ? 12 : pjxdef_Coord::kSize;
  for (uint16_t type : {pjxdef_TypeNEZ, pjxdef_TypeHVD, pjxdef_TypeWGS}) {
    blockfile::ChainRecords &pool = m_coords[type - 2u];
    if (Ok() && Records(type, size, pool)) m_coordCounts[type - 2u] = pool.Count();
    Checkpoint(true);
  }
}

void CPJXFile::FileReader::ReadStrings() {
  for (uint16_t type = pjxdef_TypeString4; type <= pjxdef_TypeString64; ++type) {
    if (Ok()) Records(type, pjxdef_String::Size(type), m_strings[type - pjxdef_TypeString4]);
    Checkpoint(true);
  }
}

void CPJXFile::FileReader::ReadExtendedAttributes() {
  if (Ok()) Records(pjxdef_TypeExtendedAttribute, 0, m_extended);
  Checkpoint(true);
}

void CPJXFile::FileReader::ReadAttributes() {
  if (Ok()) Records(pjxdef_TypeAttribute, 0, m_attributes);
  Checkpoint(true);
  Checkpoint(true);
}

// ---------------------------------------------------------------------------------------------
// The model's sections.

void CPJXFile::FileReader::ReadQuickCodes() {
  Walk(pjxdef_TypeQuickCode, true, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_QuickCode>(record);
    CPJXQuickCode code;
    code.Code = Cut(Text(r.code), 0xFFFF);
    code.CodeValue1 = r.value1;
    code.CodeValue2 = r.value2;
    bool bad = false;
    Attribute a;
    if (AttributeOf(r.attribute, a, bad)) {
      code.Text1 = Cut(a.first, 0xFFFF);
      code.Text2 = Cut(a.second, 0xFFFF);
      for (const TextRef &t : ExtendedTexts(a)) code.Texts.push_back(Cut(t, 0xFFFF));
    }
    if (bad) return false;
    m_p.m_quickCodes.push_back(std::move(code));
    return true;
  });
}

void CPJXFile::FileReader::ReadLayers() {
  Walk(pjxdef_TypeLayer, true, [&](const std::vector<uint8_t> &record) {
    if (m_p.m_layers.size() >= pjxfile_MaxLayers) return false;
    const auto r = Decode<pjxdef_Layer>(record);
    auto layer = std::make_unique<CPJXFile::pjxfile_Layer>();
    platform::WideCopyTruncate(layer->name, 65, r.name);
    if (Since(2, 17)) platform::WideCopyTruncate(layer->note, 65, r.note);
    layer->nextPtName = CString(u"1");
    if (Since(2, 14))
      layer->colorIdx = r.colorIdx;
    else if (Since(2, 13))
      layer->colorIdx = static_cast<uint8_t>(r.rgb & 0xFF);
    else
      layer->colorIdx = m_p.m_palette.FindClosestColor(r.rgb);
    layer->state = r.state & static_cast<uint16_t>(~(pjxfile_LayerCutTin | pjxfile_LayerCutAlignment |
                                                     pjxfile_LayerCutPlane));
    layer->avoidanceProximity = Since(2, 2) ? r.avoidanceProximity : 1.0;
    if (Since(1, 3))
      std::copy(r.symbol.begin(), r.symbol.end(), layer->symbol);
    else
      layer->symbol[7] = layer->symbol[8] = layer->symbol[9] = 0x0380;
    layer->originE = r.originE;
    layer->originN = r.originN;
    layer->owner = &m_p;
    m_p.m_layers.push_back(std::move(layer));
    return true;
  });
}

void CPJXFile::FileReader::ReadPoints() {
  blockfile::ChainRecords records;
  if (!Records(pjxdef_TypePoint, 0, records)) return;
  const uint64_t total = records.Count();
  const size_t layerCount = m_p.m_layers.size();
  if (total == 0) return;
  if (layerCount == 0 || total > UINT32_MAX) return Fail(pjxfile_BadFile);
  const auto recordAt = [&](uint64_t i) { return pjxdef_DecodeRecord<pjxdef_Point>(records.At(i), records.ItemSize()); };
  // The creation time of a record and the time its texts are entered with. One the tables cannot
  // hold (before 1970) is entered as their earliest time, so that the times of the feature-code
  // records stand: 0 would mean now, and a read followed by a save would change them.
  const auto timesOf = [&](uint64_t stored, FILETIME &creation, uint64_t &ms) {
    SYSTEMTIME st;
    const FILETIME time = U64ToFileTime(stored);
    creation = Since(1, 2) && platform::FileTimeToSystemTime(&time, &st) ? time : pjxfile_FileTime(pjxfile_TimeOrNow(0));
    if (!pjxfile_Milliseconds(creation, ms) || ms == 0) ms = kEarliestTableTime;
  };

  // The records are taken a chunk at a time, side by side. A first, light pass counts each
  // layer's points of each chunk (and those to list), so that every point's place is known; the
  // second decodes every point into its place, listing the chunk's descriptions in the order
  // they first come, each with the latest time it comes with, and giving a point the place of
  // its description in that list. The descriptions then join the table chunk by chunk, in that
  // order (as they would point by point: an entry's index is the order of its text's first
  // coming, its time the latest), and the points of a chunk whose places are not already the
  // table's entries get their entries. Points with extended codes or in a stored selection set
  // are taken in order at the end. The sorted point list is made on the way, as
  // RebuildSortedPointList(1) would make it.
  constexpr size_t kChunk = 32768; // below pjxfile_None: a place in a chunk's list fits a description index
  static_assert(kChunk < pjxfile_None);
  const size_t chunks = static_cast<size_t>((total + kChunk - 1) / kChunk);
  constexpr uint32_t kNoText = UINT32_MAX, kEmptyText = UINT32_MAX - 1;
  // A point taken at the end: its record and its place.
  struct Later {
    uint64_t record;
    uint16_t layer;
    uint32_t index;
  };
  struct Chunk {
    std::vector<uint32_t> points;        // per layer: its points
    std::vector<uint32_t> first;         // per layer: the layer index of its first point
    std::vector<uint32_t> listed;        // per layer: its points to list; then the first's place
    std::unordered_map<std::u16string, uint32_t> known; // each description's place in `texts`
    std::vector<std::u16string> texts;   // descriptions, in the order they first come
    std::vector<uint64_t> times;         // the latest time of each
    std::vector<uint16_t> entries;       // the table's entry of each
    uint32_t lastText = kNoText;         // the description of the chunk's last point that has one
    std::vector<uint32_t> lastNamed;     // per layer: the last point with a name (layer index)
    std::vector<TextRef> lastDescribed;  // per layer: the last description
    std::vector<Later> later;            // points taken at the end
  };
  std::vector<Chunk> parts(chunks);
  static constexpr uint32_t kMarks = pjxfile_PtInSet1 | pjxfile_PtInSet2 | pjxfile_PtInSet3;
  std::atomic<bool> bad{false};
  platform::ParallelChunks(total, kChunk, [&](size_t begin, size_t end) {
    Chunk &part = parts[begin / kChunk];
    part.points.assign(layerCount, 0);
    part.listed.assign(layerCount, 0);
    for (size_t i = begin; i < end; ++i) {
      const pjxdef_Point r = recordAt(i);
      if (r.layer >= layerCount) {
        bad = true;
        return;
      }
      ++part.points[r.layer];
      if ((m_p.m_layers[r.layer]->state & pjxfile_LayerVisible) && !(r.flags & pjxfile_PtDeleted)) ++part.listed[r.layer];
    }
  });
  if (bad) return Fail(pjxfile_BadFile);

  // Each layer's points get their room, its pages made side by side, and each chunk its first
  // point of each layer and its first place in the sorted list.
  for (Chunk &part : parts) part.first.resize(layerCount);
  for (size_t l = 0; l < layerCount; ++l) {
    auto &points = m_p.m_layers[l]->points;
    uint32_t count = static_cast<uint32_t>(points.size());
    for (Chunk &part : parts) {
      part.first[l] = count;
      count += part.points[l];
    }
    points.reserve(count);
    platform::TouchPages(points.data() + points.size(), (count - points.size()) * sizeof(CPJXFile::pjxfile_Point));
    points.resize(count);
  }
  uint32_t listed = 0;
  for (size_t l = 0; l < layerCount; ++l)
    for (Chunk &part : parts) listed += std::exchange(part.listed[l], listed);
  m_listLayers.resize(listed);
  m_listPoints.resize(listed);

  platform::ParallelChunks(total, kChunk, [&](size_t begin, size_t end) {
    Chunk &part = parts[begin / kChunk];
    std::vector<uint32_t> next = part.first, list = part.listed;
    part.lastNamed.assign(layerCount, UINT32_MAX);
    part.lastDescribed.assign(layerCount, TextRef());
    char16_t buffer[65];
    uint64_t beforeTime = 0, ms = 0;
    FILETIME creation{};
    bool timed = false;
    TextRef lastRecord; // the record of the last description (most records repeat it)
    for (size_t i = begin; i < end; ++i) {
      const pjxdef_Point r = recordAt(i);
      const uint16_t l = r.layer;
      CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
      const uint32_t index = next[l]++;
      CPJXFile::pjxfile_Point &point = layer.points[index];
      const uint32_t stored = r.flags;
      // The colour byte, and the current selection's mark that a file never holds.
      point.flags = stored & 0x00FFFFFFu & ~pjxfile_PtSelected;
      point.colorIdx = Since(2, 13) ? static_cast<uint8_t>(stored >> 24) : 0;
      if ((layer.state & pjxfile_LayerVisible) && !(point.flags & pjxfile_PtDeleted)) {
        point.listPosition = static_cast<int32_t>(list[l]);
        m_listLayers[list[l]] = l;
        m_listPoints[list[l]++] = index;
      }
      if (!timed || r.time != beforeTime) {
        timesOf(r.time, creation, ms);
        beforeTime = r.time;
        timed = Since(1, 2);
      }
      point.creationTime = creation;
      uint64_t c = 0;
      bool wrong = false;
      // The flags name the coordinate forms the point has, and the writer writes a coordinate
      // for each form they name: the form read from is named, and a point without a coordinate
      // names none (else a save would drop the position, or make one up from the unset value).
      if (CoordPosition(r.coord, c, wrong)) {
        const Coord at = CoordAt(c);
        point.position = geo_nee{layer.originN + at.n, layer.originE + at.e, at.z};
        point.flags |= FormFlag(r.coord.type);
      } else {
        point.flags &= ~kCoordinateForms;
      }
      if (wrong || !geo_in_coordinate_range(point.position)) bad = true;
      Attribute a;
      const bool attributed = AttributeOf(r.attribute, a, wrong);
      if (wrong) {
        bad = true;
        return;
      }
      if ((stored & kMarks) || (attributed && a.extCount)) part.later.push_back(Later{i, l, index});
      if (!attributed) continue;
      if (a.first) {
        point.flags |= pjxfile_PtAttributes;
        a.first.Into(buffer);
        CPJXFile::SetPtName(buffer, point);
        part.lastNamed[l] = index;
      }
      if (a.extCount) point.flags |= pjxfile_PtExtendedCodes;
      if (!a.second) continue;
      point.flags |= pjxfile_PtAttributes;
      part.lastDescribed[l] = a.second;
      // The description's place in the chunk's list, for now in place of its entry.
      if (lastRecord && a.second.units == lastRecord.units &&
          std::memcmp(a.second.record, lastRecord.record, 2u * a.second.units) == 0) {
        part.times[part.lastText] = std::max(part.times[part.lastText], ms);
        point.descIdx = static_cast<uint16_t>(part.lastText);
        continue;
      }
      lastRecord = TextRef();
      const size_t units = a.second.Into(buffer);
      if (units == 0) {
        part.lastText = kEmptyText;
        continue;
      }
      const std::u16string_view description(buffer, units);
      uint32_t at = part.lastText < part.texts.size() && part.texts[part.lastText] == description ? part.lastText : kNoText;
      if (at == kNoText) {
        const auto [found, added] = part.known.emplace(description, static_cast<uint32_t>(part.texts.size()));
        at = found->second;
        if (added) {
          part.texts.emplace_back(description);
          part.times.push_back(ms);
        }
      }
      part.times[at] = std::max(part.times[at], ms);
      point.descIdx = static_cast<uint16_t>(at);
      part.lastText = at;
      lastRecord = a.second;
    }
  });
  if (bad) return Fail(pjxfile_BadFile);
  m_listed = true;

  // The descriptions join the table.
  for (Chunk &part : parts) {
    part.entries.resize(part.texts.size());
    for (size_t k = 0; k < part.texts.size(); ++k)
      part.entries[k] = m_p.AddPointDescription(part.texts[k].c_str(), part.times[k]);
  }
  // The table's last value is the description of the last point that entered one.
  for (size_t c = chunks; c-- > 0;) {
    const uint32_t last = parts[c].lastText;
    if (last == kNoText) continue;
    StringTable &table = m_p.Table(0);
    if (last == kEmptyText)
      table.lastValue.Empty();
    else if (parts[c].entries[last] != pjxfile_None)
      table.lastValue = CString(parts[c].texts[last]);
    else
      // (Only a full table refuses a text: then the last text it took, looked for point by point.)
      for (uint64_t i = std::min<uint64_t>(total, uint64_t(c) * kChunk + kChunk); i-- > 0;) {
        Attribute a;
        bool wrong = false;
        if (!AttributeOf(recordAt(i).attribute, a, wrong) || !a.second) continue;
        char16_t buffer[65];
        const size_t units = a.second.Into(buffer);
        if (units == 0) {
          table.lastValue.Empty();
          break;
        }
        const std::u16string description(buffer, units);
        const Chunk &part = parts[i / kChunk];
        const auto known = part.known.find(description);
        if (known == part.known.end() || part.entries[known->second] == pjxfile_None) continue;
        table.lastValue = CString(description);
        break;
      }
    break;
  }
  // The points of a chunk whose places are not the table's entries get their entries.
  platform::ParallelChunks(chunks, 1, [&](size_t c, size_t) {
    const Chunk &part = parts[c];
    bool same = true;
    for (size_t k = 0; k < part.entries.size() && same; ++k) same = part.entries[k] == k;
    if (same) return;
    for (size_t l = 0; l < layerCount; ++l) {
      CPJXFile::pjxfile_Point *points = m_p.m_layers[l]->points.data() + part.first[l];
      for (uint32_t k = 0; k < part.points[l]; ++k)
        if (points[k].descIdx != pjxfile_None) points[k].descIdx = part.entries[points[k].descIdx];
    }
  });

  // In the order of the file: the points' places in the stored sets and their extended codes.
  for (const Chunk &part : parts)
    for (const Later &later : part.later) {
      const pjxdef_Point r = recordAt(later.record);
      CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[later.layer];
      CPJXFile::pjxfile_Point &point = layer.points[later.index];
      static constexpr uint32_t marks[] = {pjxfile_PtInSet1, pjxfile_PtInSet2, pjxfile_PtInSet3};
      for (size_t s = 0; s < 3; ++s)
        if (point.flags & marks[s]) m_p.m_storedSets[s].AddPoint(later.layer, later.index);
      bool wrong = false;
      Attribute a;
      if (!AttributeOf(r.attribute, a, wrong) || !a.extCount) continue;
      FILETIME creation;
      uint64_t ms = 0;
      timesOf(r.time, creation, ms);
      const std::vector<TextRef> texts = ExtendedTexts(a);
      const bool withFormat = point.flags & pjxfile_PtExtendedFormat;
      std::u16string format;
      std::vector<CString> values;
      for (size_t t = 0; t < texts.size(); ++t) {
        const std::u16string code = texts[t] ? texts[t].Str() : std::u16string();
        if (withFormat && t == 0) {
          format = code;
          point.formatIdx = m_p.AddPointExtendedCodeFormat(code.c_str(), ms);
          continue;
        }
        const size_t field = withFormat ? t - 1 : t;
        point.codes.push_back(m_p.AddPointExtendedCode(static_cast<uint16_t>(field + 2), code.c_str(), ms));
        values.emplace_back(code);
      }
      if (withFormat) layer.drilledDepth += m_p.ExtractDrilledDepthData(format.c_str(), &values, later.layer);
    }

  // A layer's last point name and descriptor are those of its last point that has them.
  for (size_t l = 0; l < layerCount; ++l) {
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    for (size_t c = chunks; c-- > 0;)
      if (parts[c].lastNamed[l] != UINT32_MAX) {
        CPJXFile::TakeName(layer, layer.points[parts[c].lastNamed[l]].name);
        break;
      }
    for (size_t c = chunks; c-- > 0;)
      if (parts[c].lastDescribed[l]) {
        platform::WideCopyTruncate(layer.lastPtDescriptor, 65, platform::TruncateUnits(parts[c].lastDescribed[l].Str(), 64));
        break;
      }
  }
}

void CPJXFile::FileReader::ReadFeatureCodes() {
  Walk(pjxdef_TypeFeatureCode, true, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_FeatureCode>(record);
    if (const TextRef text = Text(r.text)) m_p.AddPointExtendedCode(r.table, text.Str().c_str(), r.time);
    return true;
  });
}

void CPJXFile::FileReader::ReadLabels() {
  Walk(pjxdef_TypeLabel, true, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_Label>(record);
    const uint16_t l = r.layer;
    if (l >= m_p.m_layers.size()) return false;
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    if (layer.labels.size() >= 0xFFFF) return false; // u16 label indices
    CPJXFile::pjxfile_Label label;
    label.rotation = r.rotation;
    label.height = r.height;
    const uint16_t flags = r.flags;
    label.flags = flags & 0xFF & static_cast<uint16_t>(~(pjxfile_LabelSelected | 0x10));
    label.colorIdx = Since(2, 13) ? static_cast<uint8_t>(flags >> 8) : 0;
    uint64_t c = 0;
    bool bad = false;
    if (CoordPosition(r.position, c, bad)) {
      const Coord at = CoordAt(c);
      label.position = geo_nee{layer.originN + at.n, layer.originE + at.e, at.z};
    }
    if (bad || !geo_in_coordinate_range(label.position)) return false;
    Attribute a;
    const bool attributed = AttributeOf(r.attribute, a, bad);
    if (bad) return false;
    if (attributed) {
      label.text = Cut(a.second, 64);
      const CTextLabelSegments strokes(label.text.GetString(), label.position, label.height, label.rotation);
      label.strokes.assign(strokes.Segments(), strokes.Segments() + strokes.SegmentCount());
    }
    layer.labels.push_back(std::move(label));
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadBulges() {
  Stage(pjxdef_TypeFloatBulge, pjxdef_FloatBulge::kSize, m_bulges);
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadPolylines() {
  const uint64_t nez = m_coordCounts[0];
  Walk(pjxdef_TypePolyline, true, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_Polyline>(record);
    const uint16_t l = r.layer;
    if (l >= m_p.m_layers.size()) return false;
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    if (layer.plines.size() >= 0xFFFF) return false; // u16 polyline indices
    const uint16_t n = r.vertexCount;
    uint64_t c = 0, b = 0;
    if (!Run(pjxdef_TypeNEZ, r.firstVertex, n, nez, c) ||
        !Run(pjxdef_TypeFloatBulge, r.firstBulge, n, m_bulges.count, b))
      return false;
    CPJXFile::pjxfile_PLine pline;
    const uint16_t flags = r.flags;
    pline.flags = flags & 0xFF & static_cast<uint16_t>(~(pjxfile_PLineSelected | pjxfile_PLineInView));
    pline.colorIdx = Since(2, 13) ? static_cast<uint8_t>(flags >> 8) : 0;
    pline.creationTime = Since(2, 11) ? U64ToFileTime(r.time) : pjxfile_FileTime(pjxfile_TimeOrNow(0));
    pline.vertices.resize(n);
    for (uint16_t s = 0; s < n; ++s) {
      const Coord e = CoordAt(c + s);
      pjxfile_PLVertex &v = pline.vertices[s];
      v.position = geo_nee{layer.originN + e.n, layer.originE + e.e, e.z};
      if (!geo_in_coordinate_range(v.position)) return false;
      v.bulge = platform::ByteReader(m_bulges.At(b + s), 4).F32();
      v.flags = 0;
      CPJXFile::GrowExtents(layer, v.position);
    }
    // The edge index is built once at the end.
    layer.plines.push_back(std::move(pline));
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadRegions() {
  const uint64_t nez = m_coordCounts[0];
  Walk(pjxdef_TypeRegion, true, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_Region>(record);
    CPJXRegion region;
    region.Name = CString(r.name);
    const uint32_t flags = r.flags;
    // The state and the colour have fields of their own.
    region.Flags = flags & 0x00FF00FFu;
    region.ColorIdx = static_cast<uint8_t>(flags >> 24);
    region.State = static_cast<uint16_t>(flags & 0xFF00);
    region.Layer = r.layer;
    if (region.Layer >= m_p.m_layers.size()) region.Layer = pjxfile_None;
    region.CreationTime = r.time;
    region.Id = r.id;
    const uint16_t n = r.vertexCount;
    uint64_t c = 0, b = 0;
    if (!Run(pjxdef_TypeNEZ, r.firstVertex, n, nez, c) ||
        !Run(pjxdef_TypeFloatBulge, r.firstBulge, n, m_bulges.count, b))
      return false;
    region.Vertices.resize(n);
    for (uint16_t s = 0; s < n; ++s) {
      const Coord e = CoordAt(c + s);
      pjxfile_PLVertex &v = region.Vertices[s];
      v.position = geo_nee{e.n, e.e, e.z};
      if (!geo_in_coordinate_range(v.position)) return false;
      v.bulge = platform::ByteReader(m_bulges.At(b + s), 4).F32();
      v.flags = 0;
      if (region.Layer != pjxfile_None) CPJXFile::GrowExtents(*m_p.m_layers[region.Layer], v.position);
    }
    m_p.m_regions.push_back(std::move(region));
    return true;
  });
  Checkpoint(false);
}

// ---------------------------------------------------------------------------------------------
// Finishing.

// The finishing steps of a read that succeeded: the layers' point and label indices, the sorted
// point list, the current surfaces of older files, the polyline index. A failed read skips them
// all: its project is emptied (End), and building anything for it first would only take memory
// that may have run out.
void CPJXFile::FileReader::Finish() {
  for (auto &layer : m_p.m_layers) {
    m_p.RebuildPointIndex(*layer);
    layer->labelIndex = std::make_unique<CGeoQuadTree>(64, CPJXFile::LabelPosition, layer.get(), nullptr);
    if (!layer->labels.empty()) layer->labelIndex->AddPoints(0, static_cast<uint32_t>(layer->labels.size()));
  }
  if (m_listed)
    m_p.m_sortedList->Assign(std::move(m_listLayers), std::move(m_listPoints));
  else
    m_p.RebuildSortedPointList(1);
  // Files before 2.06 keep the current surfaces as positions: of the kind's list for the TIN,
  // the alignment, the plane and the grid, of the registry for the surface.
  if (!Since(2, 6)) {
    struct Slot {
      CPJXFile::CurrentId slot;
      int type; // -1: a registry position already
    };
    static constexpr Slot slots[] = {{CPJXFile::kCurrentTin, geosurf_TIN},
                                     {CPJXFile::kCurrentAlignment, geosurf_Road},
                                     {CPJXFile::kCurrentPlane, geosurf_Plane},
                                     {CPJXFile::kCurrentGrid, geosurf_ZGrid},
                                     {CPJXFile::kCurrentSurface, -1}};
    for (const Slot &s : slots) {
      uint16_t &value = m_p.m_currentIds[s.slot];
      const uint16_t position =
          s.type < 0 ? value : m_p.ChildSurfaceIndex(static_cast<geosurf_SurfaceType>(s.type), value);
      if (position < m_p.m_surfaces.size()) value = m_p.m_surfaces[position]->m_id;
    }
  }
  m_p.BuildPolyLineQuadTree();
}

// Every read that got past the first block ends here: the file closed, a failed read's project
// emptied (Reset lets go of everything before it makes its few empty parts), not modified.
void CPJXFile::FileReader::End() {
  m_in.Close();
  if (!Ok()) m_p.Reset();
  m_p.m_modified = 0;
}
