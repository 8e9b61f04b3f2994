// The project file reader's working state for one call of CPJXFile::Read (CPJXFileRead.cpp,
// CPJXFileReadSurfaces.cpp): the header's values with the defaults an older version lacks, the
// first block and capacity of every block type, the staged tables of the records that others
// refer to, the result and the error. Nothing of it outlives the call.
//
// Everything taken from the file is checked before it is used: the header's name lengths and
// directory count (the container's header reader), block headers of 18 bytes and of their
// chain's type, chains that stay in the file, do not overlap and do not loop, record sizes
// equal to the staged element's size, record counts equal to the header's counts, and every
// start reference with its count, layer index, triangle index and break-line index. A file
// that fails a check is malformed (error 1).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "project/CPJXFile.h"
#include "project/IProgressStatus.h"
#include "project/PJXFileFormat.h"

class CPJXFile::FileReader {
public:
  FileReader(CPJXFile &project, IProgressStatus *status) : m_p(project), m_status(status) {}
  int Read(const WCHAR *path, pjxfile_Error *error);

private:
  // Block types 0..35.
  static constexpr size_t kTypes = pjxdef_MaxBlockType + 1;

  // One coordinate record: its three components in stored order (easting part, northing
  // part, elevation).
  struct Coord {
    double e, n, z;
  };
  // A text of the string pools, its record in the file's bytes; false when a reference names
  // none or one beyond its pool.
  struct TextRef {
    const uint8_t *record = nullptr;
    uint16_t units = 0; // of the record's field
    explicit operator bool() const { return record != nullptr; }
    // The text: up to its NUL, at most units - 1 (never ending between a surrogate pair's halves).
    std::u16string Str() const;
    // The same into `out` (room for `units` units, NUL-terminated); its length.
    size_t Into(char16_t *out) const;
  };
  // One attribute record, its references resolved.
  struct Attribute {
    TextRef first;
    TextRef second;
    int64_t extFirst = -1;
    uint16_t extCount = 0;
  };
  // Records of one bulk section, as stored.
  struct Table {
    std::vector<uint8_t> bytes;
    uint64_t count = 0;
    uint32_t size = 0;
    const uint8_t *At(uint64_t i) const { return bytes.data() + i * size; }
  };

  // Opening and the header.
  bool ReadHeader();
  void CopyHeaderFields(const WCHAR *path);
  bool CollectDirectory();
  bool FirstBlockPass();

  // Progress.
  void StepIt();
  // Cancel: error 5 and the read stops; else a step. A checkpoint that is not `always` is
  // skipped once the read has failed.
  void Checkpoint(bool always);
  void Fail(pjxfile_Error error);
  bool Ok() const { return m_result == 1; }

  // Chains. Stage reads a bulk section whose records are `size` bytes each; Walk hands every
  // record of a per-record section (of the chain's record size) to `each`, which returns false
  // for a malformed record. Both fail the read on a damaged chain or a number of records
  // other than the header's count (`count`, or none to check when checkCount is false).
  bool Stage(uint16_t type, uint32_t size, Table &out);
  // The records of a bulk section in place, as Stage checks them (`size` 0: the size its blocks
  // give); none when the header counts none.
  bool Records(uint16_t type, uint32_t size, blockfile::ChainRecords &out);
  using RecordFn = std::function<bool(const std::vector<uint8_t> &record)>;
  bool Walk(uint16_t type, bool checkCount, const RecordFn &each);

