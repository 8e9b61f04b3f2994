#include "designimport/PlanElementEnds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "imex/EndAtNextStart.h"
#include "imex/LengthForChord.h"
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

// The road's end and its direction there; nothing for a road without elements, or whose end is
// not known.
std::optional<std::pair<CIEPosition2D, double>> RoadEnd(CGeoRoad &road) {
  if (road.NumberHorizontalElements() == 0) return std::nullopt;
  CGeoPoint &end = road.EndPtHorizontal();
  const double azimuth = road.EndAzimuthHorizontal();
  if (!end.Ok2DGrid() || geo_is_null(azimuth)) return std::nullopt;
  return std::pair{CIEPosition2D(end.Northing(), end.Easting()), azimuth};
}

// Whether p lies more than kJoinTolerance from the road's end and behind the normal there
// (endrule::RunsPast).
bool RunsPast(CGeoRoad &road, const CIEPosition2D &p) {
  const auto end = RoadEnd(road);
  return end && endrule::RunsPast(end->first, end->second, p);
}

// Whether p lies straight behind the road's end (endrule::StraightBehind), as a jog left out
// (JogInRun) leaves it.
bool StraightBehind(CGeoRoad &road, const CIEPosition2D &p) {
  const auto end = RoadEnd(road);
  return end && endrule::StraightBehind(end->first, end->second, p);
}

// Whether the design's next Start p lies behind the road's end by a step that a run of lines shorter
// than kJoinTolerance leaves (the road's end ahead of the design's points): behind the normal there
// (RunsPast), where the road ends in such a line, or straight behind it where the design's element
// before was a jog left out (`afterJog`, StraightBehind). No line joins such a Start (it would run
// back against the road): the elements after it are laid on from the road's end, and take the step
// up. After a jog the road laid, its Start is the jog's End, and a line joins it as any gap.
bool StepBehind(CGeoRoad &road, const CIEPosition2D &p, bool afterJog) {
  return RunsPast(road, p) && (EndsWithShortLine(road) || (afterJog && StraightBehind(road, p)));
}

// The station at which an element left out is named: the design's own (DesignStation), where the road
// has stood still over several left out, or counts a gap the design's stations do not; the road's
// where the design gives none.
double LeftOutStation(CGeoRoad &road, const CIESegment &segment) {
  const double own = DesignStation(segment);
  return geo_is_null(own) || !std::isfinite(own) ? road.EndStationHorizontal() : own;
}

// The curvature of a plan element's radius (0 for the straight radius).
double Curvature(double radius) { return radius > 0 && radius < geo_straight_radius ? 1 / radius : 0; }

// The tolerance of a spiral's series where the road's element is asked for a point.
constexpr double kSeriesTolerance = 1e-4;

} // namespace

bool LaidToEnd(const EndGapReport::Gap &g) { return g.pastEnd >= 0 || g.shortOfEnd >= 0; }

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
  // back twice over, or by a jog left out (JoinToStart left it there, and joins any other Start more
  // than kJoinTolerance away): up to twice the tolerance, or kMostJog.
  const double from = std::hypot(d.northing, d.easting);
  const bool near = from <= kJoinTolerance || (from <= endrule::kMostJog && StepBehind(road, start, true));
  if (!near || !(std::hypot(t.northing, t.easting) <= kJoinTolerance)) return std::nullopt;
  return geo_nee{t.northing - d.northing, t.easting - d.easting, 0};
}

double Across(const geo_nee &o, const geo_nee &r) {
  return endrule::Across({o.northing, o.easting}, {r.northing, r.easting});
}

