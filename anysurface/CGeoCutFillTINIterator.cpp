#include "anysurface/CGeoCutFillTINIterator.h"

#include "anysurface/CGeoCutFillTIN.h"

CGeoCutFillTINIterator::~CGeoCutFillTINIterator() { m_cutFill = nullptr; }

void CGeoCutFillTINIterator::SetTIN(CGeoCutFillTIN *tin) {
  m_cutFill = tin;
  Set(tin);
}

double CGeoCutFillTINIterator::Separation(CGeoPoint &point) {
  // The TIN the base iterator is attached to: the surface iterator attaches with Set alone.
  CGeoTIN *tin = GetTIN();
  if (!tin) return geo_null;
  uint32_t t = geo_no_index;
  const double z = Elevation(point, &t);
  if (geo_is_null(z) || t == geo_no_index) return geo_null;
  for (uint32_t v : tin->NthTriangle(t)->vertex)
    if (!(tin->NthPoint(v)->flags & geotin_PointInUse)) return geo_null;
  return z;
}
