// The site calibration (localisation): relates WGS84 positions measured by the machines'
// satellite receivers to the site's own grid through calibration points known in both. It owns
// the points, rebuilds the transformation whenever they change (Recompute) and converts single
// positions both ways.
//
// WGS84 to grid: a stereographic projection at the centroid of the points, a rotation about
// the vertical through the centroid by the reference-frame rotation (a seven-parameter
// transformation), a plane similarity (horizontal adjustment) and an inclined plane (vertical
// adjustment). Grid to WGS84 runs the inverse steps in the opposite order. A derived class may
// override the virtual operations to supply its own map projection or geoid; the base class
// treats ellipsoidal heights as elevations.
//
// The object has no lock of its own: its owner serialises access to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoAdjustments.h"
#include "geometry/CGeoStereographic.h"
#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// Flags of a calibration point.
inline constexpr uint32_t geotrans_Horizontal = 0x1;     // takes part in the horizontal adjustment
inline constexpr uint32_t geotrans_Vertical = 0x2;       // takes part in the vertical adjustment
inline constexpr uint32_t geotrans_Selected = 0x8;       // selected
inline constexpr uint32_t geotrans_Excluded = 0x20;      // left out of the adjustments and extents
inline constexpr uint32_t geotrans_WGS84Valid = 0x40;    // the WGS84 position is valid
inline constexpr uint32_t geotrans_FurtherValid = 0x80;  // the further position is filled
inline constexpr uint32_t geotrans_ProjectedValid = 0x100; // the projected position is valid

// One calibration point, exchanged whole with callers.
struct geotrans_CalibrationPoint {
  WCHAR name[33];        // zero-terminated; also the key of the seed point
  WCHAR description[65]; // zero-terminated free text
  geo_llh wgs84;         // measured WGS84 position
  geo_nee local;         // known site grid coordinates
  double further[3];     // a triple the project file keeps for points with flag 0x80
  geo_nee projected;     // grid coordinates of an outside projection (flag 0x100)
  double hResidual;      // plan distance between transformed WGS84 and local position
  double vResidual;      // local elevation minus transformed elevation
  uint32_t flags;
};

enum geotrans_Error : int32_t {
  geotrans_ErrorAllocation = 1, // a part of the transformation could not be allocated
  geotrans_ErrorNoSolution = 2, // an adjustment has no solution
};

class CGeoTransformation {
public:
  CGeoTransformation();
  CGeoTransformation(const CGeoTransformation &) = delete;
  virtual ~CGeoTransformation();

  // -------------------------------------------------------------------------------------------
  // Virtual operations.

  virtual int IsCalibrated();
  // Releases the computed parts and the points; defaults, seed, projection, datum and geoid
  // names and the selection are cleared. The WGS84-system and projection-used flags, the
  // snake-grid file name, the reference-frame rotation and the seven-parameter transformation
  // are kept.
  virtual void Reset();
  // WGS84 to grid; 1 when every step of the chain ran.
  virtual int Forward(const geo_llh &in, geo_nee &out);
  // Grid to WGS84; 1 when the projection's reverse ran.
  virtual int Reverse(const geo_nee &in, geo_llh &out);
  // The stereographic projection's origin; geo_null when not calibrated or without it.
  virtual double OriginEast() const;
  virtual double OriginNorth() const;
  virtual double OriginLat() const;
  virtual double OriginLon() const;
  virtual double GetAvgGridScale(double, double, double);
  virtual double GetAvgBLHScale(double, double, double);
  virtual double HorizontalScale() const;
  // The vertical adjustment's slopes turned into the grid's north and east; 0 and geo_null
  // outputs when not calibrated.
  virtual int GeoidSlopes(double, double, double, double &slopeNorth, double &slopeEast);
  // The orthometric height of a position: its ellipsoidal height in the base class.
  virtual int OrthoHt(const geo_llh &position, double &height);
  virtual void SetReferenceFrameRotation(double rotation);
  virtual int IsWGS84SystemUsed();
  virtual void SetUseWGS84System(bool used);
  virtual int IsProjectionUsed();
  virtual int SetUseProjection(int used);
  virtual int SetGeoidFile(const CString &name, int used);
  virtual int IsGeoidSet() const;
  virtual int IsGeoidUsed() const;
  virtual int SetProjection(const CString &projection, const CString &datum);
  virtual int GetProjectionName(CString &projection, CString &datum);
  virtual void ResetGeoid(int);
  virtual int IsProjectionSet() const;
  virtual CString GetGeoidFileName();
  virtual CString GetGeoidFilePath();
  virtual CString GetGeoidFolder();
  virtual CString GetSnakeGridDataFileName();
  virtual void SetSnakeGridDataFileName(const CString &name);

protected:
  // The vertical adjustment fitted to the vertical points about origin.
  virtual int ComputeVertical(const geo_nee &origin, geotrans_Error *error);

public:
  // -------------------------------------------------------------------------------------------
  // Points. Every change of the points ends in Recompute, whose result is returned.

  int NumberOfPoints() const;
  int NumberOfCalibratedPoints();
  const geotrans_CalibrationPoint *NthPoint(int n);
  int GetNthPoint(int n, geotrans_CalibrationPoint *out) const;
  int AddPoint(const geotrans_CalibrationPoint *point, geotrans_Error *error);
  int SetNthPoint(int n, const geotrans_CalibrationPoint *point, geotrans_Error *error);
  int DeleteNthPoint(int n, geotrans_Error *error);
  // Adds every point of other (a snapshot of them when other is this calibration); 1 unless
  // one AddPoint failed.
  int AddPoints(CGeoTransformation *other);
  void RemoveLocalizationflagsOnPoints();

