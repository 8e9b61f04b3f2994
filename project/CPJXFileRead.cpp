// Reading the project file, every version from 1.00 to 2.29: the opening, the header, the
// directory and the first blocks, the staged tables (coordinates, strings, attributes), the
// layers, points, labels, polylines, regions and codes, progress and cancelling, and the
// finishing steps. The surfaces and the site data are in CPJXFileReadSurfaces.cpp.
//
// The read holds the project's lock from the header check to the end and empties the project
// first; a failure after the header check leaves it empty (a cancel at the first checkpoint and
// a bad first block leave it as emptied, with the header's name, description and ids).
#include <algorithm>
#include <new>

#include "foundation/SetError.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"
#include "project/CPJXFileReader.h"
#include "project/ProjectTimes.h"

namespace {

using blockfile::ItemReference;
using pjxread::Fields;
using pjxread::Fit;

constexpr uint32_t kNone32 = 0xFFFFFFFFu;
constexpr uint16_t kAbsent = blockfile::kNoBlock;

// The header as the container reads it: the magic, the project name and the seed-point name
// (33 units each, checked), the directory of 30 entries at 192.
blockfile::HeaderLayout ProjectHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel PJX";
  l.size = 1818;
  l.countedTextUnits = 33;
  l.directoryOffset = 192;
  l.directoryCapacity = 30;
  l.entryForm = blockfile::EntryForm::TypeSizeOffset;
  return l;
}

// Header offsets of the record counts of types 1..35 (0: none).
constexpr uint32_t kCountAt[36] = {0,    494,  498,  502,  506,  510,  518,  522,  526,  530,  534,  514,
                                   538,  542,  546,  550,  554,  558,  562,  566,  570,  576,  0,    1096,
                                   1100, 1104, 1378, 0,    1512, 1516, 1660, 1664, 1670, 1674, 1680, 1814};

// The header's length in a file of the version (major x 100 + minor): each group of fields is
// there from its version on.
uint32_t HeaderLength(uint64_t v) {
  struct Group {
    uint32_t since, end;
  };
  static constexpr Group groups[] = {{104, 576},  {107, 580},  {108, 1094}, {112, 1096}, {114, 1110}, {115, 1382},
                                     {204, 1512}, {205, 1520}, {208, 1586}, {209, 1652}, {215, 1660}, {218, 1664},
                                     {220, 1668}, {221, 1670}, {222, 1680}, {226, 1684}, {227, 1814}, {229, 1818}};
  uint32_t end = 570;
  for (const Group &g : groups)
    if (v >= g.since) end = g.end;
  return end;
}

// A text cut to the units (never between the halves of a surrogate pair).
CString Cut(const std::u16string *text, size_t units) {
  return text ? CString(platform::TruncateUnits(*text, units)) : CString();
}

} // namespace

int CPJXFile::Read(const WCHAR *path, pjxfile_Error *error, IProgressStatus *status) {
  FileReader reader(*this, status);
  return reader.Read(path, error);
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
  StepIt();
  vrx_util::AutoCriticalSection lock(m_p.m_lock);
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

  try {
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
      m_p.m_workNestId = m_hv.workNestId;
      m_p.m_ownerId = m_hv.ownerId;
    }
    if (Ok()) ReadConnections();
    if (Ok()) ReadComment();
  } catch (const std::bad_alloc &) {
    Fail(pjxfile_NoMemory);
  }
  Finish();
  if (!Ok()) SetError(error, m_error);
  return m_result;
}

