// Alignments and their geometry:
//   Alignments/Alignment               horizontal alignments (staStart, Start, CoordGeom of
//                                      Line, Curve and Spiral, StaEquation)       (5)
// and the CoordGeom of the plan features' lines (LandXMLPointsAndLines.cpp) likewise, an
// IrregularLine or a Chain as straight pieces between its points. An alignment's Profile and
// CrossSects are read in LandXMLProfiles.cpp and LandXMLCrossSections.cpp.
//
// Directions are taken from an element's points wherever it gives them; a direction attribute
// alone is read in the convention the design's other elements show (clockwise from north,
// counter-clockwise from north or counter-clockwise from east; a curve's turn from its start to
// its end direction tells clockwise from the others), else counter-clockwise from north as the
// format's text has it.
//
// Alignments start where the design places them. A curve given by its PI, radius and
// directions without its start point (as a free CAD package writes it), or by its start point
// and PI without its centre, gets its points from them: its tangents meet the PI the tangent
// length R tan(delta/2) from its start and end. Where curves placed by their PI leave out the
// tangent between them, a line joins them; lines given by their direction and length before the
// first element with a start point take their place back from it; the tangents left out before
// the first element and after the last (from where the road as laid ends to the alignment's
// staStart plus its length) are laid too, wherever a road can hold them: not where one would be
// longer than any road or end beyond the coordinates the library keeps. The alignment's length
// only places that last tangent: one that is not a finite number, below 0, or that the road's
// elements end more than 1 cm short of where no tangent is laid, or past, is named with the road's
// stations (the lines that join an element to the next where the road ends it away from that
// one's Start counted; where the road as laid ends is worked out in LandXMLLaidEndStation.cpp). An
// alignment whose first element still has no start point (and the alignment no Start), or no start
// direction, is refused: laid from the grid's origin it would be a road where the design has none.
// Station equations are read and named in a text: the road counts the design's internal stations.

#include "LandXMLParse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Format.h"

namespace landxml {

namespace {

// The smallest difference of two directions, in [0, pi].
double DirectionGap(double a, double b) {
  double d = Normalised(a - b);
  return d > kPi ? kTwoPi - d : d;
}

constexpr DirConvention kConventions[] = {DirConvention::CwFromNorth, DirConvention::CcwFromNorth,
                                          DirConvention::CcwFromEast};
double ToAzimuth(double dir, DirConvention c) {
  switch (c) {
  case DirConvention::CwFromNorth: return Normalised(dir);
  case DirConvention::CcwFromNorth: return Normalised(-dir);
  default: return Normalised(kPi / 2 - dir);
  }
}

// A tangent a design leaves out before its first element or after its last is laid wherever a road
// can hold it, however long beside the elements: it is refused only where it is longer than any
// road (this many metres, a quarter of the earth's circumference), or would end beyond the
// coordinates the library keeps (kFarthestCoordinate, as its files and meshes take them). Such a
// tangent is a station or length that disagrees with the elements (a length of 1e15 m would end
// the road with a line of as many).
constexpr double kLongestTangent = 1e7;
constexpr double kFarthestCoordinate = 1e12;

} // namespace

bool Parse::ReadCoordGeom(std::vector<RawSegment> *segments) {
  return Children([&](std::string_view name) {
    if (name == "IrregularLine") return Step(ReadIrregularLine(segments));
    if (name == "Chain") return Step(ReadChain(segments));
    RawSegment s;
    if (name == "Line") s.kind = eIESegmentLine;
    else if (name == "Curve") s.kind = eIESegmentCurve;
    else if (name == "Spiral") s.kind = eIESegmentSpiral;
    else return Child::Skip;
    if (!ReadSegment(&s)) return Child::Fail;
    segments->push_back(std::move(s));
    return Child::Done;
  });
}

// Straight pieces through the points, in order, as lines given by their two points; the first
// starts at `station` where the design gives one.
void Parse::AppendPieces(const std::vector<RawPoint> &points, const std::optional<double> &station,
                         std::vector<RawSegment> *segments) {
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    RawSegment s;
    s.kind = eIESegmentLine;
    s.piece = true;
    s.start = points[k];
    s.end = points[k + 1];
    if (k == 0) s.staStart = station;
    segments->push_back(std::move(s));
  }
}

// The points of the current PntList2D ("N E N E ...") or PntList3D ("N E Z ...") element,
// appended to `points`; `of` names what holds the list in the texts ("an IrregularLine").
bool Parse::ReadPointList(std::string_view name, const std::string &of, std::vector<RawPoint> *points) {
  const size_t dimension = name == "PntList2D" ? 2 : 3;
  const std::string list(name), what = "the point list of " + of;
  std::string text;
  if (!Text(&text)) return false;
  const std::vector<std::string_view> tokens = Tokens(text);
  if (tokens.size() % dimension != 0)
    return Malformed("a count of numbers in the " + list + " of " + of + " that is not a multiple of " +
                     std::to_string(dimension));
  for (size_t k = 0; k < tokens.size(); k += dimension) {
    double v[3] = {0, 0, 0};
    for (size_t j = 0; j < dimension; ++j)
      if (!Number(tokens[k + j], what.c_str(), &v[j])) return false;
    const double f = m_lengthFactor;
    points->push_back(RawPoint{true, v[0] * f, v[1] * f, v[2] * f, dimension == 3, {}});
  }
  m_unitsUsed = true;
  return true;
}

// An IrregularLine: its point list (PntList2D "N E N E ...", or PntList3D "N E Z ..."), which
// the format asks to hold its Start and End too; a Start or End the list does not begin or end
// with is added to it.
bool Parse::ReadIrregularLine(std::vector<RawSegment> *segments) {
  std::optional<double> station;
  if (!LengthAttr("staStart", &station)) return false;
  RawPoint start, end;
  std::vector<RawPoint> points;
  const bool ok = Children([&](std::string_view name) {
    if (name == "Start") return Step(ReadPoint(&start));
    if (name == "End") return Step(ReadPoint(&end));
    if (name != "PntList2D" && name != "PntList3D") return Child::Skip;
    return Step(ReadPointList(name, "an IrregularLine", &points));
  });
  if (!ok) return false;
  // Where the list does not hold them (a reference to a CgPoint is taken as it is).
  const auto same = [](const RawPoint &p, const RawPoint &q) {
    return p.ref.empty() && q.ref.empty() && p.north == q.north && p.east == q.east;
  };
  if (start.given && (points.empty() || !same(start, points.front()))) points.insert(points.begin(), start);
  if (end.given && (points.empty() || !same(end, points.back()))) points.push_back(end);
  AppendPieces(points, station, segments);
  return true;
}

