// Transitions of the kinds other than the clothoid, laid along their own law: the design
// import lays a design's transitions on its roads so, and a parser plug-in works out where those
// roads end from the same chains. The road's elements are lines, arcs and clothoids, but a
// clothoid piece may start and end at any two radii (a partial spiral), so a short run of pieces
// whose curvature changes linearly follows any law of curvature closely. This file knows each
// kind's law and finds the fewest pieces that stay within half a millimetre of the law's curve (the
// other half of a millimetre is left to the rounding of the design's points), then closes them on
// the law's end point by moving curvature between them, so that the errors of the pieces do not add
// up at the chain's end (some tenths of a millimetre, all to one side, at every transition of a
// long alignment).
//
// The laws (u is the fraction of the transition's length L along the curve, k1 and k2 the
// curvatures at its start and end; an offset law gives y across the straight's tangent at x
// along it, for a transition from a straight into radius R):
//   bloss, revBloss               k = k1 + (k2 - k1) (3u^2 - 2u^3)
//   biquadratic, revBiquadratic   k = k1 + (k2 - k1) 2u^2 up to u = 1/2, 1 - 2(1 - u)^2 beyond
//   cosine, revCosine             k = k1 + (k2 - k1) (1 - cos(pi u)) / 2
//   sinusoid, revSinusoid         k = k1 + (k2 - k1) (u - sin(2 pi u) / (2 pi))
//   weinerBogen                   k = k1 + (k2 - k1) (35u^4 - 84u^5 + 70u^6 - 20u^7)
//   cubic, cubicParabola          y = x^3 / (6 R L)
//   japaneseCubic                 y = x^3 / (6 R X), X the transition's extent along the tangent
//   sineHalfWave                  y = x^2 / (4R) - X^2 / (2 pi^2 R) (1 - cos(pi x / X))
//   biquadraticParabola           y = x^4 / (6 R L^2) up to x = L/2,
//                                 -x^4/(6RL^2) + 2x^3/(3RL) - x^2/(2R) + Lx/(6R) - L^2/(48R) beyond
// Each reversed kind is its law run from the other end: for these four laws, point-symmetric
// about their middle, the same curve. An offset law's transition from a curve to a straight
// follows the law's curve from its far end back to the straight's tangent. The radioid names a
// family of curves, not one law.
//
// Lengths are metres, curvatures 1/m (never negative: a transition turns one way), angles
// radians. The start frame has its origin at the transition's start, x along its start tangent
// and y towards the inside of the turn.
#pragma once

#include <optional>
#include <vector>

#include "imex/ImexTypes.h"

// One piece of a chain: its curvature changes linearly from start to end over its length (equal
// curvatures: an arc).
struct TransitionPiece {
  double length = 0;
  double startCurvature = 0;
  double endCurvature = 0;
};

// Where the design puts a transition's end, in its start frame, and the turn of its tangent
// from start to end where the design gives that too.
struct TransitionEnd {
  double x = 0;
  double y = 0;
  std::optional<double> angle;
  // Only the end's distance from the start, hypot(x, y), is the design's (its start direction is
  // not known: the transition is turned onto its chord afterwards).
  bool distanceOnly = false;
};

struct TransitionChain {
  std::vector<TransitionPiece> pieces;
  double length = 0;   // along the curve: the sum of the pieces
  double endX = 0;     // where the chain ends, in the start frame
  double endY = 0;
  double endAngle = 0; // the turn of its tangent from start to end
  // The largest distance from the law's curve at the same distance along, over the stations
  // checked (eight in each piece and the ends).
  double deviation = 0;
};

// Whether the conversion knows the law of the kind (CIESpiral::ESpiralType): every kind but the
// straight, the clothoid (which the road holds as it is) and the radioid.
IMEX_API bool TransitionLawKnown(int spiralType);

// The chain of a transition of the kind from curvature k1 to k2 and of the design's length
// (along the curve). With the design's end, the law's extent is the one that ends nearest it (an
// offset law's length is taken either as the design's length or as its own extent along the
// tangent, whichever ends nearer and turns as the design's end angle says, as exporters write
// either), where that extent is within half a per cent of the length's and ends within 5 cm (or
// a thousandth of the length) of the design's end; where only the end's distance is the design's
// (`distanceOnly`), at which every reading ends at some extent, the reading whose own extent for
// the design's length ends nearer that distance. Otherwise, and without it, the length is the
// length along the curve (the law's first reading, at its own extent for the length). Nothing (the caller lays the clothoid) for a kind without a known law,
// an offset law between two curves, numbers the law cannot take (not finite, a length not above
// 0, equal curvatures, a turn beyond a right angle) or a chain that cannot be kept within 1 mm.
IMEX_API std::optional<TransitionChain> LayTransition(int spiralType, double k1, double k2, double length,
                                                      const std::optional<TransitionEnd> &designEnd);