double AimTurn(const geo_nee &r, const geo_nee &o) {
  return endrule::AimTurn({r.northing, r.easting}, {o.northing, o.easting});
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
  CGeoPoint &at = road.EndPtHorizontal();
  std::optional<endrule::Run> toEnd;
  if (end.IsDefined() && at.Ok2DGrid()) toEnd = endrule::Run{end.north - at.Northing(), end.east - at.Easting()};
  const endrule::Run own{r.northing, r.easting}, run = toEnd.value_or(own);
  const double length = std::hypot(r.northing, r.easting);
  switch (endrule::LayShortLine(roadAzimuth, own, toEnd, EndsWithShortLine(road))) {
  case endrule::ShortLine::LeftOut: return true;
  case endrule::ShortLine::ToEnd:
    return AppendLine(road, std::atan2(run.east, run.north), std::hypot(run.north, run.east), endStation, false);
  // Inside a run, a line whose End lies aside of the road's end by more than its own direction
  // turns (the road's end off the design's points, after a line that ran on) keeps its own
  // direction, and the offset: laid to its End it would turn the road by as much as the offset
  // against its few millimetres, and back again at the next line.
  case endrule::ShortLine::OwnDirection:
    return AppendLine(road, std::atan2(r.easting, r.northing), length, endStation, false);
  // On along the road's direction for its own length, never longer to keep the design's station:
  // lengthened past 1 cm, a step's line would end the run, and a line would join the next Start
  // back against the road.
  default: return AppendLine(road, roadAzimuth, length, endStation, false);
  }
}

bool FitToEnd(const CIEPosition2D &p0, const CIEPosition2D &p1, double length,
              const std::function<double(double)> &chord, bool smooth, double &fit, double &pastEnd) {
  if (!p0.IsDefined() || !p1.IsDefined()) return false;
  const double distance = std::hypot(p1.north - p0.north, p1.east - p0.east), full = chord(length);
  if (geo_is_null(full) || !(full - distance > kJoinTolerance)) return false;
  // The chord's unset (none) is LengthForChord's NaN.
  fit = LengthForChord(length, distance, full, smooth, [&](double l) {
    const double c = chord(l);
    return geo_is_null(c) ? std::numeric_limits<double>::quiet_NaN() : c;
  });
  pastEnd = length - fit;
  return true;
}

EndedAt EndAtNextStart(CGeoRoad &road, int first, const CIEPosition2D &p, const CIEPosition2D &end) {
  const int count = road.NumberHorizontalElements();
  const auto roadEnd = RoadEnd(road);
  if (first < 0 || first >= count || !roadEnd) return {};
  const std::vector<georoad_HorzItem> &items = road.HorzItems();
  // The segment's elements as the pieces of one path, their curvature running linearly from start
  // to end (constant on a line or arc), and where each starts along it.
  std::vector<TransitionPiece> pieces;
  std::vector<double> starts;
  double along = 0;
  for (int i = first; i < count; ++i) {
    const georoad_HorzItem &item = items[static_cast<size_t>(i)];
    georoad_HorzElement &e = *item.element;
    const double k1 = Curvature(item.type == georoad_EntrySpiral ? e.Radius2() : e.Radius());
    starts.push_back(along);
    pieces.push_back({e.Length(), k1, Curvature(e.EndRadius())});
    along += e.Length();
  }
  // The piece that holds a length along the path: the last that starts at or before it.
  const auto holding = [&](double at) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), at);
    return static_cast<size_t>(after == starts.begin() ? 0 : after - starts.begin() - 1);
  };
  const auto pointAt = [&](double at) {
    const size_t k = holding(at);
    CGeoPoint q;
    items[static_cast<size_t>(first) + k].element->Point(at - starts[k], kSeriesTolerance, q);
    return q.Ok2DGrid() ? CIEPosition2D(q.Northing(), q.Easting()) : CIEPosition2D();
  };
  const geo_nee from = items[static_cast<size_t>(first)].startCoords;
  const std::optional<endrule::Cut> cut = endrule::EndAtNextStart(
      endrule::Path{pieces, CIEPosition2D(from.northing, from.easting), roadEnd->first, roadEnd->second, end}, pointAt,
      p);
  if (!cut) return {};
  // The element that holds the cut and what is kept of it; a cut at an element's very start is the
  // end of the one before it.
  size_t k = holding(cut->along);
  double kept = cut->along - starts[k];
  if (!(kept > kAimFloor) && k > 0) kept = pieces[--k].length;
  const int last = first + static_cast<int>(k);
  // Laid again from the segment's start, turned about it, the last one cut.
  if (TransitionPiece &piece = pieces[k]; kept < piece.length) {
    piece.endCurvature = piece.startCurvature + (piece.endCurvature - piece.startCurvature) * kept / piece.length;
    piece.length = kept;
  }
  std::vector<PlanPiece> laid(k + 1);
  CGeoPoint at;
  at.SetGrid(from);
  double heading = geo_normalised_bearing(items[static_cast<size_t>(first)].startAzimuth + cut->turn);
  for (size_t i = 0; i <= k; ++i)
    if (!laid[i].Lay(pieces[i], items[static_cast<size_t>(first) + i].element->Direction(), at, heading)) return {};
  EndedAt ended;
  ended.taken = road.EndStationHorizontal() - (items[static_cast<size_t>(last)].startStation + kept);
  ended.turned = cut->turn;
  // Memory that runs out there is thrown (georoad_SetHorizontal), never taken for a cut that did not
  // come: the road would keep the element whole and run back to p.
  for (int i = first; i <= last; ++i) {
    PlanPiece &piece = laid[static_cast<size_t>(i - first)];
    if (!georoad_SetHorizontal(road, static_cast<unsigned>(i), piece.type, piece.Element())) return {};
  }
  while (road.NumberHorizontalElements() > last + 1)
    road.DeleteNthHorizontal(static_cast<unsigned>(road.NumberHorizontalElements() - 1), 0);
  return ended;
}

