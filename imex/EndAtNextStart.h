// Where a road's element that runs past the design's start of the next element ends: the design
// import ends an element so as it lays it on a road, and a parser plug-in works out where that road
// ends by the same rule, so that the two cannot tell it apart. Here are the rule and its tolerances;
// each caller gives its element as a path (its pieces, and its points along them) and applies the
// answer to its own elements.
//
// Points are grid coordinates (northing, easting), azimuths radians clockwise from north. Lengths
// are the path's own unit; `metres` is how many metres that unit is (the tolerances are metres).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "imex/CIEObjects.h"
#include "imex/NearestAlong.h"
#include "imex/TransitionChain.h"

namespace endrule {

// Where the road's end lies further than this from the start point the design gives the next
// element, the design leaves a gap there; nearer, the offset is the rounding of the design's points
// and of the laws the elements before were laid along.
constexpr double kJoinTolerance = 0.01;
// The largest turn an element takes about its start to end where the design ends it: a turn of the
// size of the rounding of the design's points over the element's run.
constexpr double kAimTurn = 1e-3;
// A length below this (a hundredth of a millimetre) is none: an offset worth no turn, a point of a
// path at its start, a point no further from the path's start than another.
constexpr double kAimFloor = 1e-5;
// How far an element may run past its point nearest the next element's Start and still end square
// to that Start (a line joins them): the rounding of a design's lengths and points written to the
// millimetre.
constexpr double kRunPastRounding = 0.001;
// The largest turn of a path between two of the points at which it is searched: small enough that
// between a sample's neighbours the distance to a point near the path falls to its least and rises
// again once. Each piece gets at least the fewest samples and at most the most (a piece of more
// turns than that is searched more coarsely).
constexpr double kSampleTurn = 0.05;
constexpr double kFewestSamples = 8;
constexpr double kMostSamples = 4096;

// An element as a path: its pieces one after another (a line, an arc or a clothoid each, a chain of
// them for a transition of another law), from `start` to `end`, its direction there `endAzimuth`.
// `end` is where the road ends it, which may be the design's End beside its pieces' own end.
struct Path {
  const std::vector<TransitionPiece> &pieces;
  CIEPosition2D start, end;
  double endAzimuth = 0;
};

// Where an element ends, along its path: the length of it that is kept (`along`), turned about its
// start by `turn` (radians, clockwise above 0) to end on the next element's Start (`onStart`), else
// ending at its point nearest that Start, from which a line square to it joins the Start.
struct Cut {
  double along = 0;
  double turn = 0;
  bool onStart = false;
};

// The lengths along the pieces from `from` to `to`, both included, a turn of at most kSampleTurn
// apart at each piece's sharpest curvature, at least kFewestSamples and at most kMostSamples to a
// piece (each piece's samples on a grid of its own, so that any stretch of it is sampled alike).
inline std::vector<double> Samples(const std::vector<TransitionPiece> &pieces, double from, double to) {
  std::vector<double> samples{from};
  double start = 0;
  for (const TransitionPiece &piece : pieces) {
    const double sharpest = std::max(std::fabs(piece.startCurvature), std::fabs(piece.endCurvature));
    const double steps = std::clamp(std::ceil(piece.length * sharpest / kSampleTurn), kFewestSamples, kMostSamples);
    const double step = piece.length / steps;
    // A grid point within a rounding of `from` or `to` is that end, sampled once.
    const double rounding = step * 1e-9;
    if (step > 0 && std::isfinite(step))
      for (double along = start + step; along < start + piece.length + step / 2; along += step)
        if (along > from + rounding && along < to - rounding) samples.push_back(along);
    start += piece.length;
  }
  if (to > from) samples.push_back(to);
  return samples;
}

// Whether p lies more than kJoinTolerance from a road's end (at `end`, heading `azimuth`) and
// behind the normal there: a line from the road's end to p would run back against the road,
// turning it by more than a quarter turn.
inline bool RunsPast(const CIEPosition2D &end, double azimuth, const CIEPosition2D &p, double metres = 1) {
  if (!end.IsDefined() || !p.IsDefined() || !std::isfinite(azimuth)) return false;
  const double dn = p.north - end.north, de = p.east - end.east;
  return std::hypot(dn, de) > kJoinTolerance / metres && dn * std::cos(azimuth) + de * std::sin(azimuth) < 0;
}

// Where an element laid along `path` ends before p, the design's Start of the element after it;
// `at(along)` is its point `along` from its start (undefined where it has none). It ends before p
// where it runs past p: p lies beyond its end (RunsPast), and its point nearest p, found along it
// (NearestAlong over its Samples; of two as near the later, its last pass by p), lies more than
// kRunPastRounding before its end and after its start. A p square to its end, or to a point a
// rounding before it, is joined by a line, however far the chord from its start would put it; so
// is a p before its start. Where p lies more than kJoinTolerance aside of that point (the element's
// law does not pass through p), the element is cut instead where it lies as far from its start as
// p, at the such point nearest the point nearest p, and turned about its start onto p, where that
// turn is no more than a rounding needs (kAimTurn) and leaves no point of what is kept further from
// its start than its end (past half a turn a curve's far side would move more than its end); else
// it ends at its point nearest p, and a line square to it joins p. Nothing where it does not run
// past p, or would not end nearer p so.
template <class At>
std::optional<Cut> EndAtNextStart(const Path &path, const At &at, const CIEPosition2D &p, double metres = 1) {
  double length = 0;
  for (const TransitionPiece &piece : path.pieces) length += piece.length;
  if (!(length > 0) || !std::isfinite(length) || !RunsPast(path.end, path.endAzimuth, p, metres)) return std::nullopt;
  const auto distance = [](const CIEPosition2D &a, const CIEPosition2D &b) {
    return std::hypot(a.north - b.north, a.east - b.east);
  };
  const auto away = [&](double along) {
    const CIEPosition2D q = at(along);
    return q.IsDefined() ? distance(q, p) : std::numeric_limits<double>::infinity();
  };
  constexpr double kNanometre = 1e-9, kTwoPi = 6.283185307179586;
  const NearestOnPath nearest = NearestAlong(Samples(path.pieces, 0, length), away, kNanometre / metres);
  if (!(nearest.along > kAimFloor / metres) || !(length - nearest.along > kRunPastRounding / metres))
    return std::nullopt;
  Cut cut{nearest.along, 0, false};
  if (nearest.distance > kJoinTolerance / metres) {
    // p lies aside. A turn of kAimTurn moves a point of the element by no more than kAimTurn times its
    // distance from the start: the cut lies within that and p's distance aside of the point nearest p.
    const double reach = distance(path.start, p);
    const auto beyond = [&](double along) {
      const CIEPosition2D q = at(along);
      return q.IsDefined() ? distance(q, path.start) - reach : std::numeric_limits<double>::quiet_NaN();
    };
    const double span = kAimTurn * reach + nearest.distance;
    const std::vector<double> samples =
        Samples(path.pieces, std::max(0.0, nearest.along - span), std::min(length, nearest.along + span));
    std::optional<double> root;
    double before = beyond(samples.front());
    for (size_t i = 1; i < samples.size(); ++i) {
      double a = samples[i - 1], b = samples[i];
      const double after = beyond(b);
      if (!std::isnan(before) && !std::isnan(after) && (before < 0) != (after < 0)) {
        // Bisected to the rounding of doubles.
        const bool risingAtA = before < 0;
        for (int k = 0; k < 200; ++k) {
          const double mid = (a + b) / 2, m = beyond(mid);
          if (mid <= a || mid >= b || std::isnan(m)) break;
          ((m < 0) == risingAtA ? a : b) = mid;
        }
        const double found = (a + b) / 2;
        if (!root || std::fabs(found - nearest.along) < std::fabs(*root - nearest.along)) root = found;
      }
      before = after;
    }
    if (root && *root > 0) {
      const CIEPosition2D q = at(*root);
      const double turn = std::remainder(std::atan2(p.east - path.start.east, p.north - path.start.north) -
                                             std::atan2(q.east - path.start.east, q.north - path.start.north),
                                         kTwoPi);
      double farthest = 0;
      for (const double along : Samples(path.pieces, 0, *root))
        if (const CIEPosition2D r = at(along); r.IsDefined()) farthest = std::max(farthest, distance(r, path.start));
      if (q.IsDefined() && std::fabs(turn) <= kAimTurn && farthest <= reach + kAimFloor / metres)
        cut = {*root, turn, true};
    }
  }
  // Ended so it ends nearer p than it did.
  if (!cut.onStart && !(nearest.distance < distance(path.end, p))) return std::nullopt;
  return cut;
}

} // namespace endrule
