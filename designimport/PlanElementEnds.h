// Where a road's plan element ends, and how the next one joins it. The conversion lays each plan
// element of a design at the road's end (AlignmentConversion.h, AddHorizontalSegment); the rules here
// decide where it ends and what lies between it and the next: the small turn that aims an element
// at the End the design gives it, the station a line keeps, the lines shorter than 1 cm that draw a
// curve densely, an element laid to its End where its own length would run it past, an element
// ended where it runs past the next element's Start, and the line that joins the road's end to a
// Start the design puts elsewhere. Then the texts to the user on the elements that end away from
// where the design ends them.
//
// Units as the conversion's: metres, grid coordinates (northing, easting), azimuths in radians
// clockwise from north.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "imex/CIEAlignment.h"
#include "imex/EndAtNextStart.h"
#include "imex/TransitionChain.h"
#include "platform/CString.h"
#include "roads/CGeoRoad.h"

// The elements of an alignment that end more than 1 cm from their own End (or, where they give
// none, from the next element's Start), for the one text to the user on them.
struct EndGapReport {
  struct Gap {
    std::string kind;         // "line", "curve" or "spiral", as LandXML names the element
    double station = 0;       // where it starts on the road (metres)
    double gap = -1;          // metres; below 0 where there is nothing to measure it to
    bool toNextStart = false; // measured to the next element's Start (its own End is not the gap)
    double joint = -1;        // the joining line laid from its end to the next element's Start; below 0: none
    // How much was taken off its end where it ran past the next element's Start (it ends at the
    // point of it nearest that Start); below 0: nothing.
    double overrun = -1;
    // Where the next element's Start lay aside of that point: the angle (radians, positive
    // clockwise) by which what was left of it was turned about its start to end there.
    double turned = 0;
    // How far the next element's Start lies behind its end, where it ends a run of lines shorter
    // than 1 cm and no line joins them; below 0: it does not.
    double behind = -1;
    // How much further its own angle would have laid a curve laid between its Start and End, where
    // that would have run it past its End (it is laid to its End); below 0: nothing.
    double pastEnd = -1;
    // How much shorter its own length would have laid a curve given by its Start, Center and End and
    // laid by its angle to its End; below 0: nothing.
    double shortOfEnd = -1;
    // Where the joining line fills a gap that the design's stations do not count: how far the
    // design's stations after it move on along the road (StationGap); below 0: they do not.
    double moved = -1;
    // A line that runs back beside a run of lines shorter than 1 cm (JogInRun), left out: how far
    // it runs back; below 0: none. `inRun`: the runs on both sides of it are one run it lies inside.
    double back = -1;
    bool inRun = false;
    // A line whose Start lies behind the road's end and that draws nothing the road has not passed
    // (LinePassed), left out.
    bool passed = false;
  };
  std::vector<Gap> gaps;
  // A gap that the design's stations do not count: the next element's station (the design's)
  // lies where the road's stood before the line that joins it, not after it. From the design's
  // `station` on, the road's stations run `moved` further ahead of the design's than before it.
  struct StationGap {
    double station = 0;
    double moved = 0;
  };
  std::vector<StationGap> stationGaps; // in station order
  // How far the road's stations run ahead of the design's after the gaps so far.
  double Moved() const {
    double moved = 0;
    for (const StationGap &g : stationGaps) moved += g.moved;
    return moved;
  }
  // The element laid last, until the next one shows where it starts.
  std::optional<Gap> last;
  // Whether the road waits at its end after a jog left out (JogInRun), and after the lines left out
  // since (LinePassed): the next Start may lie straight behind it (JoinToStart). Until the next
  // element is laid.
  bool afterJog = false;
  // The curves laid between their own Start and End (without a centre) whose direction there
  // meets the road's end direction at an angle.
  struct Turn {
    double station = 0; // where the curve starts on the road (metres)
    double turn = 0;    // the angle between the road's end direction and the curve's start direction, radians
  };
  std::vector<Turn> turns;
  // The elements left out as given twice (planends::GivenTwice).
  struct Twice {
    std::string kind;   // "line", "curve" or "spiral"
    double station = 0; // where the road stood when it came to it (metres)
  };
  std::vector<Twice> twice;
};

// After an alignment's last segment: its last element is named too, where it ends away from its End.
void FinishEndGaps(EndGapReport &gaps);