bool JogInRun(CGeoRoad &road, const CIESegment &segment, const CIESegment *next, EndGapReport *gaps) {
  if (segment.GetKind() != eIESegmentLine) return false;
  const CIEPosition2D start = segment.GetPosition(CIELine2D::eStart), end = segment.GetPosition(CIELine2D::eEnd);
  const auto roadEnd = RoadEnd(road);
  // A run after it: the next line is shorter than kJoinTolerance, or ends within kJoinTolerance of the
  // road's end (the line and the next are one point of a run displaced back).
  bool runAfter = false;
  if (next && next->GetKind() == eIESegmentLine && roadEnd) {
    const CIEPosition2D nextStart = next->GetPosition(CIELine2D::eStart), nextEnd = next->GetPosition(CIELine2D::eEnd);
    runAfter = nextStart.IsDefined() && nextEnd.IsDefined() &&
               (std::hypot(nextEnd.north - nextStart.north, nextEnd.east - nextStart.east) < kJoinTolerance ||
                std::hypot(nextEnd.north - roadEnd->first.north, nextEnd.east - roadEnd->first.east) < kJoinTolerance);
  }
  const bool runBefore = EndsWithShortLine(road);
  if (!roadEnd || !endrule::IsJog(roadEnd->first, roadEnd->second, start, end, runBefore, runAfter)) return false;
  if (gaps) {
    EndGapReport::Gap g;
    g.kind = "line";
    g.station = LeftOutStation(road, segment);
    g.back = std::hypot(end.north - start.north, end.east - start.east);
    g.inRun = runBefore && runAfter;
    gaps->gaps.push_back(g);
    gaps->afterJog = true;
  }
  return true;
}

double DesignStation(const CIESegment &segment) {
  switch (segment.GetKind()) {
  case eIESegmentLine: return segment.GetDataValue(CIELine2D::eStartStation);
  case eIESegmentCurve: return segment.GetDataValue(CIECurve::eStartStation);
  case eIESegmentSpiral: return segment.GetDataValue(CIESpiral::eStartStation);
  default: return geo_null;
  }
}

