// A regular raster laid over the site: a lattice of grid points given by an origin, an
// orientation (the grid bearing of the row axis), an interval along the column axis, a ratio
// of the row spacing to the interval, a stagger of the odd rows and the numbers of columns and
// rows, with a fixed-size record for each cell that holds data. The cells live in a sparse 2-D
// array addressed (column, row), so a grid over a whole site costs memory only where cells
// are set. Per row and per column the grid keeps the range of cells holding data and the
// "fringes": where the perimeter cuts the row or column just beyond its outermost data.
//
// Grid point (c, r), with iy = interval x ratio, s the stagger and d = 1 on odd rows:
//   easting  = E0 + c interval cos t + r iy sin t + d s cos t
//   northing = N0 - c interval sin t + r iy cos t - d s sin t
// With t = 0 columns run east and rows run north. Cell (c, r) has grid point (c, r) as its
// first corner. Grid coordinates (x, y) count intervals (not row spacings) along both axes
// from the origin.
//
// The grid file (.grx) is a block-container file: the 428-byte header, a 202-byte grid
// definition (section 1), and two parallel chains of chunks of at most 1024 items: the cell
// records (section 3) and, for each, the index column x rows + row of its cell (section 2).
// Only a grid whose file magic is set (the z-grid) reads files.
//
// Locking: the grid's lock is the surface lock. SetGrid, Reset, Rotate, GridTransform,
// GetData, SetData, Empty, the iterations and the file operations hold it; an operation on two
// grids holds both, taken in one global order so that two threads working on the same two
// grids in opposite roles cannot deadlock. Accessors, transforms, searches, fringes,
// TrimToPolygon and Select take no grid lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "foundation/CGeoGridCellReference.h"
#include "foundation/Sparse2DArray.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeoPoint;
class CGeo7PTrans;

// The type code of one 4-byte field of a cell record: 0 to 6, 0xFFFF for a slot without a field.
typedef uint32_t grxdef_DataType;
inline constexpr grxdef_DataType grxdef_NoField = 0xFFFF;
inline constexpr int grxdef_MaxFields = 32;

// The grid file's header: the TIN family's 428 bytes, magic "Varnel GRX"; the grid type of a
// z-grid is the format word at byte 24.
typedef blockfile::Header grxdef_FileHeader;
inline constexpr uint32_t grxdef_HeaderSize = 428;
inline constexpr uint32_t grxdef_DefinitionSize = 202;
inline constexpr uint32_t grxdef_ChunkHeaderSize = 12;
inline constexpr uint32_t grxdef_CellsPerChunk = 1024;
// The cell index that belongs to no cell.
inline constexpr uint32_t grxdef_NoCell = 0xFFFFFFFFu;
// Section types.
inline constexpr uint16_t grxdef_Definition = 1;
inline constexpr uint16_t grxdef_CellIndices = 2;
inline constexpr uint16_t grxdef_CellRecords = 3;
// The most columns or rows a grid may have. Each row and column has a record of its own, so
// the bound keeps a damaged dimension from asking for gigabytes. The fuzz build
// (fuzz/CMakeLists.txt) gives a smaller bound: reading a grid takes time in proportion to its
// rows and columns, whatever its cells (at this bound, seconds under the sanitizers), and the
// fuzzer is to spend its time on the file's structure.
#ifdef MC_FUZZ_GRID_DIMENSION
inline constexpr int32_t grxdef_MaxDimension = MC_FUZZ_GRID_DIMENSION;
#else
inline constexpr int32_t grxdef_MaxDimension = 1 << 22;
#endif

// True when every cell of a grid of these dimensions has a 32-bit cell index (column x rows +
// row) below grxdef_NoCell: the grids a file can hold. The writer refuses other grids and the
// reader other definitions.
constexpr bool grxdef_CellIndicesFit(int32_t columns, int32_t rows) {
  return columns >= 1 && rows >= 1 && uint64_t(uint32_t(columns)) * uint32_t(rows) <= 0xFFFFFFFFull;
}