bool CPJXFile::FileReader::ReadHeader() {
  if (!m_in.ReadHeader(ProjectHeader(), m_h)) return false;
  m_version = uint64_t(m_h.major) * 100 + m_h.minor;
  // The file must hold every group of fields its version has; blocks may start right after.
  const uint32_t length = HeaderLength(m_version);
  if (m_h.Image().size() < length) return false;
  m_in.SetHeaderSize(length);

  const Fields f(m_h.Image());
  HeaderValues &h = m_hv;
  h.flags = m_h.formatWord;
  h.name = m_h.name;
  h.seed = m_h.countedText;
  h.rotation = f.F64(164);
  h.scale = f.F64(172);
  h.currentTin = f.U16(180);
  h.currentAlignment = f.U16(182);
  h.headerDouble = f.F64(184);
  for (uint16_t type = 1; type <= 19; ++type) h.counts[type] = f.U32(kCountAt[type]);
  if (Since(1, 4)) {
    h.counts[20] = f.U32(570);
    h.currentPlane = f.U16(574);
  }
  if (Since(1, 7)) h.counts[21] = f.U32(576);
  if (Since(1, 8)) h.description = f.Text(580, 257);
  if (Since(1, 12)) h.currentSurface = f.U16(1094);
  if (Since(1, 14)) {
    for (uint16_t type : {23, 24, 25}) h.counts[type] = f.U32(kCountAt[type]);
    h.currentGrid = f.U16(1108);
  }
  if (Since(1, 15)) {
    h.projection1 = f.Text(1110, 65);
    h.geoid = f.Text(1240, 65);
    h.gridGroundScale = f.F64(1370);
    if (h.gridGroundScale == 0.0) h.gridGroundScale = 1.0;
    h.counts[26] = f.U32(1378);
  }
  if (Since(2, 4)) h.projection2 = f.Text(1382, 65);
  if (Since(2, 5)) {
    h.counts[28] = f.U32(1512);
    if (h.counts[28] > 4) h.counts[28] = 0;
    h.counts[29] = f.U32(1516);
  }
  if (Since(2, 8)) h.workNestId = f.Text(1520, 33);
  if (Since(2, 9)) h.ownerId = f.Text(1586, 33);
  if (Since(2, 15)) h.gridGroundElevation = f.F64(1652);
  if (Since(2, 18)) h.counts[30] = f.U32(1660);
  if (Since(2, 20)) h.counts[31] = f.U32(1664);
  if (Since(2, 21)) h.currentGround = f.U16(1668);
  if (Since(2, 22)) {
    h.counts[32] = f.U32(1670);
    h.counts[33] = f.U32(1674);
    h.currentPattern = f.U16(1678);
  }
  if (Since(2, 26)) h.counts[34] = f.U32(1680);
  if (Since(2, 27)) h.snakeGrid = f.Text(1684, 65);
  if (Since(2, 29)) h.counts[35] = f.U32(1814);
  return true;
}

void CPJXFile::FileReader::CopyHeaderFields(const WCHAR *path) {
  m_p.m_filePath = CString(path);
  m_p.m_name = CString(platform::TruncateUnits(m_hv.name, 32));
  m_p.m_description = CString(platform::TruncateUnits(m_hv.description, 256));
  m_p.m_currentIds[CPJXFile::kCurrentTin] = m_hv.currentTin;
  m_p.m_currentIds[CPJXFile::kCurrentAlignment] = m_hv.currentAlignment;
  m_p.m_currentIds[CPJXFile::kCurrentPlane] = m_hv.currentPlane;
  m_p.m_currentIds[CPJXFile::kCurrentSurface] = m_hv.currentSurface;
  m_p.m_currentIds[CPJXFile::kCurrentGrid] = m_hv.currentGrid;
  m_p.m_currentIds[CPJXFile::kCurrentGround] = m_hv.currentGround;
  m_p.m_currentIds[CPJXFile::kCurrentPattern] = m_hv.currentPattern;
  m_p.m_headerDouble = m_hv.headerDouble;
}