bool LinePassed(CGeoRoad &road, const CIESegment &segment, EndGapReport *gaps) {
  if (segment.GetKind() != eIESegmentLine) return false;
  const CIEPosition2D start = segment.GetPosition(CIELine2D::eStart), end = segment.GetPosition(CIELine2D::eEnd);
  const auto roadEnd = RoadEnd(road);
  if (!start.IsDefined() || !end.IsDefined() || !roadEnd) return false;
  const CIEPosition2D &at = roadEnd->first;
  const double azimuth = roadEnd->second;
  const endrule::Run own{end.north - start.north, end.east - start.east};
  bool passed = false;
  if (std::hypot(own.north, own.east) < kJoinTolerance) {
    // As AppendShortLine would leave it out (only a line whose Start lies behind the road's end).
    const endrule::Run toEnd{end.north - at.north, end.east - at.east};
    passed = endrule::LayShortLine(azimuth, own, toEnd, EndsWithShortLine(road)) == endrule::ShortLine::LeftOut;
  } else {
    // A Start further than kJoinTolerance from the road's end that JoinToStart joined by no line lies
    // behind it by a run's step or a jog's.
    passed = std::hypot(start.north - at.north, start.east - at.east) > kJoinTolerance &&
             endrule::OnStretchDrawn(at, azimuth, start) && endrule::OnStretchDrawn(at, azimuth, end);
  }
  if (!passed) return false;
  if (gaps) {
    EndGapReport::Gap g;
    g.kind = "line";
    g.station = LeftOutStation(road, segment);
    g.passed = true;
    gaps->gaps.push_back(g);
  }
  return true;
}

bool GivenTwice(CGeoRoad &road, const CIESegment &segment, const CIESegment *before, EndGapReport *gaps) {
  const int kind = segment.GetKind();
  if (!before || before->GetKind() != kind) return false;
  int end = CIELine2D::eEnd, length = CIELine2D::eLength;
  if (kind == eIESegmentCurve) end = CIECurve::eEnd, length = CIECurve::eLength;
  else if (kind == eIESegmentSpiral) end = CIESpiral::eEnd, length = CIESpiral::eLength;
  else if (kind != eIESegmentLine) return false;
  if (!endrule::GivenTwice(segment.GetPosition(0), segment.GetPosition(end), segment.GetDataValue(length),
                           before->GetPosition(0), before->GetPosition(end)))
    return false;
  if (gaps)
    gaps->twice.push_back({kind == eIESegmentLine ? "line" : kind == eIESegmentCurve ? "curve" : "spiral",
                           LeftOutStation(road, segment)});
  return true;
}

void JoinToStart(CGeoRoad &road, const CIEPosition2D &start, EndGapReport *gaps, double startStation) {
  double joint = -1, behind = -1, moved = -1;
  const bool afterJog = gaps && gaps->afterJog;
  if (start.IsDefined() && road.NumberHorizontalElements() > 0) {
    CGeoPoint &end = road.EndPtHorizontal();
    const double gap = Gap(end, start);
    if (gap > kJoinTolerance && StepBehind(road, start, afterJog)) {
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
    if (last.gap > kJoinTolerance || last.overrun >= 0 || LaidToEnd(last)) gaps->gaps.push_back(last);
    gaps->last.reset();
  }
}

} // namespace planends

using planends::kJoinTolerance;

void FinishEndGaps(EndGapReport &gaps) {
  if (gaps.last && (gaps.last->gap > kJoinTolerance || planends::LaidToEnd(*gaps.last)))
    gaps.gaps.push_back(*gaps.last);
  gaps.last.reset();
}