// The text on an alignment's elements that end away from where the design ends them, in up to four
// groups, each under its heading. The elements that end more than 1 cm from their End (else from the
// next element's Start): `Alignment "A": elements that end more than 1 cm from where the design ends
// them: the curve at station 100.000 m ends 6.290 m from its End (a line of 6.290 m joins it to the
// next element's Start)`; the last line of a run of short lines whose next Start lies behind it `ends
// 0.012 m from its End (the next element's Start lies 0.012 m behind its end, inside a run of lines
// shorter than 1 cm: the elements after it are laid on from there)`. Then the elements that end on
// their End where the design starts the next element more than 1 cm away: `Gaps of more than 1 cm
// that the design leaves after elements: the line at station 306.290 m ends 0.250 m from the next
// element's Start (a line joins them)`. Then the elements that end there
// but not where their own length would: `Elements laid to another length than their own: the curve
// at station 100.000 m runs 0.020 m past the next element's Start: ended there` (`, turned by 0.133
// degrees at its start to reach it` where it was turned onto it); one laid to its End `would run
// 0.200 m past its End: laid to its End` (`would end 1.000 m before its End: laid to its End` where
// its length is short of it; `(a line of 0.020 m joins it to the next element's Start)` after either
// where the next Start lies beyond its End); an element ended at the next Start that still ends more than 1 cm from
// its End goes with the first group (`, 0.050 m from its End`). Then the lines left out: `Elements
// left out: the line at station 1100.400 m runs 0.020 m back inside a run of lines shorter than 1
// cm` (`beside a run` where the run lies on one side of it only), `the line at station 1100.050 m
// starts behind the road's end, which has passed it`. Empty when there is none. Where a
// joining line fills a gap the design's stations do not count, the text says what moves on after it,
// where the road holds anything at the design's stations (`moved`): `(a line joins them; the
// profile's stations after it move 50.000 m on)`, `the cross sections' stations`, or `the profile's
// and the cross sections' stations`.
struct MovedOverGaps {
  bool profile = false;  // the alignment has a profile to move on
  bool sections = false; // the alignment has cross sections to move on
};
CString EndGapText(const CString &alignment, const EndGapReport &report, MovedOverGaps moved = {});

// The text on an alignment's elements left out as given twice: `Alignment "A": elements given twice
// (with the kind, Start and End of the element before them) are left out: the line at station
// 100.000 m`; empty when there is none.
CString GivenTwiceText(const CString &alignment, const EndGapReport &report);

// The text on an alignment's curves laid between their own Start and End that meet the road at an
// angle of more than 1e-3 rad (their end more than 1 cm aside for it): `Alignment "A": curves laid
// between their Start and End that meet the road at an angle: the curve at station 100.000 m meets
// it at 24.270 degrees`; empty when there is none.
CString MeetingAngleText(const CString &alignment, const EndGapReport &report);

