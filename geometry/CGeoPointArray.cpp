/*
 * Wraps a vector of points with a bounding box of their grid positions that is worked out only
 * when asked for. Edits such as push_back or SetAt raise m_dirty; an extent getter that finds it
 * raised runs RecomputeExtents, which stores what Scan returns and lowers the flag. Centroid scans
 * on its own, so it neither reads nor refreshes the cached box. Scanning reads points through
 * their non-const grid getters, so it may convert a point on the way.
 */
#include "geometry/CGeoPointArray.h"

#include <stdexcept>

#include "geometry/CGeo7PTrans.h"

// Minima start far too high and maxima far too low, so the first known coordinate replaces both.
void CGeoPointArray::SeedExtents() {
  m_minEasting = m_minNorthing = m_minElevation = geo_array_extent_min_seed;
  m_maxEasting = m_maxNorthing = m_maxElevation = geo_array_extent_max_seed;
}

CGeoPointArray::CGeoPointArray() : m_dirty(false) { SeedExtents(); }

CGeoPointArray::CGeoPointArray(const CGeoPointArray &other)
    : std::vector<CGeoPoint>(other), m_dirty(other.m_dirty), m_minEasting(other.m_minEasting),
      m_minNorthing(other.m_minNorthing), m_minElevation(other.m_minElevation), m_maxEasting(other.m_maxEasting),
      m_maxNorthing(other.m_maxNorthing), m_maxElevation(other.m_maxElevation) {}

CGeoPointArray &CGeoPointArray::operator=(const CGeoPointArray &other) {
  if (this != &other) {
    std::vector<CGeoPoint>::operator=(other);
    m_dirty = other.m_dirty;
    m_minEasting = other.m_minEasting;
    m_minNorthing = other.m_minNorthing;
    m_minElevation = other.m_minElevation;
    m_maxEasting = other.m_maxEasting;
    m_maxNorthing = other.m_maxNorthing;
    m_maxElevation = other.m_maxElevation;
  }
  return *this;
}

CGeoPointArray &CGeoPointArray::operator=(const std::vector<CGeoPoint> &points) {
  if (&points != static_cast<const std::vector<CGeoPoint> *>(this)) {
    std::vector<CGeoPoint>::operator=(points);
    m_dirty = true;
  }
  return *this;
}

void CGeoPointArray::Copy(const CGeoPointArray &other) {
  if (this != &other) {
    std::vector<CGeoPoint>::operator=(other);
    m_dirty = true;
  }
}

void CGeoPointArray::resize(unsigned int n) {
  std::vector<CGeoPoint>::resize(n);
  m_dirty = true;
}

void CGeoPointArray::clear() {
  std::vector<CGeoPoint>::clear();
  m_dirty = true;
}

void CGeoPointArray::push_back(const CGeoPoint &p) {
  std::vector<CGeoPoint>::push_back(p);
  m_dirty = true;
}

// The flag is raised when the reference is handed out, not when it is written to. Once an extent
// getter has run, fetch the point again before changing it, or the cached box stays as it was.
CGeoPoint &CGeoPointArray::GetAt(int i) {
  if (i < 0)
    throw std::out_of_range("CGeoPointArray: index out of range");
  CGeoPoint &p = at(static_cast<size_t>(i));
  m_dirty = true;
  return p;
}

const CGeoPoint &CGeoPointArray::GetAt(int i) const {
  if (i < 0)
    throw std::out_of_range("CGeoPointArray: index out of range");
  return at(static_cast<size_t>(i));
}

void CGeoPointArray::SetAt(int i, const CGeoPoint &p) { GetAt(i) = p; }

void CGeoPointArray::InsertAt(int i, const CGeoPoint &p) {
  if (i < 0 || static_cast<size_t>(i) > size())
    throw std::out_of_range("CGeoPointArray: insert position out of range");
  insert(begin() + i, p);
  m_dirty = true;
}

// Both operands are widened before the addition, because i + count could overflow an int. A count
// of 0 is accepted and erases nothing.
void CGeoPointArray::RemoveAt(int i, int count) {
  if (i < 0 || count < 0 || static_cast<size_t>(i) + static_cast<size_t>(count) > size())
    throw std::out_of_range("CGeoPointArray: remove range out of range");
  erase(begin() + i, begin() + i + count);
  m_dirty = true;
}

// Plan and elevation are judged separately, so a point of unknown elevation still widens the plan
// box. Points (N 10, E 5, no elevation) and (N 20, E 1, elevation 3) give eastings 1 to 5,
// northings 10 to 20 and elevations 3 to 3.
CGeoPointArray::Extents CGeoPointArray::Scan() {
  Extents x{geo_array_extent_min_seed, geo_array_extent_min_seed, geo_array_extent_min_seed,
            geo_array_extent_max_seed, geo_array_extent_max_seed, geo_array_extent_max_seed};
  for (CGeoPoint &p : static_cast<std::vector<CGeoPoint> &>(*this)) {
    if (p.Ok2DGrid()) {
      const geo_nee &g = p.Grid();
      if (g.easting > x.maxE)
        x.maxE = g.easting;
      if (g.easting < x.minE)
        x.minE = g.easting;
      if (g.northing > x.maxN)
        x.maxN = g.northing;
      if (g.northing < x.minN)
        x.minN = g.northing;
    }
    if (p.Ok3DGrid()) {
      double z = p.Elevation();
      if (z > x.maxZ)
        x.maxZ = z;
      if (z < x.minZ)
        x.minZ = z;
    }
  }
  return x;
}

// Virtual so that a derived class can refresh its own cached values too; an override has to call
// this one, which lowers the flag.
void CGeoPointArray::RecomputeExtents() {
  Extents x = Scan();
  m_minEasting = x.minE;
  m_minNorthing = x.minN;
  m_minElevation = x.minZ;
  m_maxEasting = x.maxE;
  m_maxNorthing = x.maxN;
  m_maxElevation = x.maxZ;
  m_dirty = false;
}

double CGeoPointArray::MinEasting() {
  if (m_dirty)
    RecomputeExtents();
  return m_minEasting;
}

double CGeoPointArray::MinNorthing() {
  if (m_dirty)
    RecomputeExtents();
  return m_minNorthing;
}

double CGeoPointArray::MinElevation() {
  if (m_dirty)
    RecomputeExtents();
  return m_minElevation;
}

double CGeoPointArray::MaxEasting() {
  if (m_dirty)
    RecomputeExtents();
  return m_maxEasting;
}

double CGeoPointArray::MaxNorthing() {
  if (m_dirty)
    RecomputeExtents();
  return m_maxNorthing;
}

double CGeoPointArray::MaxElevation() {
  if (m_dirty)
    RecomputeExtents();
  return m_maxElevation;
}

void CGeoPointArray::GridTransform(CGeo7PTrans &t) {
  for (CGeoPoint &p : static_cast<std::vector<CGeoPoint> &>(*this))
    p.GridTransform(t);
  m_dirty = true;
}

CGeoPoint &CGeoPointArray::Centroid(CGeoPoint &out) {
  out.SetGrid(geo_null, geo_null, geo_null);
  Extents x = Scan();
  // A maximum still at its seed means no point counted, and out stays unknown. Eastings 0, 1 and
  // 10 give 5.
  if (x.maxE != geo_array_extent_max_seed && x.maxN != geo_array_extent_max_seed &&
      x.maxZ != geo_array_extent_max_seed)
    out.SetGrid((x.maxN + x.minN) / 2.0, (x.maxE + x.minE) / 2.0, (x.maxZ + x.minZ) / 2.0);
  return out;
}
