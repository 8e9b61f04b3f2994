/*
 * Answers whether a position lies inside a TIN ring by counting the sides crossed east of it,
 * looking up only the sides listed for the position's northing band. Inside makes a ring's bands
 * on demand through Make and caches them by ring kind and number; BandOf serves both the filing
 * and the lookup, so the two agree. One mutex guards the cache. Small rings, and tests for which
 * memory ran out, look at every side instead.
 */
#include "surfaces/TinRingIndex.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "surfaces/CGeoTIN.h"

// Inside recognises stale bands only by array addresses and sizes, so coordinates or indices
// changed in place go unnoticed unless this is called.
void TinRingIndex::Invalidate() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_rings[0].clear();
  m_rings[1].clear();
}

uint32_t TinRingIndex::BandOf(const Bands &b, double northing) const {
  // Monotone in the northing, so a side between two northings reaches every band between
  // theirs.
  const double x = std::floor((northing - b.minNorthing) * b.scale);
  // Catches NaN as well as northings at or below the minimum; a scale of 0 puts everything in band
  // 0.
  if (!(x > 0)) return 0;
  // Compared as doubles before the cast, which would be undefined for a value too large; the
  // maximum northing itself lands here.
  if (x >= static_cast<double>(b.bands - 1)) return b.bands - 1;
  return static_cast<uint32_t>(x);
}

void TinRingIndex::Make(Bands &b, const geotin_Polygon &ring, const geotin_Point *points, uint32_t pointCount) {
  b = Bands{};
  b.ringPoints = ring.ringPoints;
  b.ringSize = ring.ringSize;
  b.points = points;
  b.pointCount = pointCount;
  const uint32_t n = ring.ringSize;
  // A ring naming a missing point stays invalid but keeps its key, so Inside rejects it without
  // rescanning until the key or point count changes.
  for (uint32_t k = 0; k < n; ++k)
    if (ring.ringPoints[k] >= pointCount) return;
  b.valid = true;
  b.minNorthing = b.maxNorthing = points[ring.ringPoints[0]].northing;
  for (uint32_t k = 1; k < n; ++k) {
    b.minNorthing = std::min(b.minNorthing, points[ring.ringPoints[k]].northing);
    b.maxNorthing = std::max(b.maxNorthing, points[ring.ringPoints[k]].northing);
  }
  const double height = b.maxNorthing - b.minNorthing;
  // As many bands as sides, fewer where the sides would be listed in too many bands.
  for (uint32_t bands = n; bands >= 1; bands /= 2) {
    b.bands = bands;
    b.scale = height > 0 ? bands / height : 0;
    if (!std::isfinite(b.scale)) b.scale = 0;
    b.start.assign(static_cast<size_t>(bands) + 1, 0);
    uint64_t total = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const double n1 = points[ring.ringPoints[k]].northing, n2 = points[ring.ringPoints[(k + 1) % n]].northing;
      const uint32_t lo = BandOf(b, std::min(n1, n2)), hi = BandOf(b, std::max(n1, n2));
      total += hi - lo + 1;
      // A side reaching bands 2 to 4 adds one at 2 and takes one off at 5; unsigned wraparound
      // cancels out in the running sum.
      ++b.start[lo];
      --b.start[hi + 1 < bands ? hi + 1 : bands];
    }
    if (total > 8ull * n + 64 && bands > 1) continue;
    // Counts per band from the differences, then the positions.
    uint32_t running = 0;
    std::vector<uint32_t> count(bands);
    for (uint32_t k = 0; k < bands; ++k) count[k] = running += b.start[k];
    uint32_t at = 0;
    // Counts 2, 0, 3 become starts 0, 2, 2, with 5 as the end.
    for (uint32_t k = 0; k < bands; ++k) {
      b.start[k] = at;
      at += count[k];
    }
    b.start[bands] = at;
    b.sides.assign(at, 0);
    std::vector<uint32_t> fill(b.start.begin(), b.start.end() - 1);
    for (uint32_t k = 0; k < n; ++k) {
      const double n1 = points[ring.ringPoints[k]].northing, n2 = points[ring.ringPoints[(k + 1) % n]].northing;
      const uint32_t lo = BandOf(b, std::min(n1, n2)), hi = BandOf(b, std::max(n1, n2));
      for (uint32_t band = lo; band <= hi; ++band) b.sides[fill[band]++] = k;
    }
    return;
  }
}

bool TinRingIndex::Inside(bool hole, uint32_t number, const geotin_Polygon &ring, const geotin_Point *points,
                          uint32_t pointCount, const geo_nee &p) {
  if (!ring.ringPoints || ring.ringSize < 3) return false;
  const auto crosses = [&](uint32_t k) {
    const uint32_t i = ring.ringPoints[k], j = ring.ringPoints[(k + 1) % ring.ringSize];
    const geotin_Point &a = points[i], &b = points[j];
    // Half-open, so a vertex shared by two rising sides counts once, and a level side never
    // reaches the division below.
    if (!((a.northing <= p.northing && p.northing < b.northing) || (b.northing <= p.northing && p.northing < a.northing)))
      return false;
    const double e = a.easting + (p.northing - a.northing) * (b.easting - a.easting) / (b.northing - a.northing);
    return e > p.easting;
  };
  const auto everySide = [&] {
    bool inside = false;
    for (uint32_t k = 0; k < ring.ringSize; ++k) {
      const uint32_t i = ring.ringPoints[k], j = ring.ringPoints[(k + 1) % ring.ringSize];
      if (i >= pointCount || j >= pointCount) return false;
      if (crosses(k)) inside = !inside;
    }
    return inside;
  };
  if (ring.ringSize < kMinSides) return everySide();
  // Held to the end, because another thread's resize or Make would invalidate the bands being
  // read.
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<Bands> &rings = m_rings[hole ? 1 : 0];
  try {
    if (rings.size() <= number) rings.resize(static_cast<size_t>(number) + 1);
    Bands &b = rings[number];
    // Points appended since leave the bands as they are; fewer points may leave a ring naming
    // one that is gone.
    if (b.ringPoints != ring.ringPoints || b.ringSize != ring.ringSize || b.points != points ||
        pointCount < b.pointCount || (!b.valid && pointCount != b.pointCount))
      Make(b, ring, points, pointCount);
    if (!b.valid) return false;
    if (!(p.northing >= b.minNorthing && p.northing < b.maxNorthing)) return false;
    const uint32_t band = BandOf(b, p.northing);
    bool inside = false;
    for (uint32_t s = b.start[band]; s < b.start[band + 1]; ++s)
      if (crosses(b.sides[s])) inside = !inside;
    return inside;
  } catch (const std::bad_alloc &) {
    // Bands abandoned half-made already carry a matching key and would pass as current, so they
    // must go.
    rings.clear();
  }
  // Without memory for the bands: every side.
  return everySide();
}