constexpr blockfile::HeaderLayout GrxHeaderLayout(const char *magic) { return blockfile::TinFamilyHeader(magic, 1, 4); }
static_assert(GrxHeaderLayout("Varnel GRX").size == grxdef_HeaderSize && GrxHeaderLayout("Varnel GRX").Fits());
static_assert(8 + 8 + 8 + 8 + 4 + 4 + 2 + 8 + 32 * 4 + 4 + 4 + 8 + 8 == grxdef_DefinitionSize);

// Reads and checks the header of a grid file from the open file: the magic, a name size of 33,
// a directory count of at most 20, the description from version 1.04 on. False for a file
// that is not open or any failed step.
bool geogrid_ReadHeader(blockfile::Reader &file, const char *magic, grxdef_FileHeader *header);
// True when the file is a grid file; name and description then hold the header's (at most 32
// and 64 characters, the description empty below version 1.04).
bool geozgrid_GetInternalName(const WCHAR *path, CString &name, CString &description);

// A list of cell references that its users fill and read directly.
class CGeoGridCellReferences {
public:
  CGeoGridCellReferences() = default;
  CGeoGridCellReferences(const CGeoGridCellReferences &) = default;
  CGeoGridCellReferences &operator=(const CGeoGridCellReferences &) = default;
  // A copy of this list without every reference that is also in other (all its occurrences).
  CGeoGridCellReferences operator-(const CGeoGridCellReferences &other) const;

  std::vector<CGeoGridCellReference> m_cells;
};

class CGeoGrid : public CGeoSurfaceImpl {
  // The project file reader restores the creation and last-update times.
  friend class CPJXFile;

public:
  typedef bool (*CellCallback)(int column, int row, const void *record, const void *user);
  typedef bool (*ProgressCallback)(void *user, double percent);

  // No geometry and no cells; created now.
  CGeoGrid();
  // Created now, then SetGrid with these values.
  CGeoGrid(double originE, double originN, double orientation, double interval, int columns, int rows, int fieldCount,
           const grxdef_DataType *fieldTypes, double ratio = 1.0, double stagger = 0.0);
  // As the default constructor, then assignment.
  CGeoGrid(CGeoGrid &other);
  ~CGeoGrid() override;

