// The length at which an element laid by its law ends a given distance from its start: the design
// import lays an element given by its Start and End, whose own length would run it past its End, to
// that End, and a parser plug-in works out where the road so laid ends by the same search.
#pragma once

#include <cmath>

// The length, below `length`, at which a law ends `distance` from its start, to the rounding of
// doubles: chord(l) is how far from its start it ends at a length l (a distance that grows with l;
// NaN where it has none), and `full`, chord(length), lies beyond `distance`. The bracket [lo, hi]
// (short of `distance` at lo, not at hi) closes in until its ends are neighbouring doubles, by
// halving; where chord runs `smooth`ly with the length (a line, an arc, a clothoid), each lay of the
// law is at the length where the line between the ends' distances meets `distance` (regula falsi, an
// end kept twice in a row taken at half its distance so that both ends close in: the Illinois
// rule), and where that line meets it at an end (the distance there equal to `distance`), a step
// inside that end, doubling at each such lay; halfway where an end's distance is NaN. About six
// lays of a clothoid, where halving takes some fifty-five.
template <class Chord>
double LengthForChord(double length, double distance, double full, bool smooth, const Chord &chord) {
  double lo = 0, hi = length;
  // The distance at lo and at hi less `distance` (at the length 0 the law ends on its start; NaN
  // where it has none).
  double below = -distance, above = full - distance;
  int moved = 0;    // the end the last lay moved: -1 lo, 1 hi
  double steps = 0; // the step inside an end, in doubles, of the last lay there
  for (int i = 0; i < 200; ++i) {
    double mid = (lo + hi) / 2;
    if (smooth && below < 0 && above >= 0) {
      double at = lo + (hi - lo) * (below / (below - above));
      steps = at > lo && at < hi ? 0 : steps > 0 ? 2 * steps : 1;
      if (steps > 0)
        at = at >= hi ? hi - steps * (hi - std::nextafter(hi, lo)) : lo + steps * (std::nextafter(lo, hi) - lo);
      if (at > lo && at < hi) mid = at;
    }
    if (mid <= lo || mid >= hi) break;
    const double c = chord(mid);
    if (!(c >= distance)) {
      lo = mid;
      below = c - distance;
      if (moved < 0) above /= 2;
      moved = -1;
    } else {
      hi = mid;
      above = c - distance;
      if (moved > 0) below /= 2;
      moved = 1;
    }
  }
  return (lo + hi) / 2;
}
