// The grid file (.grx): header, grid definition, and the parallel chains of cell records and
// cell indices.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/CMemoryMap.h"
#include "surfaces/CGeoGrid.h"

namespace {

const char *const kGrxMagic = "Varnel GRX";

// What the cell iteration of Write needs: both chains and the index rule.
struct WriteState {
  blockfile::ChainWriter *records;
  blockfile::ChainWriter *indices;
  uint32_t rows;
  uint32_t cellSize;
  uint64_t written;
  bool ok;
};

bool WriteCell(int column, int row, const void *record, const void *user) {
  WriteState &s = *static_cast<WriteState *>(const_cast<void *>(user));
  // The record's 4-byte fields, each as a little-endian word.
  platform::ByteWriter item(s.cellSize);
  const uint8_t *bytes = static_cast<const uint8_t *>(record);
  for (uint32_t f = 0; f < s.cellSize; f += 4) {
    uint32_t word;
    memcpy(&word, bytes + f, 4);
    item.U32(word);
  }
  platform::ByteWriter index;
  index.U32(static_cast<uint32_t>(uint64_t(uint32_t(column)) * s.rows + uint32_t(row)));
  s.ok = s.records->Add(item) && s.indices->Add(index);
  ++s.written;
  return s.ok;
}

} // namespace

bool geogrid_ReadHeader(blockfile::Reader &file, const char *magic, grxdef_FileHeader *header) {
  if (!file.IsOpen() || !magic || !header) return false;
  const blockfile::HeaderLayout layout = GrxHeaderLayout(magic);
  if (!layout.Fits()) return false;
  return file.ReadHeader(layout, *header);
}

bool geozgrid_GetInternalName(const WCHAR *path, CString &name, CString &description) {
  blockfile::Reader in;
  grxdef_FileHeader header;
  if (!path || !in.Open(path) || !geogrid_ReadHeader(in, kGrxMagic, &header)) return false;
  name = CString(header.name);
  description = CString(header.description);
  return true;
}

bool CGeoGrid::WriteExtraSections(blockfile::Writer &) { return true; }

bool CGeoGrid::ReadExtraSections(blockfile::Reader &, const grxdef_FileHeader &) { return true; }

bool CGeoGrid::Write(const WCHAR *path, int /*cellsPerChunk*/) {
  vrx_util::AutoCriticalSection lock(GetLock());
  // A grid without geometry has nothing a reader could take; a cell index must fit 32 bits
  // without reaching the "no cell" value.
  if (!m_cells || !path || !grxdef_CellIndicesFit(m_columns, m_rows)) return false;

  blockfile::Writer out(GrxHeaderLayout(kGrxMagic));
  if (!out.Create(path)) return false;
  blockfile::Header &h = out.GetHeader();
  h.major = 1;
  h.minor = 5;
  h.formatWord = 0;
  h.name = Name().str();
  h.description = Description().str();
  out.WriteHeader();

  platform::ByteWriter def(grxdef_DefinitionSize);
  def.F64(m_origin.easting);
  def.F64(m_origin.northing);
  def.F64(m_interval);
  def.F64(m_orientation);
  def.I32(m_columns);
  def.I32(m_rows);
  def.U16(static_cast<uint16_t>(m_cellSize));
  def.U64(m_created);
  for (int i = 0; i < grxdef_MaxFields; ++i) def.U32(i < m_fieldCount ? m_fieldTypes[i] : grxdef_NoField);
  def.U32(m_dataCount);
  def.U32(m_lastCellUpdate);
  def.F64(m_ratio);
  def.F64(m_stagger);
  out.WriteRecord(grxdef_Definition, def);

  if (m_dataCount) {
    // Records and their indices in two chains whose chunks alternate in the file.
    blockfile::ChainWriter records(out, blockfile::kSurfaceChunk,
                                   {.type = grxdef_CellRecords, .itemSize = uint32_t(m_cellSize),
                                    .perBlock = grxdef_CellsPerChunk, .entrySize = grxdef_ChunkHeaderSize});
    blockfile::ChainWriter indices(out, blockfile::kSurfaceChunk,
                                   {.type = grxdef_CellIndices, .itemSize = 4, .perBlock = grxdef_CellsPerChunk,
                                    .entrySize = grxdef_ChunkHeaderSize});
    WriteState state{&records, &indices, uint32_t(m_rows), uint32_t(m_cellSize), 0, true};
    m_cells->IterateAll(WriteCell, &state);
    // The definition promised m_dataCount records.
    if (!state.ok || state.written != m_dataCount) out.Fail(blockfile::Error::Invalid);
    records.Finish();
    indices.Finish();
  }
  if (!out.Failed() && !WriteExtraSections(out)) out.Fail(blockfile::Error::Invalid);
  if (!out.Commit()) return false;
  SetFilePath(CString(path));
  m_modified = 0;
  return true;
}