bool CPJXFile::FileReader::CollectDirectory() {
  m_first.fill(blockfile::kNoOffset);
  m_capacity.fill(0);
  const blockfile::Directory &d = m_h.directory;
  for (size_t i = 0; i < d.Count(); ++i) {
    const blockfile::DirectoryEntry &e = d[i];
    // Every block header of the file is 18 bytes; the first entry's size is the one that
    // counts, and an entry of a block type with another size is damaged as well.
    const bool blockType = e.type >= 1 && e.type <= 35 && e.type != 22;
    if ((i == 0 || blockType) && e.size != blockfile::kBlock18.size) return false;
    if (blockType) m_first[e.type] = e.offset;
  }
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
  const uint64_t count = m_hv.counts[type];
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

bool CPJXFile::FileReader::Walk(uint16_t type, bool checkCount, const RecordFn &each) {
  const uint64_t count = m_hv.counts[type];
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

const std::u16string *CPJXFile::FileReader::Text(const ItemReference &ref) const {
  if (ref.type < 6 || ref.type > 10 || ref.block == kAbsent) return nullptr;
  const std::vector<std::u16string> &pool = m_strings[ref.type - 6];
  const uint64_t p = Position(ref.type, ref);
  return p < pool.size() ? &pool[p] : nullptr;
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

const CPJXFile::FileReader::Attribute *CPJXFile::FileReader::AttributeOf(const ItemReference &ref, bool &bad) const {
  bad = false;
  if (ref.type == 0 || ref.block == kAbsent) return nullptr;
  const uint64_t p = Position(5, ref);
  if (p >= m_attributes.size()) {
    bad = true;
    return nullptr;
  }
  return &m_attributes[p];
}

bool CPJXFile::FileReader::Run(uint16_t type, uint16_t block, uint16_t index, uint64_t n, uint64_t staged,
                         uint64_t &first) const {
  first = 0;
  if (n == 0) return true;
  if (block == kAbsent || m_capacity[type] == 0) return false;
  const uint64_t p = uint64_t(block) * m_capacity[type] + index;
  if (p > staged || n > staged - p) return false;
  first = p;
  return true;
}

std::vector<const std::u16string *> CPJXFile::FileReader::ExtendedTexts(const Attribute &a) const {
  std::vector<const std::u16string *> texts;
  for (uint16_t k = 0; k < a.extCount; ++k) {
    if (a.extFirst < 0 || uint64_t(a.extFirst) + k >= m_extended.size()) break;
    texts.push_back(m_extended[a.extFirst + k]);
  }
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Staged tables.

void CPJXFile::FileReader::ReadCoordinates() {
  const uint32_t size = Floats() ? 12 : 24;
  for (uint16_t type : {2, 3, 4}) {
    Table t;
    if (Ok() && Stage(type, size, t)) {
      m_coordCounts[type - 2u] = t.count;
      for (uint64_t i = 0; i < t.count; ++i) {
        platform::ByteReader r(t.At(i), size);
        Coord c;
        if (Floats()) {
          c.e = r.F32();
          c.n = r.F32();
          c.z = r.F32();
        } else {
          c.e = r.F64();
          c.n = r.F64();
          c.z = r.F64();
        }
        m_coords.push_back(c);
      }
    }
    Checkpoint(true);
  }
}

void CPJXFile::FileReader::ReadStrings() {
  static constexpr uint32_t sizes[] = {10, 18, 34, 66, 130};
  for (uint16_t type = 6; type <= 10; ++type) {
    Table t;
    const uint32_t size = sizes[type - 6];
    if (Ok() && Stage(type, size, t)) {
      std::vector<std::u16string> &pool = m_strings[type - 6];
      pool.reserve(t.count);
      for (uint64_t i = 0; i < t.count; ++i) {
        platform::ByteReader r(t.At(i), size);
        pool.push_back(r.WideField(size / 2));
      }
    }
    Checkpoint(true);
  }
}

void CPJXFile::FileReader::ReadExtendedAttributes() {
  if (Ok())
    Walk(31, true, [&](const std::vector<uint8_t> &record) {
      const Fields f(record);
      m_extended.push_back(record.size() >= 6 ? Text(f.Ref(0)) : nullptr);
      return true;
    });
  Checkpoint(true);
}

void CPJXFile::FileReader::ReadAttributes() {
  if (Ok())
    Walk(5, true, [&](const std::vector<uint8_t> &record) {
      const std::vector<uint8_t> r = Fit(record, 18);
      const Fields f(r);
      Attribute a;
      a.first = Text(f.Ref(0));
      a.second = Text(f.Ref(6));
      const uint16_t count = f.U16(12), block = f.U16(14), index = f.U16(16);
      if (count != 0 && block != kAbsent && index != kAbsent) {
        a.extFirst = int64_t(Position(31, ItemReference{31, block, index}));
        a.extCount = count;
      }
      m_attributes.push_back(a);
      return true;
    });
  Checkpoint(true);
  Checkpoint(true);
}

// ---------------------------------------------------------------------------------------------
// The model's sections.

void CPJXFile::FileReader::ReadQuickCodes() {
  Walk(35, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 16);
    const Fields f(r);
    CPJXQuickCode code;
    code.Code = Cut(Text(f.Ref(0)), 0xFFFF);
    code.CodeValue1 = f.U16(12);
    code.CodeValue2 = f.U16(14);
    bool bad = false;
    if (const Attribute *a = AttributeOf(f.Ref(6), bad)) {
      code.Text1 = Cut(a->first, 0xFFFF);
      code.Text2 = Cut(a->second, 0xFFFF);
      for (const std::u16string *t : ExtendedTexts(*a)) code.Texts.push_back(Cut(t, 0xFFFF));
    }
    if (bad) return false;
    m_p.m_quickCodes.push_back(std::move(code));
    return true;
  });
}

void CPJXFile::FileReader::ReadLayers() {
  Walk(11, true, [&](const std::vector<uint8_t> &record) {
    // Layer indices are u16 with 0xFFFE and 0xFFFF reserved.
    if (m_p.m_layers.size() >= 0xFFFE) return false;
    const std::vector<uint8_t> r = Fit(record, 340);
    const Fields f(r);
    auto layer = std::make_unique<CPJXFile::pjxfile_Layer>();
    platform::WideCopyTruncate(layer->name, 65, f.Text(2, 65));
    if (Since(2, 17)) platform::WideCopyTruncate(layer->note, 65, f.Text(210, 65));
    layer->nextPtName = CString(u"1");
    if (Since(2, 14))
      layer->colorIdx = f.U8(194);
    else if (Since(2, 13))
      layer->colorIdx = static_cast<uint8_t>(f.U32(132) & 0xFF);
    else
      layer->colorIdx = m_p.m_palette.FindClosestColor(f.U32(132));
    layer->state = f.U16(136) & static_cast<uint16_t>(~(pjxfile_LayerCutTin | pjxfile_LayerCutAlignment |
                                                         pjxfile_LayerCutPlane));
    layer->avoidanceProximity = Since(2, 2) ? f.F64(186) : 1.0;
    if (Since(1, 3)) {
      platform::ByteReader s = f.At(154);
      for (uint16_t &row : layer->symbol) row = s.U16();
    } else {
      layer->symbol[7] = layer->symbol[8] = layer->symbol[9] = 0x0380;
    }
    layer->originE = f.F64(138);
    layer->originN = f.F64(146);
    layer->owner = &m_p;
    m_p.m_layers.push_back(std::move(layer));
    return true;
  });
}

void CPJXFile::FileReader::ReadPoints() {
  Walk(1, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 26);
    const Fields f(r);
    const uint16_t l = f.U16(12);
    if (l >= m_p.m_layers.size()) return false;
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    CPJXFile::pjxfile_Point point;
    const uint32_t stored = f.U32(14);
    // The colour byte, and the current selection's mark that a file never holds.
    point.flags = stored & 0x00FFFFFFu & ~pjxfile_PtSelected;
    point.colorIdx = Since(2, 13) ? static_cast<uint8_t>(stored >> 24) : 0;
    SYSTEMTIME st;
    const FILETIME time = U64ToFileTime(f.U64(18));
    if (Since(1, 2) && platform::FileTimeToSystemTime(&time, &st))
      point.creationTime = time;
    else
      point.creationTime = pjxfile_FileTime(pjxfile_TimeOrNow(0));
    uint64_t ms = 0;
    if (!pjxfile_Milliseconds(point.creationTime, ms)) ms = 0;

    uint64_t c = 0;
    bool bad = false;
    if (CoordPosition(f.Ref(0), c, bad))
      point.position = geo_nee{layer.originN + m_coords[c].n, layer.originE + m_coords[c].e, m_coords[c].z};
    if (bad) return false;

    const Attribute *a = AttributeOf(f.Ref(6), bad);
    if (bad) return false;
    if (a) {
      if (a->first) {
        point.flags |= pjxfile_PtAttributes;
        CPJXFile::SetPtName(a->first->c_str(), point);
        CPJXFile::TakeName(layer, point.name);
      }
      if (a->second) {
        point.flags |= pjxfile_PtAttributes;
        point.descIdx = m_p.AddPointDescription(a->second->c_str(), ms);
        platform::WideCopyTruncate(layer.lastPtDescriptor, 65, platform::TruncateUnits(*a->second, 64));
      }
      if (a->extCount) {
        point.flags |= pjxfile_PtExtendedCodes;
        const std::vector<const std::u16string *> texts = ExtendedTexts(*a);
        const bool withFormat = point.flags & pjxfile_PtExtendedFormat;
        std::u16string format;
        std::vector<CString> values;
        for (size_t k = 0; k < texts.size(); ++k) {
          const std::u16string text = texts[k] ? *texts[k] : std::u16string();
          if (withFormat && k == 0) {
            format = text;
            point.formatIdx = m_p.AddPointExtendedCodeFormat(text.c_str(), ms);
            continue;
          }
          const size_t code = withFormat ? k - 1 : k;
          point.codes.push_back(m_p.AddPointExtendedCode(static_cast<uint16_t>(code + 2), text.c_str(), ms));
          values.emplace_back(text);
        }
        if (withFormat) layer.drilledDepth += m_p.ExtractDrilledDepthData(format.c_str(), &values, l);
      }
    }
    const uint32_t index = static_cast<uint32_t>(layer.points.size());
    static constexpr uint32_t marks[] = {pjxfile_PtInSet1, pjxfile_PtInSet2, pjxfile_PtInSet3};
    for (size_t s = 0; s < 3; ++s)
      if (point.flags & marks[s]) m_p.m_storedSets[s].AddPoint(l, index);
    m_p.AddPoint(l, point);
    return true;
  });
}

