// Evaluates the surface held by a surface holder (CGeoSurface) without the caller knowing its
// kind: the elevation at a position, the intersection of a vertical line or of a tilted axis
// with the surface, and cross-section profiles. For the holder's kind it creates and owns the
// kind's own evaluator (TIN, plane, road, cut/fill TIN or z-grid iterator, from the table of
// kinds in SurfaceKinds.h) and forwards every call to it. It keeps the evaluation settings (an additional vertical offset, the road's
// station reassessment interval, a calculation tolerance and two switches) and passes them
// on; the tolerance and the switches reach an evaluator only through their setters, not
// through Set.
//
// Two re-entrant locks: the evaluation lock is held by Set, Reset, assignment, every
// evaluation, every setter and SelectEntity (so that Set on another thread cannot delete the
// evaluator under them), and between Lock and Unlock; the offset lock guards the offset, so
// that AdditionalOffset can be read while an evaluation runs on another thread.
//
// The holder must outlive its attachment: the evaluator refers to the holder's surface, so a
// caller that resets or re-reads the holder attaches it again with Set. The additional offset
// can be remembered in the registry (value "Last surface offset", 8 bytes, a little-endian
// double, under a key of the local machine).
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/Sync.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeoPoint;
class CGeoSection;
class CGeoSurface;
class CGeoSurfaceEvaluator;

enum geosurf_IntersectionType : int32_t {
  geosurf_Vertical = 0,         // the surface point at the plan position of the point
  geosurf_AlongAxis = 1,        // where an axis through the point, tilted by two angles, meets the surface
  geosurf_ClosestInSection = 2, // the point of the vertical section along the azimuth closest to the point
};

class CGeoSurfaceIterator {
public:
  // Detached; offset 0.0, interval 0xFFFFFFFF, tolerance 0.001 m, both switches off.
  CGeoSurfaceIterator();
  // Attached to the holder with every setting passed on.
  CGeoSurfaceIterator(CGeoSurface *surface, double offset, uint32_t interval, double tolerance, bool extrapolate,
                      bool isolatedOnly);
  // An iterator of its own (its own evaluator) on other's holder with other's settings and key.
  CGeoSurfaceIterator(const CGeoSurfaceIterator &other);
  // Detached, with the key: when it is not empty the offset is read from the registry.
  explicit CGeoSurfaceIterator(const CString &key);
  // Detaches; with a key, stores the offset whether or not a surface was attached.
  virtual ~CGeoSurfaceIterator();
  CGeoSurfaceIterator &operator=(const CGeoSurfaceIterator &other);

  // Attaches the holder (null: detached) and creates the evaluator of its kind with the offset
  // (and, for a road, the reassessment interval).
  void Set(CGeoSurface *surface);
  // Deletes the evaluator and forgets the holder; the settings stay.
  void Reset();
  CGeoSurface *Surface() const;
  geosurf_SurfaceType SurfaceType() const;
  // The evaluator: a CGeoTINIterator (kind 0; for kind 3 the CGeoCutFillTINIterator derived
  // from it), CGeoPlaneIterator, CGeoRoadIterator or CGeoZGridIterator; null when detached.
  void *Child() const;

  void SetAdditionalOffset(double offset);
  double AdditionalOffset() const;
  void SetReassessmentInterval(uint32_t interval);
  uint32_t ReassessmentInterval() const { return m_interval; }
  void SetCalculationTolerance(double tolerance);
  double CalculationTolerance() const { return m_tolerance; }
  // To the TIN evaluator of kind 0 and the road evaluator.
  void EnableExtrapolationBeyondSurfaceExtents(bool on);
  void EnableIsolatedSurfaceRegionOnly(bool on);
  bool UsesIsolatedSurfaceRegionOnly() const { return m_isolatedOnly; }

  // Evaluations: geo_null, or outputs left alone, when there is no evaluator.
  double Elevation(CGeoPoint &point);
  double FastElevation(CGeoPoint &point);
  // The vertical intersection.
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // The intersection of the given type; tiltX and tiltY tilt the axis of geosurf_AlongAxis.
  // Unset inputs to the tilted-axis or closest-in-section types leave the outputs untouched.
  void Intersection(CGeoPoint &point, double azimuth, double tiltX, double tiltY, CGeoPoint &result,
                    double &slopeAlong, double &slopeAcross, geosurf_IntersectionType type);
  // Fills the section, then consolidates it with the tolerance unless that is unset.
  void Section(CGeoSection &section, double tolerance);
  // Roads only: true when the plan line p1-p2 meets the road's centre line (written to p3).
  bool IntersectionHorizontal(CGeoPoint &p1, CGeoPoint &p2, CGeoPoint &p3, bool flag, double *value);
  // TINs (kind 0) only: picking.
  void SelectEntity(geo_nee &position, double radius);

  // The evaluation lock, for a series of evaluations that no Set on another thread may split.
  void Lock() { m_evalLock.Lock(); }
  void Unlock() { m_evalLock.Unlock(); }

private:
  void DeleteEvaluator();
  // The kind's own vertical intersection.
  void Vertical(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);

  CGeoSurfaceEvaluator *m_evaluator = nullptr; // the kind's own, owned
  double m_offset = 0.0;
  uint32_t m_interval = 0xFFFFFFFFu;
  double m_tolerance = 0.001;
  bool m_extrapolate = false;
  bool m_isolatedOnly = false;
  mutable CCriticalSection m_offsetLock;
  CGeoSurface *m_surface = nullptr;
  geosurf_SurfaceType m_kind = geosurf_None;
  CString m_regKey;
  mutable CCriticalSection m_evalLock;
};
