#include "roads/CGeoRoadIterator.h"

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"

using vrx_util::AutoCriticalSection;

CGeoRoadIterator::CGeoRoadIterator() = default;

CGeoRoadIterator::CGeoRoadIterator(CGeoRoad *road) { Set(road); }

CGeoRoadIterator::~CGeoRoadIterator() = default;

void CGeoRoadIterator::Set(CGeoRoad *road) { m_road = road; }

double CGeoRoadIterator::Elevation(CGeoPoint &) {
  if (!m_road) return geo_null;
  AutoCriticalSection lock(m_road->GetLock());
  return geo_null;
}

void CGeoRoadIterator::Intersection(CGeoPoint &, double, CGeoPoint &result, double &, double &) {
  result.SetGrid(geo_null, geo_null, geo_null);
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
}

georoad_HorizontalIntersectionError CGeoRoadIterator::IntersectionHorizontal(CGeoPoint &, CGeoPoint &, CGeoPoint &,
                                                                             bool, double *) {
  if (!m_road) return georoad_HorizNoPosition;
  AutoCriticalSection lock(m_road->GetLock());
  return georoad_HorizNoPosition;
}

void CGeoRoadIterator::Section(CGeoSection &) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
}

void CGeoRoadIterator::GenerateCenterlinePoints(CGeoPointArray &points, double, bool, int (*)(void *, double),
                                                void *) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  points.clear();
}

bool CGeoRoadIterator::GenerateTin(CGeoTIN *tin, double, double, double tolerance, int (*)(void *, double), void *) {
  if (!m_road || !tin) return false;
  AutoCriticalSection lock(m_road->GetLock());
  m_tolerance = tolerance;
  tin->Reset();
  // A road without elements cannot be evaluated: nothing to triangulate.
  return false;
}
