/*
 * Turns the raw cell records stored by CGeoGrid into typed elevation cells, and builds merging,
 * volume comparison and the extra file sections on top of that. A write goes from SetValue through
 * Pack to SetData, which lets the base store the record and then widens the extents; a read goes
 * from the base's Data through Unpack in GetValue, or straight to the elevation in GridElevation.
 * Merge and CalcVolumeDifferences use these same calls while holding a pair lock on both grids.
 * The grid type steers both the field codes given to SetGrid and the sections written, so it has
 * to be set before either.
 */
#include "surfaces/CGeoZGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char *kGrxMagic = "Varnel GRX";
// Room for the largest cell record a grid file may give (32 fields).
constexpr size_t kMaxRecord = 4 * grxdef_MaxFields;

// The defaults matter twice: they are what SetValue stores for inputs left null and what GetValue
// reports for an empty cell.
struct Cell {
  float elevation = geo_float_none;
  uint32_t flags = 0;
  uint32_t value2 = 0;
  uint32_t time = 0;
  float value4 = geo_float_none;
};

// The first 20 bytes of a record (a shorter record's missing fields are zero).
Cell Unpack(const uint8_t *record) {
  Cell c;
  // Copying field by field fixes the offsets whatever the struct's layout, and puts no alignment
  // demand on the record. Pack must use the same offsets.
  memcpy(&c.elevation, record, 4);
  memcpy(&c.flags, record + 4, 4);
  memcpy(&c.value2, record + 8, 4);
  memcpy(&c.time, record + 12, 4);
  memcpy(&c.value4, record + 16, 4);
  return c;
}

void Pack(const Cell &c, uint8_t *record) {
  memcpy(record, &c.elevation, 4);
  memcpy(record + 4, &c.flags, 4);
  memcpy(record + 8, &c.value2, 4);
  memcpy(record + 12, &c.time, 4);
  memcpy(record + 16, &c.value4, 4);
}

// NaN needs its own test, because it compares unequal to everything and would otherwise pass as an
// elevation.
bool HasElevation(float z) { return z != geo_float_none && !std::isnan(z); }

// "Higher wins" and "lower wins" compare elevations; a cell without an elevation never wins
// against one with an elevation and always loses to it.
bool OtherWins(geogrid_MergeType type, const Cell &mine, const Cell &other, uint64_t myTime, uint64_t otherTime) {
  // The comparisons are strict, so a tie keeps the target's cell: 12.5 against 12.5 changes
  // nothing under either elevation rule.
  switch (type) {
  case geogrid_MergeMostRecent:
    return otherTime > myTime;
  case geogrid_MergeHighest:
  case geogrid_MergeLowest:
    if (!HasElevation(other.elevation)) return false;
    if (!HasElevation(mine.elevation)) return true;
    return type == geogrid_MergeHighest ? mine.elevation < other.elevation : mine.elevation > other.elevation;
  default:
    return false;
  }
}

