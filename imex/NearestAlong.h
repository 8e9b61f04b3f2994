// The point of a path nearest another, found along the path: the design import ends a road's
// element where it passes the design's next Start there, and a parser plug-in works out where that
// road ends by the same search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Where along a path it lies nearest a point, and how far from it.
struct NearestOnPath {
  double along = 0;
  double distance = 0;
};

// The point of a path nearest another: the nearest of the path's samples (lengths along it in
// order, close enough that between two neighbours the distance falls to its least and rises again
// once), then the stretch between the samples either side of it narrowed by golden sections to
// `resolution`. Where two lie as near, the later one: the path's last pass by the point.
// `distance(along)` is the distance from the path's point at `along`.
template <class Distance>
NearestOnPath NearestAlong(const std::vector<double> &samples, const Distance &distance, double resolution) {
  NearestOnPath nearest{samples.front(), distance(samples.front())};
  size_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (const double d = distance(samples[i]); d <= nearest.distance) nearest = {samples[i], d}, best = i;
  constexpr double kGolden = 0.6180339887498949;
  double lo = samples[best > 0 ? best - 1 : 0], hi = samples[std::min(best + 1, samples.size() - 1)];
  double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo), da = distance(a), db = distance(b);
  for (int k = 0; k < 200 && hi - lo > resolution && lo < a && a < b && b < hi; ++k) {
    if (da <= db)
      hi = b, b = a, db = da, a = hi - kGolden * (hi - lo), da = distance(a);
    else
      lo = a, a = b, da = db, b = lo + kGolden * (hi - lo), db = distance(b);
  }
  for (const double along : {lo, a, b, hi})
    if (const double d = distance(along); d < nearest.distance || (d == nearest.distance && along > nearest.along))
      nearest = {along, d};
  return nearest;
}