// A Chain: the names of CgPoints, joined in order by straight pieces.
bool Parse::ReadChain(std::vector<RawSegment> *segments) {
  std::string text;
  if (!Text(&text)) return false;
  std::vector<RawPoint> points;
  for (std::string_view name : Tokens(text)) {
    RawPoint p;
    p.given = true;
    p.ref = std::string(name);
    points.push_back(std::move(p));
  }
  AppendPieces(points, std::nullopt, segments);
  return true;
}

bool Parse::ReadSegment(RawSegment *s) {
  if (!LengthAttr("length", &s->length) || !LengthAttr("staStart", &s->staStart)) return false;
  if (s->kind == eIESegmentLine) {
    if (!AngleAttr("dir", m_direction, &s->dir)) return false;
  } else {
    if (!AngleAttr("dirStart", m_direction, &s->dir) || !AngleAttr("dirEnd", m_direction, &s->dirEnd)) return false;
    std::string rot = Enumerated("rot");
    if (rot == "cw") s->rot = 1;
    else if (rot == "ccw") s->rot = -1;
    else if (!rot.empty()) return Malformed("unknown rotation \"" + Excerpt(rot) + "\"");
  }
  if (s->kind == eIESegmentCurve) {
    if (!LengthAttr("radius", &s->radius) || !LengthAttr("chord", &s->chord) ||
        !AngleAttr("delta", m_angular, &s->delta))
      return false;
  }
  if (s->kind == eIESegmentSpiral) {
    if (!RadiusAttr("radiusStart", &s->radius, &s->radiusInfinite) ||
        !RadiusAttr("radiusEnd", &s->radiusEnd, &s->radiusEndInfinite) || !AngleAttr("theta", m_angular, &s->theta))
      return false;
    std::string type = Enumerated("spiType", "clothoid");
    s->spiralType = SpiralType(type);
    if (s->spiralType < 0) return Malformed("unknown spiral type \"" + Excerpt(type) + "\"");
  }
  return Children([&](std::string_view name) {
    RawPoint *p = name == "Start" ? &s->start : name == "End" ? &s->end : name == "Center" ? &s->centre : name == "PI" ? &s->pi : nullptr;
    if (!p) return Child::Skip;
    return Step(ReadPoint(p));
  });
}

// Every kind of LandXML 1.1 and 1.2's spiralType.
int Parse::SpiralType(const std::string &name) {
  for (int type = CIESpiral::eClothoid; CIESpiral::KindName(type); ++type)
    if (name == CIESpiral::KindName(type)) return type;
  return -1;
}

bool Parse::ReadAlignments() {
  return Children([&](std::string_view name) {
    if (name != "Alignment") return Child::Skip;
    RawAlignment refusedAlignment;
    refusedAlignment.name = AttributeOr("name");
    if (!Part([&] { return ReadAlignment(); }, &refusedAlignment.refusal)) return Child::Fail;
    // A refused alignment is kept by its name and reason, so that the texts come in the
    // design's order.
    if (refusedAlignment.refusal) m_alignments.push_back(std::move(refusedAlignment));
    return Child::Done;
  });
}

bool Parse::ReadAlignment() {
  RawAlignment a;
  a.name = AttributeOr("name");
  a.desc = AttributeOr("desc");
  std::optional<double> sta;
  if (!LengthAttr("staStart", &sta)) return false;
  // The length only ends the road with the tangent a design leaves out after its last element:
  // one that is not a finite number is named, and the alignment converted without that tangent.
  if (const std::optional<std::string> length = Attribute("length")) {
    const std::string text = CollapsedBlanks(*length);
    double v = 0;
    if (ParseLandXMLNumber(text, &v) && std::isfinite(v * m_lengthFactor)) {
      a.length = v * m_lengthFactor;
      m_unitsUsed = true;
    } else {
      a.unreadLength = Excerpt(text);
    }
  }
  a.staStart = sta.value_or(0);
  a.staStartGiven = sta.has_value();
  bool ok = Children([&](std::string_view name) {
    if (name == "Start") return Step(ReadPoint(&a.start));
    if (name == "CoordGeom") return Step(ReadCoordGeom(&a.segments));
    if (name == "StaEquation") return Step(ReadStationEquation(&a.equations));
    if (name == "Cant" || name == "Superelevation") {
      (name == "Cant" ? a.cant : a.superelevation) = true;
      return Child::Skip;
    }
    // The profile also tells how the cross sections give their heights.
    if (name == "Profile" && (m_wantVertical || m_wantCrossSections)) return Step(ReadProfile(&a.profiles));
    if (name == "CrossSects" && m_wantCrossSections) return Step(ReadCrossSects(&a));
    return Child::Skip;
  });
  if (!ok) return false;
  // A surface without a state is design where no DesignCrossSectSurf is beside it.
  if (!a.designSurfaces && !a.statelessFaults.empty())
    return Fail(a.statelessFaults.front().second.result, a.statelessFaults.front().second.text);
  TakeCrossSections(&a);
  m_alignments.push_back(std::move(a));
  return true;
}

bool Parse::ReadStationEquation(std::vector<RawStationEquation> *equations) {
  std::optional<double> internal, ahead, back;
  if (!LengthAttr("staInternal", &internal) || !LengthAttr("staAhead", &ahead) || !LengthAttr("staBack", &back)) return false;
  if (!internal || !ahead) return Malformed("a station equation needs staInternal and staAhead");
  CIEStationEquation e;
  e.internalStation = *internal;
  e.aheadStation = *ahead;
  e.backStation = back.value_or(*internal);
  const std::string increment = Enumerated("staIncrement", "increasing");
  if (increment != "increasing" && increment != "decreasing")
    return Malformed("unknown station increment \"" + Excerpt(increment) + "\"");
  e.increasing = increment == "increasing";
  equations->push_back(RawStationEquation{e, back.has_value()});
  return true;
}

