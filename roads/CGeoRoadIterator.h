// Evaluates a road (CGeoRoad) as a surface: elevations and slopes under a plan position,
// cross-sections, the points of the centre line and the road's TIN.
//
// While the road model has no elements, the evaluator answers as for a position off the
// road: elevations unset, no intersection, empty sections, point lists and TINs. The settings
// are kept, so that a caller's configuration reaches the evaluator unchanged.
//
// The evaluator does not own its road, which must outlive the binding. Its evaluations hold
// the road's surface lock; one thread uses an evaluator at a time.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"

class CGeoPoint;
class CGeoPointArray;
class CGeoRoad;
class CGeoSection;
class CGeoTIN;

// The result of a plan intersection with the road.
enum georoad_HorizontalIntersectionError : int32_t {
  georoad_HorizNoPosition = 0,    // the point has no station, offset, elevation difference, azimuth or grade
  georoad_HorizNoSurface = 1,     // the template has no surface there, or no element at the offset
  georoad_HorizOutsideRoad = 2,   // the station lies outside the templated stations
  georoad_HorizFound = 3,         // found; the result points are written
};

class CGeoRoadIterator {
public:
  // No road; offset 0, tolerance 0.0001 m, reassessment never, extrapolation on, the two
  // isolated-region switches off.
  CGeoRoadIterator();
  // The same settings, bound to the road.
  explicit CGeoRoadIterator(CGeoRoad *road);
  CGeoRoadIterator(const CGeoRoadIterator &other) = default;
  CGeoRoadIterator &operator=(const CGeoRoadIterator &other) = default;
  virtual ~CGeoRoadIterator();

  void Set(CGeoRoad *road);
  CGeoRoad *Surface() const { return m_road; }

  // Settings.
  void SetAdditionalOffset(double offset) { m_offset = offset; }
  double AdditionalOffset() const { return m_offset; }
  // The interval in milliseconds after which the current station is found again from
  // scratch; 0xFFFFFFFF: never.
  void ForceStationReassessment(uint32_t interval) { m_reassessmentInterval = interval; }
  void SetCalculationTolerance(double tolerance) { m_tolerance = tolerance; }
  double CalculationTolerance() const { return m_tolerance; }
  void EnableExtrapolationBeyondRoadExtents(bool on) { m_extrapolate = on; }
  bool IsExtrapolationBeyondRoadExtentsEnabled() const { return m_extrapolate; }
  void ExtendGradeBeyondIsolatedRegion(bool on) { m_extendGrade = on; }
  void EnableIsolatedSurfaceRegionOnly(bool on) { m_isolatedOnly = on; }
  bool UseIsolatedSurfaceRegionOnly() const { return m_isolatedOnly; }

  // The road's elevation at the point's plan position plus the additional offset; geo_null
  // when the point is off the road (always, while roads have no elements).
  double Elevation(CGeoPoint &point);
  // result: the road point under `point`, its grid form unset when there is none; the slope
  // angles along `azimuth` and across it are written only when the point was found.
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // The plan intersection of a line with the road's centre line; georoad_HorizFound (3) when
  // found and written to p3.
  georoad_HorizontalIntersectionError IntersectionHorizontal(CGeoPoint &p1, CGeoPoint &p2, CGeoPoint &p3, bool flag,
                                                             double *value);
  // Fills the section's profile from the road between its end points (nothing off the road).
  void Section(CGeoSection &section);
  // Empties `points` and fills it with centre-line points every `interval` metres.
  void GenerateCenterlinePoints(CGeoPointArray &points, double interval, bool flag, int (*callback)(void *, double),
                                void *user);
  // Empties `tin` (its Reset) and fills it with the road's TIN between the two stations
  // (geo_null: the road's own first or last station); true when a TIN was generated.
  bool GenerateTin(CGeoTIN *tin, double startStation, double endStation, double tolerance,
                   int (*callback)(void *, double), void *user);

private:
  CGeoRoad *m_road = nullptr;
  double m_offset = 0.0;
  uint32_t m_reassessmentInterval = 0xFFFFFFFFu;
  double m_tolerance = 0.0001;
  bool m_extrapolate = true;
  bool m_extendGrade = false;
  bool m_isolatedOnly = false;
};