CString EndGapText(const CString &alignment, const EndGapReport &report, MovedOverGaps moved) {
  if (report.gaps.empty()) return CString();
  // The entries in four groups, each under its own heading: the elements that truly end more than
  // 1 cm from where the design ends them (their End, else the next element's Start), those that end
  // on their End where the design starts the next element more than 1 cm away (a gap of the
  // design's), those that end there but not where their own length would, and the lines left out.
  enum Group { kEndsOff, kDesignGap, kOtherLength, kLeftOut };
  // Laid to its End, where it ends (a line may join the next element's Start beyond it).
  const auto laidToEnd = [](const EndGapReport::Gap &g) {
    return planends::LaidToEnd(g) && (!(g.gap > kJoinTolerance) || g.toNextStart);
  };
  const auto groupOf = [&laidToEnd](const EndGapReport::Gap &g) {
    if (g.back >= 0 || g.passed) return kLeftOut;
    if (g.overrun < 0 && laidToEnd(g)) return kOtherLength;
    if (!(g.gap > kJoinTolerance)) return kOtherLength;
    return g.toNextStart && g.overrun < 0 ? kDesignGap : kEndsOff;
  };
  // Each heading as it opens the text, and as it opens a sentence after another group.
  static const char16_t *const kHeadings[][2] = {
      {u"elements that end more than 1 cm from where the design ends them",
       u"Elements that end more than 1 cm from where the design ends them"},
      {u"gaps of more than 1 cm that the design leaves after elements",
       u"Gaps of more than 1 cm that the design leaves after elements"},
      {u"elements laid to another length than their own", u"Elements laid to another length than their own"},
      {u"elements left out", u"Elements left out"}};
  CString text;
  text.Format(u"Alignment \"%s\": ", alignment.GetString());
  bool any = false;
  for (const Group group : {kEndsOff, kDesignGap, kOtherLength, kLeftOut}) {
    bool first = true;
    for (const EndGapReport::Gap &g : report.gaps) {
      if (groupOf(g) != group) continue;
      if (first) text.AppendFormat(u"%s%s: ", any ? u". " : u"", kHeadings[group][any ? 1 : 0]);
      text.AppendFormat(u"%sthe %s at station %hs ", first ? u"" : u"; ", CString(g.kind.c_str()).GetString(),
                        platform::MeasureText(g.station).c_str());
      first = false;
      any = true;
      if (g.back >= 0) {
        text.AppendFormat(u"runs %hs back %s a run of lines shorter than 1 cm", platform::MeasureText(g.back).c_str(),
                          g.inRun ? u"inside" : u"beside");
        continue;
      }
      if (g.passed) {
        text += u"starts behind the road's end, which has passed it";
        continue;
      }
      if (g.overrun >= 0) {
        text.AppendFormat(u"runs %hs past the next element's Start: ended there",
                          platform::MeasureText(g.overrun).c_str());
        if (g.turned != 0)
          text.AppendFormat(u", turned by %.3f degrees at its start to reach it", g.turned * 180 / geo_pi);
        if (g.gap > kJoinTolerance && !g.toNextStart)
          text.AppendFormat(u", %hs from its End", platform::MeasureText(g.gap).c_str());
      } else if (laidToEnd(g)) {
        text.AppendFormat(g.pastEnd >= 0 ? u"would run %hs past its End: laid to its End"
                                         : u"would end %hs before its End: laid to its End",
                          platform::MeasureText(g.pastEnd >= 0 ? g.pastEnd : g.shortOfEnd).c_str());
      } else {
        text.AppendFormat(u"ends %hs from %s", platform::MeasureText(g.gap).c_str(),
                          g.toNextStart ? u"the next element's Start" : u"its End");
      }
      // Where the design's stations do not count the gap the line fills, the profile and the cross
      // sections move on after it.
      std::string moves;
      if (g.moved >= 0 && (moved.profile || moved.sections))
        moves = std::string("; the ") +
                (moved.profile && moved.sections ? "profile's and the cross sections'"
                 : moved.profile                 ? "profile's"
                                                 : "cross sections'") +
                " stations after it move " + platform::MeasureText(g.moved) + " on";
      if (g.joint >= 0 && g.toNextStart && g.overrun < 0 && !laidToEnd(g))
        text.AppendFormat(u" (a line joins them%hs)", moves.c_str());
      else if (g.joint >= 0)
        text.AppendFormat(u" (a line of %hs joins it to the next element's Start%hs)",
                          platform::MeasureText(g.joint).c_str(), moves.c_str());
      else if (g.behind >= 0)
        text.AppendFormat(u" (the next element's Start lies %hs behind its end, inside a run of lines shorter than "
                          u"1 cm: the elements after it are laid on from there)",
                          platform::MeasureText(g.behind).c_str());
    }
  }
  return text;
}

CString GivenTwiceText(const CString &alignment, const EndGapReport &report) {
  if (report.twice.empty()) return CString();
  CString text;
  text.Format(u"Alignment \"%s\": elements given twice (with the kind, Start and End of the element before them) are "
              u"left out: ",
              alignment.GetString());
  for (size_t i = 0; i < report.twice.size(); ++i)
    text.AppendFormat(u"%sthe %s at station %hs", i ? u", " : u"", CString(report.twice[i].kind.c_str()).GetString(),
                      platform::MeasureText(report.twice[i].station).c_str());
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