// The text (to follow the alignment's name) on its station equations, which the road does not
// take: how many there are, and each whose staBack is not the station the alignment stands at
// there (its internal station before the first equation, counted on from the equation before it
// after that), more than 1 cm apart; empty for an alignment without any.
std::string Parse::StationEquationText(const RawAlignment &a) const {
  const size_t n = a.equations.size();
  if (n == 0) return {};
  std::string text = "its " + std::to_string(n) +
                     (n == 1 ? " station equation is" : " station equations are") +
                     " not converted; the road's stations are the design's internal stations";
  // In the order of their internal stations, each named by its place in the design.
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) {
    return a.equations[l].equation.internalStation < a.equations[r].equation.internalStation;
  });
  const CIEStationEquation *before = nullptr;
  for (size_t k : order) {
    const RawStationEquation &e = a.equations[k];
    const double internal = e.equation.internalStation;
    const double at = before ? before->aheadStation + (before->increasing ? 1 : -1) * (internal - before->internalStation)
                             : internal;
    if (e.backGiven && !(std::fabs(e.equation.backStation - at) <= 0.01 / m_jobMetres))
      text += "; station equation " + std::to_string(k + 1) + " gives staBack " + StationText(e.equation.backStation) +
              " where the alignment stands at " + StationText(at);
    before = &e.equation;
  }
  return text;
}

double Parse::Angle(double radians) const { return RadiansToJobAngle(radians, m_angleUnits); }

CIEPosition2D Parse::Position(const RawPoint &p) { return p.given ? CIEPosition2D(p.north, p.east) : CIEPosition2D(); }

// The elevations of a segment's start and end, each its own point's: an end given in plan
// only (or a reference to a CgPoint in plan only) has none.
CIEPosition2D Parse::Elevations(const RawSegment &s) {
  return CIEPosition2D(s.start.hasElevation ? s.start.elevation : kIENoElevation,
                       s.end.hasElevation ? s.end.elevation : kIENoElevation);
}

// The convention of the design's direction attributes, from elements that give both a
// direction and the points it can be taken from: the convention that most of them agree with.
// A curve given by its PI (and no start point) is placed by its directions: it agrees with the
// convention in which its start direction points from the end of the element before it to its
// PI, and its end direction from the PI to the start of the element after it, and (where it gives
// no angle, or one that agrees with its directions in no convention) with the conventions in
// which it turns by less than half a circle, as a curve with a PI does; and a curve that gives
// both directions and its angle agrees with the conventions in which it turns by that angle
// (clockwise from north turns the other way from the two counter-clockwise ones).
void Parse::InferConvention() {
  int votes[3] = {0, 0, 0};
  auto vote = [&](double dir, double bearing) {
    for (int c = 0; c < 3; ++c)
      if (DirectionGap(ToAzimuth(dir, kConventions[c]), bearing) < 1e-4) ++votes[c];
  };
  auto visit = [&](const std::vector<RawSegment> &segments) {
    for (size_t k = 0; k < segments.size(); ++k) {
      const RawSegment &s = segments[k];
      bool byAngle = false;
      if (s.kind == eIESegmentCurve && s.dir && s.dirEnd && s.rot != 0) {
        const double delta = CurveAngle(s);
        for (int c = 0; delta > 0 && c < 3; ++c)
          if (DirectionGap(Normalised(s.rot * (ToAzimuth(*s.dirEnd, kConventions[c]) - ToAzimuth(*s.dir, kConventions[c]))),
                           delta) < 1e-4) {
            ++votes[c];
            byAngle = true;
          }
      }
      if (!s.dir) continue;
      if (s.kind == eIESegmentLine && Apart(s.start, s.end))
        vote(*s.dir, Bearing(s.start, s.end));
      else if (s.kind == eIESegmentCurve && s.rot != 0 && Apart(s.start, s.centre))
        vote(*s.dir, Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2));
      else if (s.kind == eIESegmentSpiral && Apart(s.start, s.pi))
        vote(*s.dir, Bearing(s.start, s.pi));
      if (s.kind == eIESegmentCurve && !s.start.given && s.pi.given) {
        // A curve placed by its PI turns by less than half a circle: so votes one whose angle (or
        // length) agrees with its directions in no convention (its directions place it, over a
        // length a hair off) as one without an angle.
        for (int c = 0; !byAngle && s.dir && s.dirEnd && s.rot != 0 && c < 3; ++c) {
          const double turn =
              Normalised(s.rot * (ToAzimuth(*s.dirEnd, kConventions[c]) - ToAzimuth(*s.dir, kConventions[c])));
          votes[c] += turn > 0 && turn < kPi;
        }
        const RawPoint *before = k > 0 ? &segments[k - 1].end : nullptr;
        const RawPoint *after = k + 1 < segments.size() ? &segments[k + 1].start : nullptr;
        if (before && before->given && Distance(*before, s.pi) > 0) vote(*s.dir, Bearing(*before, s.pi));
        if (s.dirEnd && after && after->given && Distance(s.pi, *after) > 0) vote(*s.dirEnd, Bearing(s.pi, *after));
      }
    }
  };
  for (const auto &a : m_alignments)
    if (!a.refusal) visit(a.segments);
  for (const auto &f : m_planFeatures)
    if (!f.refusal) visit(f.segments);
  int best = 1; // the format's own text: counter-clockwise from north
  for (int c = 0; c < 3; ++c)
    if (votes[c] > votes[best]) best = c;
  m_convention = kConventions[best];
}

// The central angle of a curve from its delta, else its length and radius; 0 when it gives
// neither.
double Parse::CurveAngle(const RawSegment &s) {
  if (s.delta) return std::fabs(*s.delta);
  if (s.length && s.radius && *s.radius > 0) return *s.length / *s.radius;
  return 0;
}