// Multiplying by a double first avoids 32-bit overflow and integer division: 3 of 8 gives 37.5. A
// total of zero counts as finished.
double Percent(uint32_t done, uint32_t total) { return total ? 100.0 * done / total : 100.0; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Project settings

void geozgrid_ProjectSettings::Write(platform::ByteWriter &w) const {
  // Values go out one by one, so struct padding never enters the packed form. Read must follow
  // exactly this order.
  for (double v : values1) w.F64(v);
  for (uint16_t v : words1) w.U16(v);
  for (double v : values2) w.F64(v);
  w.U16(word2);
}

void geozgrid_ProjectSettings::Read(platform::ByteReader &r) {
  for (double &v : values1) v = r.F64();
  for (uint16_t &v : words1) v = r.U16();
  for (double &v : values2) v = r.F64();
  word2 = r.U16();
}

// ---------------------------------------------------------------------------------------------
// Construction

CGeoZGrid::CGeoZGrid() {
  SetFileMagic(kGrxMagic);
  ResetColoring();
  CGeoZGrid::Reset();
}

CGeoZGrid::CGeoZGrid(CGeoZGrid &other) : CGeoGrid(other) {
  SetFileMagic(kGrxMagic);
  m_colourSettingA = other.m_colourSettingA;
  m_colourSettingB = other.m_colourSettingB;
  m_colourSettingC = other.m_colourSettingC;
  std::copy(std::begin(other.m_type7Settings), std::end(other.m_type7Settings), m_type7Settings);
  std::copy(std::begin(other.m_bandWidths), std::end(other.m_bandWidths), m_bandWidths);
  std::copy(std::begin(other.m_colours), std::end(other.m_colours), m_colours);
  // A copy of a type 7 grid therefore picks the other field codes at its next SetGrid; operator=
  // goes through CopySettings and keeps the type.
  m_gridType = 1;
}

CGeoZGrid::~CGeoZGrid() { CGeoZGrid::Reset(); }

CGeoZGrid &CGeoZGrid::operator=(CGeoZGrid &other) {
  if (&other == this) return *this;
  CGeoSurfacePairLock both(*this, other);
  CGeoGrid::operator=(other);
  CopySettings(other);
  return *this;
}

// Takes no lock itself; operator= calls it with both grids already locked.
void CGeoZGrid::CopySettings(const CGeoZGrid &other) {
  m_colourSettingA = other.m_colourSettingA;
  m_colourSettingB = other.m_colourSettingB;
  m_colourSettingC = other.m_colourSettingC;
  std::copy(std::begin(other.m_type7Settings), std::end(other.m_type7Settings), m_type7Settings);
  m_gridType = other.m_gridType;
  std::copy(std::begin(other.m_bandWidths), std::end(other.m_bandWidths), m_bandWidths);
  std::copy(std::begin(other.m_colours), std::end(other.m_colours), m_colours);
  for (int i = 0; i < 3; ++i) m_colourLists[i] = other.m_colourLists[i];
  m_projectSettings = other.m_projectSettings;
}

void CGeoZGrid::Reset() {
  vrx_util::AutoCriticalSection lock(GetLock());
  CGeoGrid::Reset();
  m_projectSettings = geozgrid_ProjectSettings();
}

void CGeoZGrid::ResetColoring() {
  m_colourSettingB = 1.0;
  m_colourSettingC = 0.0;
  m_bandWidths[0] = 0.06096;
  m_bandWidths[1] = 0.01524;
  // A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
  static const COLORREF colours[11] = {0x00FF00, 0x0000FF, 0xFF0000, 0x00FFFF, 0x0000FF, 0x0080FF,
                                       0x00FF80, 0x00FF80, 0x0080FF, 0x0000FF, 0x00FFFF};
  std::copy(std::begin(colours), std::end(colours), m_colours);
  m_colourLists[0] = {0xFFFFFFFF, 0x00FFFF, 0x0000FF, 0x0080FF, 0x00FF80};
  m_colourLists[1] = {0x00FF80, 0x0080FF, 0x0000FF, 0x00FFFF};
  m_colourLists[2] = {0xD30094, 0x82004B, 0xFF0000, 0x00FF00, 0x00FFFF, 0x008CFF, 0x0000FF};
  // Brings the lists to a common 13 entries; the first has 5 colours and gets eight fillers.
  for (auto &list : m_colourLists) list.resize(13, 0xFFFFFFFF);
}

void CGeoZGrid::GridTransform(CGeo7PTrans &transformation) { CGeoGrid::GridTransform(transformation); }

// The grid type is read here, at the moment of the call. A later SetType changes only the member,
// not the field codes already handed to the base. Pack and Unpack use the same byte offsets for
// both sets of codes.
bool CGeoZGrid::SetGrid(double originE, double originN, double orientation, double interval, int columns, int rows,
                        double ratio, double stagger) {
  static const grxdef_DataType type7[5] = {0, 3, 5, 6, grxdef_NoField};
  static const grxdef_DataType others[5] = {0, 3, 2, 1, 4};
  return CGeoGrid::SetGrid(originE, originN, orientation, interval, columns, rows, 5,
                           m_gridType == 7 ? type7 : others, ratio, stagger);
}

// ---------------------------------------------------------------------------------------------
// Cells

bool CGeoZGrid::SetData(int column, int row, const void *record) {
  vrx_util::AutoCriticalSection lock(GetLock());
  // The base stores first, so a refused record leaves the extents alone.
  if (!CGeoGrid::SetData(column, row, record)) return false;
  if (record) {
    float z;
    memcpy(&z, record, 4);
    // Without this test a "none" marker or a NaN could end up in the extents. They only grow:
    // after 10 and 14 are stored and the 14 is removed, the maximum is still 14.
    if (HasElevation(z)) {
      m_min.elevation = std::min(m_min.elevation, double(z));
      m_max.elevation = std::max(m_max.elevation, double(z));
    }
  }
  return true;
}

bool CGeoZGrid::GetValue(int column, int row, float *elevation, unsigned int *flags, unsigned int *value2,
                         unsigned long long *updateTime, float *value4) {
  vrx_util::AutoCriticalSection lock(GetLock());
  // Outside the grid the outputs are left untouched, so callers should preset them or check the
  // result; an empty cell inside the grid does write the defaults.
  if (!InGrid(column, row)) return false;
  uint8_t record[kMaxRecord] = {};
  const void *stored = Data(column, row);
  Cell c;
  if (stored) {
    // Cells may be shorter or longer than the five fields. With a 12-byte cell, time and value4
    // come from the zeroed buffer, so the update time equals the creation time and value4 is 0,
    // not "none".
    memcpy(record, stored, std::min<size_t>(size_t(CellSize()), kMaxRecord));
    c = Unpack(record);
  }
  if (elevation) *elevation = c.elevation;
  if (flags) *flags = c.flags;
  if (value2) *value2 = c.value2;
  // The 64-bit factor keeps the product from wrapping at 32 bits. A stored 250 reads back as
  // creation time plus 2500 ms.
  if (updateTime) *updateTime = stored ? Created() + 10ull * c.time : 0;
  if (value4) *value4 = c.value4;
  return stored != nullptr;
}

bool CGeoZGrid::SetValue(int column, int row, const float *elevation, const unsigned int *flags,
                         const unsigned int *value2, const unsigned long long *updateTime, const float *value4) {
  vrx_util::AutoCriticalSection lock(GetLock());
  Cell c;
  // Stands unless updateTime replaces it below. With a creation time of 1000, a given 1026 is
  // stored as 3 units and reads back as 1030, so a copied time may shift by up to 5 ms.
  c.time = ElapsedUnits(Created(), Now(), 10);
  if (elevation) c.elevation = *elevation;
  if (flags) c.flags = *flags;
  if (value2) c.value2 = *value2;
  // A given time (also one copied from another grid with another creation time) is stored to
  // the nearest 10 ms after this grid's creation.
  if (updateTime) c.time = ElapsedUnits(Created(), *updateTime, 10, Rounding::Nearest);
  if (value4) c.value4 = *value4;
  // A record as long as the grid's cells (zeros after the five fields).
  uint8_t record[kMaxRecord] = {};
  Pack(c, record);
  // SetData enters the same lock again, so it has to be re-entrant.
  return SetData(column, row, record);
}

// Reads just the leading float and turns both "none" and NaN into geo_null, so that callers need a
// single test.
double CGeoZGrid::GridElevation(int column, int row) {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (!InGrid(column, row)) return geo_null;
  const void *stored = Data(column, row);
  if (!stored) return geo_null;
  float z;
  memcpy(&z, stored, 4);
  return HasElevation(z) ? double(z) : geo_null;
}

geo_nee CGeoZGrid::GridCellCentreNEZ(int column, int row) {
  return {GridCellCentreNorthing(column, row), GridCellCentreEasting(column, row), GridElevation(column, row)};
}

unsigned long long CGeoZGrid::GridCellUpdateTime(int column, int row) {
  unsigned long long t = 0;
  return GetValue(column, row, nullptr, nullptr, nullptr, &t, nullptr) ? t : 0;
}

// A result of 0 can mean no record or a record without flags; GetValue tells them apart.
unsigned int CGeoZGrid::GridFlags(int column, int row) {
  unsigned int f = 0;
  return GetValue(column, row, nullptr, &f, nullptr, nullptr, nullptr) ? f : 0;
}

double CGeoZGrid::MaxElevation() const { return DataCount() ? m_max.elevation : geo_null; }
double CGeoZGrid::MinElevation() const { return DataCount() ? m_min.elevation : geo_null; }

// ---------------------------------------------------------------------------------------------
// Merging and comparing

void CGeoZGrid::Merge(CGeoZGrid *other, geogrid_MergeType type, ProgressCallback progress, void *user) {
  if (!other || !IsComparable(*other)) return;
  if (progress) progress(user, 0.0);
  CGeoSurfacePairLock both(*this, *other);
  const uint32_t total = other->DataCount();
  uint32_t count = 0;
  for (int r = 0; r < other->NRows(); ++r) {
    // A row index of -1 marks a row without data. Other rows may still have holes between their
    // two ends, which GetValue rejects below.
    if (other->MaxRowDataIndex(r) == -1) continue;
    for (int c = other->MinRowDataIndex(r); c <= other->MaxRowDataIndex(r); ++c) {
      // Runs under both locks, and its return value is ignored. With four held cells the figures
      // are 0, 25, 50 and 75.
      if (progress) progress(user, Percent(count, total));
      Cell theirs, mine;
      unsigned long long theirTime = 0, myTime = 0;
      if (!other->GetValue(c, r, &theirs.elevation, &theirs.flags, &theirs.value2, &theirTime, &theirs.value4))
        continue;
      ++count;
      bool have = GetValue(c, r, &mine.elevation, &mine.flags, &mine.value2, &myTime, &mine.value4);
      // The winner's record is taken whole, fields are never mixed, and a cell the target lacks is
      // filled even if it has no elevation.
      if (!have || OtherWins(type, mine, theirs, myTime, theirTime))
        SetValue(c, r, &theirs.elevation, &theirs.flags, &theirs.value2, &theirTime, &theirs.value4);
    }
  }
}

void CGeoZGrid::Merge(std::vector<CGeoZGrid *> grids, geogrid_MergeType type, ProgressCallback progress, void *user) {
  // This grid must not be in the list itself, since its cells are gone before the list is read. An
  // empty list leaves it reset.
  Reset();
  if (grids.empty()) return;
  if (grids[0]) *this = *grids[0];
  // Order counts: on a tie the earlier grid's cell stays. A grid that is null or not comparable is
  // skipped silently.
  for (size_t i = 1; i < grids.size(); ++i) Merge(grids[i], type, progress, user);
}

bool CGeoZGrid::CalcVolumeDifferences(CGeoZGrid *other, CGeoSurfaceComparison &result, double factor,
                                      ProgressCallback progress, void *user) {
  if (!other || !IsComparable(*other)) return false;
  if (progress) progress(user, 0.0);
  {
    CGeoSurfacePairLock both(*this, *other);
    // Cleared only after the checks above, so a false return leaves the caller's result as it was.
    result.m_comparedArea = result.m_areaBelow = result.m_areaAbove = 0.0;
    result.m_volumeBelow = result.m_volumeAbove = result.m_netVolume = 0.0;
    const double cellArea = Interval() * Interval() * ScalarY();
    const uint32_t total = DataCount();
    uint32_t compared = 0;
    for (int r = 0; r < NRows(); ++r) {
      if (MaxRowDataIndex(r) == -1) continue;
      for (int c = MinRowDataIndex(r); c <= MaxRowDataIndex(r); ++c) {
        if (progress) progress(user, Percent(compared, total));
        double z1 = GridElevation(c, r);
        double z2 = other->GridElevation(c, r);
        // A cell counts only when both grids have an elevation there; equal elevations add to the
        // compared area alone.
        if (geo_is_null(z1) || geo_is_null(z2)) continue;
        ++compared;
        result.m_comparedArea += cellArea;
        if (z1 > z2) {
          // With a cell area of 0.25, a factor of 1.1 and heights 10.2 over 10.0, this adds 0.055;
          // the reverse case below subtracts an unscaled 0.05 from the net volume.
          double v = (z1 - z2) * cellArea * factor;
          result.m_areaAbove += cellArea;
          result.m_volumeAbove += v;
          result.m_netVolume += v;
        } else if (z1 < z2) {
          double v = (z2 - z1) * cellArea;
          result.m_areaBelow += cellArea;
          result.m_volumeBelow += v;
          result.m_netVolume -= v;
        }
      }
    }
  }
  // Sent after the locks are released, and needed because cells without a counterpart keep the
  // running figure below 100.
  if (progress) progress(user, 100.0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// File

bool CGeoZGrid::Read(const WCHAR *path) { return CGeoGrid::Read(path); }

bool CGeoZGrid::Write(const WCHAR *path, int cellsPerChunk) { return CGeoGrid::Write(path, cellsPerChunk); }

bool CGeoZGrid::WriteExtraSections(blockfile::Writer &out) {
  platform::ByteWriter colours(zgrid_ColourRecordSize);
  colours.F64(m_colourSettingA);
  // The order is A, C, B, and ReadExtraSections relies on it.
  colours.F64(m_colourSettingC);
  colours.F64(m_colourSettingB);
  if (!out.WriteRecord(zgrid_ColourSection, colours)) return false;
  if (m_gridType == 7) {
    platform::ByteWriter type7(zgrid_Type7RecordSize);
    for (double v : m_type7Settings) type7.F64(v);
    // Fills the record from 32 bytes of doubles to its 36; the reader does not use this word.
    type7.U32(0);
    if (!out.WriteRecord(zgrid_Type7Section, type7)) return false;
  }
  out.GetHeader().formatWord = m_gridType;
  return true;
}

bool CGeoZGrid::ReadExtraSections(blockfile::Reader &in, const grxdef_FileHeader &header) {
  m_gridType = header.formatWord;
  // Other section types are passed over, a repeated section overrides the earlier one, and an
  // absent one leaves the current settings in place.
  for (size_t i = 0; i < header.directory.Count(); ++i) {
    const blockfile::DirectoryEntry &entry = header.directory[i];
    if (entry.type == zgrid_ColourSection) {
      uint8_t bytes[zgrid_ColourRecordSize] = {};
      // The size limit keeps a long section inside the buffer, while a short one leaves zeros: 16
      // bytes supply A and C, and B becomes 0.
      if (!in.ReadAt(entry.offset, bytes, std::min(entry.size, zgrid_ColourRecordSize))) return false;
      platform::ByteReader r(bytes, sizeof bytes);
      m_colourSettingA = r.F64();
      m_colourSettingC = r.F64();
      m_colourSettingB = r.F64();
    } else if (entry.type == zgrid_Type7Section) {
      uint8_t bytes[zgrid_Type7RecordSize] = {};
      if (!in.ReadAt(entry.offset, bytes, std::min(entry.size, zgrid_Type7RecordSize))) return false;
      platform::ByteReader r(bytes, sizeof bytes);
      for (double &v : m_type7Settings) v = r.F64();
    }
  }
  return true;
}