  // Makes this grid a copy of other's geometry, cells, bounds, fringes, times and extents,
  // name and description. The file path is not copied, and the perimeter is the lattice's
  // outline.
  CGeoGrid &operator=(CGeoGrid &other);

  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_ZGrid; }
  const WCHAR *GetFileExtension() const override { return u"GRX"; }
  // No geometry, no cells; the creation time, the extents and the identity stay.
  void Reset() override;
  // Turns the origin, the orientation and the perimeter; the cell contents stay as they are.
  void GridTransform(CGeo7PTrans &transformation) override;
  int IsAUsefulSurface() const override { return 1; }

  // The grid file. Read takes the file only when the grid's file magic is set (the z-grid's);
  // on a damaged file the grid is left empty. Write goes through a temporary file, which
  // replaces the target only when everything was written; cellsPerChunk has no effect on the
  // file (chunks hold at most 1024 cells).
  virtual bool Read(const WCHAR *path);
  virtual bool Write(const WCHAR *path, int cellsPerChunk);

  // Grid point and cell centre positions, from the row and column tables.
  virtual double GridEasting(int column, int row);
  virtual double GridNorthing(int column, int row);
  virtual double GridCellCentreEasting(int column, int row);
  virtual double GridCellCentreNorthing(int column, int row);
  // Copies the cell's record (cell size bytes); false without a cell store, outside the grid,
  // or when the cell holds no data.
  virtual bool GetData(int column, int row, void *record);
  // Stores a copy of the record (cell size bytes), or removes the cell's data when record is
  // null; false without a cell store, outside the grid, or when memory runs out.
  virtual bool SetData(int column, int row, const void *record);

  // Sets the geometry and an empty cell store. False, with the grid unchanged, for arguments
  // that give no usable grid: columns or rows outside 1 .. grxdef_MaxDimension, a field count
  // outside 1 .. 32, an interval or ratio that is not a positive finite number, a
  // non-finite origin, orientation or stagger.
  bool SetGrid(double originE, double originN, double orientation, double interval, int columns, int rows,
               int fieldCount, const grxdef_DataType *fieldTypes, double ratio = 1.0, double stagger = 0.0);
  // Turns the grid about the world origin (0, 0), clockwise for a positive angle.
  void Rotate(double angle);
  // Removes every cell's data; the geometry stays.
  void Empty();
  // True when both grids lie on the same lattice: origins, orientation, dimensions, interval
  // and row spacing equal.
  bool IsComparable(CGeoGrid &other);

  void IterateAllActiveCells(CellCallback callback, const void *user);
  // Selects the tiles of the cell store that meet the world rectangle min..max (easting,
  // northing); whole tiles, so the iteration may report cells outside it.
  void Select(const double min[2], const double max[2]);
  void IterateAllSelectedCells(CellCallback callback, const void *user);
  bool IsSelectionDirty() const;
  void SetSelectionDirty(bool dirty);

  void TransformToGrid(double easting, double northing, double &x, double &y) const;
  void TransformFromGrid(double x, double y, double &easting, double &northing) const;
  void CalcCellOriginWorld(int column, int row, double &easting, double &northing) const;
  // The nearest grid point (a fraction of exactly 0.5 does not round away from zero); true
  // when it lies inside the grid. The indices are set in either case.
  bool FindNearestGridPoint(double easting, double northing, int &column, int &row) const;
  void FindNearestGridPoint2(geo_nee point, double &easting, double &northing, double &column, double &row) const;
  // The cell that holds the position; true when it lies inside the grid.
  bool FindGridCell(double easting, double northing, int &column, int &row);
  // The grid points nearest to positions every half interval along the line, in ascending
  // (column, row) order without repeats.
  void FindGridCellsOnPolyline(CGeoPolyLine &line, CGeoGridCellReferences &cells);

  CGeoPolyLine &GetPerimeter() { return m_perimeter; }
  void SetPerimeter(const CGeoPolyLine &perimeter);
  // A perimeter in grid coordinates (for CalcFringes); 0 for fewer than 3 points.
  int SetPerimeter(const geo_nee *points, int count);
  bool IsInside(CGeoPoint &point, double tolerance);
  // Removes the cells whose centres lie inside (keepInside false) or outside the polygon.
  void TrimToPolygon(CGeoPolyLine &polygon, bool keepInside, ProgressCallback progress, void *user);
  int CalcFringes(int withAttributes);
  void ResetFringes();
  int GetRowFringeDistances(int row, double &low, double &high) const;
  int GetColFringeDistances(int column, double &low, double &high) const;
  int GetRowFringeAttributes(int row, double &low, double &high) const;
  int GetColFringeAttributes(int column, double &low, double &high) const;
  int SetRowFringeDistances(int row, double low, double high);
  int SetColFringeDistances(int column, double low, double high);
  int SetRowFringeAttributes(int row, double low, double high);
  int SetColFringeAttributes(int column, double low, double high);

  int NCols() const { return m_columns; }
  int DimensionX() const { return m_columns; }
  int NRows() const { return m_rows; }
  int DimensionY() const { return m_rows; }
  double Interval() const { return m_interval; }
  double IntervalY() const { return m_interval * m_ratio; }
  double ScalarY() const { return m_ratio; }
  double StaggerX() const { return m_stagger; }
  double Orientation() const { return m_orientation; }
  double SinO() const { return m_sin; }
  double CosO() const { return m_cos; }
  double OriginX() const { return m_origin.easting; }
  double OriginY() const { return m_origin.northing; }
  const geo_nee &Origin() const { return m_origin; }
  double MaxNorthing() const { return m_max.northing; }
  double MaxEasting() const { return m_max.easting; }
  double MinNorthing() const { return m_min.northing; }
  double MinEasting() const { return m_min.easting; }
  double TotalArea() const;
  double DataArea() const;
  const grxdef_DataType *DataFields() const { return m_fieldTypes; }
  int DataFieldCount() const { return m_fieldCount; }
  uint32_t DataCount() const { return m_dataCount; }
  int CellSize() const { return m_cellSize; }
  // Milliseconds since 1970-01-01 UTC.
  uint64_t Created() const { return m_created; }
  // The time of the last change of a cell, milliseconds since 1970-01-01 UTC.
  uint64_t LastCellUpdate() const { return m_created + 100ull * m_lastCellUpdate; }
  void SetModifiedFlag(int modified) { m_modified = modified; }
  int IsModified() const { return m_modified; }
  // The lowest and highest column holding data in the row (columns and -1 when none), and the
  // same for rows of a column. Outside the grid: the values of an empty row or column.
  int MinRowDataIndex(int row) const;
  int MaxRowDataIndex(int row) const;
  int MinColDataIndex(int column) const;
  int MaxColDataIndex(int column) const;
  // The file magic that Read accepts: empty for a plain grid.
  const std::string &FileMagic() const { return m_magic; }

  // Milliseconds since 1970-01-01 UTC, from the platform's wall clock.
  static uint64_t Now();
  // How a time becomes a count of units after the grid's creation time.
  enum class Rounding {
    Down,   // a time measured now: never a time that has not been reached yet
    Nearest // a time given by the caller or taken from another grid: re-expressed within half a unit
  };
  // The time from `from` to `to` in units of `unit` milliseconds, clamped to 0 .. 0xFFFFFFFF.
  static uint32_t ElapsedUnits(uint64_t from, uint64_t to, uint32_t unit, Rounding rounding = Rounding::Down);

