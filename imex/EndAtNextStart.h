// Where a road's element that runs past the design's start of the next element ends: the design
// import ends an element so as it lays it on a road, and a parser plug-in works out where that road
// ends by the same rule, so that the two cannot tell it apart. Here are the rule and its tolerances;
// each caller gives its element as a path (its pieces, and its points along them) and applies the
// answer to its own elements. So are the rules for a line back beside a run of short lines, which
// the road leaves out (IsJog), for the Start behind the road's end it leaves (StraightBehind), and for
// how a line shorter than kJoinTolerance is laid (LayShortLine); the angle by which the road turns a
// curve given by its points (TurnBetweenEnds, TurnAboutCentre); and the element that repeats the one
// before it, which the road leaves out (GivenTwice).
//
// Points are grid coordinates (northing, easting), azimuths radians clockwise from north. Lengths
// are the path's own unit; `metres` is how many metres that unit is (the tolerances are metres).
#pragma once

#include <algorithm>
#include <array>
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
// The longest line that runs back beside a run of lines shorter than kJoinTolerance on one side only
// and is still a jog of digitising noise (IsJog): a few centimetres.
constexpr double kMostJog = 5 * kJoinTolerance;
// The largest turn of a path between two of the points at which it is searched: small enough that
// between a sample's neighbours the distance to a point near the path falls to its least and rises
// again once. Each piece gets at least the fewest samples and at most the most (a piece of more
// turns than that is searched more coarsely).
constexpr double kSampleTurn = 0.05;
constexpr double kFewestSamples = 8;
constexpr double kMostSamples = 4096;

