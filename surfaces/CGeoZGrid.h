// The elevation grid: a grid surface whose cell record holds an elevation, flags, an update
// time and two values kept for the caller, plus the colour settings with which the host draws
// it. Machines record as-built elevations into it cell by cell; two z-grids on the same
// lattice can be merged or compared for volumes.
//
// Cell record, five 4-byte fields (20 bytes):
//   0  f32  elevation; geo_float_none when none
//   1  u32  flags
//   2  u32  a value kept for the caller
//   3  u32  update time in hundredths of a second after the grid's creation time
//   4  f32  a value kept for the caller; geo_float_none when none
// Update times are computed in 64 bits and stored clamped to 0 .. 0xFFFFFFFF hundredths, so
// "more recent wins" holds beyond the 49.7 days a 32-bit count of milliseconds would last.
//
// The grid file of a z-grid adds section 10 (colour settings, 24 bytes) and, for grid type 7,
// section 12 (the type-7 settings, 36 bytes); the grid type is the header's word at byte 24.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/WinTypes.h"
#include "surfaces/CGeoGrid.h"

// The kind of data a z-grid records; the project uses 0 to 4 and 6, type 7 has its own cell
// field codes and section 12.
typedef uint32_t geogrid_GridType;

// How Merge settles a cell that both grids hold.
enum geogrid_MergeType : uint32_t {
  geogrid_MergeMostRecent = 0, // the more recently updated cell wins
  geogrid_MergeHighest = 1,    // the higher elevation wins
  geogrid_MergeLowest = 2,     // the lower elevation wins
  // any other value changes only the cells the target lacks
};

// The z-grid's settings kept by the project file (128 bytes packed: 11 doubles, three u16,
// 4 doubles, one u16).
struct geozgrid_ProjectSettings {
  double values1[11] = {};
  uint16_t words1[3] = {};
  double values2[4] = {};
  uint16_t word2 = 0;

  static constexpr size_t kPackedSize = 11 * 8 + 3 * 2 + 4 * 8 + 2;
  void Write(platform::ByteWriter &w) const;
  void Read(platform::ByteReader &r);
  bool operator==(const geozgrid_ProjectSettings &) const = default;
};
static_assert(geozgrid_ProjectSettings::kPackedSize == 128);

inline constexpr uint32_t zgrid_CellSize = 20;
inline constexpr uint16_t zgrid_ColourSection = 10;
inline constexpr uint16_t zgrid_Type7Section = 12;
inline constexpr uint32_t zgrid_ColourRecordSize = 24;
inline constexpr uint32_t zgrid_Type7RecordSize = 36;

class CGeoZGrid : public CGeoGrid {
public:
  CGeoZGrid();
  // The grid part as the grid's copy; colour settings, type-7 settings, band widths and
  // colours copied; colour lists empty, project settings zero, grid type 1.
  CGeoZGrid(CGeoZGrid &other);
  ~CGeoZGrid() override;
  // The grid's assignment, then every setting, the colour lists, the project settings and the
  // grid type.
  CGeoZGrid &operator=(CGeoZGrid &other);

  // The grid's Reset, and the project settings become zero; grid type and colours stay.
  void Reset() override;
  void GridTransform(CGeo7PTrans &transformation) override;
  int IsAUsefulSurface() const override { return DataCount() != 0; }
  bool Read(const WCHAR *path) override;
  bool Write(const WCHAR *path, int cellsPerChunk) override;
  // The grid's SetData; a stored elevation widens the elevation extents (removals never
  // narrow them).
  bool SetData(int column, int row, const void *record) override;

  void SetType(geogrid_GridType type) { m_gridType = type; }
  geogrid_GridType GetType() const { return m_gridType; }
  // SetGrid with the five fields of the grid type.
  bool SetGrid(double originE, double originN, double orientation, double interval, int columns, int rows,
               double ratio = 1.0, double stagger = 0.0);

  // The cell's fields (each output may be null); update time in milliseconds since 1970. False
  // outside the grid or without data (then elevation and value4 none, the others 0).
  bool GetValue(int column, int row, float *elevation, unsigned int *flags, unsigned int *value2,
                unsigned long long *updateTime, float *value4);
  // Stores {elevation none, 0, 0, now, none} with every non-null input replacing its field.
  bool SetValue(int column, int row, const float *elevation, const unsigned int *flags, const unsigned int *value2,
                const unsigned long long *updateTime, const float *value4);

  // The cell's elevation, or geo_null without one.
  double GridElevation(int column, int row);
  geo_nee GridCellCentreNEZ(int column, int row);
  // Milliseconds since 1970, 0 without a record.
  unsigned long long GridCellUpdateTime(int column, int row);
  unsigned int GridFlags(int column, int row);
  // The elevation extents, geo_null while no cell holds data.
  double MaxElevation() const;
  double MinElevation() const;

  typedef bool (*ProgressCallback)(void *user, double percent);
  // Takes the cells of other into this grid (both on the same lattice, else nothing happens).
  void Merge(CGeoZGrid *other, geogrid_MergeType type, ProgressCallback progress, void *user);
  // Reset, then this grid = grids[0] merged with each further grid in turn.
  void Merge(std::vector<CGeoZGrid *> grids, geogrid_MergeType type, ProgressCallback progress, void *user);
  // Areas and volumes where this grid lies above and below other; factor scales the volume
  // above. False when the grids are not comparable.
  bool CalcVolumeDifferences(CGeoZGrid *other, CGeoSurfaceComparison &result, double factor,
                             ProgressCallback progress, void *user);

  // Settings kept for the host and the project file.
  double m_colourSettingA = 0.0;
  double m_colourSettingB = 1.0;
  double m_colourSettingC = 0.0;
  double m_type7Settings[4] = {0.0, 0.0, geo_null, geo_null};
  std::vector<COLORREF> m_colourLists[3];
  double m_bandWidths[2] = {0.06096, 0.01524};
  COLORREF m_colours[11] = {};
  geozgrid_ProjectSettings m_projectSettings;

protected:
  void ResetColoring();
  bool WriteExtraSections(blockfile::Writer &out) override;
  bool ReadExtraSections(blockfile::Reader &in, const grxdef_FileHeader &header) override;

private:
  void CopySettings(const CGeoZGrid &other);

  geogrid_GridType m_gridType = 1;
};
