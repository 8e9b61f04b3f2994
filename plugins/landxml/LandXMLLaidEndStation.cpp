// Where the road laid from an alignment's elements ends, on the design's stations (Parse::
// LaidEndStation), for the check of the alignment's length in LandXMLAlignments.cpp: each element
// as the road lays it by its own shape (Parse::Shape, a transition of another law than the
// clothoid's by the chain of clothoid pieces the road lays for it, Parse::TransitionShape), ended
// where it runs past the next element's Start by the conversion's end rule (Parse::CutAt), and the
// lines that join an element to the next where the road ends it away from that one's Start; lines
// shorter than 1 cm laid as the road lays them (endrule::LayShortLine), and a line back beside a run
// of them and the lines the road has passed, left out as the conversion leaves them out
// (endrule::IsJog, OnStretchDrawn), and so is an element given twice (endrule::GivenTwice).

#include "LandXMLParse.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "imex/EndAtNextStart.h"
#include "imex/LengthForChord.h"

namespace landxml {

// The length over which the road lays an element: a line between its points where it gives both,
// else along its length; a curve by its angle (its delta, else its length's, else the one between
// its ends about its centre) where its Start and End are known (a curve placed by its PI by the
// angle of its directions, whatever its length), else along its length; a spiral along its
// length. 0 where it gives none of these (the element is not laid).
double Parse::LaidLength(const RawSegment &s) const {
  if (s.kind == eIESegmentLine && s.start.given && s.end.given) return Distance(s.start, s.end);
  if (s.kind == eIESegmentCurve) {
    double radius = 0;
    const double delta = LaidAngle(s, &radius);
    if ((s.start.given && s.end.given && (s.centre.given || delta > 0)) || !s.length) return delta * radius;
  }
  return s.length ? std::fabs(*s.length) : 0;
}

// The angle by which the road turns a curve (its delta, else its length's, else the one between its
// ends about its centre; 0 where it gives none of these; given by its Start, Center and End, at most a
// full circle, endrule::TurnAboutCentre), and (in `radius`) its radius (its own, else the one from its
// centre to its start; 0 where it gives neither).
double Parse::LaidAngle(const RawSegment &s, double *radius) const {
  *radius = s.radius ? std::fabs(*s.radius) : s.centre.given && s.start.given ? Distance(s.centre, s.start) : 0;
  double delta = s.delta ? std::fabs(*s.delta) : s.length && *radius > 0 ? std::fabs(*s.length) / *radius : 0;
  if (s.rot != 0 && s.centre.given && s.start.given && s.end.given) {
    const auto between = [&] { return Normalised(s.rot * (Bearing(s.centre, s.end) - Bearing(s.centre, s.start))); };
    delta = delta > 0 ? endrule::TurnAboutCentre(delta, between, *radius, m_jobMetres) : between();
  }
  return delta;
}

namespace {

// The most the heading turns over one step of ClothoidPoint's quadrature.
constexpr double kQuadratureTurn = 0.25;

// Where a piece (its curvature running linearly from its start's to its end's) lies `along` from its
// start, in its start frame (x along its start tangent, y towards its turn), and how far its tangent
// has turned there.
void PiecePoint(const TransitionPiece &piece, double along, double *x, double *y, double *turn) {
  const double a = piece.startCurvature, b = piece.endCurvature;
  if (a != b) {
    *turn = a * along + (b - a) * along * along / (2 * piece.length);
    ClothoidPoint(a, b, piece.length, along, x, y);
    return;
  }
  *turn = a * along;
  // A line, or an arc: its chord, at half its turn.
  const double chord = a > 0 ? 2 * std::sin(*turn / 2) / a : along;
  *x = chord * std::cos(*turn / 2);
  *y = chord * std::sin(*turn / 2);
}

} // namespace

void LaidShape::Lay(const std::pair<double, double> *firstEnd) {
  m_joints.clear();
  RawPoint at = start;
  double heading = azimuth, along = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TransitionPiece &piece = pieces[i];
    m_joints.push_back({along, at, heading});
    double x = 0, y = 0, turn = 0;
    if (i == 0 && firstEnd) {
      x = firstEnd->first;
      y = firstEnd->second;
      turn = (piece.startCurvature + piece.endCurvature) * piece.length / 2;
    } else {
      PiecePoint(piece, piece.length, &x, &y, &turn);
    }
    at = Along(Along(at, heading, x), heading + side * kPi / 2, y);
    heading = Normalised(heading + side * turn);
    along += piece.length;
  }
  length = along;
  end = at;
  endAzimuth = heading;
}