namespace planends {

// A design's point as the road's grid coordinates, and as a road's point.
inline geo_nee Grid(const CIEPosition2D &p) { return {p.north, p.east, 0}; }
inline CGeoPoint Point(const CIEPosition2D &p) { return CGeoPoint(p.north, p.east, 0); }

// Whether the element was laid to its End where its own length would end it elsewhere (its pastEnd or
// shortOfEnd).
bool LaidToEnd(const EndGapReport::Gap &g);

// An element is only worth appending when its end can be computed.
bool HasEnd(CGeoPoint &end);

// How far the point lies from the design's point p.
double Gap(CGeoPoint &point, const CIEPosition2D &p);

// The tolerances of the end rule (imex/EndAtNextStart.h), which a parser plug-in shares:
// - kJoinTolerance: where the road's end lies further than this from the start point the design
//   gives the next element, the design leaves a gap there: a line joins the road to that point, and
//   the text names the gap. Nearer, the offset is the rounding of the design's points and of the
//   laws the elements before were laid along;
// - kAimTurn: the largest turn an element takes to run from the road's end to where the design ends
//   it, a turn of the size of the rounding of the design's points over the element's run;
// - kAimFloor: an offset across the element's run below this (a hundredth of a millimetre) is no
//   offset worth a turn: the element keeps the design's own direction exactly;
// - kRunPastRounding: how far an element may run past its point nearest the next element's Start
//   and still end square to that Start (a line joins them, EndAtNextStart).
using endrule::kAimFloor;
using endrule::kAimTurn;
using endrule::kJoinTolerance;
using endrule::kRunPastRounding;

// Where an element laid from the road's end must end to end where the design ends it: the offset
// of that point from the element's own end. The element's run (end minus start) is r; the design
// starts it at `start` and ends it at `end` (each where it gives them; without an end, where its
// run from `start` ends). Nothing where the road has no element yet, where the design gives no
// start, or where the road's end or the design's end lies further than kJoinTolerance from the
// element (a gap of the design's own, which no small turn takes up). Behind the road's end by a step
// a run of lines shorter than kJoinTolerance or a jog left out leaves (JoinToStart) the start may lie
// up to endrule::kMostJog from it.
std::optional<geo_nee> EndOffset(CGeoRoad &road, const geo_nee &r, const CIEPosition2D &start,
                                 const CIEPosition2D &end);

// How far the offset o lies across the run r.
double Across(const geo_nee &o, const geo_nee &r);

// The turn about its start that moves the end of an element of run r by the offset o, as near
// as a turn can: 0 where the run is no longer than kJoinTolerance, the offset lies less than
// kAimFloor across the run, or the turn would be beyond kAimTurn.
double AimTurn(const geo_nee &r, const geo_nee &o);

// The turn AimTurn gives an element of run r laid from the road's end, started and ended by the
// design as EndOffset takes them.
double AimTurn(CGeoRoad &road, const geo_nee &r, const CIEPosition2D &start, const CIEPosition2D &end);

// A line laid from the road's end along `azimuth` for `length`. Where the design gives the station
// at which it ends (the next element's start station, `endStation`), and that lies within
// kJoinTolerance of where this length ends it, the line ends within kStationHold of that station,
// as near to where this length ends it as that allows. The road counts its stations along its
// elements (its start station and their lengths): a line that always ran between the design's
// points would carry on every difference between the rounding of the design's points and of its
// stations, and the road's stations would wander from the design's over a long alignment. A line
// is the element that takes that up without bending anything, and so the road's stations are held
// at every line; what the design's points and stations leave between them there is the design's
// own disagreement, and the elements after the line take it up as any offset from their start
// point. Where `pastEnd` is false the station may only shorten the line: a line laid to its End
// never runs past it (AppendShortLine). False (the road untouched) for a line that cannot be laid.
bool AppendLine(CGeoRoad &road, double azimuth, double length, double endStation, bool pastEnd = true);

// A line of run r shorter than kJoinTolerance after the road's first element, whose end direction
// is `roadAzimuth`. Its two points lie too close for the design's rounding to fix a direction (a
// tenth of a millimetre of rounding turns a line of 0.15 mm by degrees, or round): where laying it
// from the road's end to where the design ends it (its End, else the run from the road's end) would
// turn the road by more than kAimTurn, the most every other element may turn, it runs on along the
// road's end direction for its length, and the element after it takes up the offset of its End as
// any rounding. Where it follows another such line it is laid to its End wherever that turns the
// road by less than kMostRunTurn and by no more than its own direction does (and kAimTurn; the same
// where the road's end lies on its Start): a run of short lines draws a curve densely (its turn per
// line may pass kAimTurn on a tight curve, and the rounding of its points turns each line by more),
// and the road follows it as the design draws it and ends where the design ends it, whatever the
// count. An End that lies behind the road's end (a step back, of the rounding's size or more) would
// turn the road round: such a line, too, runs on along the road's direction, and the next line of
// the run takes up the offset. The road's end then lies ahead of the design's points by the step
// twice over. A line of the run whose Start lies behind the road's end, and whose End the road
// cannot reach by a turn no larger than the line's own direction makes with the road's (and
// kAimTurn), draws nothing the road has not passed: it is left out (true, the road untouched; the
// design's lines are judged so before they are laid, LinePassed, which names them), and the road
// waits at its end, on the design's curve, until the design's points pass it and a line's End lies
// well ahead of it again. Outside a run (the road ends in a longer element, which ended up to
// kJoinTolerance past the line's Start) such a line is left out only where its End, too, lies no
// further ahead of the road's end than kAimFloor: one whose End lies ahead is laid as any, and the
// road ends within the Start's step of its End (a last line of 0.15 mm whose Start lies 0.05 mm
// behind a curve's end). The rules are endrule::LayShortLine's, which the LandXML reader's check of
// the road's end shares. Run on along the road's direction, such lines kept the road
// ahead of the design's points, and on a curve off it, until the design had turned so far that a
// line laid to its End jogged across the road; laid to an End just ahead, a line of a fraction of a
// millimetre turned the road by the step's offset from the curve over its length. Likewise a line
// of the run whose End lies aside of the road's end by more than its own direction turns (the
// road's end off the design's points: after a line that ran on, or an element ended short of its
// End) is laid along its own direction and keeps the offset; the first longer element after the run
// takes it up (laid to its End, the 5 mm line after a 1 cm offset turned the road by 63 degrees,
// and the next back). No such line runs past its End, nor past its own length, to keep the design's
// station (AppendLine): over a few millimetres that would leave the next line's End behind or beside
// the road's end, and each line of the run would swing further off the curve (a step's line run on
// along the road's direction, lengthened past 1 cm, ended the run, and a line joined the next Start
// back against the road); the station is taken up by the first longer line after the run.
bool AppendShortLine(CGeoRoad &road, double roadAzimuth, const geo_nee &r, const CIEPosition2D &end,
                     double endStation);

// A spiral given by its Start and End and turned onto the line between them ends as far from its
// Start as its law does over its length. Where that would run it more than kJoinTolerance past its
// End, it is laid to its End: the length (under `length`) at which it ends there, which `fit` gets;
// `pastEnd` gets how much longer its own length would lay it. False (nothing set) where it does not
// run past its End so. chord(l) is where its law ends at a length l (unset where it has none), and
// `smooth` where it runs smoothly with l to the rounding of doubles, as a line's, an arc's and a
// clothoid's do: the length is then found in about six lays of the law, else by halving (some
// fifty-five; LengthForChord). A chain of transition pieces is not smooth: its end steps by up to
// some micrometres as its length changes (its pieces are found anew at each length), and halved it
// keeps the length it was laid at before.
bool FitToEnd(const CIEPosition2D &p0, const CIEPosition2D &p1, double length,
              const std::function<double(double)> &chord, bool smooth, double &fit, double &pastEnd);

// One plan element made ready at a point and heading before it is added to the road: a line, an
// arc or a clothoid piece, by the curvatures at its ends (a piece of a chain, or the first part of
// an element cut back).
struct PlanPiece {
  georoad_HorzElementType type = georoad_Arc;
  CGeoLine line;
  CGeoArc arc;
  CGeoEntrySpiral entry;
  CGeoExitSpiral exit;