// An element as a path: its pieces one after another (a line, an arc or a clothoid each, a chain of
// them for a transition of another law), from `start` to `end`, its direction there `endAzimuth`.
// `end` is where the road ends it, which may be the design's End beside its pieces' own end;
// `designEnd` is the design's End of the element, where it gives one (else undefined).
struct Path {
  const std::vector<TransitionPiece> &pieces;
  CIEPosition2D start, end;
  double endAzimuth = 0;
  CIEPosition2D designEnd = CIEPosition2D();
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

// A pass of a path by a point: where along the path its distance from the point falls to a least and
// rises again, and that distance.
using Pass = NearestOnPath;

// The passes of the path along `pieces` (`at(along)` its point `along` from its start, undefined
// where it has none) by each of `points` (none by an undefined one), in order along it. Each piece by
// its own geometry where it has one: a line's point square to the point, an arc's points square to it
// about its centre (one a turn), in closed form; a clothoid's by its samples (Samples), the least of
// the distances at them narrowed between their neighbours to `resolution` (PassesAlong), its points
// found once for all the points. A pass at a piece's start belongs to the piece before it, and the
// path's start is none: a point that lies nearest it lies before it, or beside it, and the path does
// not pass it.
template <class At, size_t N>
std::array<std::vector<Pass>, N> Passes(const std::vector<TransitionPiece> &pieces, const At &at,
                                        const std::array<CIEPosition2D, N> &points, double resolution) {
  constexpr double kTwoPi = 6.283185307179586;
  // An arc that turns less than this is searched by its samples: its three points would fix its
  // centre no better than the rounding of their coordinates allows.
  constexpr double kLeastArcTurn = 1e-3;
  std::array<std::vector<Pass>, N> passes;
  const auto distance = [](const CIEPosition2D &a, const CIEPosition2D &b) {
    return std::hypot(a.north - b.north, a.east - b.east);
  };
  double start = 0;
  for (const TransitionPiece &piece : pieces) {
    const double from = start;
    start += piece.length;
    if (!(piece.length > 0) || !std::isfinite(piece.length)) continue;
    const CIEPosition2D q0 = at(from);
    if (!q0.IsDefined()) continue;
    const double k = piece.startCurvature;
    if (k == 0 && piece.endCurvature == 0) {
      const CIEPosition2D q1 = at(start);
      const double dn = q1.north - q0.north, de = q1.east - q0.east, squared = dn * dn + de * de;
      if (!q1.IsDefined() || !(squared > 0)) continue;
      for (size_t i = 0; i < N; ++i) {
        const CIEPosition2D &p = points[i];
        if (!p.IsDefined()) continue;
        const double t = ((p.north - q0.north) * dn + (p.east - q0.east) * de) / squared;
        if (t > 0 && t <= 1)
          passes[i].push_back(
              {from + t * piece.length, distance(p, CIEPosition2D(q0.north + t * dn, q0.east + t * de))});
      }
      continue;
    }
    // An arc of more turns than a piece's most samples is searched by them too, more coarsely.
    if (k == piece.endCurvature && k > 0 && piece.length * k >= kLeastArcTurn &&
        piece.length * k <= kMostSamples * kTwoPi) {
      // Its centre: a radius from the ends of a chord of it (of at most a radian), on the side its
      // middle bulges away from.
      const double radius = 1 / k, step = std::min(piece.length, radius) / 2;
      const CIEPosition2D q1 = at(from + step), q2 = at(from + 2 * step);
      const double cn = q2.north - q0.north, ce = q2.east - q0.east, chord = std::hypot(cn, ce);
      const double bulge = (q1.north - q0.north) * ce - (q1.east - q0.east) * cn; // > 0: q1 left of the chord
      if (q1.IsDefined() && q2.IsDefined() && chord > 0 && chord < 2 * radius && bulge != 0) {
        const double inward = std::sqrt(radius * radius - chord * chord / 4) / chord * (bulge > 0 ? 1 : -1);
        const CIEPosition2D centre(q0.north + cn / 2 - ce * inward, q0.east + ce / 2 + cn * inward);
        // Along it, the bearing from its centre turns clockwise where it bulges to the left of its chord.
        const double turning = bulge > 0 ? 1 : -1;
        const double bearing0 = std::atan2(q0.east - centre.east, q0.north - centre.north);
        for (size_t i = 0; i < N; ++i) {
          const CIEPosition2D &p = points[i];
          if (!p.IsDefined()) continue;
          const double bearing = std::atan2(p.east - centre.east, p.north - centre.north);
          double angle = std::fmod(turning * (bearing - bearing0), kTwoPi);
          if (angle <= 0) angle += kTwoPi;
          const double away = std::fabs(distance(p, centre) - radius);
          for (double along = angle * radius; along <= piece.length; along += kTwoPi * radius)
            passes[i].push_back({from + along, away});
        }
        continue;
      }
    }
    const std::vector<double> samples = Samples({piece}, 0, piece.length);
    std::vector<CIEPosition2D> on;
    on.reserve(samples.size());
    for (const double along : samples) on.push_back(at(from + along));
    std::vector<double> alongs(samples), distances(samples.size());
    for (double &along : alongs) along += from;
    for (size_t i = 0; i < N; ++i) {
      const CIEPosition2D &p = points[i];
      if (!p.IsDefined()) continue;
      for (size_t j = 0; j < on.size(); ++j)
        distances[j] = on[j].IsDefined() ? distance(on[j], p) : std::numeric_limits<double>::infinity();
      const auto away = [&](double along) {
        const CIEPosition2D q = at(along);
        return q.IsDefined() ? distance(q, p) : std::numeric_limits<double>::infinity();
      };
      PassesAlong(alongs, distances, away, resolution, passes[i]);
    }
  }
  return passes;
}

// Whether p lies more than kJoinTolerance from a road's end (at `end`, heading `azimuth`) and
// behind the normal there: a line from the road's end to p would run back against the road,
// turning it by more than a quarter turn.
inline bool RunsPast(const CIEPosition2D &end, double azimuth, const CIEPosition2D &p, double metres = 1) {
  if (!end.IsDefined() || !p.IsDefined() || !std::isfinite(azimuth)) return false;
  const double dn = p.north - end.north, de = p.east - end.east;
  return std::hypot(dn, de) > kJoinTolerance / metres && dn * std::cos(azimuth) + de * std::sin(azimuth) < 0;
}

// The pass by a point (of `passes`, its passes along a path of `length`, which starts `start` from
// it) nearest where the design ends the element: its first pass by its End where it gives one (of
// `ends`, its passes by its End: the first as near as the nearest, to kJoinTolerance), else the end
// of its length. Only passes as near the point as the nearest (to kJoinTolerance) are passes by it;
// of two as near where the design ends it, the later. Nothing where there is none, or the path's
// start lies nearer the point than every pass by more than kJoinTolerance (the point lies before it).
inline std::optional<Pass> PassNearestEnd(const std::vector<Pass> &passes, const std::vector<Pass> &ends,
                                          double length, double start, double metres = 1) {
  const auto byIt = [&](const std::vector<Pass> &all) {
    double least = std::numeric_limits<double>::infinity();
    for (const Pass &pass : all) least = std::min(least, pass.distance);
    return least + kJoinTolerance / metres;
  };
  double target = length;
  const double endBy = byIt(ends);
  for (const Pass &pass : ends)
    if (pass.distance <= endBy) {
      target = pass.along;
      break;
    }
  const double by = byIt(passes);
  if (!(start + kJoinTolerance / metres >= by - kJoinTolerance / metres)) return std::nullopt;
  std::optional<Pass> chosen;
  for (const Pass &pass : passes)
    if (pass.distance <= by && (!chosen || std::fabs(pass.along - target) <= std::fabs(chosen->along - target)))
      chosen = pass;
  return chosen;
}

// Whether the design's line from `start` to `end` (at least kJoinTolerance long) is a jog of
// digitising noise beside a run of lines shorter than kJoinTolerance (`runBefore`: the road ends in
// one; `runAfter`: the next element is one): it runs back against the road (ending at `roadEnd`,
// heading `azimuth`), its own direction and its End behind the normal at the road's end, and beside a
// run on one side only it is no longer than kMostJog (a longer line back there is the design's own).
// It is judged by the run: laid, it would turn the road round and back (positions metres before it
// read there); left out, the road waits at its end, and what follows takes up its step.
inline bool IsJog(const CIEPosition2D &roadEnd, double azimuth, const CIEPosition2D &start, const CIEPosition2D &end,
                  bool runBefore, bool runAfter, double metres = 1) {
  if (!roadEnd.IsDefined() || !start.IsDefined() || !end.IsDefined() || !std::isfinite(azimuth)) return false;
  const double back = std::hypot(end.north - start.north, end.east - start.east);
  if (!(back >= kJoinTolerance / metres) || !(runBefore || runAfter) ||
      (!(runBefore && runAfter) && !(back <= kMostJog / metres)))
    return false;
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  return (end.north - start.north) * c + (end.east - start.east) * s < 0 &&
         (end.north - roadEnd.north) * c + (end.east - roadEnd.east) * s < 0;
}

// Whether p lies more than kJoinTolerance straight behind a road's end (at `end`, heading `azimuth`)
// along its direction, no more than kJoinTolerance aside of it and within kMostJog of it: where a jog
// left out (IsJog) leaves the road's end ahead of the design's points.
inline bool StraightBehind(const CIEPosition2D &end, double azimuth, const CIEPosition2D &p, double metres = 1) {
  if (!end.IsDefined() || !p.IsDefined() || !std::isfinite(azimuth)) return false;
  const double dn = p.north - end.north, de = p.east - end.east;
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  const double along = dn * c + de * s, aside = std::fabs(de * c - dn * s);
  return along < -kJoinTolerance / metres && aside <= kJoinTolerance / metres &&
         std::hypot(dn, de) <= kMostJog / metres;
}

// The angle by which the road turns a curve of `radius` given by its Start and End `chord` apart
// (and no centre), whose own angle (its delta, else its length's) is `angle`: where that would run it
// more than kJoinTolerance past its End, the angle its radius turns through between them on the side
// of their chord its own angle takes (the major arc beyond half a turn); else its own. Beyond a full
// circle it is never more than one: an End on its Start (a full circle) is reached after a whole turn.
inline double TurnBetweenEnds(double chord, double radius, double angle, double metres = 1) {
  constexpr double kHalfTurn = 3.141592653589793;
  const double half = chord / (2 * radius);
  if (!(half <= 1)) return angle;
  const double minor = 2 * std::asin(half), between = angle > kHalfTurn ? 2 * kHalfTurn - minor : minor;
  return radius * (angle - between) > kJoinTolerance / metres ? between : angle;
}

// The angle by which the road turns a curve of `radius` given by its Start, Center and End, whose own
// angle (its delta, else its length's) is `angle` and whose End lies `between()` (0 to 2 pi) round
// from its Start in its direction about its centre (asked only where needed): its own where that is at
// most a full circle (to kJoinTolerance along it); beyond, the angle between its Start and End, a whole
// turn where its End lies on its Start (within kJoinTolerance after it: a full circle). A curve so
// given turns at most a full circle, whatever its length says: one written whole circles past its End
// would lay them all.
template <class Between>
double TurnAboutCentre(double angle, const Between &between, double radius, double metres = 1) {
  constexpr double kTwoPi = 6.283185307179586;
  if (!(radius * (angle - kTwoPi) > kJoinTolerance / metres)) return angle;
  const double turn = between();
  return radius * turn > kJoinTolerance / metres ? turn : turn + kTwoPi;
}

// Whether an element from `start` to `end` of `length` repeats the element before it, of the same
// kind, from `startBefore` to `endBefore`: its Start and End each within kJoinTolerance of that one's,
// and itself longer than that (a line of a run shorter than kJoinTolerance, whose points lie within it
// of the one before's, draws the run on). Laid again, it would run back to where that one starts
// (a line joins them) and along it once more: the road's stations after it would stand its length
// and the joining line's from the design's. Nothing is told where either gives no Start or End.
inline bool GivenTwice(const CIEPosition2D &start, const CIEPosition2D &end, double length,
                       const CIEPosition2D &startBefore, const CIEPosition2D &endBefore, double metres = 1) {
  if (!start.IsDefined() || !end.IsDefined() || !startBefore.IsDefined() || !endBefore.IsDefined()) return false;
  const double rounding = kJoinTolerance / metres;
  const auto near = [&](const CIEPosition2D &a, const CIEPosition2D &b) {
    const double dn = a.north - b.north, de = a.east - b.east;
    return dn * dn + de * de <= rounding * rounding;
  };
  return std::fabs(length) > rounding && near(start, startBefore) && near(end, endBefore);
}

// A run (an element's end less its start, or an offset) in grid coordinates.
struct Run {
  double north = 0, east = 0;
};

// How far the offset o lies across the run r.
inline double Across(const Run &o, const Run &r) {
  const double run = std::hypot(r.north, r.east);
  return run > 0 ? std::fabs(o.north * r.east - o.east * r.north) / run : std::hypot(o.north, o.east);
}

// The turn about its start that moves the end of an element of run r by the offset o (the design's
// end of it less where it ends laid from the road's end), as near as a turn can: 0 where the run is no
// longer than kJoinTolerance, the offset lies less than kAimFloor across the run, or the turn would be
// beyond kAimTurn (a gap of the design's own, which no small turn takes up).
inline double AimTurn(const Run &r, const Run &o, double metres = 1) {
  constexpr double kTwoPi = 6.283185307179586;
  if (!(std::hypot(r.north, r.east) > kJoinTolerance / metres) || Across(o, r) <= kAimFloor / metres) return 0;
  const double turn =
      std::remainder(std::atan2(r.east + o.east, r.north + o.north) - std::atan2(r.east, r.north), kTwoPi);
  return std::fabs(turn) <= kAimTurn ? turn : 0;
}

// Whether a line of run r laid from a road's end, which the design ends at an offset o from where
// that run ends it, runs right to where the design ends it (its length and direction taking up the
// offset): where the offset (more than kAimFloor, else none) lies along the run (no more than
// kAimFloor across it), or a turn of no more than kAimTurn takes it up (AimTurn). Else it keeps its
// own run, and the offset.
inline bool LineToEnd(const Run &r, const Run &o, double metres = 1) {
  return std::hypot(o.north, o.east) > kAimFloor / metres &&
         (Across(o, r) <= kAimFloor / metres || AimTurn(r, o, metres) != 0);
}

// How a road lays a line shorter than kJoinTolerance after its first element, heading `azimuth` at
// its end (the design import's AppendShortLine, which says why):
// - LeftOut: its Start lies behind the road's end (by more than kAimFloor) and the road does not
//   reach its End by a turn no larger than the line's own direction makes with the road (and
//   kAimTurn); inside a run of such lines (`inRun`: the road ends in one) that is enough, elsewhere
//   its End lies no further ahead of the road's end than kAimFloor too: it draws nothing the road has
//   not passed;
// - ToEnd: from the road's end to its End, where that turns the road by no more than kAimTurn, or
//   inside a run by less than a quarter turn and no more than its own direction does (and kAimTurn);
// - OwnDirection: inside a run, along its own direction for its own length, where neither it nor
//   the way to its End turns the road by a quarter turn or more;
// - RoadDirection: else on along the road's direction for its own length.
// `own` is its run (End minus Start, as the road lays it), `toEnd` the run from the road's end to its
// End (unset where the design gives no End: the line runs from the road's end, its own run).
enum class ShortLine { LeftOut, ToEnd, OwnDirection, RoadDirection };
inline ShortLine LayShortLine(double azimuth, const Run &own, const std::optional<Run> &toEnd, bool inRun,
                              double metres = 1) {
  constexpr double kTwoPi = 6.283185307179586, kMostRunTurn = kTwoPi / 4;
  const Run run = toEnd.value_or(own);
  const double length = std::hypot(run.north, run.east);
  const auto turnTo = [&](double north, double east) {
    return std::fabs(std::remainder(std::atan2(east, north) - azimuth, kTwoPi));
  };
  const double turn = turnTo(run.north, run.east), ownTurn = turnTo(own.north, own.east);
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  // How far its Start and its End lie ahead of the road's end.
  const double startAhead = (run.north - own.north) * c + (run.east - own.east) * s;
  const double endAhead = run.north * c + run.east * s;
  const bool reached = length > 0 && turn <= ownTurn + kAimTurn;
  if (toEnd && startAhead < -kAimFloor / metres && !reached && (inRun || !(endAhead > kAimFloor / metres)))
    return ShortLine::LeftOut;
  if (length > 0 && (turn <= kAimTurn || (inRun && turn < kMostRunTurn && reached))) return ShortLine::ToEnd;
  if (inRun && turn < kMostRunTurn && ownTurn < kMostRunTurn) return ShortLine::OwnDirection;
  return ShortLine::RoadDirection;
}

// Whether p lies on the stretch a road (ending at `end`, heading `azimuth`) has just drawn: within
// kMostJog of its end, no further ahead of it than kAimFloor and no more than kJoinTolerance aside
// of its direction there. A line of kJoinTolerance or more whose Start and End both lie so, its Start
// behind the road's end by a run's step or a jog's, draws nothing the road has not passed: laid to its
// End it would turn the road round onto it (the design import's LinePassed).
inline bool OnStretchDrawn(const CIEPosition2D &end, double azimuth, const CIEPosition2D &p, double metres = 1) {
  if (!end.IsDefined() || !p.IsDefined() || !std::isfinite(azimuth)) return false;
  const double dn = p.north - end.north, de = p.east - end.east;
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  return std::hypot(dn, de) <= kMostJog / metres && !(dn * c + de * s > kAimFloor / metres) &&
         std::fabs(de * c - dn * s) <= kJoinTolerance / metres;
}

// Where an element laid along `path` ends before p, the design's Start of the element after it;
// `at(along)` is its point `along` from its start (undefined where it has none). It ends before p
// where it runs past p: p lies beyond its end (RunsPast; or, more than kJoinTolerance from it, the
// element turns more than half a turn and may have passed its End and come round in front of p
// again), and its pass by p nearest where the design ends it (PassNearestEnd: at its End the first
// time it reaches it, else at the end of its length; never its own start, nor a whole turn later
// than the design ends it), found along it by its own geometry (Passes), lies more than
// kRunPastRounding before its end. A p square to its end, or to a point a rounding before it, is
// joined by a line, however far the chord from its start would put it; so is a p before its start.
// Where p lies more than kJoinTolerance aside of that point (the element's law does not pass
// through p), the element is cut instead where it lies as far from its start as p, at the such
// point nearest that pass, and turned about its start onto p, where that turn is no more than a
// rounding needs (kAimTurn) and leaves no point of what is kept further from its start than its end
// (past half a turn a curve's far side would move more than its end); else it ends at that pass,
// and a line square to it joins p. Nothing where it does not run past p, or would not end nearer p
// so.
// An element of more than half a turn whose End lies as near its start as p does (to kJoinTolerance:
// a full circle, a loop) passes its End, and a p beside it, only when it comes round: as it leaves its
// start (no further along it than straight to the point, and kJoinTolerance) it passes neither.
template <class At>
std::optional<Cut> EndAtNextStart(const Path &path, const At &at, const CIEPosition2D &p, double metres = 1) {
  double length = 0, turned = 0;
  for (const TransitionPiece &piece : path.pieces)
    length += piece.length,
        turned += (std::fabs(piece.startCurvature) + std::fabs(piece.endCurvature)) / 2 * piece.length;
  const auto distance = [](const CIEPosition2D &a, const CIEPosition2D &b) {
    return std::hypot(a.north - b.north, a.east - b.east);
  };
  // Past more than half a turn it may have passed its End and come round in front of p again.
  constexpr double kHalfTurn = 3.141592653589793;
  const bool roundAgain = path.designEnd.IsDefined() && turned > kHalfTurn && path.end.IsDefined() &&
                          p.IsDefined() && distance(path.end, p) > kJoinTolerance / metres;
  if (!(length > 0) || !std::isfinite(length) || !(RunsPast(path.end, path.endAzimuth, p, metres) || roundAgain))
    return std::nullopt;
  constexpr double kNanometre = 1e-9, kTwoPi = 6.283185307179586;
  const CIEPosition2D origin = at(0);
  if (!origin.IsDefined()) return std::nullopt;
  std::array<std::vector<Pass>, 2> passes =
      Passes(path.pieces, at, std::array<CIEPosition2D, 2>{p, path.designEnd}, kNanometre / metres);
  // An element of more than half a turn whose End lies beside its start, as near it as p (a full
  // circle, a loop), reaches its End, and p beside it, when it comes round: its passes by them as it
  // leaves its start (no further along it than straight to the point, and a rounding) are none.
  if (path.designEnd.IsDefined() && turned > kHalfTurn &&
      distance(origin, path.designEnd) <= distance(path.designEnd, p) + kJoinTolerance / metres)
    for (size_t i = 0; i < 2; ++i) {
      const double leaving = distance(origin, i == 0 ? p : path.designEnd) + kJoinTolerance / metres;
      std::erase_if(passes[i], [&](const Pass &pass) { return pass.along <= leaving; });
    }
  const std::optional<Pass> nearest = PassNearestEnd(passes[0], passes[1], length, distance(origin, p), metres);
  if (!nearest || !(nearest->along > kAimFloor / metres) || !(length - nearest->along > kRunPastRounding / metres))
    return std::nullopt;
  Cut cut{nearest->along, 0, false};
  if (nearest->distance > kJoinTolerance / metres) {
    // p lies aside. A turn of kAimTurn moves a point of the element by no more than kAimTurn times its
    // distance from the start: the cut lies within that and p's distance aside of the point nearest p.
    const double reach = distance(path.start, p);
    const auto beyond = [&](double along) {
      const CIEPosition2D q = at(along);
      return q.IsDefined() ? distance(q, path.start) - reach : std::numeric_limits<double>::quiet_NaN();
    };
    const double span = kAimTurn * reach + nearest->distance;
    const std::vector<double> samples =
        Samples(path.pieces, std::max(0.0, nearest->along - span), std::min(length, nearest->along + span));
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
        if (!root || std::fabs(found - nearest->along) < std::fabs(*root - nearest->along)) root = found;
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
  if (!cut.onStart && !(nearest->distance < distance(path.end, p))) return std::nullopt;
  return cut;
}

} // namespace endrule