// The point `along` from the start of the shape, and its direction there.
RawPoint LaidShape::At(double along, double *direction) const {
  if (m_joints.empty()) {
    *direction = azimuth;
    return start;
  }
  // The piece that holds it: the last that starts at or before it.
  size_t k = static_cast<size_t>(
      std::upper_bound(m_joints.begin(), m_joints.end(), along, [](double a, const Joint &j) { return a < j.along; }) -
      m_joints.begin());
  const Joint &from = m_joints[k > 0 ? k - 1 : 0];
  double x = 0, y = 0, turn = 0;
  PiecePoint(pieces[k > 0 ? k - 1 : 0], along - from.along, &x, &y, &turn);
  *direction = Normalised(from.azimuth + side * turn);
  return Along(Along(from.at, from.azimuth, x), from.azimuth + side * kPi / 2, y);
}

// An element as the road lays it by its own shape (AddHorizontalSegment), from the road's end `at`
// heading `heading` where the design does not place it: a line between its Start and End, else along
// its direction (or the road's) for its length; a curve by Start, Center and End from its Start square
// to its centre by its angle; by its Start and End between them (by the angle its radius turns through
// between them where its own would run it more than 1 cm past its End, endrule::TurnBetweenEnds; ends
// within 1 cm of each other fix no direction: on along the road's direction where the element before
// it ends, `headingBefore`, before any joining line, else the design's); else along its direction by
// its length; a transition of a law the road lays as a chain (TransitionShape) so; a clothoid turned
// onto the line between its Start and End (by the length at which it ends there where its own would
// run it more than 1 cm past it), else along its direction. Nothing for an element without a place
// or a shape. `first`: the alignment's first element.
std::optional<LaidShape> Parse::Shape(const RawSegment &s, bool first, const RawPoint &at,
                                      std::optional<double> heading, std::optional<double> headingBefore) const {
  LaidShape l;
  l.start = s.start.given ? s.start : at;
  const std::optional<double> direction = StartDirection(s) ? StartDirection(s) : heading;
  if (!l.start.given) return std::nullopt;
  std::optional<std::pair<double, double>> firstEnd; // where a clothoid ends, in its own frame
  if (s.kind == eIESegmentLine) {
    double length = 0;
    if (Apart(s.start, s.end)) {
      l.azimuth = Bearing(s.start, s.end);
      length = Distance(s.start, s.end);
    } else if (direction && s.length) {
      l.azimuth = *direction;
      length = std::fabs(*s.length);
    } else {
      return std::nullopt;
    }
    l.pieces = {{length, 0, 0}};
  } else if (s.kind == eIESegmentCurve) {
    double radius = 0, delta = LaidAngle(s, &radius);
    if (s.rot == 0 || !(radius > 0)) return std::nullopt;
    l.side = s.rot;
    double length = 0;
    if (s.start.given && s.centre.given && s.end.given) {
      l.azimuth = Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2);
      length = delta * radius;
    } else if (s.start.given && s.end.given && delta > 0) {
      const double chord = Distance(s.start, s.end);
      delta = endrule::TurnBetweenEnds(chord, radius, delta, m_jobMetres);
      if (chord >= endrule::kJoinTolerance / m_jobMetres)
        l.azimuth = Normalised(Bearing(s.start, s.end) - s.rot * delta / 2);
      else
        l.azimuth = headingBefore ? *headingBefore : direction.value_or(0);
      length = delta * radius;
    } else if (direction) {
      l.azimuth = *direction;
      length = s.length ? std::fabs(*s.length) : delta * radius;
    } else {
      return std::nullopt;
    }
    l.pieces = {{length, 1 / radius, 1 / radius}};
  } else {
    if (!s.length || !(*s.length > 0)) return std::nullopt;
    l.side = s.rot < 0 ? -1 : 1;
    if (!TransitionShape(s, first, heading, &l)) {
      const double k1 = s.radius ? 1 / *s.radius : 0, k2 = s.radiusEnd ? 1 / *s.radiusEnd : 0;
      double length = std::fabs(*s.length);
      if (Apart(s.start, s.end)) {
        // Where its length would run it more than 1 cm past its End, the length at which it ends there
        // (LengthForChord, its law smooth with its length, as the conversion finds it).
        double x = 0, y = 0;
        ClothoidPoint(k1, k2, length, length, &x, &y);
        if (const double distance = Distance(s.start, s.end), full = std::hypot(x, y);
            full - distance > endrule::kJoinTolerance / m_jobMetres) {
          length = LengthForChord(length, distance, full, true, [&](double along) {
            ClothoidPoint(k1, k2, along, along, &x, &y);
            return std::hypot(x, y);
          });
          ClothoidPoint(k1, k2, length, length, &x, &y);
        }
        l.azimuth = Normalised(Bearing(s.start, s.end) - l.side * std::atan2(y, x));
        firstEnd = {x, y};
      } else if (direction) {
        l.azimuth = *direction;
      } else {
        return std::nullopt;
      }
      l.pieces = {{length, k1, k2}};
    }
  }
  l.Lay(firstEnd ? &*firstEnd : nullptr);
  // Within 1 cm of its End the road turns it onto its End.
  if (s.end.given && Distance(l.end, s.end) <= endrule::kJoinTolerance / m_jobMetres) l.end = s.end;
  return l;
}