// A curve given by its PI and what places it around the PI, where it gives no start point or no
// centre: the PI's tangents meet the curve at its start and end, the tangent length
// R tan(delta/2) away from the PI. Two forms are read:
// - the PI, the radius and the directions, without a start point (as some packages write it,
//   although the format asks for three of the curve's points): the start lies the tangent
//   length back from the PI along the start direction, the end as far ahead along the end
//   direction; a direction not given is the other one turned by the curve's angle;
// - the start point and the PI, without the centre: the start direction points to the PI, the
//   end direction from the PI to the end point (else the end direction, else the angle that
//   the radius and the tangent length give), and the radius, where not given, is the one of
//   that tangent length.
// Where both directions are known they give its angle, over a length or angle that gives
// another (RawSegment::piEndGap). The centre then lies the radius off the start on the side
// the curve turns to. Left as it is where these do not give its place (no radius, no
// direction, or a turn of half a circle or more, which has no PI).
void Parse::PlaceCurveByPI(RawSegment *s) const {
  if (s->kind != eIESegmentCurve || !s->pi.given || s->rot == 0 || (s->start.given && s->centre.given)) return;
  double radius = s->radius ? *s->radius : 0;
  if (!(radius > 0) && s->length && s->delta && std::fabs(*s->delta) > 0) radius = *s->length / std::fabs(*s->delta);
  std::optional<double> az0, az1;
  double delta = 0, tangent = 0;
  if (s->start.given) {
    tangent = Distance(s->start, s->pi);
    if (!(tangent > 0)) return;
    az0 = Bearing(s->start, s->pi);
    if (s->end.given && Distance(s->pi, s->end) > 0) az1 = Bearing(s->pi, s->end);
    else if (s->dirEnd) az1 = ToAzimuth(*s->dirEnd, m_convention);
    delta = az1 ? Normalised(s->rot * (*az1 - *az0)) : radius > 0 ? 2 * std::atan(tangent / radius) : CurveAngle(*s);
    if (!(delta > 0) || delta >= kPi) return;
    if (!(radius > 0)) radius = tangent / std::tan(delta / 2);
  } else {
    if (!(radius > 0) || (!s->dir && !s->dirEnd)) return;
    if (s->dir) az0 = ToAzimuth(*s->dir, m_convention);
    if (s->dirEnd) az1 = ToAzimuth(*s->dirEnd, m_convention);
    delta = az0 && az1 ? Normalised(s->rot * (*az1 - *az0)) : CurveAngle(*s);
    if (!(delta > 0) || delta >= kPi) return;
    tangent = radius * std::tan(delta / 2);
  }
  if (az0 && az1) {
    // Both directions turn it by delta; where its length (or angle) turns it by another, the
    // directions are taken (they keep it tangent to the tangents through its PI), and the gap
    // between the two ends it would have is noted.
    std::optional<double> given;
    if (s->length) given = *s->length / radius;
    else if (s->delta) given = std::fabs(*s->delta);
    if (given) s->piEndGap = std::fabs(2 * radius * std::sin((delta - *given) / 2));
  }
  if (!az0) az0 = Normalised(*az1 - s->rot * delta);
  if (!az1) az1 = Normalised(*az0 + s->rot * delta);
  if (!s->start.given) {
    s->start = Along(s->pi, *az0, -tangent);
    s->placedByPI = true;
  }
  if (!s->end.given) s->end = Along(s->pi, *az1, tangent);
  if (!s->centre.given) s->centre = Along(s->start, *az0 + s->rot * kPi / 2, radius);
  s->radius = radius;
  s->delta = delta;
}

// The direction in which an element starts and ends, as its points give it, else its
// directions; none where it gives neither.
std::optional<double> Parse::StartDirection(const RawSegment &s) const {
  if (s.kind == eIESegmentLine && Apart(s.start, s.end)) return Bearing(s.start, s.end);
  if (s.kind == eIESegmentCurve && s.rot != 0 && Apart(s.centre, s.start))
    return Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2);
  if (s.kind != eIESegmentLine && Apart(s.start, s.pi)) return Bearing(s.start, s.pi);
  if (s.dir) return ToAzimuth(*s.dir, m_convention);
  return std::nullopt;
}

std::optional<double> Parse::EndDirection(const RawSegment &s) const {
  if (s.kind == eIESegmentLine) return StartDirection(s);
  if (s.kind == eIESegmentCurve && s.rot != 0 && Apart(s.centre, s.end))
    return Normalised(Bearing(s.centre, s.end) + s.rot * kPi / 2);
  if (Apart(s.pi, s.end)) return Bearing(s.pi, s.end);
  if (s.dirEnd) return ToAzimuth(*s.dirEnd, m_convention);
  if (s.kind == eIESegmentCurve && s.rot != 0 && CurveAngle(s) > 0)
    if (const auto start = StartDirection(s)) return Normalised(*start + s.rot * CurveAngle(s));
  return std::nullopt;
}

// The length of an element as the design gives it (what its stations count), where it does.
std::optional<double> Parse::DesignLength(const RawSegment &s) {
  if (s.length) return std::fabs(*s.length);
  if (s.kind == eIESegmentLine && s.start.given && s.end.given) return Distance(s.start, s.end);
  if (s.kind == eIESegmentCurve && s.delta && s.radius) return std::fabs(*s.delta) * *s.radius;
  return std::nullopt;
}

// The length an element's stations count: the one its segment carries (BuildSegment), its length
// where it gives one, else a line's between its points, a curve's by its angle (its delta, else the
// one between its ends about its centre) and radius (its own, else the one from its centre to its
// start); nothing where it gives none of these (no segment is built for it). Where an element gives
// no station of its own, it starts at the station of the one before it plus this.
std::optional<double> Parse::CountedLength(const RawSegment &s) {
  if (s.length) return *s.length;
  if (s.kind == eIESegmentLine)
    return s.start.given && s.end.given ? std::optional<double>(Distance(s.start, s.end)) : std::nullopt;
  if (s.kind != eIESegmentCurve) return std::nullopt;
  const double radius = s.radius ? *s.radius : s.centre.given && s.start.given ? Distance(s.centre, s.start) : 0;
  if (!(radius > 0)) return std::nullopt;
  if (s.delta) return std::fabs(*s.delta) * radius;
  if (s.rot != 0 && s.centre.given && s.start.given && s.end.given)
    return Normalised(s.rot * (Bearing(s.centre, s.end) - Bearing(s.centre, s.start))) * radius;
  return std::nullopt;
}

const char *Parse::KindWord(int kind) {
  return kind == eIESegmentLine ? "line" : kind == eIESegmentCurve ? "curve" : "spiral";
}

std::string Parse::LengthText(double length) const {
  return StationText(length); // the same number and unit
}

std::string Parse::PointText(const RawPoint &p) {
  return "N " + platform::MeasureNumber(p.north) + " E " + platform::MeasureNumber(p.east);
}

// An element as the texts name it: by its station, else by its PI, else by the point where it
// meets its neighbour (its end where `atEnd`); a curve placed about its PI with its PI.
std::string Parse::ElementName(const RawSegment &s, bool atEnd) const {
  std::string name = std::string("the ") + KindWord(s.kind);
  const bool byPI = s.kind == eIESegmentCurve && s.pi.given;
  if (s.staStart) name += " at station " + StationText(*s.staStart) + (byPI ? " (PI " + PointText(s.pi) + ")" : "");
  else if (byPI) name += " with its PI at " + PointText(s.pi);
  else if (const RawPoint &p = atEnd ? s.end : s.start; p.given)
    name += (atEnd ? " ending at " : " starting at ") + PointText(p);
  return name;
}

