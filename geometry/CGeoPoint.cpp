/*
 * Keeps one position in up to three forms, grid, WGS84 and an observation from a station, with
 * bits in m_forms telling which are held. A setter replaces the forms, and a getter converts on
 * demand and caches the result. Grid is the middle form: WGS84 and observations are turned into
 * it, and both are computed from it. The station and the transformation are kept as plain
 * pointers, so they must outlive the point and its copies.
 */
#include "geometry/CGeoPoint.h"

#include <cmath>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoTransformation.h"
#include "geometry/GeoFunctions.h"

namespace {

constexpr geo_nee kNullGrid{geo_null, geo_null, geo_null};
constexpr geo_llh kNullWGS84{geo_null, geo_null, geo_null};
constexpr geo_hvd kNullHVD{geo_null, geo_null, geo_null};

} // namespace

void CGeoPoint::Init() {
  m_grid = kNullGrid;
  m_wgs84 = kNullWGS84;
  m_hvd = kNullHVD;
  m_forms = 0;
  m_station = nullptr;
  m_hi = geo_null;
  // A neutral factor, because points observed from this one divide by it.
  m_gridToGround = 1.0;
  m_transformation = nullptr;
  m_hvdStation = nullptr;
}

CGeoPoint::CGeoPoint() { Init(); }

CGeoPoint::CGeoPoint(const geo_nee &grid) {
  Init();
  SetGrid(grid);
}

CGeoPoint::CGeoPoint(double northing, double easting, double elevation) {
  Init();
  SetGrid(northing, easting, elevation);
}