// A transition of a law other than the clothoid's, as the road lays it: the chain of clothoid pieces
// that follows its law (LayTransition, given what the conversion gives it), along the design's own
// start direction where it gives one (on the alignment's first element a direction of exactly 0
// without a PI says nothing), else turned onto the line between its Start and End (laid to its End
// where its length would run it more than 1 cm past it), else on along the road's `heading`. False
// (the road lays it as a clothoid) where no chain follows its law.
bool Parse::TransitionShape(const RawSegment &s, bool first, std::optional<double> heading, LaidShape *l) const {
  const int type = s.spiralType;
  const double k1 = s.radius ? 1 / *s.radius : 0, k2 = s.radiusEnd ? 1 / *s.radiusEnd : 0;
  if (type == CIESpiral::eClothoid || k1 == k2 || !TransitionLawKnown(type)) return false;
  const std::optional<double> own = StartDirection(s);
  const bool ownDirection = own && !(first && !s.pi.given && *own == 0);
  const bool byChord = !ownDirection && s.start.given && s.end.given;
  if (!ownDirection && !byChord && !heading) return false;
  double azimuth = ownDirection ? *own : byChord ? 0 : *heading;
  const double turning = l->side;
  // The design's end in the transition's start frame: the law's extent is the one that ends there
  // (turned onto its chord, the one that ends as far from its start as the design's end).
  std::optional<TransitionEnd> designEnd;
  if (s.start.given && s.end.given) {
    const double dn = s.end.north - s.start.north, de = s.end.east - s.start.east;
    TransitionEnd e;
    e.distanceOnly = byChord;
    e.x = dn * std::cos(azimuth) + de * std::sin(azimuth);
    e.y = turning * (de * std::cos(azimuth) - dn * std::sin(azimuth));
    if (!byChord && s.pi.given && Distance(s.end, s.pi) > 0)
      e.angle = turning * std::remainder(Bearing(s.pi, s.end) - azimuth, kTwoPi);
    designEnd = e;
  }
  std::optional<TransitionChain> chain = LayTransition(type, k1, k2, std::fabs(*s.length), designEnd);
  if (!chain) return false;
  if (byChord) {
    // A chain that itself runs past the design's end is laid to it as the conversion lays it
    // (AddTransitionChain): the length found by halving (its end steps with its length) along the
    // law's first reading, at its own extent for each length, and the chain laid again by that reading.
    const double distance = Distance(s.start, s.end), tolerance = endrule::kJoinTolerance / m_jobMetres;
    const auto chord = [&](double along) {
      const std::optional<TransitionChain> laid = LayTransition(type, k1, k2, along, std::nullopt);
      return laid ? std::hypot(laid->endX, laid->endY) : NAN;
    };
    if (std::hypot(chain->endX, chain->endY) - distance > tolerance) {
      if (const double full = chord(chain->length); full - distance > tolerance) {
        chain = LayTransition(type, k1, k2, LengthForChord(chain->length, distance, full, false, chord), std::nullopt);
        if (!chain) return false;
      }
    }
    azimuth = Normalised(Bearing(s.start, s.end) - turning * std::atan2(chain->endY, chain->endX));
  }
  l->azimuth = azimuth;
  l->pieces = std::move(chain->pieces);
  return true;
}