// Why a line from `from` to `to` cannot stand for the tangent that a design leaves out between
// two elements: it does not run on in the directions they end and start in (`before`,
// `after`, each where known), or its length is not the gap their stations leave (`stations`,
// where both give one) within 1 cm and `slack`. Empty where it can.
std::string Parse::JoinFault(const RawPoint &from, const RawPoint &to, std::optional<double> before,
                             std::optional<double> after, std::optional<double> stations, double slack) const {
  // A direction continues another within this angle, or within this distance aside.
  constexpr double kAngle = 1e-3;
  const double aside = 0.01 / m_jobMetres;
  const double length = Distance(from, to), azimuth = Bearing(from, to);
  double off = 0;
  for (const auto &d : {before, after})
    if (d) off = std::max(off, DirectionGap(azimuth, *d));
  char text[200];
  if (off > kPi / 2) {
    snprintf(text, sizeof text, "a line between them would run %s back against their direction",
             LengthText(length).c_str());
    return text;
  }
  if (off > kAngle && length * std::sin(off) > aside) {
    snprintf(text, sizeof text, "a line between them would turn %.3f degrees off their direction", off * 180 / kPi);
    return text;
  }
  if (stations && std::fabs(length - *stations) > aside + slack) {
    snprintf(text, sizeof text, "a line between them would be %s long where their stations %s %s",
             LengthText(length).c_str(), *stations < 0 ? "run back" : "leave",
             LengthText(std::fabs(*stations)).c_str());
    return text;
  }
  return {};
}

// Places the elements that the design gives by their PI, and joins each of them to the
// element before and after it with a line where the design leaves out the tangent between
// them (the elements are then apart by more than 1 mm): only where that line runs on in both
// their directions, and fills the gap their stations leave; where the two elements overlap by
// less than 1 cm they meet without one. Where the part gives no start point, its first lines
// take their place back from the first element that has one. Returns why the elements
// cannot be joined (naming each pair), empty where they can.
std::string Parse::PlaceElements(std::vector<RawSegment> *segments) const {
  for (RawSegment &s : *segments) PlaceCurveByPI(&s);
  const double gap = 0.001 / m_jobMetres, overlap = 0.01 / m_jobMetres;
  std::string faults;
  for (size_t k = 1; k < segments->size(); ++k) {
    const RawSegment &before = (*segments)[k - 1], &s = (*segments)[k];
    if (!(before.placedByPI || s.placedByPI) || !before.end.given || !s.start.given ||
        Distance(before.end, s.start) <= gap)
      continue;
    const std::optional<double> from = EndDirection(before), to = StartDirection(s);
    const double azimuth = Bearing(before.end, s.start);
    if (Distance(before.end, s.start) <= overlap &&
        ((from && DirectionGap(azimuth, *from) > kPi / 2) || (to && DirectionGap(azimuth, *to) > kPi / 2)))
      continue;
    std::optional<double> stations;
    if (before.staStart && s.staStart)
      if (const auto length = DesignLength(before)) stations = *s.staStart - (*before.staStart + *length);
    if (std::string fault = JoinFault(before.end, s.start, from, to, stations, before.piEndGap + s.piEndGap);
        !fault.empty()) {
      faults += (faults.empty() ? "" : "; ") + ("no tangent joins " + ElementName(before, true) + " and " +
                                                ElementName(s, false) + ": " + fault);
      continue;
    }
    RawSegment line;
    line.kind = eIESegmentLine;
    line.start = before.end;
    line.end = s.start;
    line.length = Distance(line.start, line.end);
    segments->insert(segments->begin() + static_cast<std::ptrdiff_t>(k), std::move(line));
    ++k;
  }
  // Lines before the first element with a start point, each given by its direction and length.
  size_t known = 0;
  while (known < segments->size() && !(*segments)[known].start.given) {
    const RawSegment &s = (*segments)[known];
    if (s.kind != eIESegmentLine || !s.dir || !s.length || s.end.given) return faults;
    ++known;
  }
  if (known == 0 || known == segments->size()) return faults;
  for (size_t k = known; k-- > 0;) {
    RawSegment &s = (*segments)[k];
    s.end = (*segments)[k + 1].start;
    const double azimuth = ToAzimuth(*s.dir, m_convention);
    s.start = Along(s.end, azimuth, -*s.length);
    s.placedBack = true;
  }
  return faults;
}

// Where the alignment's first element was placed by its PI (or back from one) and starts after
// the alignment's start station, the design leaves out the tangent before it: the road keeps
// the design's stations by laying that tangent, back along the element's start direction by
// the stations' gap, or from the alignment's Start where it gives one (a line that must run on
// in the element's direction and fill that gap). An element that starts on the alignment's
// Start at another station gives the road its own station. An element that gives its own Start
// is joined to the alignment's Start likewise where that lies elsewhere; without the alignment's
// Start (or where no tangent joins the two) the road starts at the element's Start, at the
// element's own station where that is another than the alignment's, as it does where a tangent
// laid back would be absurd (TangentFault). Returns why the alignment cannot be joined to its
// Start, empty where it can; `note` says what was done.
std::string Parse::PlaceAlignmentStart(RawAlignment *a, std::string *note) const {
  if (a->segments.empty()) return {};
  const RawSegment &first = a->segments.front();
  if (!first.start.given) return {};
  const bool ownStart = !first.placedByPI && !first.placedBack;
  const double gap = 0.001 / m_jobMetres;
  std::optional<double> missing;
  if (a->staStartGiven && first.staStart) missing = *first.staStart - a->staStart;
  const bool otherStation = missing && std::fabs(*missing) > gap;
  const std::optional<double> direction = StartDirection(first);
  const std::string what = "its first element, " + ElementName(first, false) + ",";
  RawSegment line;
  line.kind = eIESegmentLine;
  line.end = first.start;
  if (a->staStartGiven) line.staStart = a->staStart;
  if (a->start.given) {
    if (Distance(a->start, first.start) <= gap) {
      if (otherStation) {
        *note = what + " starts on the alignment's Start at another station than the alignment's " +
                StationText(a->staStart) + ": the road starts at the element's station";
        a->staStart = *first.staStart;
      }
      return {};
    }
    if (std::string fault = JoinFault(a->start, first.start, std::nullopt, direction, missing, 0); !fault.empty()) {
      if (!ownStart) return "no tangent joins the alignment's Start and " + ElementName(first, false) + ": " + fault;
      // The element's own Start places the road, rather than a Start it does not continue.
      *note = what + " starts " + LengthText(Distance(a->start, first.start)) +
              " from the alignment's Start, and no tangent joins them (" + fault + "): the road starts at the " +
              (otherStation ? "element's Start and station" : "element's Start");
      a->start = RawPoint{};
      if (otherStation) a->staStart = *first.staStart;
      return {};
    }
    line.start = a->start;
    line.length = Distance(line.start, line.end);
    *note = what + " starts " + LengthText(*line.length) +
            " from the alignment's Start: the road starts with a line from the Start, the tangent the design leaves "
            "out before it";
  } else if (ownStart) {
    if (!otherStation) return {};
    *note = what + " starts " + LengthText(std::fabs(*missing)) + (*missing > 0 ? " after" : " before") +
            " the alignment's start station " + StationText(a->staStart) +
            ": the road starts at the element's station";
    a->staStart = *first.staStart;
    return {};
  } else {
    if (!missing || !(*missing > gap) || !direction) return {};
    if (const std::string fault = TangentFault(first.start, *direction, -*missing); !fault.empty()) {
      *note = what + " starts " + LengthText(*missing) + " after the alignment's start station " +
              StationText(a->staStart) + ", a tangent before it " + fault +
              ": the road starts at the element's station";
      a->staStart = *first.staStart;
      return {};
    }
    line.start = Along(first.start, *direction, -*missing);
    line.length = *missing;
    *note = what + " starts " + LengthText(*missing) + " after the alignment's start station " +
            StationText(a->staStart) +
            ": the road starts with the tangent the design leaves out before it, laid back along the element's start "
            "direction";
  }
  line.placedBack = true;
  a->segments.insert(a->segments.begin(), std::move(line));
  return {};
}