bool CGeoGrid::Read(const WCHAR *path) {
  // A plain grid has no magic and reads no file.
  if (m_magic.empty() || !path) return false;
  blockfile::Reader in;
  grxdef_FileHeader header;
  if (!in.Open(path) || !geogrid_ReadHeader(in, m_magic.c_str(), &header)) return false;

  vrx_util::AutoCriticalSection lock(GetLock());
  Reset();
  if (!ReadFile(in, header)) {
    Reset();
    return false;
  }
  SetFilePath(CString(path));
  return ReadExtraSections(in, header);
}

bool CGeoGrid::ReadFile(blockfile::Reader &in, const grxdef_FileHeader &header) {
  m_created = Now();
  SetName(CString(header.name));
  SetDescription(CString(header.description));

  const double version = header.Version();
  const bool v100 = version < blockfile::Version(1, 1);
  const bool cellIndexed = version >= blockfile::Version(1, 2);
  bool haveDefinition = false, haveRecords = false, haveIndices = false;
  uint32_t fileLastUpdate = 0;
  uint32_t fileDataCount = 0;
  uint64_t recordsRead = 0;
  uint64_t indicesRead = 0;
  uint64_t cellsNamed = 0; // index entries other than grxdef_NoCell
  uint32_t cellSize = 0;
  vrx_util::CMemoryMap staging;
  uint8_t *records = nullptr;

  for (size_t i = 0; i < header.directory.Count(); ++i) {
    const blockfile::DirectoryEntry &entry = header.directory[i];
    if (entry.type == grxdef_Definition) {
      if (haveDefinition) return false; // a second definition would drop the cells read
      std::vector<uint8_t> bytes(grxdef_DefinitionSize, 0);
      const uint32_t size = std::min(entry.size, grxdef_DefinitionSize);
      if (!in.ReadAt(entry.offset, bytes.data(), size)) return false;
      platform::ByteReader r(bytes);
      double originE = r.F64();
      double originN = r.F64();
      double interval = r.F64();
      double orientation = r.F64();
      int32_t columns = r.I32();
      int32_t rows = r.I32();
      cellSize = r.U16();
      uint64_t created = r.U64();
      grxdef_DataType types[grxdef_MaxFields];
      for (grxdef_DataType &t : types) t = r.U32();
      fileDataCount = r.U32();
      fileLastUpdate = r.U32();
      // Older records end before the ratio and the stagger.
      double ratio = size >= 194 ? r.F64() : 1.0;
      double stagger = size >= grxdef_DefinitionSize ? r.F64() : 0.0;

      // The definition is checked before any cell: a damaged one gives an error, never a
      // division by zero or a huge allocation.
      if (cellSize == 0 || cellSize % 4 != 0 || cellSize > 4 * grxdef_MaxFields) return false;
      // A grid the writer could not write again is no grid of a file.
      if (!grxdef_CellIndicesFit(columns, rows)) return false;
      const int fieldCount = static_cast<int>(cellSize / 4);
      if (v100) {
        for (int f = 0; f < grxdef_MaxFields; ++f) types[f] = grxdef_NoField;
        types[0] = 0;
        if (fieldCount > 1) types[1] = 3;
      }
      if (!SetGrid(originE, originN, orientation, interval, columns, rows, fieldCount, types, ratio, stagger))
        return false;
      if (!v100) m_created = created;
      if (fileDataCount > uint64_t(uint32_t(columns)) * uint32_t(rows)) return false;
      const uint64_t stagedBytes = uint64_t(fileDataCount) * cellSize;
      if (stagedBytes > in.Size() || stagedBytes > 0xFFFFFFFFull) return false;
      if (stagedBytes) {
        if (!staging.Create(static_cast<uint32_t>(stagedBytes))) return false;
        records = static_cast<uint8_t *>(staging.GetData());
      }
      haveDefinition = true;
    } else if (entry.type == grxdef_CellRecords) {
      if (!haveDefinition || haveRecords) return false;
      haveRecords = true;
      blockfile::ChainReader chain(in, blockfile::kSurfaceChunk,
                                   {.type = grxdef_CellRecords, .itemSize = cellSize,
                                    .entrySize = grxdef_ChunkHeaderSize, .maxItems = fileDataCount - recordsRead},
                                   entry);
      while (chain.Next()) {
        platform::ByteReader items = chain.Items();
        uint8_t *to = records + recordsRead * cellSize;
        for (uint32_t w = 0; w < chain.Count() * (cellSize / 4); ++w) {
          uint32_t word = items.U32();
          memcpy(to + size_t(w) * 4, &word, 4);
        }
        if (!items.Ok()) return false;
        recordsRead += chain.Count();
      }
      if (chain.Failed()) return false;
    } else if (entry.type == grxdef_CellIndices) {
      if (!haveDefinition || haveIndices) return false;
      haveIndices = true;
      const uint64_t cells = uint64_t(uint32_t(m_columns)) * uint32_t(m_rows);
      blockfile::ChainReader chain(in, blockfile::kSurfaceChunk,
                                   {.type = grxdef_CellIndices, .itemSize = 4, .entrySize = grxdef_ChunkHeaderSize},
                                   entry);
      while (chain.Next()) {
        platform::ByteReader items = chain.Items();
        for (uint32_t n = 0; n < chain.Count(); ++n, ++indicesRead) {
          uint32_t value = items.U32();
          if (!items.Ok()) return false;
          if (value == grxdef_NoCell) continue;
          // From 1.02 the k-th index names the cell of the k-th record; before, the k-th entry
          // belongs to cell k and names its record's position.
          uint64_t cell = cellIndexed ? value : indicesRead;
          uint64_t position = cellIndexed ? indicesRead : value;
          if (position >= recordsRead || cell >= cells) return false;
          int column = static_cast<int>(cell / uint32_t(m_rows));
          int row = static_cast<int>(cell % uint32_t(m_rows));
          if (!SetData(column, row, records + position * cellSize)) return false;
          ++cellsNamed;
        }
      }
      if (chain.Failed()) return false;
    }
  }
  if (!haveDefinition) return false;
  // The cells read must be those the definition and the index promise: every record of the
  // data count, an index entry for each record (from 1.02; before, one entry per cell up to
  // the last that has one), and each cell named once. A file that falls short (an index
  // section lost or cut) would otherwise load part of its cells as a success, and the next
  // save would keep the loss.
  if (recordsRead != fileDataCount || (fileDataCount && !haveIndices)) return false;
  if (cellIndexed && indicesRead != recordsRead) return false;
  if (m_dataCount != cellsNamed) return false;
  m_lastCellUpdate = fileLastUpdate;
  m_modified = 0;
  CalcFringes(1);
  return true;
}