  // References.
  uint64_t Position(uint16_t type, const blockfile::ItemReference &ref) const;
  // The text of a string reference; none when absent or out of range.
  TextRef Text(const blockfile::ItemReference &ref) const;
  // The pool position of a coordinate reference: false when absent; `bad` when present but
  // out of range.
  bool CoordPosition(const blockfile::ItemReference &ref, uint64_t &position, bool &bad) const;
  // The attribute of a reference: false when absent; `bad` when present but out of range.
  bool AttributeOf(const blockfile::ItemReference &ref, Attribute &out, bool &bad) const;
  // The coordinate at a pool position (CoordPosition).
  Coord CoordAt(uint64_t position) const;
  // The first record of a run of `n` records of the type from a start reference (its type word
  // is not looked at); false when the run does not lie within the `staged` records.
  bool Run(uint16_t type, const blockfile::ItemReference &start, uint64_t n, uint64_t staged, uint64_t &first) const;
  // The texts of an attribute's extended-attribute run, in order (none for an unresolved text).
  std::vector<TextRef> ExtendedTexts(const Attribute &a) const;

  // Sections of the model.
  void ReadCoordinates();
  void ReadStrings();
  void ReadExtendedAttributes();
  void ReadAttributes();
  void ReadQuickCodes();
  void ReadLayers();
  void ReadPoints();
  void ReadFeatureCodes();
  void ReadLabels();
  void ReadBulges();
  void ReadPolylines();
  void ReadRegions();
  // Every section in the file's order, each only while the read is sound.
  void ReadSections();
  // The finishing steps of a read that succeeded.
  void Finish();
  // The end of every read past the first block: the file closed; on failure the project emptied.
  void End();

  // Sections of the surfaces and the site data (CPJXFileReadSurfaces.cpp).
  void ReadTriangles();
  void ReadTins();
  void ReadPlanes();
  void ReadAlignments();
  void ReadGridCells();
  void ReadGrids();
  // The z-grid's settings from its record, as of the file's version.
  void ApplyGridSettings(CGeoZGrid &grid, const pjxdef_Grid &record) const;
  void ReadPatterns();
  void ApplyCalibrationSettings();
  void ReadCalibrationPoints();
  void ReadAlmanac();
  void ReadStations();
  void ApplySeedPoint();
  void ReadConnections();
  void ReadComment();
  // The display state of a surface of a file before 1.18: shown when the current id (an index
  // then) equals the number of surfaces of the kind registered so far.
  uint16_t OldState(uint16_t current, uint16_t registered) const {
    return current == registered ? pjxfile_StateShown : pjxfile_StateHidden;
  }
  // A surface's layer from the file; none when it names no layer.
  uint16_t SurfaceLayer(uint16_t layer) const { return layer < m_p.NumberOfLayers() ? layer : 0xFFFF; }
  // The version test: the file is of this version or later.
  bool Since(uint32_t major, uint32_t minor) const { return m_version >= uint64_t(major) * 100 + minor; }
  bool Floats() const { return !Since(1, 5); }

  CPJXFile &m_p;
  IProgressStatus *m_status;
  blockfile::Reader m_in;
  pjxdef_FileHeader m_h; // with the defaults of the fields the file's version lacks
  uint64_t m_version = 0; // major x 100 + minor
  int m_result = 1;
  pjxfile_Error m_error = pjxfile_NoError;

  std::array<uint32_t, kTypes> m_first{};    // first block, kNoOffset when absent
  std::array<uint32_t, kTypes> m_capacity{}; // records per block of the first block

  // The records others refer to, in the file's bytes.
  std::array<blockfile::ChainRecords, 3> m_coords; // NEZ, HVD, WGS: one pool, in this order
  std::array<uint64_t, 3> m_coordCounts{};
  std::array<blockfile::ChainRecords, 5> m_strings; // types 6..10
  blockfile::ChainRecords m_extended;
  blockfile::ChainRecords m_attributes;
  Table m_bulges, m_triangles, m_breakLines, m_cellIndex, m_cellData, m_holes;
  std::vector<geotrans_CalibrationPoint> m_calibration;
  // The sorted point list as the points read make it (RebuildSortedPointList's pairs), when the
  // points were read.
  bool m_listed = false;
  CPointList::ListLayers m_listLayers;
  CPointList::ListPoints m_listPoints;
};