// Where the road as laid ends more than 1 cm before `endStation` (the alignment's staStart plus its
// length), and its last element was placed by its PI, the design leaves out the tangent after it,
// as it leaves out the one before its first: the road keeps the design's length by ending with
// that tangent, laid along the element's end direction to that station. Where that tangent would be
// absurd (TangentFault), and where the last element was not placed by its PI, the road ends where
// its elements end; so it does where they end more than 1 cm past that station. The stations are
// the road's (LaidEndStation). `note` says which was done.
void Parse::PlaceAlignmentEnd(RawAlignment *a, double endStation, std::string *note) const {
  if (a->segments.empty()) return;
  const double elementsEnd = LaidEndStation(*a);
  const double missing = endStation - elementsEnd;
  if (!std::isfinite(missing) || std::fabs(missing) <= 0.01 / m_jobMetres) return;
  if (missing < 0) {
    *note = "its elements end at station " + StationText(elementsEnd) + ", " + LengthText(-missing) +
            " past the alignment's end station " + StationText(endStation) + ": the road ends where its elements end";
    return;
  }
  const RawSegment &last = a->segments.back();
  const std::optional<double> direction =
      last.placedByPI && last.end.given ? EndDirection(last) : std::optional<double>();
  const std::string ends = LengthText(missing) + " before the alignment's end station " + StationText(endStation);
  const double azimuth = direction.value_or(0);
  const std::string fault = direction ? TangentFault(last.end, azimuth, missing) : std::string();
  if (!direction || !fault.empty()) {
    *note = "its elements end at station " + StationText(elementsEnd) + ", " + ends +
            (direction ? ", a tangent after its last element " + fault : std::string()) +
            ": the road ends where its elements end";
    return;
  }
  *note = "its last element, " + ElementName(last, true) + ", ends " + ends +
          ": the road ends with the tangent the design leaves out after it, laid along the element's end direction";
  RawSegment line;
  line.kind = eIESegmentLine;
  line.start = last.end;
  line.end = Along(last.end, azimuth, missing);
  line.length = missing;
  a->segments.push_back(std::move(line));
}

// Why the tangent a design leaves out, laid from `from` along `azimuth` for `distance` (back for a
// distance below 0), cannot be laid, as the end of a text ("a tangent after its last element " ...):
// longer than any road (kLongestTangent), or ending beyond the coordinates the library keeps
// (kFarthestCoordinate); empty where a road holds it.
std::string Parse::TangentFault(const RawPoint &from, double azimuth, double distance) const {
  if (!(std::fabs(distance) * m_jobMetres <= kLongestTangent))
    return "longer than any road (more than " + LengthText(kLongestTangent / m_jobMetres) + ")";
  const RawPoint end = Along(from, azimuth, distance);
  if (!(std::fabs(end.north) <= kFarthestCoordinate && std::fabs(end.east) <= kFarthestCoordinate))
    return "that would end beyond the coordinates a road keeps (" + LengthText(kFarthestCoordinate) + ")";
  return {};
}

// The curves placed about their PI whose two directions end them more than 1 cm from where
// their length (or angle) does, in one text; empty where there are none.
std::string Parse::PIEndGapText(const std::vector<RawSegment> &segments) const {
  std::string list;
  for (const RawSegment &s : segments)
    if (s.piEndGap > 0.01 / m_jobMetres)
      list += (list.empty() ? "" : ", ") + ElementName(s, false) + " ends " + LengthText(s.piEndGap) +
              " from where its " + (s.length ? "length" : "angle") + " ends it";
  if (list.empty()) return {};
  return "curves given by their PI turn as their two directions give, where their length or angle gives another "
         "turn: " +
         list;
}

// The curves after the first that give their PI and no start point, and that their PI does not
// place (they are laid on from the road's end along their own direction), each with what it lacks,
// in one text; empty where there are none.
std::string Parse::UnplacedPIText(const std::vector<RawSegment> &segments) const {
  std::string list;
  for (size_t k = 1; k < segments.size(); ++k) {
    const RawSegment &s = segments[k];
    if (s.kind == eIESegmentCurve && s.pi.given && !s.start.given)
      list += (list.empty() ? "" : "; ") + ElementName(s, false) + " (" + PIFault(s) + ")";
  }
  if (list.empty()) return {};
  return "curves given by their PI that it does not place are laid on from the road's end along their own "
         "direction: " +
         list;
}