  // Lays the piece from `at` heading `heading` and moves both to its end; false when it has none.
  bool Lay(const TransitionPiece &piece, geodef_Direction direction, CGeoPoint &at, double &heading) {
    const double a = piece.startCurvature, b = piece.endCurvature;
    const auto radius = [](double k) { return k > 0 ? 1 / k : geo_straight_radius; };
    if (a == 0 && b == 0) {
      type = georoad_Line;
      line.Set(at, heading, piece.length, 0.0);
      if (!HasEnd(line.EndPt())) return false;
      at = line.EndPt();
    } else if (a == b) {
      type = georoad_Arc;
      arc.Set(at, heading, radius(a), piece.length, direction, 0.0);
      if (!HasEnd(arc.EndPt())) return false;
      at = arc.EndPt();
      heading = arc.GridAzimuth(arc.GridArcLength());
    } else if (b > a) {
      type = georoad_EntrySpiral;
      entry.Set(at, heading, direction, radius(b), piece.length, radius(a));
      if (!HasEnd(entry.EndPt())) return false;
      at = entry.EndPt();
      heading = entry.ExitAzimuth();
    } else {
      type = georoad_ExitSpiral;
      exit.Set(at, heading, direction, radius(a), piece.length, radius(b));
      if (!HasEnd(exit.EndPt())) return false;
      at = exit.EndPt();
      heading = exit.ExitAzimuth();
    }
    return !geo_is_null(heading);
  }
  void *Element() {
    switch (type) {
    case georoad_Line: return &line;
    case georoad_Arc: return &arc;
    case georoad_EntrySpiral: return &entry;
    default: return &exit;
    }
  }
};

// What EndAtNextStart did: the length it took off the road (below 0: nothing), and the angle by
// which it turned what was left about its start (radians, positive clockwise).
struct EndedAt {
  double taken = -1;
  double turned = 0;
};

// Where the elements laid for a segment (the road's elements from `first` on) run past the point p
// at which the design starts the next element, the road ends where the end rule says
// (endrule::EndAtNextStart, the elements taken as one path, `end` the segment's End where the design
// gives one): at their pass by p nearest where the design ends them, or
// where they lie as far from their start as p, turned about their start onto p by no more than a
// rounding needs. The element that holds that point is cut there (its first part, along the same
// law; at an element's very start, the one before it ends there), those after it are taken off, and
// a line joins p where the road does not end on it (JoinToStart). Nothing (the road untouched) where
// the rule does not end them before p.
EndedAt EndAtNextStart(CGeoRoad &road, int first, const CIEPosition2D &p, const CIEPosition2D &end);

// Whether the design's line `segment` (at least kJoinTolerance long, between its Start and End) is a
// jog beside a run of lines shorter than kJoinTolerance (endrule::IsJog): the road ends in one, or
// `next` is one or ends within kJoinTolerance of the road's end (the two lines are one point of a run
// displaced back), whatever lies on its other side, and it runs back against the road (its own
// direction and its End behind the normal at the road's end), as digitising noise does. It is judged
// by the run beside it as a short line that steps back is: laid, it would turn the road round and
// back (positions metres before it read there); left out, the road waits at its end, and the lines
// after it take up its step as a run takes up its steps back (JoinToStart, AppendShortLine). `gaps`,
// where given, names it by its own station (DesignStation; inside a run where the road ends in one and
// `next` is one, else beside it) and notes it (its afterJog) for the element after it.
bool JogInRun(CGeoRoad &road, const CIESegment &segment, const CIESegment *next, EndGapReport *gaps);

// The design's own station of a segment's start (its start station as the design gives it, or as its
// running length makes it); geo_null for a kind without one.
double DesignStation(const CIESegment &segment);

// Whether the design's `segment` repeats the element before it, `before` (endrule::GivenTwice: of the
// same kind, its Start and End within kJoinTolerance of that one's): it is left out, and `gaps`, where
// given, names it by its own station (DesignStation). Laid again, it would be joined by a line back to where the one before starts and
// run along it once more, and every station after it would stand their lengths from the design's.
// The caller gives the element before it the one after it as its `next` (AddHorizontalSegment).
bool GivenTwice(CGeoRoad &road, const CIESegment &segment, const CIESegment *before, EndGapReport *gaps);

// Whether the design's line `segment` (between its Start and End), after JoinToStart, draws nothing
// the road has not passed, and is left out (the road untouched): a line shorter than kJoinTolerance
// that AppendShortLine would leave out (endrule::LayShortLine), or a longer one whose Start JoinToStart
// left behind the road's end (by a run's step or a jog's) and which lies with its End on the stretch
// the road has just drawn (endrule::OnStretchDrawn: behind the road's end, within endrule::kMostJog of
// it and kJoinTolerance of its direction): laid to its End, it would turn the road round and back.
// `gaps`, where given, names it by its own station (DesignStation).
bool LinePassed(CGeoRoad &road, const CIESegment &segment, EndGapReport *gaps);

// Where the design starts the element elsewhere than the road ends, a line joins them: every
// element starts at the design's own start point, however many come before it. No such line runs
// back against the road: an element that runs past the design's start of the next one was ended
// there when it was laid (EndAtNextStart); inside a run of lines shorter than kJoinTolerance, a
// Start behind the road's end is the run's step back, twice over (the step's line ran on forward),
// and after a jog left out (JogInRun, and the lines left out since: `gaps`' afterJog) a Start straight
// behind the road's end is the jog's step; the element is laid on from the road's end, which takes
// it up as the run takes up its steps. A Start straight behind the road's end after a line the road
// laid (a jog laid along its own direction from a road's end ahead of its Start) is joined by a line
// as any gap.
// Called before an element whose design Start is `start` is laid (unset: none, or an element the
// conversion cannot lay); `gaps`, where given, names the element laid before it (its `last`) where
// that ends away from where the design ends it. Where the design's station of the element
// (`startStation`, with the moves of the gaps before) lies nearer where the road's stations stood
// before the joining line than after it, the design's stations do not count the gap: `gaps` notes
// it (its stationGaps, and the element's `moved`), and the design's stations move on after it.
void JoinToStart(CGeoRoad &road, const CIEPosition2D &start, EndGapReport *gaps, double startStation = geo_null);

} // namespace planends