// Where the road ends the element laid as `l` (the design's End of it `end`, where given) before p,
// the design's Start of the element after it, by the conversion's end rule (endrule::EndAtNextStart):
// at its pass by p nearest where the design ends it, or turned about its start onto p where a
// rounding's turn takes it there. Nothing where it does not end before p.
std::optional<LaidCut> Parse::CutAt(const LaidShape &l, const RawPoint &end, const RawPoint &p) const {
  if (!p.given) return std::nullopt;
  double azimuth = 0;
  const auto at = [&](double along) {
    const RawPoint q = l.At(along, &azimuth);
    return CIEPosition2D(q.north, q.east);
  };
  const std::optional<endrule::Cut> cut =
      endrule::EndAtNextStart(endrule::Path{l.pieces, Position(l.start), Position(l.end), l.endAzimuth, Position(end)},
                              at, Position(p), m_jobMetres);
  if (!cut) return std::nullopt;
  return LaidCut{cut->along, cut->turn, cut->onStart ? p : l.At(cut->along, &azimuth)};
}

// The point `along` from the start of a clothoid (a line for two curvatures 0, an arc for two alike)
// whose curvature runs from k1 to k2 over `length`, in its start frame: x along its start tangent, y
// towards the side it turns to. Its heading grows as k1 s + (k2 - k1) s^2 / (2 length), integrated
// by eight-point Gauss-Legendre quadrature over steps that each turn by at most kQuadratureTurn: to
// the rounding of doubles for a heading of this form.
void ClothoidPoint(double k1, double k2, double length, double along, double *x, double *y) {
  static constexpr double kNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                      0.9602898564975363};
  static constexpr double kWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                        0.1012285362903763};
  const double change = length > 0 ? (k2 - k1) / (2 * length) : 0;
  const double sharpest = std::max(std::fabs(k1), std::fabs(k1 + 2 * change * along));
  const double turns = std::ceil(sharpest * std::fabs(along) / kQuadratureTurn);
  const int steps = turns >= 1 ? static_cast<int>(std::min(turns, 1e6)) : 1;
  const double h = along / steps;
  double sx = 0, sy = 0;
  for (int i = 0; i < steps; ++i) {
    const double middle = (i + 0.5) * h;
    for (int k = 0; k < 4; ++k)
      for (const double at : {middle - h / 2 * kNode[k], middle + h / 2 * kNode[k]}) {
        const double heading = at * (k1 + change * at);
        sx += kWeight[k] * std::cos(heading);
        sy += kWeight[k] * std::sin(heading);
      }
  }
  *x = sx * h / 2;
  *y = sy * h / 2;
}

