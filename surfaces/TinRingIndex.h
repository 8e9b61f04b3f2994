// Bands of northing over the rings of a TIN, for the ring test of a position (is it inside a
// ring, by crossings of a ray towards increasing easting): a side can be crossed only by a
// position whose northing lies between the side's two northings, so only the sides that reach
// the position's band are looked at, with the same arithmetic as a look at every side.
//
// The TIN makes the bands on the first ring test after its rings or points last changed
// (Invalidate), and keeps them until the next change. Tests on one TIN may run at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "geometry/GeoTypes.h"

struct geotin_Point;
struct geotin_Polygon;

class TinRingIndex {
public:
  // Forgets the bands: the rings or their points have changed.
  void Invalidate();
  // Whether p is inside the ring (the odd-crossings rule, the side's lower northing included,
  // its upper one left out); false for a ring of fewer than three points or one naming a point
  // at or beyond pointCount. `hole` and `number` name the ring among the TIN's rings.
  bool Inside(bool hole, uint32_t number, const geotin_Polygon &ring, const geotin_Point *points, uint32_t pointCount,
              const geo_nee &p);

  // Rings of fewer sides are tested side by side.
  static constexpr uint32_t kMinSides = 32;

private:
  struct Bands {
    const uint32_t *ringPoints = nullptr; // the ring the bands were made for
    uint32_t ringSize = 0;
    const geotin_Point *points = nullptr;
    uint32_t pointCount = 0;
    bool valid = false; // every point index below pointCount
    double minNorthing = 0, maxNorthing = 0, scale = 0;
    uint32_t bands = 0;
    std::vector<uint32_t> start; // sides of band b: sides[start[b] .. start[b + 1])
    std::vector<uint32_t> sides; // ring positions k of the side from point k to k + 1
  };
  void Make(Bands &b, const geotin_Polygon &ring, const geotin_Point *points, uint32_t pointCount);
  uint32_t BandOf(const Bands &b, double northing) const;

  std::mutex m_lock;
  std::vector<Bands> m_rings[2]; // regions, holes
};
