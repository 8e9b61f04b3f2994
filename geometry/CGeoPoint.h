// One position held in up to three forms at once: grid, WGS84 and an observation from an
// instrument station. The point remembers which forms are valid and converts lazily between
// them: WGS84 becomes grid through the site calibration attached to the point, an observation
// becomes grid through the station it was measured from, and a grid position becomes WGS84 or
// an observation on request. Converted values are cached (possibly as unknown, geo_null) until
// a setter runs, so the getters are not const and a point belongs to one thread at a time.
//
// The point owns nothing: the station and the calibration it refers to must outlive it.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"

class CGeoTransformation;
class CGeo7PTrans;

// Bits of the mask of valid forms.
inline constexpr uint64_t GEOPT_GRID = 0x01;    // the grid form is held (given or converted)
inline constexpr uint64_t GEOPT_WGS84 = 0x08;   // the WGS84 form is held (given or converted)
inline constexpr uint64_t GEOPT_HVD = 0x10;     // the observation form is held (given or computed)
inline constexpr uint64_t GEOPT_STATION = 0x20; // prepared as an instrument station by SetStation

class CGeoPoint {
public:
  CGeoPoint();
  explicit CGeoPoint(const geo_nee &grid);
  CGeoPoint(double northing, double easting, double elevation);
  CGeoPoint(const CGeoPoint &other) = default;
  CGeoPoint &operator=(const CGeoPoint &other);
  virtual ~CGeoPoint() = default;

  // Setters: each makes its form the only valid one.
  void SetGrid(const geo_nee &grid) {
    m_grid = grid;
    m_forms = GEOPT_GRID;
  }
  void SetGrid(double northing, double easting, double elevation) { SetGrid(geo_nee{northing, easting, elevation}); }
  void SetWGS84(const geo_llh &wgs84);
  void SetWGS84(double latitude, double longitude, double height);
  // An observation measured from station (which must outlive this point).
  void SetHVD(const geo_hvd &hvd, CGeoPoint &station);
  void SetHVD(double horizontal, double vertical, double distance, CGeoPoint &station);
  // Only while the grid form is held; nothing is converted.
  void SetGridElevation(double elevation);
  // Only while the grid form is held and its elevation is known.
  void AdjustGridElevation(double dz);
  // Only while the WGS84 form is held.
  void SetWGS84Height(double height);
  // Only while the WGS84 form is held and its height is known: an unknown height stays unknown.
  void AdjustWGS84Height(double dh);
  // Attaches the calibration and invalidates every form: attach before setting a WGS84 form.
  void SetTransformation(CGeoTransformation &transformation);
  // Makes this point a copy of position prepared as an instrument station with instrument
  // height hi; the grid-to-ground factor comes from the attached calibration.
  void SetStation(const CGeoPoint &position, double hi);

  // Grid form (converted from WGS84 or from an observation on first read).
  const geo_nee &Grid() {
    if (!(m_forms & GEOPT_GRID)) ConvertGrid();
    return m_grid;
  }
  double Northing() { return Grid().northing; }
  double Easting() { return Grid().easting; }
  double Elevation() { return Grid().elevation; }
  geo_nee &GetGrid(geo_nee &out);

  // WGS84 form (converted from the grid form on first read).
  double WGS84Lat();
  double WGS84Lon();
  double WGS84Hgt();
  geo_llh &GetWGS84(geo_llh &out);
  const geo_llh &WGS84();

  // Observation form from station (prepared with SetStation). A form held for one station is
  // computed anew when another station is asked for; a null station takes the form as held.
  geo_hvd &GetHVD(geo_hvd &out, CGeoPoint *station);
  const geo_hvd &HVD(CGeoPoint *station);

  double HI() const { return m_hi; }
  double GridToGroundScalar() const { return m_gridToGround; }
  // The mask of valid forms (GEOPT_*).
  uint64_t GetForms() const { return m_forms; }
  CGeoTransformation *GetTransformation() const { return m_transformation; }

  bool Ok2DGrid() { return !geo_is_null(Grid().northing) && !geo_is_null(m_grid.easting); }
  bool Ok3DGrid() { return Ok2DGrid() && !geo_is_null(m_grid.elevation); }
  // 1 when both points have a known plan (3-D) position less than tol apart, else 0.
  int Is2DGridEqual(CGeoPoint &other, double tol);
  int Is3DGridEqual(CGeoPoint &other, double tol);

  // Moves the grid form when all three grid coordinates are known; the mask is not changed.
  void GridTransform(CGeo7PTrans &t);
  void GridUntransform(CGeo7PTrans &t);

private:
  void ConvertGrid();
  void ConvertWGS84();
  void Init();

  geo_nee m_grid;
  geo_llh m_wgs84;
  geo_hvd m_hvd;
  uint64_t m_forms;
  CGeoPoint *m_station;                 // station of a given observation form; not owned
  double m_hi;                          // instrument height when this point is a station
  double m_gridToGround;                // grid-to-ground factor when this point is a station
  CGeoTransformation *m_transformation; // site calibration; not owned
  const CGeoPoint *m_hvdStation;        // the station the held observation form belongs to
};
