// The points of a path nearest another, found along the path: the design import ends a road's
// element where it passes the design's next Start there, and a parser plug-in works out where that
// road ends by the same search.
#pragma once

#include <cstddef>
#include <vector>

// Where along a path it lies nearest a point, and how far from it.
struct NearestOnPath {
  double along = 0;
  double distance = 0;
};

// The point of the stretch [lo, hi] of a path nearest another, where the distance falls to its least
// and rises again once over it: narrowed by golden sections to `resolution`, starting from `best`
// (the nearest known). Of two as near, the later. `distance(along)` is the distance from the path's
// point at `along`.
template <class Distance>
NearestOnPath NarrowAlong(double lo, double hi, NearestOnPath best, const Distance &distance, double resolution) {
  constexpr double kGolden = 0.6180339887498949;
  double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo), da = distance(a), db = distance(b);
  for (int k = 0; k < 200 && hi - lo > resolution && lo < a && a < b && b < hi; ++k) {
    if (da <= db)
      hi = b, b = a, db = da, a = hi - kGolden * (hi - lo), da = distance(a);
    else
      lo = a, a = b, da = db, b = lo + kGolden * (hi - lo), db = distance(b);
  }
  for (const double along : {lo, a, b, hi})
    if (const double d = distance(along); d < best.distance || (d == best.distance && along > best.along))
      best = {along, d};
  return best;
}

// The passes of a path by a point among its samples (lengths along it in order, close enough that
// between two neighbours the distance falls to its least and rises again once; `distances` the
// distances at them): every sample after the first whose distance is no larger than the one before
// it and smaller than the one after it (the last against the one before it alone), narrowed between
// its neighbours to `resolution`, appended to `passes` in order along the path. The first sample is
// no pass: it is the start of the stretch, which belongs to what lies before it.
template <class Distance>
void PassesAlong(const std::vector<double> &samples, const std::vector<double> &distances, const Distance &distance,
                 double resolution, std::vector<NearestOnPath> &passes) {
  const size_t n = samples.size();
  for (size_t i = 1; i < n; ++i) {
    if (!(distances[i] <= distances[i - 1]) || (i + 1 < n && !(distances[i] < distances[i + 1]))) continue;
    passes.push_back(
        NarrowAlong(samples[i - 1], samples[i + 1 < n ? i + 1 : i], {samples[i], distances[i]}, distance, resolution));
  }
}