// Why the alignment's first element has no place: it gives no start point (nor does the
// alignment), or (asked with `direction`) no start direction; empty where it has its place.
std::string Parse::Unplaced(const RawAlignment &a, bool direction) const {
  if (a.segments.empty()) return {};
  const RawSegment &s = a.segments.front();
  std::string what = std::string("its first element, a ") + KindWord(s.kind);
  if (s.staStart) what += " at station " + StationText(*s.staStart);
  if (!direction) {
    if (a.start.given || s.start.given) return {};
    if (s.kind == eIESegmentCurve && s.pi.given)
      return what + ", gives no start point, and the alignment no Start; its PI does not place it: " + PIFault(s);
    return what + ", gives no start point" + (s.kind == eIESegmentCurve ? " (nor a PI)" : "") +
           ", and the alignment no Start";
  }
  const bool known = s.dir || (s.kind == eIESegmentLine && Apart(s.start, s.end)) ||
                     (s.kind == eIESegmentCurve && Apart(s.start, s.centre)) ||
                     (s.kind == eIESegmentSpiral && (Apart(s.start, s.pi) || Apart(s.start, s.end)));
  return known ? std::string() : what + ", gives no start direction";
}

// What a curve with a PI and without a start point lacks to be placed by its PI (PlaceCurveByPI),
// as a text: its rotation, its radius, a direction, or directions (or an angle) that turn it by
// less than half a circle.
std::string Parse::PIFault(const RawSegment &s) const {
  if (s.rot == 0) return "it gives no rotation";
  if (!(s.radius && *s.radius > 0) && !(s.length && s.delta && std::fabs(*s.delta) > 0))
    return "it gives no radius above 0 (nor a length and an angle)";
  if (!s.dir && !s.dirEnd) return "it gives neither its start nor its end direction";
  if (s.dir && s.dirEnd) {
    const double turn = Normalised(s.rot * (ToAzimuth(*s.dirEnd, m_convention) - ToAzimuth(*s.dir, m_convention)));
    const char *convention = m_convention == DirConvention::CwFromNorth    ? "clockwise from north"
                             : m_convention == DirConvention::CcwFromNorth ? "counter-clockwise from north"
                                                                           : "counter-clockwise from east";
    char text[200];
    snprintf(text, sizeof text,
             "its directions (read %s) turn it by %.3f degrees, where a curve about its PI turns by more than 0 and "
             "less than half a circle",
             convention, turn * 180 / kPi);
    return text;
  }
  return "it gives one direction, and no angle (nor a length) that turns it by more than 0 and less than half a "
         "circle";
}

// A station as a text in the job's units.
std::string Parse::StationText(double station) const {
  return platform::MeasureText(station, m_jobMetres == 1.0 ? "m" : m_jobMetres == 0.3048 ? "ft" : "US ft");
}

// Builds one segment; `station` is the running station, moved to the segment's end.
bool Parse::BuildSegment(const RawSegment &s, bool first, double *station, std::unique_ptr<CIESegment> *out) {
  std::optional<double> az, endAz;
  double length = 0;
  const double start = s.staStart.value_or(*station);
  if (s.kind == eIESegmentLine) {
    auto line = std::make_unique<CIELine2D>();
    bool points = Apart(s.start, s.end);
    if (points) az = Bearing(s.start, s.end);
    else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
    if (const std::optional<double> counted = CountedLength(s)) length = *counted;
    else return Malformed("a line without its length or its end points");
    line->SetPosition(CIELine2D::eStart, Position(s.start));
    line->SetPosition(CIELine2D::eEnd, Position(s.end));
    if (s.start.hasElevation || s.end.hasElevation) line->SetPosition(CIELine2D::eElevations, Elevations(s));
    line->SetDataValue(CIELine2D::eAzimuth, Angle(az.value_or(0)));
    line->SetDataValue(CIELine2D::eLength, length);
    line->SetDataValue(CIELine2D::eStartStation, start);
    *out = std::move(line);
  } else if (s.kind == eIESegmentCurve) {
    auto curve = std::make_unique<CIECurve>();
    if (s.rot == 0) return Malformed("a curve without its rotation");
    double radius = 0;
    if (s.radius) radius = *s.radius;
    else if (s.centre.given && s.start.given) radius = Distance(s.centre, s.start);
    if (!(radius > 0)) return Malformed("a curve without a radius above 0");
    const std::optional<double> counted = CountedLength(s);
    if (!counted) return Malformed("a curve without its length, angle or end points");
    length = *counted;
    const double delta = s.delta    ? std::fabs(*s.delta)
                         : s.length ? *s.length / radius
                                    : Normalised(s.rot * (Bearing(s.centre, s.end) - Bearing(s.centre, s.start)));
    if (s.centre.given && s.start.given) az = Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2);
    else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
    if (az) endAz = Normalised(*az + s.rot * delta);
    else if (s.centre.given && s.end.given) endAz = Normalised(Bearing(s.centre, s.end) + s.rot * kPi / 2);
    else if (s.dirEnd) endAz = ToAzimuth(*s.dirEnd, m_convention);
    curve->SetPosition(CIECurve::eStart, Position(s.start));
    curve->SetPosition(CIECurve::eCentre, Position(s.centre));
    curve->SetPosition(CIECurve::eEnd, Position(s.end));
    curve->SetPosition(CIECurve::eIntersection, Position(s.pi));
    if (s.start.hasElevation || s.end.hasElevation) curve->SetPosition(CIECurve::eElevations, Elevations(s));
    curve->SetDataValue(CIECurve::eLength, length);
    curve->SetDataValue(CIECurve::eRadius, s.rot * radius);
    curve->SetDataValue(CIECurve::eChord, s.chord ? *s.chord : 2 * radius * std::sin(delta / 2));
    curve->SetDataValue(CIECurve::eStartAzimuth, Angle(az.value_or(0)));
    curve->SetDataValue(CIECurve::eStartStation, start);
    curve->SetDataValue(CIECurve::eEndAzimuth, Angle(endAz.value_or(0)));
    curve->SetDataValue(CIECurve::eCentralAngle, Angle(delta));
    *out = std::move(curve);
  } else {
    auto spiral = std::make_unique<CIESpiral>();
    if (!s.length || !(*s.length > 0)) return Malformed("a spiral without a length above 0");
    length = *s.length;
    if ((!s.radius && !s.radiusInfinite) || (!s.radiusEnd && !s.radiusEndInfinite))
      return Malformed("a spiral without its start and end radii");
    if ((s.radius && !(*s.radius > 0)) || (s.radiusEnd && !(*s.radiusEnd > 0))) return Malformed("a spiral radius not above 0");
    bool straight = s.radiusInfinite && s.radiusEndInfinite;
    if (!straight && s.rot == 0) return Malformed("a spiral without its rotation");
    double k1 = s.radius ? 1.0 / *s.radius : 0, k2 = s.radiusEnd ? 1.0 / *s.radiusEnd : 0;
    double theta = s.theta ? std::fabs(*s.theta) : length * (k1 + k2) / 2;
    if (s.start.given && s.pi.given && Distance(s.start, s.pi) > 0) az = Bearing(s.start, s.pi);
    else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
    if (s.pi.given && s.end.given && Distance(s.pi, s.end) > 0) endAz = Bearing(s.pi, s.end);
    else if (s.dirEnd) endAz = ToAzimuth(*s.dirEnd, m_convention);
    else if (az) endAz = Normalised(*az + s.rot * theta);
    spiral->SetPosition(CIESpiral::eStart, Position(s.start));
    spiral->SetPosition(CIESpiral::eEnd, Position(s.end));
    spiral->SetPosition(CIESpiral::eIntersection, Position(s.pi));
    if (s.start.hasElevation || s.end.hasElevation) spiral->SetPosition(CIESpiral::eElevations, Elevations(s));
    spiral->SetDataValue(CIESpiral::eLength, length);
    spiral->SetDataValue(CIESpiral::eStartRadius, s.radius ? s.rot * *s.radius : 0);
    spiral->SetDataValue(CIESpiral::eEndRadius, s.radiusEnd ? s.rot * *s.radiusEnd : 0);
    spiral->SetDataValue(CIESpiral::eTotalAngle, Angle(theta));
    spiral->SetDataValue(CIESpiral::eStartDirectionCCW, az ? Angle(Normalised(kTwoPi - *az)) : 0);
    spiral->SetDataValue(CIESpiral::eStartStation, start);
    spiral->SetDataValue(CIESpiral::eEndAzimuth, Angle(endAz.value_or(0)));
    spiral->SetDataValue(CIESpiral::eSpiralType, straight ? CIESpiral::eStraight : s.spiralType);
    *out = std::move(spiral);
  }
  if (length < 0) return Malformed("a negative length");
  (*out)->SetAzToPrevEl(!first && !az);
  *station = start + length;
  return true;
}