// The station at which the road as laid ends, on the design's stations: from its start station (the
// alignment's, else its first element's, as the road takes it) along each element as the road lays
// it (Shape, worked out once; else its laid length, to its End), ended where it runs past the next
// element's Start (CutAt), and along the line that joins it to the next element where that starts
// more than 1 cm from where the road ends it. Where the design's station of that element (its
// staStart, else the one before it plus its CountedLength) lies nearer the road's station before the
// line than after it, the design's stations do not count the gap the line fills, and the conversion
// moves its stations after the gap on by it: the road's stations from there run ahead of the
// design's by as much, which is taken off again. No line joins a Start behind the road's end by a
// run's step or after a jog left out (endrule::IsJog), and the lines after it are laid on from the
// road's end: a line shorter than 1 cm as the road lays it (endrule::LayShortLine: left out, to its
// End, along its own direction or on along the road's), a longer one to its End or along its own
// direction as the road aims it (endrule::LineToEnd), or left out where it lies on the stretch the
// road has just drawn (endrule::OnStretchDrawn); an element given twice is left out
// (endrule::GivenTwice), its length counted on the design's stations. So the station is the one at
// which the road ends on the design's count, to be judged against the design's end station.
double Parse::LaidEndStation(const RawAlignment &a) const {
  const std::vector<RawSegment> &segments = a.segments;
  const double start = a.staStart == 0 && !segments.empty() && segments.front().staStart ? *segments.front().staStart
                                                                                          : a.staStart;
  // The road's length so far, and how far its stations run ahead of the design's after the gaps
  // the design's stations do not count.
  double length = 0, moved = 0;
  // The design's station at which the next element starts, where it gives none of its own.
  double design = a.staStart;
  // The element laid last, where the road lays it by its shape; the road's end and its direction.
  std::optional<LaidShape> laid;
  RawPoint at = a.start.given || segments.empty() ? a.start : segments.front().start;
  std::optional<double> heading;
  const double tolerance = endrule::kJoinTolerance / m_jobMetres;
  // Whether the road ends in a line shorter than 1 cm (inside a run of such lines), and whether it
  // waits at its end after a jog left out (and the lines left out since).
  bool runBefore = false, afterJog = false;
  const auto isLine = [](const RawSegment &s) { return s.kind == eIESegmentLine && s.start.given && s.end.given; };
  // An element given twice (the one before it again) is left out (PlanElementEnds' GivenTwice); its
  // length still counts on the design's stations.
  const auto repeats = [&](size_t k) {
    const RawSegment &s = segments[k], *before = k > 0 ? &segments[k - 1] : nullptr;
    return before && before->kind == s.kind &&
           endrule::GivenTwice(Position(s.start), Position(s.end), CountedLength(s).value_or(0),
                               Position(before->start), Position(before->end), m_jobMetres);
  };
  // The element laid last, where the road lays it by its shape.
  const RawSegment *laidSegment = nullptr;
  // A line laid from the road's end along `direction` for `along` (its shape kept for the end rule),
  // and one laid from there to q (along the road's direction where q is the road's end).
  const auto layLine = [&](double direction, double along) {
    LaidShape line;
    line.start = at;
    line.azimuth = direction;
    line.pieces = {{along, 0, 0}};
    line.Lay();
    length += along;
    at = line.end;
    heading = direction;
    runBefore = along < tolerance;
    laid = std::move(line);
  };
  const auto layLineTo = [&](const RawPoint &q) {
    layLine(Apart(at, q) ? Bearing(at, q) : *heading, Distance(at, q));
    at = q;
  };
  for (size_t k = 0; k < segments.size(); ++k) {
    const RawSegment &s = segments[k];
    const double station = s.staStart.value_or(design);
    if (repeats(k)) {
      design = station + CountedLength(s).value_or(0);
      continue;
    }
    // Behind the road's end by a run's step or after a jog left out, a Start is joined by no line:
    // the elements after it are laid on from the road's end (PlanElementEnds' StepBehind).
    bool behind = false;
    std::optional<double> headingBefore = heading; // the road's direction before any joining line
    if (k > 0 && s.start.given && at.given) {
      if (const std::optional<LaidCut> cut = laid ? CutAt(*laid, laidSegment->end, s.start) : std::nullopt) {
        // Ended there (turned about its start onto the Start where that lies aside, or joined to it).
        length -= laid->length - cut->length;
        double azimuth = 0;
        laid->At(cut->length, &azimuth);
        at = cut->end;
        heading = headingBefore = Normalised(azimuth + cut->turn);
      }
      if (const double joint = Distance(at, s.start); joint > tolerance) {
        behind = heading && endrule::RunsPast(Position(at), *heading, Position(s.start), m_jobMetres) &&
                 (runBefore || (afterJog && endrule::StraightBehind(Position(at), *heading, Position(s.start),
                                                                    m_jobMetres)));
        if (!behind) {
          if (const double before = start + length; std::fabs(station + moved - before) < joint / 2)
            moved = before + joint - station;
          length += joint;
          heading = Bearing(at, s.start);
          at = s.start;
          runBefore = false;
        }
      }
    }
    design = station + CountedLength(s).value_or(0);
    // A jog beside a run of lines shorter than 1 cm is left out (PlanElementEnds' JogInRun).
    if (k > 0 && isLine(s) && heading && at.given) {
      size_t after = k + 1;
      while (after < segments.size() && repeats(after)) ++after;
      const RawSegment *next = after < segments.size() && isLine(segments[after]) ? &segments[after] : nullptr;
      const bool runAfter =
          next && (Distance(next->start, next->end) < tolerance || Distance(next->end, at) < tolerance);
      if (endrule::IsJog(Position(at), *heading, Position(s.start), Position(s.end), runBefore, runAfter,
                         m_jobMetres)) {
        laid.reset();
        afterJog = true;
        continue;
      }
    }
    if (isLine(s) && at.given && heading) {
      const endrule::Run own{s.end.north - s.start.north, s.end.east - s.start.east};
      const double ownLength = std::hypot(own.north, own.east);
      // A line shorter than 1 cm after the road's first element, as the conversion lays it
      // (PlanElementEnds' AppendShortLine and LinePassed): left out, to its End, along its own
      // direction or on along the road's.
      if (ownLength < tolerance) {
        switch (endrule::LayShortLine(*heading, own, endrule::Run{s.end.north - at.north, s.end.east - at.east},
                                      runBefore, m_jobMetres)) {
        case endrule::ShortLine::LeftOut: laid.reset(); continue;
        case endrule::ShortLine::ToEnd: layLineTo(s.end); break;
        case endrule::ShortLine::OwnDirection: layLine(Bearing(s.start, s.end), ownLength); break;
        case endrule::ShortLine::RoadDirection: layLine(*heading, ownLength); break;
        }
        laidSegment = &s;
        afterJog = false;
        continue;
      }
      // A longer line the road does not join (its Start within 1 cm of the road's end, or behind it
      // by a run's step or after a jog) is laid from the road's end, as the conversion lays it
      // (PlanElementEnds' EndOffset, endrule::LineToEnd): to its End where its direction takes that up
      // by a rounding's turn or along itself, the Start within 1 cm (or 5 cm behind by a step), else
      // along its own direction. Behind by a step, it is left out where it lies on the stretch the road
      // has just drawn (endrule::OnStretchDrawn: the road has passed it; PlanElementEnds' LinePassed).
      const double from = Distance(at, s.start), reach = endrule::kMostJog / m_jobMetres;
      if (behind || !(from > tolerance)) {
        if (behind && endrule::OnStretchDrawn(Position(at), *heading, Position(s.start), m_jobMetres) &&
            endrule::OnStretchDrawn(Position(at), *heading, Position(s.end), m_jobMetres)) {
          laid.reset();
          continue;
        }
        if (from <= reach && endrule::LineToEnd(own, endrule::Run{s.start.north - at.north, s.start.east - at.east},
                                                m_jobMetres)) {
          layLineTo(s.end);
        } else {
          layLine(Bearing(s.start, s.end), ownLength);
        }
        laidSegment = &s;
        afterJog = false;
        continue;
      }
    }
    laid = Shape(s, k == 0, at, heading, headingBefore);
    laidSegment = &s;
    if (laid) {
      length += laid->length;
      at = laid->end;
      heading = laid->endAzimuth;
    } else {
      length += LaidLength(s);
      at = s.end;
      heading = EndDirection(s);
    }
    runBefore = isLine(s) && LaidLength(s) < tolerance;
    afterJog = false;
  }
  return start + length - moved;
}

} // namespace landxml