CGeoPoint &CGeoPoint::operator=(const CGeoPoint &other) {
  if (this != &other) {
    m_grid = other.m_grid;
    m_wgs84 = other.m_wgs84;
    m_hvd = other.m_hvd;
    m_forms = other.m_forms;
    m_station = other.m_station;
    m_hi = other.m_hi;
    m_gridToGround = other.m_gridToGround;
    m_transformation = other.m_transformation;
    m_hvdStation = other.m_hvdStation;
  }
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Setters.

void CGeoPoint::SetWGS84(const geo_llh &wgs84) {
  m_wgs84 = wgs84;
  // Assigned, not added, so forms derived from the old position are dropped. The station bit goes
  // too, and the point needs SetStation again before others can be reduced from it.
  m_forms = GEOPT_WGS84;
}

void CGeoPoint::SetWGS84(double latitude, double longitude, double height) {
  SetWGS84(geo_llh{latitude, longitude, height});
}

void CGeoPoint::SetHVD(const geo_hvd &hvd, CGeoPoint &station) {
  m_hvd = hvd;
  // Two pointers, because they can part later: m_station is where the grid form is reduced from,
  // while m_hvdStation is the station m_hvd belongs to, which GetHVD may change.
  m_station = &station;
  m_hvdStation = &station;
  m_forms = GEOPT_HVD;
}

void CGeoPoint::SetHVD(double horizontal, double vertical, double distance, CGeoPoint &station) {
  SetHVD(geo_hvd{horizontal, vertical, distance}, station);
}

void CGeoPoint::SetGridElevation(double elevation) {
  // No conversion is run here, so a point whose grid form has not been computed yet ignores the
  // call.
  if (m_forms & GEOPT_GRID)
    m_grid.elevation = elevation;
}

void CGeoPoint::AdjustGridElevation(double dz) {
  if ((m_forms & GEOPT_GRID) && !geo_is_null(m_grid.elevation))
    m_grid.elevation += dz;
}

void CGeoPoint::SetWGS84Height(double height) {
  if (m_forms & GEOPT_WGS84)
    m_wgs84.height = height;
}

void CGeoPoint::AdjustWGS84Height(double dh) {
  // An unknown height is left unknown rather than turned into a wrong known one.
  if ((m_forms & GEOPT_WGS84) && !geo_is_null(m_wgs84.height))
    m_wgs84.height += dh;
}

void CGeoPoint::SetTransformation(CGeoTransformation &transformation) {
  m_transformation = &transformation;
  // Drops the position as well, so the transformation has to be set before the coordinates.
  m_forms = 0;
}

void CGeoPoint::SetStation(const CGeoPoint &position, double hi) {
  *this = position;
  m_hi = hi;
  m_gridToGround = 1.0;
  if (m_transformation) {
    // The scale factor is looked up at the grid position, so that form must be there first.
    ConvertGrid();
    // An unknown or nearly zero factor leaves the neutral 1.0 in place, since ConvertGrid takes
    // the reciprocal.
    double f = m_transformation->GridGroundScaleFactor(&m_grid);
    if (!geo_is_null(f) && std::fabs(f) >= 0.0005)
      m_gridToGround = f;
  }
  // Added last, after the copy has replaced m_forms. ConvertGrid and GetHVD accept only a station
  // that carries this bit.
  m_forms |= GEOPT_STATION;
}

// ---------------------------------------------------------------------------------------------
// Conversions.

void CGeoPoint::ConvertGrid() {
  if (m_forms & GEOPT_GRID)
    return;
  // From here on the conversion is not tried again until a setter runs: an unknown result is
  // cached as unknown.
  m_forms |= GEOPT_GRID;
  m_grid = kNullGrid;
  // WGS84 is preferred where an observation is held as well.
  if ((m_forms & GEOPT_WGS84) && m_transformation && m_transformation->IsCalibrated()) {
    m_transformation->Forward(m_wgs84, m_grid);
    return;
  }
  // The station must have gone through SetStation before this point's grid form is first asked
  // for, as a null result is kept. Reading the station's grid may convert the station in turn, and
  // the factor is the reciprocal of the one GetHVD passes, because this goes the other way.
  if ((m_forms & GEOPT_HVD) && m_station && (m_station->m_forms & GEOPT_STATION)) {
    const geo_nee &stationGrid = m_station->Grid();
    geo_reduce_obs(m_hvd, stationGrid, m_station->m_hi, m_grid, 1.0 / m_station->m_gridToGround);
  }
}

void CGeoPoint::ConvertWGS84() {
  if (m_forms & GEOPT_WGS84)
    return;
  m_forms |= GEOPT_WGS84;
  m_wgs84 = kNullWGS84;
  // Only a grid form already held is used; nothing here starts ConvertGrid.
  if ((m_forms & GEOPT_GRID) && m_transformation && m_transformation->IsCalibrated())
    m_transformation->Reverse(m_grid, m_wgs84);
}

// ---------------------------------------------------------------------------------------------
// Getters.

geo_nee &CGeoPoint::GetGrid(geo_nee &out) {
  ConvertGrid();
  out = m_grid;
  return out;
}


double CGeoPoint::WGS84Lat() {
  ConvertWGS84();
  return m_wgs84.latitude;
}

double CGeoPoint::WGS84Lon() {
  ConvertWGS84();
  return m_wgs84.longitude;
}

double CGeoPoint::WGS84Hgt() {
  ConvertWGS84();
  return m_wgs84.height;
}

geo_llh &CGeoPoint::GetWGS84(geo_llh &out) {
  ConvertWGS84();
  out = m_wgs84;
  return out;
}

const geo_llh &CGeoPoint::WGS84() {
  ConvertWGS84();
  return m_wgs84;
}

geo_hvd &CGeoPoint::GetHVD(geo_hvd &out, CGeoPoint *station) {
  // A held observation answers for the station it belongs to; for another station it is
  // computed anew from the grid form (which is secured first, since a given observation may
  // be what the grid form comes from).
  if ((m_forms & GEOPT_HVD) && (station == nullptr || station == m_hvdStation)) {
    out = m_hvd;
    return out;
  }
  bool known = Ok3DGrid();
  // Cleared before the new computation, so a missing station or elevation gives nulls and not the
  // observation of another station.
  m_forms &= ~GEOPT_HVD;
  m_hvd = kNullHVD;
  m_hvdStation = nullptr;
  if (known && station && (station->m_forms & GEOPT_STATION)) {
    m_forms |= GEOPT_HVD;
    m_hvdStation = station;
    geo_calc_obs(station->Grid(), station->HI(), Grid(), 0.0, m_hvd, station->m_gridToGround);
  }
  out = m_hvd;
  return out;
}

const geo_hvd &CGeoPoint::HVD(CGeoPoint *station) {
  // The member itself is the output, so the copy that ends GetHVD assigns m_hvd to itself.
  GetHVD(m_hvd, station);
  return m_hvd;
}

int CGeoPoint::Is2DGridEqual(CGeoPoint &other, double tol) {
  if (!Ok2DGrid() || !other.Ok2DGrid())
    return 0;
  // The comparison is strict, so with a tol of 0 even identical points are not equal.
  return geo_horz_dist(m_grid, other.m_grid) < tol ? 1 : 0;
}

int CGeoPoint::Is3DGridEqual(CGeoPoint &other, double tol) {
  if (!Ok3DGrid() || !other.Ok3DGrid())
    return 0;
  return geo_slope_dist(m_grid, other.m_grid) < tol ? 1 : 0;
}

void CGeoPoint::GridTransform(CGeo7PTrans &t) {
  // All three coordinates go into the transformation, so a point without a known elevation stays
  // where it is.
  if (Ok3DGrid())
    t.Transform(m_grid);
}

void CGeoPoint::GridUntransform(CGeo7PTrans &t) {
  if (Ok3DGrid())
    t.Untransform(m_grid);
}
