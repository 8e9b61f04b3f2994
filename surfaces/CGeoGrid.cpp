/*
 * Builds a regular raster over a sparse cell store and answers where its points lie and which
 * cells hold data. SetGrid validates and lays down the lattice, caches its sines and cosines and
 * fills one table per axis; positions inside the grid are then the sum of a row entry and a column
 * entry. SetData keeps the store, the data count and the per-line bounds in step, and
 * TrimToPolygon and CalcFringes start from those bounds. After a change of origin or orientation,
 * the cached trigonometry has to be renewed before the tables. CalcFringes works on a perimeter in
 * grid coordinates, whereas SetGrid leaves a world outline.
 */
#include "surfaces/CGeoGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/GeoConstants.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "platform/Time.h"

namespace {

// A double as an int index, truncated toward zero; values beyond the int range (and NaN) are
// held at its ends, so a far-away position gives an index outside any grid instead of an
// undefined conversion.
int ClampToInt(double v) {
  // NaN compares false with both limits below, so without this test it would reach the cast.
  if (std::isnan(v)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

// A value for a float fringe field: the unset value becomes "none", and values beyond the
// float range are held at its ends.
float ToFringe(double v) {
  // The unset value has to be caught before the range tests, which would otherwise treat it as an
  // ordinary number.
  if (geo_is_null(v)) return geo_float_none;
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cell references

CGeoGridCellReferences CGeoGridCellReferences::operator-(const CGeoGridCellReferences &other) const {
  CGeoGridCellReferences result;
  // The order and the repeats of this list survive. The search is linear because the lists are
  // public and need not be sorted, so the cost grows with the product of the two sizes.
  for (const CGeoGridCellReference &r : m_cells)
    if (std::find(other.m_cells.begin(), other.m_cells.end(), r) == other.m_cells.end()) result.m_cells.push_back(r);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Construction

uint64_t CGeoGrid::Now() { return platform::WallClockMilliseconds(); }

// With a unit of 100, 250 ms gives 2 units rounding down and 3 rounding to nearest, while 249 ms
// gives 2 either way. A time at or before the start gives 0, so a clock that was set back cannot
// wrap the unsigned difference.
uint32_t CGeoGrid::ElapsedUnits(uint64_t from, uint64_t to, uint32_t unit, Rounding rounding) {
  if (to <= from || unit == 0) return 0;
  const uint64_t elapsed = to - from;
  uint64_t units = elapsed / unit;
  if (rounding == Rounding::Nearest && 2 * (elapsed % unit) >= unit) ++units; // halves round up
  // In tenths of a second the 32-bit limit is reached after about 13.6 years; later times stay at
  // the limit instead of wrapping to a small count.
  return units > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(units);
}

// The extents are seeded here because Reset leaves them alone.
CGeoGrid::CGeoGrid() : m_created(Now()) {
  m_max = {geo_extent_max_seed, geo_extent_max_seed, geo_extent_max_seed};
  m_min = {geo_extent_min_seed, geo_extent_min_seed, geo_extent_min_seed};
  CGeoGrid::Reset();
}

CGeoGrid::CGeoGrid(double originE, double originN, double orientation, double interval, int columns, int rows,
                   int fieldCount, const grxdef_DataType *fieldTypes, double ratio, double stagger)
    : CGeoGrid() {
  SetGrid(originE, originN, orientation, interval, columns, rows, fieldCount, fieldTypes, ratio, stagger);
}

// The source is not const because the assignment takes its lock as well.
CGeoGrid::CGeoGrid(CGeoGrid &other) : CGeoGrid() { operator=(other); }

CGeoGrid::~CGeoGrid() { CGeoGrid::Reset(); }

void CGeoGrid::Reset() {
  vrx_util::AutoCriticalSection lock(GetLock());
  m_cells.reset();
  m_rowRecords.clear();
  m_colRecords.clear();
  m_rows = m_columns = 0;
  m_perimeter.Reset();
  // The extents and the creation time are deliberately absent from this list of fields: SetGrid
  // renews the extents itself, and m_created goes on serving as the base of the update time.
  m_origin = {geo_null, geo_null, geo_null};
  m_orientation = geo_null;
  m_interval = geo_null;
  m_ratio = 1.0;
  m_stagger = 0.0;
  m_fieldCount = 0;
  m_cellSize = 0;
  for (grxdef_DataType &t : m_fieldTypes) t = grxdef_NoField;
  m_dataCount = 0;
  m_lastCellUpdate = 0;
  m_centreE = m_centreN = 0.0;
  // Sine 0 and cosine 1 describe an unturned grid, so the cached pair stays consistent even though
  // the orientation itself is now unset.
  m_sin = 0.0;
  m_cos = 1.0;
  m_intervalSin = m_intervalCos = m_staggerSin = m_staggerCos = 0.0;
  m_modified = 0;
}

bool CGeoGrid::SetGrid(double originE, double originN, double orientation, double interval, int columns, int rows,
                       int fieldCount, const grxdef_DataType *fieldTypes, double ratio, double stagger) {
  // The arguments are checked in full before Reset, which is what leaves the existing grid
  // untouched when a call is refused.
  if (columns < 1 || rows < 1 || columns > grxdef_MaxDimension || rows > grxdef_MaxDimension) return false;
  if (fieldCount < 1 || fieldCount > grxdef_MaxFields) return false;
  if (!std::isfinite(interval) || interval <= 0.0 || !std::isfinite(ratio) || ratio <= 0.0) return false;
  if (!std::isfinite(originE) || !std::isfinite(originN) || !std::isfinite(orientation) || !std::isfinite(stagger))
    return false;

  Reset();
  vrx_util::AutoCriticalSection lock(GetLock());
  // geo_nee lists northing before easting, the reverse of this method's parameters.
  m_origin = {originN, originE, 0.0};
  m_orientation = orientation;
  m_interval = interval;
  m_ratio = ratio;
  m_stagger = stagger;
  m_columns = columns;
  m_rows = rows;
  m_fieldCount = fieldCount;
  // Without a type array the fields in use get type 0; the slots past fieldCount are marked as
  // holding no field.
  for (int i = 0; i < grxdef_MaxFields; ++i)
    m_fieldTypes[i] = i < fieldCount ? (fieldTypes ? fieldTypes[i] : 0) : grxdef_NoField;
  // Each field takes 4 bytes, so 3 fields make a 12-byte record and the 32-field limit a 128-byte
  // one. Callers of GetData and SetData must supply buffers of this size.
  m_cellSize = 4 * fieldCount;
  // The trigonometry comes first because FillLinePositions further down reads the cached products.
  CacheTrig();
  ComputeCentreOffset();
  m_cells = std::make_unique<vrx_util::Sparse2DArray>(static_cast<unsigned>(m_cellSize), 32u, 128u);

  // ExtentsFromCorners writes northing and easting alone; seeding here also clears the elevation
  // range of an earlier grid.
  m_min = {geo_extent_min_seed, geo_extent_min_seed, geo_extent_min_seed};
  m_max = {geo_extent_max_seed, geo_extent_max_seed, geo_extent_max_seed};
  ExtentsFromCorners();

  geo_nee corners[4];
  ComputeCorners(corners);
  m_perimeter.Set(corners, 4, 1);

  LineRecord none{0, -1, 0.0, 0.0, geo_float_none, geo_float_none, geo_float_none, geo_float_none};
  m_rowRecords.assign(static_cast<size_t>(rows), none);
  m_colRecords.assign(static_cast<size_t>(columns), none);
  // An empty line has low at the line's cell count and high at -1. The min and max in SetData then
  // set both bounds from the first cell stored, and a loop from low to high over an empty line
  // runs zero times.
  for (LineRecord &r : m_rowRecords) r.low = columns;
  for (LineRecord &c : m_colRecords) c.low = rows;
  FillLinePositions();
  // Reset cleared the flag, so it has to be set after the rebuild.
  m_modified = 1;
  return true;
}

// Has to run after a change of orientation, interval or stagger and before FillLinePositions or
// the out-of-range branches of GridEasting and GridNorthing, which use the products.
void CGeoGrid::CacheTrig() {
  m_sin = std::sin(m_orientation);
  m_cos = std::cos(m_orientation);
  m_intervalSin = m_interval * m_sin;
  m_intervalCos = m_interval * m_cos;
  m_staggerSin = m_stagger * m_sin;
  m_staggerCos = m_stagger * m_cos;
}

// The offset is half the cell's diagonal, laid off at the diagonal's bearing. With orientation 0,
// interval 10 and ratio 2 the cell is 10 by 20, the half diagonal about 11.18 and the bearing
// about 26.57 degrees, which gives 5 east and 10 north. One offset serves the whole grid because
// the cells share one shape and orientation.
void CGeoGrid::ComputeCentreOffset() {
  double iy = m_interval * m_ratio;
  double distance = std::sqrt(m_interval * m_interval + iy * iy) / 2.0;
  double bearing = geo_normalised_bearing(m_orientation + std::atan2(1.0, m_ratio));
  m_centreE = distance * std::sin(bearing);
  m_centreN = distance * std::cos(bearing);
}

// The origin, the origin moved rows x iy along the row axis, that point moved columns x
// interval along the column axis, and the origin moved along the column axis.
void CGeoGrid::ComputeCorners(geo_nee corners[4]) const {
  // The full count of rows and columns is used, not the count less one, because a grid point is
  // the first corner of its cell and the outline must take in the last cells. An unturned grid at
  // (0, 0) with 4 columns, 3 rows, interval 10 and ratio 1 has corners (0, 0), (0, 30), (40, 30)
  // and (40, 0) in easting, northing.
  double alongRows = m_rows * m_interval * m_ratio;
  double alongColumns = m_columns * m_interval;
  double colBearing = m_orientation + geo_half_pi;
  corners[0] = m_origin;
  corners[1] = {m_origin.northing + alongRows * std::cos(m_orientation),
                m_origin.easting + alongRows * std::sin(m_orientation), m_origin.elevation};
  corners[2] = {corners[1].northing + alongColumns * std::cos(colBearing),
                corners[1].easting + alongColumns * std::sin(colBearing), m_origin.elevation};
  corners[3] = {m_origin.northing + alongColumns * std::cos(colBearing),
                m_origin.easting + alongColumns * std::sin(colBearing), m_origin.elevation};
}

// Which corner is the lowest or highest depends on the orientation, so all four are compared. The
// result is the upright box around the turned outline.
void CGeoGrid::ExtentsFromCorners() {
  geo_nee corners[4];
  ComputeCorners(corners);
  double minN = geo_extent_min_seed, minE = geo_extent_min_seed;
  double maxN = geo_extent_max_seed, maxE = geo_extent_max_seed;
  for (const geo_nee &c : corners) {
    minN = std::min(minN, c.northing);
    minE = std::min(minE, c.easting);
    maxN = std::max(maxN, c.northing);
    maxE = std::max(maxE, c.easting);
  }
  m_min.northing = minN;
  m_min.easting = minE;
  m_max.northing = maxN;
  m_max.easting = maxE;
}

// Row entries hold absolute positions and column entries offsets from column 0, so rows + columns
// entries serve rows x columns points. The stagger belongs to the row part because it depends on
// the row alone. Unturned, with origin easting 100, interval 10 and stagger 5, point (3, 1) is 105
// from its row plus 30 from its column, easting 135.
void CGeoGrid::FillLinePositions() {
  double iy = m_interval * m_ratio;
  for (size_t r = 0; r < m_rowRecords.size(); ++r) {
    double odd = (r & 1) ? 1.0 : 0.0;
    m_rowRecords[r].easting = m_origin.easting + double(r) * iy * m_sin + odd * m_staggerCos;
    m_rowRecords[r].northing = m_origin.northing + double(r) * iy * m_cos - odd * m_staggerSin;
  }
  for (size_t c = 0; c < m_colRecords.size(); ++c) {
    m_colRecords[c].easting = double(c) * m_intervalCos;
    m_colRecords[c].northing = -double(c) * m_intervalSin;
  }
}

// ---------------------------------------------------------------------------------------------
// Geometry changes

void CGeoGrid::Rotate(double angle) {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (!m_cells) return;
  m_orientation += angle;
  CacheTrig();
  double c = std::cos(angle), s = std::sin(angle);
  // Both new coordinates need both old ones, so these are read before the origin is overwritten. A
  // quarter turn takes a point 10 north of the world origin to 10 east of it, which is the
  // clockwise sense.
  double e = m_origin.easting, n = m_origin.northing;
  m_origin.easting = c * e + s * n;
  m_origin.northing = -s * e + c * n;
  ComputeCentreOffset();
  // The corners are computed from the origin and orientation, so both must have been turned by
  // now.
  ExtentsFromCorners();
  for (int i = 0; i < m_perimeter.GetSize(); ++i) {
    geo_nee v = m_perimeter.GetAt(i).Grid();
    // The same rotation as for the origin, with the terms swapped because northing comes first.
    geo_nee turned{-s * v.easting + c * v.northing, c * v.easting + s * v.northing, v.elevation};
    m_perimeter.SetAt(i, CGeoPoint(turned));
  }
  FillLinePositions();
}

void CGeoGrid::GridTransform(CGeo7PTrans &transformation) {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (!m_cells) return;
  m_orientation += transformation.RotZ();
  CacheTrig();
  transformation.Transform(m_origin);
  ComputeCentreOffset();
  m_perimeter.GridTransform(transformation);
  // Here the extents follow the moved perimeter, not the lattice corners as in Rotate, so a
  // perimeter set by a caller decides them.
  m_max.northing = m_perimeter.MaxNorthing();
  m_max.easting = m_perimeter.MaxEasting();
  m_min.northing = m_perimeter.MinNorthing();
  m_min.easting = m_perimeter.MinEasting();
  FillLinePositions();
}

// ---------------------------------------------------------------------------------------------
// Assignment and comparison

CGeoGrid &CGeoGrid::operator=(CGeoGrid &other) {
  if (&other == this) return *this;
  // Both locks are held for the whole copy, and Reset and SetGrid take this grid's lock again
  // inside it, so the lock must be re-entrant.
  CGeoSurfacePairLock both(*this, other);
  Reset();
  SetName(other.Name());
  SetDescription(other.Description());
  if (other.m_cells &&
      SetGrid(other.m_origin.easting, other.m_origin.northing, other.m_orientation, other.m_interval, other.m_columns,
              other.m_rows, other.m_fieldCount, other.m_fieldTypes, other.m_ratio, other.m_stagger)) {
    *m_cells = *other.m_cells;
    // SetGrid has just built an empty grid, so the count and the line records must be brought over
    // together with the cells; otherwise the bounds would say that no row holds data.
    m_dataCount = other.m_dataCount;
    m_rowRecords = other.m_rowRecords;
    m_colRecords = other.m_colRecords;
    m_created = other.m_created;
    m_lastCellUpdate = other.m_lastCellUpdate;
    // The source's extents may come from a transformed perimeter, so they replace those SetGrid
    // derived from the corners.
    m_max = other.m_max;
    m_min = other.m_min;
    m_centreE = other.m_centreE;
    m_centreN = other.m_centreN;
  }
  m_modified = 1;
  return *this;
}

// The orientation may differ by less than 0.00001 radian, about 1 cm over a kilometre, and a null
// divergence counts as not comparable. Field types and record sizes are not compared, so a caller
// that moves records between two comparable grids must check those itself.
bool CGeoGrid::IsComparable(CGeoGrid &other) {
  if (&other == this) return true;
  CGeoSurfacePairLock both(*this, other);
  double divergence = geo_grid_divergence(m_orientation, other.m_orientation);
  return geo_dist_equal(m_origin.easting, other.m_origin.easting) &&
         geo_dist_equal(m_origin.northing, other.m_origin.northing) && !geo_is_null(divergence) &&
         divergence < 0.00001 && m_columns == other.m_columns && m_rows == other.m_rows &&
         geo_dist_equal(m_interval, other.m_interval) && geo_dist_equal(IntervalY(), other.IntervalY());
}

// ---------------------------------------------------------------------------------------------
// Cells

double CGeoGrid::GridEasting(int column, int row) {
  // Indices outside the grid fall through to the formula, so the lattice extends beyond its edges
  // and the tables are not read out of bounds.
  if (column >= 0 && column < m_columns && row >= 0 && row < m_rows)
    return m_colRecords[column].easting + m_rowRecords[row].easting;
  // The low bit is also set for negative odd rows, so row -1 is staggered like row 1.
  double odd = (row & 1) ? 1.0 : 0.0;
  return m_origin.easting + column * m_intervalCos + row * IntervalY() * m_sin + odd * m_staggerCos;
}

double CGeoGrid::GridNorthing(int column, int row) {
  if (column >= 0 && column < m_columns && row >= 0 && row < m_rows)
    return m_colRecords[column].northing + m_rowRecords[row].northing;
  double odd = (row & 1) ? 1.0 : 0.0;
  return m_origin.northing - column * m_intervalSin + row * IntervalY() * m_cos - odd * m_staggerSin;
}

double CGeoGrid::GridCellCentreEasting(int column, int row) { return GridEasting(column, row) + m_centreE; }
double CGeoGrid::GridCellCentreNorthing(int column, int row) { return GridNorthing(column, row) + m_centreN; }

void *CGeoGrid::Data(int column, int row) { return m_cells ? m_cells->Find(column, row) : nullptr; }

bool CGeoGrid::GetData(int column, int row, void *record) {
  vrx_util::AutoCriticalSection lock(GetLock());
  // InGrid also fails without a cell store, which makes the use of m_cells below valid.
  if (!InGrid(column, row)) return false;
  const void *stored = m_cells->Find(column, row);
  if (!stored) return false;
  // A null record skips the copy, so the call then simply tells whether the cell holds data.
  if (record && m_cellSize > 0) memcpy(record, stored, static_cast<size_t>(m_cellSize));
  return true;
}

bool CGeoGrid::SetData(int column, int row, const void *record) {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (!InGrid(column, row)) return false;
  LineRecord &rowRec = m_rowRecords[row];
  LineRecord &colRec = m_colRecords[column];
  if (record) {
    // Asked before the insert, because overwriting a filled cell must not raise the count again.
    bool had = m_cells->Find(column, row) != nullptr;
    // A failed insert returns before the count, the bounds and the update time are touched.
    if (!m_cells->Insert(column, row, record)) return false;
    if (!had) {
      ++m_dataCount;
      rowRec.low = std::min(rowRec.low, column);
      rowRec.high = std::max(rowRec.high, column);
      colRec.low = std::min(colRec.low, row);
      colRec.high = std::max(colRec.high, row);
    }
  } else {
    if (m_cells->Remove(column, row) && m_dataCount > 0) --m_dataCount;
    // Shrink the bounds of the row, then of the column, towards the cells still holding data.
    // A row or column whose last cell went keeps that cell's index as both bounds.
    int c = column;
    // With data in columns 2, 5 and 9, removing 2 moves low to 5 and removing 9 then moves high to
    // 5. Removing 5 leaves both bounds at 5 although the row is empty, so code that walks from low
    // to high must still test each cell. A row that has held no data has bounds equal to no valid
    // column, so a removal there changes neither.
    if (c == rowRec.low) {
      while (rowRec.low < rowRec.high && !m_cells->Find(rowRec.low, row)) ++rowRec.low;
      c = rowRec.low;
    }
    if (c == rowRec.high)
      while (rowRec.high > rowRec.low && !m_cells->Find(rowRec.high, row)) --rowRec.high;
    int r = row;
    if (r == colRec.low) {
      while (colRec.low < colRec.high && !m_cells->Find(column, colRec.low)) ++colRec.low;
      r = colRec.low;
    }
    if (r == colRec.high)
      while (colRec.high > colRec.low && !m_cells->Find(column, colRec.high)) --colRec.high;
  }
  // Rounding down keeps LastCellUpdate from reporting a moment later than the present.
  m_lastCellUpdate = ElapsedUnits(m_created, Now(), 100);
  m_modified = 1;
  return true;
}

void CGeoGrid::Empty() {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (m_cells) {
    // The bounds are reset even when no cell holds data: a row whose last cell was removed
    // still names that cell.
    if (m_dataCount) m_cells->RemoveAll();
    // The fringes go too, since they were measured from the outermost data that is now gone.
    for (LineRecord &r : m_rowRecords) {
      r.low = m_columns;
      r.high = -1;
      r.fringeLow = r.fringeHigh = r.attributeLow = r.attributeHigh = geo_float_none;
    }
    for (LineRecord &c : m_colRecords) {
      c.low = m_rows;
      c.high = -1;
      c.fringeLow = c.fringeHigh = c.attributeLow = c.attributeHigh = geo_float_none;
    }
    m_dataCount = 0;
  }
  m_modified = 1;
}

void CGeoGrid::IterateAllActiveCells(CellCallback callback, const void *user) {
  vrx_util::AutoCriticalSection lock(GetLock());
  // The callback runs with the lock held, so a slow one keeps other threads out of the locked
  // operations.
  if (m_cells && callback) m_cells->IterateAll(callback, user);
}

void CGeoGrid::Select(const double min[2], const double max[2]) {
  if (!m_cells) return;
  // On a turned grid any corner of the world rectangle can have the lowest or highest column or
  // row, so all four are converted and their range is taken. The result of FindGridCell is ignored
  // because a corner outside the grid is still a valid limit.
  const double corners[4][2] = {{min[0], max[1]}, {max[0], max[1]}, {min[0], min[1]}, {max[0], min[1]}};
  int lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
  for (const auto &corner : corners) {
    int c, r;
    FindGridCell(corner[0], corner[1], c, r);
    lo[0] = std::min(lo[0], c);
    lo[1] = std::min(lo[1], r);
    hi[0] = std::max(hi[0], c);
    hi[1] = std::max(hi[1], r);
  }
  m_cells->Select(lo, hi);
}

void CGeoGrid::IterateAllSelectedCells(CellCallback callback, const void *user) {
  vrx_util::AutoCriticalSection lock(GetLock());
  if (m_cells && callback) m_cells->IterateSelected(callback, user);
}

bool CGeoGrid::IsSelectionDirty() const { return m_cells ? m_cells->IsSelectionDirty() : false; }

void CGeoGrid::SetSelectionDirty(bool dirty) {
  if (m_cells) m_cells->SetSelectionDirty(dirty);
}

int CGeoGrid::MinRowDataIndex(int row) const {
  return row >= 0 && row < m_rows ? m_rowRecords[row].low : m_columns;
}
int CGeoGrid::MaxRowDataIndex(int row) const { return row >= 0 && row < m_rows ? m_rowRecords[row].high : -1; }
int CGeoGrid::MinColDataIndex(int column) const {
  return column >= 0 && column < m_columns ? m_colRecords[column].low : m_rows;
}
int CGeoGrid::MaxColDataIndex(int column) const {
  return column >= 0 && column < m_columns ? m_colRecords[column].high : -1;
}

double CGeoGrid::TotalArea() const {
  // The counts become doubles before they are multiplied; at the largest dimensions their product
  // would overflow an int.
  return double(m_columns) * double(m_rows) * m_interval * m_interval * m_ratio;
}

double CGeoGrid::DataArea() const { return double(m_dataCount) * m_interval * m_interval * m_ratio; }

// ---------------------------------------------------------------------------------------------
// Coordinates and searches

void CGeoGrid::TransformToGrid(double easting, double northing, double &x, double &y) const {
  double dE = easting - m_origin.easting;
  double dN = northing - m_origin.northing;
  // Below this angle the rotation is skipped, which shifts a point 100 km from the origin by at
  // most 0.1 mm. At orientation 90 degrees and interval 10, a point 20 east of the origin gives x
  // = 0 and y = 2, because the row axis then points east. The interval must be set, since both
  // branches divide by it.
  if (std::fabs(m_orientation) > 1e-9) {
    x = (dE * m_cos - dN * m_sin) / m_interval;
    y = (dE * m_sin + dN * m_cos) / m_interval;
  } else {
    x = dE / m_interval;
    y = dN / m_interval;
  }
}

// The inverse of TransformToGrid, with the same angle threshold so that a round trip uses matching
// branches.
void CGeoGrid::TransformFromGrid(double x, double y, double &easting, double &northing) const {
  double d = x * m_interval;
  double e = y * m_interval;
  if (std::fabs(m_orientation) > 1e-9) {
    double rd = m_cos * d + m_sin * e;
    double re = -m_sin * d + m_cos * e;
    d = rd;
    e = re;
  }
  easting = d + m_origin.easting;
  northing = e + m_origin.northing;
}

void CGeoGrid::CalcCellOriginWorld(int column, int row, double &easting, double &northing) const {
  TransformFromGrid(column, row, easting, northing);
}

bool CGeoGrid::FindNearestGridPoint(double easting, double northing, int &column, int &row) const {
  double x, y;
  TransformToGrid(easting, northing, x, y);
  // The fraction carries the sign of v, so exact halves go towards zero on both sides: 2.5 gives
  // 2, 2.6 gives 3, -0.5 gives 0 and -0.6 gives -1. A position up to half an interval before the
  // first grid point therefore still counts as inside.
  auto nearest = [](double v) {
    double t = std::trunc(v);
    double fraction = v - t;
    if (fraction > 0.5) t += 1.0;
    else if (fraction < -0.5) t -= 1.0;
    return ClampToInt(t);
  };
  column = nearest(x);
  row = nearest(y);
  return column >= 0 && column < m_columns && row >= 0 && row < m_rows;
}

void CGeoGrid::FindNearestGridPoint2(geo_nee point, double &easting, double &northing, double &column,
                                     double &row) const {
  int c, r;
  // The in-grid result is dropped, so a position outside the grid yields the lattice point as if
  // the grid went on there. Callers who care must check the indices.
  FindNearestGridPoint(point.easting, point.northing, c, r);
  column = c;
  row = r;
  TransformFromGrid(column, row, easting, northing);
}

bool CGeoGrid::FindGridCell(double easting, double northing, int &column, int &row) {
  double x, y;
  TransformToGrid(easting, northing, x, y);
  // Flooring, unlike truncation, sends -0.3 to -1, so a position just before the first column is
  // not taken for column 0.
  column = ClampToInt(std::floor(x));
  row = ClampToInt(std::floor(y));
  return column >= 0 && column < m_columns && row >= 0 && row < m_rows;
}

void CGeoGrid::FindGridCellsOnPolyline(CGeoPolyLine &line, CGeoGridCellReferences &cells) {
  cells.m_cells.clear();
  if (!m_cells) return;
  double step = m_interval / 2.0;
  double length = line.Length();
  // The negated comparison also rejects a NaN step, and an infinite length would keep the loop
  // below from ending.
  if (!(step > 0.0) || !std::isfinite(length)) return;
  for (uint64_t k = 1;; ++k) {
    // Multiplying by k avoids the rounding that repeated addition would build up, and the minimum
    // makes the last sample fall on the end of the line. With interval 10 and length 12 the
    // samples are at 5, 10 and 12.
    double d = std::min(double(k) * step, length);
    CGeoPoint p;
    line.GridHorzPoint(d, p);
    geo_nee g = p.Grid();
    int c, r;
    if (!geo_is_null(g.northing) && !geo_is_null(g.easting) && FindNearestGridPoint(g.easting, g.northing, c, r)) {
      CGeoGridCellReference ref(c, r);
      // Inserting at the lower bound keeps the list sorted and drops repeats, which are common as
      // neighbouring samples often share a grid point.
      auto at = std::lower_bound(cells.m_cells.begin(), cells.m_cells.end(), ref);
      if (at == cells.m_cells.end() || !(*at == ref)) cells.m_cells.insert(at, ref);
    }
    // A remainder of up to 0.001 gets no sample of its own. Since d is held at the length, the
    // difference reaches zero at the latest and the loop ends.
    if (std::fabs(length - d) <= 0.001) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Perimeter and fringes

void CGeoGrid::SetPerimeter(const CGeoPolyLine &perimeter) { m_perimeter = perimeter; }

int CGeoGrid::SetPerimeter(const geo_nee *points, int count) {
  if (!points || count < 3) return 0;
  std::vector<geo_nee> inGrid(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double x, y;
    TransformToGrid(points[i].easting, points[i].northing, x, y);
    // y goes in as northing and x as easting, so the stored perimeter counts intervals from the
    // grid origin. Elevations stay as given, because CalcFringes interpolates them for the
    // attributes.
    inGrid[i] = {y, x, points[i].elevation};
  }
  m_perimeter.Set(inGrid.data(), count, 1);
  return 1;
}

// The point must be in the same system as the perimeter: world after SetGrid, grid coordinates
// after SetPerimeter with an array of points.
bool CGeoGrid::IsInside(CGeoPoint &point, double tolerance) { return m_perimeter.IsInside(point, tolerance) != 0; }

void CGeoGrid::TrimToPolygon(CGeoPolyLine &polygon, bool keepInside, ProgressCallback progress, void *user) {
  // Taken before the loop because SetData lowers m_dataCount with each removal, which would
  // distort the percentage. With 200 cells and 50 seen, the progress is 25.
  uint32_t total = m_dataCount;
  uint32_t seen = 0;
  if (progress) progress(user, 0.0);
  for (int r = 0; r < m_rows && r < static_cast<int>(m_rowRecords.size()); ++r) {
    if (m_rowRecords[r].high == -1) continue;
    // The bounds may shrink while the row is walked, since SetData adjusts them. That skips no
    // data: a removal concerns the current column, and the high bound falls only when no filled
    // cell lies beyond.
    for (int c = m_rowRecords[r].low; c <= m_rowRecords[r].high; ++c) {
      if (!m_cells || !m_cells->Find(c, r)) continue;
      if (progress && total) progress(user, 100.0 * seen / total);
      ++seen;
      // The centre decides for the whole cell, so a cell cut by the polygon's edge is kept or
      // removed entire.
      CGeoPoint centre(GridCellCentreNorthing(c, r), GridCellCentreEasting(c, r), 0.0);
      bool inside = polygon.IsInside(centre, 0.0) != 0;
      if (inside != keepInside) SetData(c, r, nullptr);
    }
  }
  if (progress) progress(user, 100.0);
}

int CGeoGrid::CalcFringes(int withAttributes) {
  // An open perimeter leaves the fringes from an earlier run in place.
  if (!m_perimeter.IsClosed()) return 0;
  const int n = m_perimeter.GetSize();
  std::vector<geo_nee> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = m_perimeter.GetAt(i).Grid();

  // The first perimeter segment that the ray from q along `bearing` meets within one cell of
  // q gives the fringe: the distance (measured by `distance`) and the interpolated elevation.
  auto scan = [&](const geo_nee &q, double bearing, bool rowScan, double index, float &fringe, float &attribute,
                  double (*distance)(double dataIndex, const geo_nee &x, bool rowScan), double dataIndex) {
    for (int k = 0; k < n; ++k) {
      const geo_nee &a = v[k];
      const geo_nee &b = v[(k + 1) % n];
      double lo = rowScan ? std::min(a.northing, b.northing) : std::min(a.easting, b.easting);
      double hi = rowScan ? std::max(a.northing, b.northing) : std::max(a.easting, b.easting);
      // Both ends count as inside, so a vertex lying exactly on the scan line is not missed
      // between its two segments.
      if (index < lo || index > hi) continue;
      geo_nee x;
      if (!geo_grid_bb_intersect(q, a, bearing, geo_grid_bearing(a, b), x)) continue;
      double d = distance(dataIndex, x, rowScan);
      // Distances count intervals here. With the lowest data in column 3 and a crossing at 2.4, d
      // is 0.6, and at interval 10 the fringe is 6. A crossing on the data side gives a negative
      // fringe, and the negated test also rejects NaN.
      if (!(std::fabs(d) < 1.0)) continue;
      fringe = ToFringe(d * m_interval);
      if (withAttributes) {
        double ab = geo_horz_distSq(a, b);
        double ax = geo_horz_distSq(a, x);
        // The lengths are squared, so the root of their quotient is the fraction along the
        // segment: 4 / 16 gives 0.5, and elevations 100 and 110 then give 105. A segment of zero
        // length takes the elevation of its first point, which avoids a division by zero.
        double z = ab > 0.0 ? a.elevation + (b.elevation - a.elevation) * std::sqrt(ax / ab) : a.elevation;
        attribute = ToFringe(z);
      }
      return;
    }
  };
  // Beyond the low end the distance is data index - crossing; beyond the high end the reverse.
  auto lowDistance = [](double dataIndex, const geo_nee &x, bool rowScan) {
    return dataIndex - (rowScan ? x.easting : x.northing);
  };
  // Neither distance lambda captures anything, which is what lets them convert to the plain
  // function pointer that scan takes.
  auto highDistance = [](double dataIndex, const geo_nee &x, bool rowScan) {
    return (rowScan ? x.easting : x.northing) - dataIndex;
  };

  for (int r = 0; r < static_cast<int>(m_rowRecords.size()); ++r) {
    LineRecord &rec = m_rowRecords[r];
    // Cleared before the scan, because scan writes nothing when no segment qualifies. Without
    // attributes requested, the old ones are cleared as well.
    rec.fringeLow = rec.attributeLow = geo_float_none;
    geo_nee q{double(r), double(rec.low), 0.0};
    // The four passes look west and east along the rows, then south and north along the columns,
    // so each starts at one outermost cell and looks outward.
    scan(q, -geo_half_pi, true, r, rec.fringeLow, rec.attributeLow, lowDistance, rec.low);
  }
  for (int r = 0; r < static_cast<int>(m_rowRecords.size()); ++r) {
    LineRecord &rec = m_rowRecords[r];
    rec.fringeHigh = rec.attributeHigh = geo_float_none;
    geo_nee q{double(r), double(rec.high), 0.0};
    scan(q, geo_half_pi, true, r, rec.fringeHigh, rec.attributeHigh, highDistance, rec.high);
  }
  for (int c = 0; c < static_cast<int>(m_colRecords.size()); ++c) {
    LineRecord &rec = m_colRecords[c];
    rec.fringeLow = rec.attributeLow = geo_float_none;
    geo_nee q{double(rec.low), double(c), 0.0};
    // Column scans put the row index in the northing and the column in the easting, so the ray
    // runs along the column.
    scan(q, geo_pi, false, c, rec.fringeLow, rec.attributeLow, lowDistance, rec.low);
  }
  for (int c = 0; c < static_cast<int>(m_colRecords.size()); ++c) {
    LineRecord &rec = m_colRecords[c];
    rec.fringeHigh = rec.attributeHigh = geo_float_none;
    geo_nee q{double(rec.high), double(c), 0.0};
    scan(q, 0.0, false, c, rec.fringeHigh, rec.attributeHigh, highDistance, rec.high);
  }
  return 1;
}

void CGeoGrid::ResetFringes() {
  for (auto *records : {&m_rowRecords, &m_colRecords})
    for (LineRecord &r : *records) r.fringeLow = r.fringeHigh = r.attributeLow = r.attributeHigh = geo_float_none;
}

// Distances are returned only as a pair: if one end is missing, both come back as geo_null.
// Attributes are handed over as stored, so a missing one shows as geo_float_none and the caller
// must go by the result.
int CGeoGrid::FringeValues(const LineRecord &rec, double &low, double &high, bool attributes) {
  if (attributes) {
    low = rec.attributeLow;
    high = rec.attributeHigh;
    return rec.attributeLow != geo_float_none && rec.attributeHigh != geo_float_none;
  }
  if (rec.fringeLow == geo_float_none || rec.fringeHigh == geo_float_none) {
    low = high = geo_null;
    return 0;
  }
  low = rec.fringeLow;
  high = rec.fringeHigh;
  return 1;
}

int CGeoGrid::GetRowFringeDistances(int row, double &low, double &high) const {
  if (row < 0 || row >= static_cast<int>(m_rowRecords.size())) {
    low = high = geo_null;
    return 0;
  }
  return FringeValues(m_rowRecords[row], low, high, false);
}

int CGeoGrid::GetColFringeDistances(int column, double &low, double &high) const {
  if (column < 0 || column >= static_cast<int>(m_colRecords.size())) {
    low = high = geo_null;
    return 0;
  }
  return FringeValues(m_colRecords[column], low, high, false);
}

int CGeoGrid::GetRowFringeAttributes(int row, double &low, double &high) const {
  // Unlike the distance getters, an invalid row leaves low and high untouched.
  if (row < 0 || row >= static_cast<int>(m_rowRecords.size())) return 0;
  return FringeValues(m_rowRecords[row], low, high, true);
}

int CGeoGrid::GetColFringeAttributes(int column, double &low, double &high) const {
  if (column < 0 || column >= static_cast<int>(m_colRecords.size())) return 0;
  return FringeValues(m_colRecords[column], low, high, true);
}

int CGeoGrid::SetRowFringeDistances(int row, double low, double high) {
  if (row < 0 || row >= static_cast<int>(m_rowRecords.size())) return 0;
  // An unset end is stored as none. Setting a null low and a high of 2.5 succeeds, yet
  // GetRowFringeDistances then returns 0 with both values null.
  m_rowRecords[row].fringeLow = ToFringe(low);
  m_rowRecords[row].fringeHigh = ToFringe(high);
  return 1;
}

int CGeoGrid::SetColFringeDistances(int column, double low, double high) {
  if (column < 0 || column >= static_cast<int>(m_colRecords.size())) return 0;
  m_colRecords[column].fringeLow = ToFringe(low);
  m_colRecords[column].fringeHigh = ToFringe(high);
  return 1;
}

int CGeoGrid::SetRowFringeAttributes(int row, double low, double high) {
  if (row < 0 || row >= static_cast<int>(m_rowRecords.size())) return 0;
  // Values are narrowed to float, so reading them back may give slightly different numbers.
  m_rowRecords[row].attributeLow = ToFringe(low);
  m_rowRecords[row].attributeHigh = ToFringe(high);
  return 1;
}

int CGeoGrid::SetColFringeAttributes(int column, double low, double high) {
  if (column < 0 || column >= static_cast<int>(m_colRecords.size())) return 0;
  m_colRecords[column].attributeLow = ToFringe(low);
  m_colRecords[column].attributeHigh = ToFringe(high);
  return 1;
}