  // Seed point: index -1 forgets it; otherwise the point gets the WGS84 position and becomes
  // the seed. GetSeedPoint copies it out and returns its index, or -1.
  void SetSeedPoint(int index, const geo_llh &position);
  int GetSeedPoint(geotrans_CalibrationPoint *out);

  // Residuals.
  void GetMaxHResidual(int *index, double *value) const;
  void GetMaxVResidual(int *index, double *value) const;
  double MaxHResidual() const;
  double MaxVResidual() const;
  double NthHResidual(int n);
  double NthVResidual(int n);

  // Partial conversions.
  void HorzForward(const geo_llh &in, geo_nee &out);
  void HorzForward(geo_nee &p);
  void HorzInverse(const geo_nee &in, geo_llh &out);
  void HorzInverse(geo_nee &p);
  double VertForward(const geo_nee &p);
  double VertInverse(const geo_nee &p);

  // Results.
  CGeoStereographic::stereo_Region ProjectionType();
  double HorizontalRotation() const;
  double VerticalHeightAdjustment() const;
  double VerticalSlopeNorth() const;
  double VerticalSlopeEast() const;
  const CGeoStereographic *GetGeoStereographic() const { return m_stereographic.get(); }
  const CGeoHorizontalAdjustment *GetGeoHorizontalAdjustment() const { return m_horizontal.get(); }
  const CGeoVerticalAdjustment *GetGeoVerticalAdjustment() const { return m_vertical.get(); }
  const CGeo7PTrans &GetGeo7PTrans() const { return m_7p; }
  double ReferenceFrameRotation() const { return m_referenceFrameRotation; }

  // Settings.
  double DefaultScale() { return m_defaultScale; }
  double DefaultRotation() { return m_defaultRotation; }
  double DefaultGridGroundScaleFactor() { return m_defaultGridGroundScaleFactor; }
  double DefaultGridGroundElevation() { return m_defaultGridGroundElevation; }
  // Stores both defaults; a calibration of a single point takes them over at once.
  void SetDefaultScaleAndRotation(double scale, double rotation);
  void SetDefaultGridGroundValues(double scaleFactor, double elevation);
  // The default grid-to-ground scale factor, whatever the position.
  double GridGroundScaleFactor(const geo_nee *position);
  CString ProjectionName() { return m_projectionName; }
  CString DatumName() { return m_datumName; }

  // Extents of the local positions of the points that are not excluded.
  double MinEasting() { return m_minEasting; }
  double MaxEasting() { return m_maxEasting; }
  double MinNorthing() { return m_minNorthing; }
  double MaxNorthing() { return m_maxNorthing; }

  // Selection, kept in the order in which points were selected.
  void SelectPoint(int n);
  void DeselectPoint(int n);
  void ClearSelection();
  int NumberOfSelectedPoints();
  const geotrans_CalibrationPoint *Selection(int i);
  // Index of the k-th point (from 1) in point order whose selected flag is set, or -1.
  int GetSelectedPointIndex(int k);
  void SelectVisiblePointsWithinPoly(const geo_nee *, int, int) {}
  void SelectVisiblePoint(geo_nee &, double) {}

  // Rebuilds the transformation from the points: 1 when calibrated or when there is nothing to
  // calibrate (then not calibrated), 0 on failure with the error code set.
  int Recompute(geotrans_Error *error);

  // Copies the points, settings and names of other, then recomputes.
  void operator=(const CGeoTransformation &other);

protected:
  void UpdateSelection();
  void CalculateCentroid(geo_llh &centroid, geo_nee &gridCentroid);
  int ComputeHorizontal(const geo_nee &origin, geotrans_Error *error);
  void ReleaseMemory();

private:
  bool IsPointSelected(int n) const;
  // Index of the first point named like the seed point, or -1.
  int FindSeed() const;
  // True when both plan coordinates of the transformed and known working positions of point
  // i are set.
  bool PlanComplete(int i) const;

  CString m_seedName;
  bool m_wgs84SystemUsed;
  int m_calibrated;
  std::vector<geotrans_CalibrationPoint> m_points;
  std::unique_ptr<CGeoStereographic> m_stereographic;
  std::unique_ptr<CGeoEllipsoid> m_ellipsoid;
  std::unique_ptr<CGeoHorizontalAdjustment> m_horizontal;
  std::unique_ptr<CGeoVerticalAdjustment> m_vertical;
  std::vector<geo_nee> m_transformed; // per point, reduced to the grid centroid
  std::vector<geo_nee> m_known;       // per point, reduced to the grid centroid
  std::vector<int> m_horizontalList;
  std::vector<int> m_verticalList;
  std::vector<int> m_calibratedList;
  double m_minEasting;
  double m_maxEasting;
  double m_minNorthing;
  double m_maxNorthing;
  double m_defaultScale;
  double m_defaultRotation;
  double m_defaultGridGroundScaleFactor;
  double m_defaultGridGroundElevation;
  int m_projectionUsed;
  CString m_projectionName;
  CString m_datumName;
  CString m_geoidFileName;
  CString m_snakeGridFileName;
  int m_geoidUsed;
  double m_referenceFrameRotation;
  CGeo7PTrans m_7p;
  std::vector<int> m_selection; // point indices in selection order
  geo_nee m_gridCentroid;       // grid centroid of the last Recompute (geo_null when none)
};