protected:
  // The stored record or null; the caller holds the lock and passes valid indices.
  void *Data(int column, int row);
  void SetFileMagic(const char *magic) { m_magic = magic; }
  bool HasCells() const { return m_cells != nullptr; }
  bool InGrid(int column, int row) const {
    return m_cells && column >= 0 && column < m_columns && row >= 0 && row < m_rows;
  }
  // The z-grid's own sections: written before the file is committed, read after the grid part
  // was read (under the grid's lock).
  virtual bool WriteExtraSections(blockfile::Writer &out);
  virtual bool ReadExtraSections(blockfile::Reader &in, const grxdef_FileHeader &header);

  geo_nee m_max;
  geo_nee m_min;

private:
  struct LineRecord {
    int low;            // lowest column (row) holding data; the count when none
    int high;           // highest; -1 when none
    double easting;     // row: grid point (0, r); column: offset of column c from column 0
    double northing;
    float fringeLow;    // distance fringe at the low end, geo_float_none when none
    float fringeHigh;
    float attributeLow; // attribute fringe
    float attributeHigh;
  };

  void CacheTrig();
  void ComputeCentreOffset();
  void ComputeCorners(geo_nee corners[4]) const;
  void ExtentsFromCorners();
  void FillLinePositions();
  bool ReadFile(blockfile::Reader &in, const grxdef_FileHeader &header);
  static int FringeValues(const LineRecord &rec, double &low, double &high, bool attributes);

  uint64_t m_created;
  double m_interval;
  double m_ratio;
  double m_stagger;
  double m_orientation;
  geo_nee m_origin;
  int m_columns = 0;
  int m_rows = 0;
  CGeoPolyLine m_perimeter;
  int m_cellSize = 0;
  std::unique_ptr<vrx_util::Sparse2DArray> m_cells;
  uint32_t m_dataCount = 0;
  uint32_t m_lastCellUpdate = 0; // tenths of a second after m_created
  grxdef_DataType m_fieldTypes[grxdef_MaxFields];
  int m_fieldCount = 0;
  double m_sin = 0, m_cos = 1;
  double m_intervalSin = 0, m_intervalCos = 0;
  double m_centreE = 0, m_centreN = 0;
  double m_staggerSin = 0, m_staggerCos = 0;
  std::vector<LineRecord> m_rowRecords;
  std::vector<LineRecord> m_colRecords;
  int m_modified = 0;
  std::string m_magic;
};
