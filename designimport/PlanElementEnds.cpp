#include "designimport/PlanElementEnds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/Format.h"

namespace planends {

namespace {

// How near the road's station at a line's end keeps to the station at which the design starts the
// next element (AppendLine): half the rounding of a station written to the millimetre.
constexpr double kStationHold = 0.00025;

// Whether the road ends in a line shorter than kJoinTolerance: inside a run of such lines, which
// draws a curve densely (AppendShortLine), or after the first of one.
bool EndsWithShortLine(CGeoRoad &road) {
  const int last = road.NumberHorizontalElements() - 1;
  return last >= 0 && road.NthHorizontalType(static_cast<unsigned>(last)) == georoad_Line &&
         road.EndStationHorizontal() - road.HorzElementStartStation(static_cast<unsigned>(last)) < kJoinTolerance;
}

// Whether p lies more than kJoinTolerance from the road's end and behind the normal there: a line
// from the road's end to p would run back against the road, turning it by more than a quarter
// turn.
bool RunsPast(CGeoRoad &road, const CIEPosition2D &p) {
  if (road.NumberHorizontalElements() == 0 || !p.IsDefined()) return false;
  CGeoPoint &end = road.EndPtHorizontal();
  const double azimuth = road.EndAzimuthHorizontal();
  if (!end.Ok2DGrid() || geo_is_null(azimuth)) return false;
  const double dn = p.north - end.Northing(), de = p.east - end.Easting();
  return std::hypot(dn, de) > kJoinTolerance && dn * std::cos(azimuth) + de * std::sin(azimuth) < 0;
}

// The length, below `length`, at which an element of its law (whose end lies chord(l) from its start
// at a length l, a distance that grows with l; unset where it has none) ends `distance` from its
// start, to the rounding of doubles.
double LengthForChord(double length, double distance, const std::function<double(double)> &chord) {
  double lo = 0, hi = length;
  for (int i = 0; i < 200 && lo < hi; ++i) {
    const double mid = (lo + hi) / 2, c = chord(mid);
    if (mid <= lo || mid >= hi) break;
    (geo_is_null(c) || c < distance ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// The curvature of a plan element's radius (0 for the straight radius).
double Curvature(double radius) { return radius > 0 && radius < geo_straight_radius ? 1 / radius : 0; }

// The tolerance of a spiral's series where the road's element is asked for the station of a point.
constexpr double kSeriesTolerance = 1e-4;

// The largest turn of an element between two of the points at which its path is sampled
// (NearestAlong): small enough that between a sample's neighbours the distance to a point near the
// path falls to its least and rises again once.
constexpr double kSampleTurn = 0.05;
// The most samples an element gets (a path of more turns than that is sampled more coarsely).
constexpr double kMostSamples = 4096;

// The spacing of the samples of the road's element `i`: at most an eighth of its length, and a
// turn of kSampleTurn at its sharpest curvature.
double SampleStep(CGeoRoad &road, int i) {
  georoad_HorzElement &e = *road.HorzItems()[static_cast<size_t>(i)].element;
  const double length = e.Length();
  const double sharpest = std::max({Curvature(e.Radius()), Curvature(e.Radius2()), Curvature(e.EndRadius())});
  const double count = std::clamp(std::ceil(length * sharpest / kSampleTurn), 8.0, kMostSamples);
  return length / count;
}

CGeoPoint PointAt(georoad_HorzElement &e, double s) {
  CGeoPoint at;
  e.Point(s, kSeriesTolerance, at);
  return at;
}

double Distance(CGeoPoint &a, CGeoPoint b) {
  return std::hypot(a.Northing() - b.Northing(), a.Easting() - b.Easting());
}

// A point of the road's elements: the element's place and the local station on it.
struct Along {
  int element = -1;
  double s = 0;
  double distance = std::numeric_limits<double>::infinity();
};

// The point of the road's elements from `first` on nearest p, found along them: each element
// sampled at steps of SampleStep, the nearest sample's neighbourhood narrowed to the point nearest p
// (golden sections, to a nanometre). Where two lie as near, the later one: the path's last pass by p.
Along NearestAlong(CGeoRoad &road, int first, CGeoPoint p) {
  Along best;
  for (int i = first; i < road.NumberHorizontalElements(); ++i) {
    georoad_HorzElement &e = *road.HorzItems()[static_cast<size_t>(i)].element;
    const double length = e.Length(), step = SampleStep(road, i);
    if (!(length > 0) || !std::isfinite(length)) continue;
    const auto away = [&](double s) {
      CGeoPoint at = PointAt(e, s);
      return at.Ok2DGrid() ? Distance(at, p) : std::numeric_limits<double>::infinity();
    };
    double near = 0, nearest = away(0);
    for (double s = step; s < length + step / 2; s += step) {
      const double at = std::min(s, length), d = away(at);
      if (d <= nearest) near = at, nearest = d;
    }
    // Golden sections of the samples either side of it, to a nanometre.
    constexpr double kGolden = 0.6180339887498949, kNanometre = 1e-9;
    double lo = std::max(0.0, near - step), hi = std::min(length, near + step);
    double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo), da = away(a), db = away(b);
    for (int k = 0; k < 200 && hi - lo > kNanometre && lo < a && a < b && b < hi; ++k) {
      if (da <= db)
        hi = b, b = a, db = da, a = hi - kGolden * (hi - lo), da = away(a);
      else
        lo = a, a = b, da = db, b = lo + kGolden * (hi - lo), db = away(b);
    }
    for (const double s : {lo, a, b, hi})
      if (const double d = away(s); d < nearest || (d == nearest && s > near)) near = s, nearest = d;
    if (nearest <= best.distance) best = {i, near, nearest};
  }
  return best;
}

// The root of f nearest `at` within [lo, hi], where f changes sign between samples `step` apart
// (bisected to the rounding of doubles); nothing where it does not.
std::optional<double> RootNear(const std::function<double(double)> &f, double at, double lo, double hi, double step) {
  const double f0 = f(at);
  if (geo_is_null(f0)) return std::nullopt;
  if (f0 == 0) return at;
  const auto bisect = [&](double a, double b, double fa) {
    for (int k = 0; k < 200; ++k) {
      const double mid = (a + b) / 2, fm = f(mid);
      if (mid <= a || mid >= b || geo_is_null(fm)) break;
      ((fm < 0) == (fa < 0) ? a : b) = mid;
      if ((fm < 0) == (fa < 0)) fa = fm;
    }
    return (a + b) / 2;
  };
  double back = at, ahead = at, fBack = f0, fAhead = f0;
  while (back > lo || ahead < hi) {
    if (ahead < hi) {
      const double s = std::min(ahead + step, hi), fs = f(s);
      if (!geo_is_null(fs) && (fs < 0) != (fAhead < 0)) return bisect(ahead, s, fAhead);
      ahead = s, fAhead = fs;
    }
    if (back > lo) {
      const double s = std::max(back - step, lo), fs = f(s);
      if (!geo_is_null(fs) && (fs < 0) != (fBack < 0)) return bisect(s, back, fs);
      back = s, fBack = fs;
    }
  }
  return std::nullopt;
}

// The largest distance from `from` of the road's elements `first` to `last`, the last taken up to
// its local station `cut` (at their samples and ends).
double Farthest(CGeoRoad &road, int first, int last, double cut, const geo_nee &from) {
  const CGeoPoint origin(from.northing, from.easting, 0);
  double farthest = 0;
  for (int i = first; i <= last; ++i) {
    georoad_HorzElement &e = *road.HorzItems()[static_cast<size_t>(i)].element;
    const double length = i == last ? cut : e.Length(), step = SampleStep(road, i);
    for (double s = 0;; s = std::min(s + step, length)) {
      CGeoPoint at = PointAt(e, s);
      if (at.Ok2DGrid()) farthest = std::max(farthest, Distance(at, origin));
      if (!(s < length)) break;
    }
  }
  return farthest;
}

} // namespace

bool HasEnd(CGeoPoint &end) {
  return end.Ok2DGrid() && !geo_is_null(end.Northing()) && !geo_is_null(end.Easting());
}

double Gap(CGeoPoint &point, const CIEPosition2D &p) {
  return std::hypot(point.Northing() - p.north, point.Easting() - p.east);
}

std::optional<geo_nee> EndOffset(CGeoRoad &road, const geo_nee &r, const CIEPosition2D &start,
                                 const CIEPosition2D &end) {
  if (!start.IsDefined() || road.NumberHorizontalElements() == 0) return std::nullopt;
  CGeoPoint &at = road.EndPtHorizontal();
  if (!at.Ok2DGrid()) return std::nullopt;
  const geo_nee d{at.Northing() - start.north, at.Easting() - start.east, 0};
  geo_nee t{0, 0, 0};
  if (end.IsDefined()) t = {end.north - (start.north + r.northing), end.east - (start.east + r.easting), 0};
  // Behind the end of a run of short lines the road's end lies ahead of the Start by the run's step
  // back twice over (JoinToStart): up to twice the tolerance.
  const double from = std::hypot(d.northing, d.easting);
  const bool near = from <= kJoinTolerance ||
                    (from <= 2 * kJoinTolerance && EndsWithShortLine(road) && RunsPast(road, start));
  if (!near || !(std::hypot(t.northing, t.easting) <= kJoinTolerance)) return std::nullopt;
  return geo_nee{t.northing - d.northing, t.easting - d.easting, 0};
}

double Across(const geo_nee &o, const geo_nee &r) {
  const double run = std::hypot(r.northing, r.easting);
  return run > 0 ? std::fabs(o.northing * r.easting - o.easting * r.northing) / run : std::hypot(o.northing, o.easting);
}

double AimTurn(const geo_nee &r, const geo_nee &o) {
  if (!(std::hypot(r.northing, r.easting) > kJoinTolerance) || Across(o, r) <= kAimFloor) return 0;
  const double turn = std::remainder(
      std::atan2(r.easting + o.easting, r.northing + o.northing) - std::atan2(r.easting, r.northing), 2 * geo_pi);
  return std::fabs(turn) <= kAimTurn ? turn : 0;
}

double AimTurn(CGeoRoad &road, const geo_nee &r, const CIEPosition2D &start, const CIEPosition2D &end) {
  const std::optional<geo_nee> o = EndOffset(road, r, start, end);
  return o ? AimTurn(r, *o) : 0;
}

bool AppendLine(CGeoRoad &road, double azimuth, double length, double endStation, bool pastEnd) {
  if (!geo_is_null(endStation)) {
    const double byStations = endStation - road.EndStationHorizontal();
    if (byStations > 0 && std::fabs(byStations - length) <= kJoinTolerance) {
      const double held = std::clamp(length, byStations - kStationHold, byStations + kStationHold);
      length = pastEnd ? held : std::min(length, held);
    }
  }
  CGeoLine line;
  line.Set(road.EndPtHorizontal(), azimuth, length, 0.0);
  return HasEnd(line.EndPt()) && georoad_AddHorizontal(road, georoad_Line, &line);
}

bool AppendShortLine(CGeoRoad &road, double roadAzimuth, const geo_nee &r, const CIEPosition2D &end,
                     double endStation) {
  // The turn from which a line of a run no longer draws the design's curve on: a quarter turn.
  constexpr double kMostRunTurn = geo_pi / 2;
  CGeoPoint &at = road.EndPtHorizontal();
  geo_nee run = r;
  if (end.IsDefined() && at.Ok2DGrid()) run = {end.north - at.Northing(), end.east - at.Easting(), 0};
  const double length = std::hypot(run.northing, run.easting), direction = std::atan2(run.easting, run.northing);
  const bool inRun = EndsWithShortLine(road);
  const auto turnTo = [&](double d) { return std::fabs(std::remainder(d - roadAzimuth, 2 * geo_pi)); };
  const double turn = turnTo(direction);
  // Where the road's end lies ahead of the line's Start (by more than a rounding), the line is laid
  // only to an End the road reaches by no larger a turn than the line's own direction makes.
  const double startAhead = (run.northing - r.northing) * std::cos(roadAzimuth) +
                            (run.easting - r.easting) * std::sin(roadAzimuth);
  const double own = std::atan2(r.easting, r.northing), ownTurn = turnTo(own);
  const bool reached = length > 0 && turn <= ownTurn + kAimTurn;
  if (inRun && end.IsDefined() && at.Ok2DGrid() && startAhead < -kAimFloor && !reached) return true;
  if (length > 0 && (turn <= kAimTurn || (inRun && turn < kMostRunTurn && reached)))
    return AppendLine(road, direction, length, endStation, false);
  // Inside a run, a line whose End lies aside of the road's end by more than its own direction
  // turns (the road's end off the design's points, after a line that ran on) keeps its own
  // direction, and the offset: laid to its End it would turn the road by as much as the offset
  // against its few millimetres, and back again at the next line.
  if (inRun && turn < kMostRunTurn && ownTurn < kMostRunTurn)
    return AppendLine(road, own, std::hypot(r.northing, r.easting), endStation, false);
  return AppendLine(road, roadAzimuth, std::hypot(r.northing, r.easting), endStation);
}

bool FitToEnd(const CIEPosition2D &p0, const CIEPosition2D &p1, double length,
              const std::function<double(double)> &chord, double &fit, double &pastEnd) {
  if (!p0.IsDefined() || !p1.IsDefined()) return false;
  const double distance = std::hypot(p1.north - p0.north, p1.east - p0.east), full = chord(length);
  if (geo_is_null(full) || !(full - distance > kJoinTolerance)) return false;
  fit = LengthForChord(length, distance, chord);
  pastEnd = length - fit;
  return true;
}

EndedAt EndAtNextStart(CGeoRoad &road, int first, const CIEPosition2D &p) {
  if (!RunsPast(road, p)) return {};
  const std::vector<georoad_HorzItem> &items = road.HorzItems();
  // The point of the segment's elements nearest p, found along them, and the element that holds it.
  const Along nearest = NearestAlong(road, first, Point(p));
  if (nearest.element < 0) return {};
  int last = nearest.element;
  double cut = nearest.s;
  if (!(cut > kAimFloor)) { // at the start of an element: the end of the one before it
    if (last == first) return {}; // p lies before the segment
    cut = items[static_cast<size_t>(--last)].element->Length();
  }
  // Ended only where the road runs on past that point, along its own path, by more than a rounding: a
  // Start square to the road's end (or beside a point a rounding before it) is joined by a line.
  if (!(road.EndStationHorizontal() - (items[static_cast<size_t>(last)].startStation + cut) > kRunPastRounding))
    return {};
  // The segment's elements up to there as pieces along their laws, their curvature running linearly
  // from start to end (constant on a line or arc), the last one cut.
  std::vector<TransitionPiece> parts;
  std::vector<geodef_Direction> directions;
  for (int i = first; i <= last; ++i) {
    const georoad_HorzItem &item = items[static_cast<size_t>(i)];
    georoad_HorzElement &e = *item.element;
    const double length = e.Length(), laid = i == last ? cut : length;
    const double k1 = Curvature(item.type == georoad_EntrySpiral ? e.Radius2() : e.Radius());
    const double k2 = Curvature(e.EndRadius());
    parts.push_back({laid, k1, k1 + (k2 - k1) * laid / length});
    directions.push_back(e.Direction());
  }
  const geo_nee from = items[static_cast<size_t>(first)].startCoords;
  const double heading = items[static_cast<size_t>(first)].startAzimuth;
  std::vector<PlanPiece> pieces(parts.size());
  // Lays the pieces, the last cut at `at`, turned by `turn` about the start; where they end.
  const TransitionPiece whole = {items[static_cast<size_t>(last)].element->Length(), parts.back().startCurvature,
                                 Curvature(items[static_cast<size_t>(last)].element->EndRadius())};
  const auto lay = [&](double at, double turn, CGeoPoint &end) {
    parts.back() = {at, whole.startCurvature,
                    whole.startCurvature + (whole.endCurvature - whole.startCurvature) * at / whole.length};
    end.SetGrid(from);
    double h = geo_normalised_bearing(heading + turn);
    for (size_t k = 0; k < parts.size(); ++k)
      if (!pieces[k].Lay(parts[k], directions[k], end, h)) return false;
    return true;
  };
  const auto fromStart = [&](CGeoPoint &at) {
    return std::hypot(at.Northing() - from.northing, at.Easting() - from.easting);
  };
  EndedAt ended;
  CGeoPoint end;
  if (!lay(cut, 0, end)) return {};
  const double aside = Gap(end, p);
  if (aside > kJoinTolerance) {
    // p lies aside of it. Cut where the segment lies as far from its start as p, near that point, and
    // turned about its start onto p, it ends there; taken where that turn is one a rounding needs
    // (kAimTurn) and moves no point of it further than its end (no point lies further from its start).
    // Else it ends at its point nearest p, and a line square to it joins p (JoinToStart).
    const double distance = std::hypot(p.north - from.northing, p.east - from.easting);
    const auto beyond = [&](double at) { return lay(at, 0, end) ? fromStart(end) - distance : geo_null; };
    const double reach = kAimTurn * distance + aside;
    const std::optional<double> at = RootNear(beyond, cut, std::max(0.0, cut - reach),
                                              std::min(whole.length, cut + reach), SampleStep(road, last));
    if (at && *at > 0 && lay(*at, 0, end)) {
      const double turn =
          std::remainder(geo_grid_bearing(from, Grid(p)) - geo_grid_bearing(from, end.Grid()), 2 * geo_pi);
      if (std::fabs(turn) <= kAimTurn && Farthest(road, first, last, *at, from) <= distance + kAimFloor) {
        cut = *at;
        ended.turned = turn;
      }
    }
    if (!lay(cut, ended.turned, end)) return {};
  }
  if (!(Gap(end, p) < Gap(road.EndPtHorizontal(), p))) return {};
  ended.taken = road.EndStationHorizontal() - (items[static_cast<size_t>(last)].startStation + cut);
  for (int i = first; i <= last; ++i) {
    PlanPiece &piece = pieces[static_cast<size_t>(i - first)];
    georoad_Error error = georoad_NoError;
    if (!georoad_Added(road.SetNthHorizontal(static_cast<unsigned>(i), piece.type, piece.Element(), 0, &error), error))
      return {};
  }
  while (road.NumberHorizontalElements() > last + 1)
    road.DeleteNthHorizontal(static_cast<unsigned>(road.NumberHorizontalElements() - 1), 0);
  return ended;
}

bool JogInRun(CGeoRoad &road, const CIESegment &segment, const CIESegment *next, EndGapReport *gaps) {
  if (segment.GetKind() != eIESegmentLine || !next || next->GetKind() != eIESegmentLine) return false;
  const CIEPosition2D start = segment.GetPosition(CIELine2D::eStart), end = segment.GetPosition(CIELine2D::eEnd);
  const CIEPosition2D nextStart = next->GetPosition(CIELine2D::eStart), nextEnd = next->GetPosition(CIELine2D::eEnd);
  if (!start.IsDefined() || !end.IsDefined() || !nextStart.IsDefined() || !nextEnd.IsDefined()) return false;
  if (!(std::hypot(end.north - start.north, end.east - start.east) >= kJoinTolerance) ||
      !(std::hypot(nextEnd.north - nextStart.north, nextEnd.east - nextStart.east) < kJoinTolerance) ||
      !EndsWithShortLine(road))
    return false;
  CGeoPoint &at = road.EndPtHorizontal();
  const double azimuth = road.EndAzimuthHorizontal();
  if (!at.Ok2DGrid() || geo_is_null(azimuth)) return false;
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  if (!((end.north - start.north) * c + (end.east - start.east) * s < 0) ||
      !((end.north - at.Northing()) * c + (end.east - at.Easting()) * s < 0))
    return false;
  if (gaps) {
    EndGapReport::Gap g;
    g.kind = "line";
    g.station = road.EndStationHorizontal();
    g.back = std::hypot(end.north - start.north, end.east - start.east);
    gaps->gaps.push_back(g);
  }
  return true;
}

void JoinToStart(CGeoRoad &road, const CIEPosition2D &start, EndGapReport *gaps, double startStation) {
  double joint = -1, behind = -1, moved = -1;
  if (start.IsDefined() && road.NumberHorizontalElements() > 0) {
    CGeoPoint &end = road.EndPtHorizontal();
    const double gap = Gap(end, start);
    if (gap > kJoinTolerance && EndsWithShortLine(road) && RunsPast(road, start)) {
      behind = gap;
    } else if (gap > kJoinTolerance) {
      const double before = road.EndStationHorizontal();
      CGeoLine line;
      line.Set(end, Point(start));
      if (georoad_AddHorizontal(road, georoad_Line, &line)) {
        joint = gap;
        // The design's station of the element, on the road's stations as they run so far.
        const double design = gaps && !geo_is_null(startStation) ? startStation + gaps->Moved() : geo_null;
        const double after = road.EndStationHorizontal();
        if (!geo_is_null(design) && std::fabs(design - before) < (after - before) / 2) {
          moved = after - design;
          gaps->stationGaps.push_back({startStation, moved});
        }
      }
    }
  }
  if (gaps && gaps->last) {
    EndGapReport::Gap &last = *gaps->last;
    if (joint >= 0 || behind >= 0) {
      last.joint = joint;
      last.behind = behind;
      last.moved = moved;
      if (!(last.gap > kJoinTolerance)) last.gap = std::max(joint, behind), last.toNextStart = true;
    }
    if (last.gap > kJoinTolerance || last.overrun >= 0 || last.pastEnd >= 0) gaps->gaps.push_back(last);
    gaps->last.reset();
  }
}

} // namespace planends

using planends::kJoinTolerance;

void FinishEndGaps(EndGapReport &gaps) {
  if (gaps.last && (gaps.last->gap > kJoinTolerance || gaps.last->pastEnd >= 0)) gaps.gaps.push_back(*gaps.last);
  gaps.last.reset();
}

CString EndGapText(const CString &alignment, const EndGapReport &report) {
  if (report.gaps.empty()) return CString();
  CString text;
  text.Format(u"Alignment \"%s\": elements that end more than 1 cm from where the design ends them: ",
              alignment.GetString());
  for (size_t i = 0; i < report.gaps.size(); ++i) {
    const EndGapReport::Gap &g = report.gaps[i];
    text.AppendFormat(u"%sthe %s at station %hs ", i ? u"; " : u"", CString(g.kind.c_str()).GetString(),
                      platform::MeasureText(g.station).c_str());
    if (g.back >= 0) {
      text.AppendFormat(u"runs %hs back inside a run of lines shorter than 1 cm: left out",
                        platform::MeasureText(g.back).c_str());
      continue;
    }
    if (g.overrun >= 0) {
      text.AppendFormat(u"runs %hs past the next element's Start: ended there",
                        platform::MeasureText(g.overrun).c_str());
      if (g.turned != 0)
        text.AppendFormat(u", turned by %.3f degrees at its start to reach it", g.turned * 180 / geo_pi);
      if (g.gap > kJoinTolerance && !g.toNextStart)
        text.AppendFormat(u", %hs from its End", platform::MeasureText(g.gap).c_str());
    } else if (g.pastEnd >= 0 && !(g.gap > kJoinTolerance)) {
      text.AppendFormat(u"would run %hs past its End: laid to its End", platform::MeasureText(g.pastEnd).c_str());
    } else {
      text.AppendFormat(u"ends %hs from %s", platform::MeasureText(g.gap).c_str(),
                        g.toNextStart ? u"the next element's Start" : u"its End");
    }
    // Where the design's stations do not count the gap the line fills, the profile moves on after it.
    std::string moved;
    if (g.moved >= 0)
      moved = "; the profile's stations after it move " + platform::MeasureText(g.moved) + " on";
    if (g.joint >= 0 && g.toNextStart && g.overrun < 0)
      text.AppendFormat(u" (a line joins them%hs)", moved.c_str());
    else if (g.joint >= 0)
      text.AppendFormat(u" (a line of %hs joins it to the next element's Start%hs)",
                        platform::MeasureText(g.joint).c_str(), moved.c_str());
    else if (g.behind >= 0)
      text.AppendFormat(u" (the next element's Start lies %hs behind its end, inside a run of lines shorter than "
                        u"1 cm: the elements after it are laid on from there)",
                        platform::MeasureText(g.behind).c_str());
  }
  return text;
}

CString MeetingAngleText(const CString &alignment, const EndGapReport &report) {
  if (report.turns.empty()) return CString();
  CString text;
  text.Format(u"Alignment \"%s\": curves laid between their Start and End that meet the road at an angle: ",
              alignment.GetString());
  for (size_t i = 0; i < report.turns.size(); ++i)
    text.AppendFormat(u"%sthe curve at station %hs meets it at %.3f degrees", i ? u"; " : u"",
                      platform::MeasureText(report.turns[i].station).c_str(), report.turns[i].turn * 180 / geo_pi);
  return text;
}