bool Parse::BuildSegments(const std::vector<RawSegment> &raw, double startStation, CIEHorizontalAlignment *target) {
  double station = startStation;
  for (size_t i = 0; i < raw.size(); ++i) {
    std::unique_ptr<CIESegment> segment;
    if (!BuildSegment(raw[i], i == 0, &station, &segment)) return false;
    target->AddSegment(std::move(segment));
  }
  return true;
}

// The alignments, each with its profiles and cross sections; `converted` marks the cross sections'
// surfaces of those converted.
void Parse::BuildAlignments(std::vector<std::unique_ptr<CIEAlignmentPart>> *parts, std::vector<bool> *converted) {
  for (auto &a : m_alignments) {
    // An alignment that cannot be read, or placed, is refused with its profiles and cross
    // sections; the design's other parts are converted.
    const std::string part = "alignment \"" + Excerpt(a.name) + "\"";
    if (a.refusal) {
      Refuse(part, *a.refusal);
      continue;
    }
    const std::string unjoined = PlaceElements(&a.segments);
    if (const std::string unplaced = Unplaced(a, false); !unplaced.empty()) {
      Refuse(part, Failure{eIEMalformed, unplaced});
      continue;
    }
    std::string startNote, endNote;
    // The station at which the design ends the alignment, where it gives its length.
    const std::optional<double> endStation =
        a.length && *a.length >= 0 ? std::optional<double>(a.staStart + *a.length) : std::nullopt;
    if (const std::string unjoinedStart = PlaceAlignmentStart(&a, &startNote);
        !unjoined.empty() || !unjoinedStart.empty()) {
      Refuse(part, Failure{eIEMalformed, unjoinedStart + (unjoined.empty() || unjoinedStart.empty() ? "" : "; ") +
                                             unjoined});
      continue;
    }
    if (endStation) PlaceAlignmentEnd(&a, *endStation, &endNote);
    auto h = std::make_unique<CIEHorizontalAlignment>();
    h->SetName(Wide(a.name));
    h->SetDescription(Wide(a.desc));
    h->SetStartStation(a.staStart);
    const RawPoint &start = a.start.given ? a.start : !a.segments.empty() ? a.segments.front().start : a.start;
    if (start.given) {
      auto point = std::make_unique<CIEDesignPoint>(CIEStation(start.north, start.east, start.elevation, start.hasElevation));
      point->SetName(Wide(a.name));
      h->SetStartPoint(std::move(point));
    }
    if (!BuildSegments(a.segments, a.staStart, h.get())) {
      Refuse(part, TakeFailure());
      continue;
    }
    if (const std::string unplaced = Unplaced(a, true); !unplaced.empty()) {
      Refuse(part, Failure{eIEMalformed, unplaced});
      continue;
    }
    if (!startNote.empty()) m_messages.push_back(part + ": " + startNote);
    if (!endNote.empty()) m_messages.push_back(part + ": " + endNote);
    if (a.unreadLength)
      m_messages.push_back(part + ": its length \"" + *a.unreadLength +
                           "\" is not a finite number: the road ends where its elements end");
    if (a.length && *a.length < 0)
      m_messages.push_back(part + ": its length " + LengthText(*a.length) +
                           " is below 0: the road ends where its elements end");
    if (const std::string gaps = PIEndGapText(a.segments); !gaps.empty()) m_messages.push_back(part + ": " + gaps);
    if (const std::string unplacedPI = UnplacedPIText(a.segments); !unplacedPI.empty())
      m_messages.push_back(part + ": " + unplacedPI);
    if (a.cant) m_messages.push_back("the cant of " + part + " is not converted");
    if (a.superelevation) m_messages.push_back("the superelevation of " + part + " is not converted");
    for (const RawCrossSect &x : a.crossSects) (*converted)[static_cast<size_t>(x.surface)] = true;
    if (m_wantHorizontal) {
      if (const std::string equations = StationEquationText(a); !equations.empty())
        m_messages.push_back(part + ": " + equations);
      for (const auto &e : a.equations) h->AddStationEquation(e.equation);
      parts->push_back(std::move(h));
    }
    BuildProfiles(a, parts);
    BuildCrossSectionSets(a, parts);
  }
}

} // namespace landxml