void CPJXFile::FileReader::ReadFeatureCodes() {
  Walk(34, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 16);
    const Fields f(r);
    if (const std::u16string *text = Text(f.Ref(2))) m_p.AddPointExtendedCode(f.U16(0), text->c_str(), f.U64(8));
    return true;
  });
}

void CPJXFile::FileReader::ReadLabels() {
  Walk(21, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 24);
    const Fields f(r);
    const uint16_t l = f.U16(12);
    if (l >= m_p.m_layers.size()) return false;
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    if (layer.labels.size() >= 0xFFFF) return false; // u16 label indices
    CPJXFile::pjxfile_Label label;
    label.rotation = f.F32(16);
    label.height = f.F32(20);
    const uint16_t flags = f.U16(14);
    label.flags = flags & 0xFF & static_cast<uint16_t>(~(pjxfile_LabelSelected | 0x10));
    label.colorIdx = Since(2, 13) ? static_cast<uint8_t>(flags >> 8) : 0;
    uint64_t c = 0;
    bool bad = false;
    if (CoordPosition(f.Ref(6), c, bad))
      label.position = geo_nee{layer.originN + m_coords[c].n, layer.originE + m_coords[c].e, m_coords[c].z};
    if (bad) return false;
    const Attribute *a = AttributeOf(f.Ref(0), bad);
    if (bad) return false;
    if (a) {
      label.text = Cut(a->second, 64);
      const CTextLabelSegments strokes(label.text.GetString(), label.position, label.height, label.rotation);
      label.strokes.assign(strokes.Segments(), strokes.Segments() + strokes.SegmentCount());
    }
    if (layer.labels.size() % 100 == 0) layer.labels.reserve(layer.labels.size() + 100);
    layer.labels.push_back(std::move(label));
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadBulges() {
  Stage(13, 4, m_bulges);
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadPolylines() {
  const uint64_t nez = m_coordCounts[0];
  Walk(12, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 32);
    const Fields f(r);
    const uint16_t l = f.U16(20);
    if (l >= m_p.m_layers.size()) return false;
    CPJXFile::pjxfile_Layer &layer = *m_p.m_layers[l];
    if (layer.plines.size() >= 0xFFFF) return false; // u16 polyline indices
    const uint16_t n = f.U16(12);
    uint64_t c = 0, b = 0;
    if (!Run(2, f.U16(2), f.U16(4), n, nez, c) || !Run(13, f.U16(8), f.U16(10), n, m_bulges.count, b)) return false;
    CPJXFile::pjxfile_PLine pline;
    const uint16_t flags = f.U16(22);
    pline.flags = flags & 0xFF & static_cast<uint16_t>(~(pjxfile_PLineSelected | pjxfile_PLineInView));
    pline.colorIdx = Since(2, 13) ? static_cast<uint8_t>(flags >> 8) : 0;
    pline.creationTime = Since(2, 11) ? U64ToFileTime(f.U64(24)) : pjxfile_FileTime(pjxfile_TimeOrNow(0));
    pline.vertices.resize(n);
    for (uint16_t s = 0; s < n; ++s) {
      const Coord &e = m_coords[c + s];
      pjxfile_PLVertex &v = pline.vertices[s];
      v.position = geo_nee{layer.originN + e.n, layer.originE + e.e, e.z};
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
  Walk(30, true, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, 322);
    const Fields f(r);
    CPJXRegion region;
    region.Name = CString(f.Text(0, 65));
    const uint32_t flags = f.U32(130);
    // The state and the colour have fields of their own.
    region.Flags = flags & 0x00FF00FFu;
    region.ColorIdx = static_cast<uint8_t>(flags >> 24);
    region.State = static_cast<uint16_t>(flags & 0xFF00);
    region.Layer = f.U16(134);
    if (region.Layer >= m_p.m_layers.size()) region.Layer = pjxfile_None;
    region.CreationTime = f.U64(136);
    region.Id = f.U16(144);
    const uint16_t n = f.U16(158);
    uint64_t c = 0, b = 0;
    if (!Run(2, f.U16(148), f.U16(150), n, nez, c) || !Run(13, f.U16(154), f.U16(156), n, m_bulges.count, b))
      return false;
    region.Vertices.resize(n);
    for (uint16_t s = 0; s < n; ++s) {
      const Coord &e = m_coords[c + s];
      pjxfile_PLVertex &v = region.Vertices[s];
      v.position = geo_nee{e.n, e.e, e.z};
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

void CPJXFile::FileReader::Finish() {
  if (Ok()) {
    for (auto &layer : m_p.m_layers) {
      m_p.RebuildPointIndex(*layer);
      layer->labelIndex = std::make_unique<CGeoQuadTree>(64, CPJXFile::LabelPosition, layer.get(), nullptr);
      if (!layer->labels.empty()) layer->labelIndex->AddPoints(0, static_cast<uint32_t>(layer->labels.size()));
    }
  }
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
  m_in.Close();
  if (!Ok()) m_p.Reset();
  m_p.m_modified = 0;
  m_p.BuildPolyLineQuadTree();
}
