// The pieces of the conversion of imported alignments into roads that need no import run:
// the naming rule that ties profiles and cross-section sets to their alignment, the
// horizontal and vertical elements a road gets from the import's segments and profile
// elements, the template elements of one side of a cross section, and what the texts to the
// user say of a profile (its name, its curves that reach past the element after them). The
// import provider (CSOProvider) walks the import's alignment parts and calls these. Where a plan
// element ends and how the next one joins it, and the texts on that, are PlanElementEnds.h's.
//
// Units: the import's lengths, stations and elevations are metres, its angles decimal
// degrees (the provider asks the import for these units); the road's azimuths are grid
// bearings in radians clockwise from north. A radius of 0 in the import means a straight
// (infinite) radius, given to the road as geo_straight_radius; otherwise its sign gives the
// turning direction (positive: clockwise, geodef_Right).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "designimport/PlanElementEnds.h"
#include "imex/CIEAlignment.h"
#include "platform/CString.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoTemplate.h"

// A profile or cross-section set names its alignment inside its own name: "prefix(alignment)",
// as in "Design(Main)". The prefix is the text before the first "(" (an importer writes a
// prefix's own brackets otherwise, as "Layout [1]"), the alignment the text between that "("
// and the last ")" after it (to the end when no ")" follows), so that an alignment's name may
// hold brackets of its own: "Layout [1](Alignment - (1))". A name without "(" is all prefix,
// with an empty alignment name.
struct AlignmentPartName {
  CString prefix;
  CString alignment;
};
AlignmentPartName SplitAlignmentPartName(const CString &name);

// Whether a road made for the alignment `roadAlignment` (the name of the horizontal alignment
// it was made from) belongs to the alignment a part names: the whole name, case-sensitive; every
// road belongs to the empty name.
bool RoadBelongsToAlignment(const CString &roadAlignment, const CString &alignmentName);

// The road name without the suffix the last part gave it: up to (not including) its last "_";
// the whole name when it has none.
CString RoadNameBeforeLastSuffix(const CString &roadName);

// How a text to the user names a profile: `profile "Layout (1)" of alignment "Alignment - (1)"`,
// the names as the design gives them (the part's own name, else the prefix of its joined name,
// and the alignment name inside it); `profile "P"` for a profile named without an alignment.
CString ProfileInWords(const CIEVerticalAlignment &profile);

// A vertical curve of a road that reaches past the start of the element after it, as a design's
// overlapping curves do. The road keeps every curve over its PVI station +- L/2, so its profile
// follows such a curve to the curve's end and steps there to the element it reaches then.
struct VerticalCurveOverlap {
  double curveStation = 0; // the curve's PVI station
  double nextStation = 0;  // the PVI station of the element after it
  // The curve's and that element's places in the road's profile (an unsymmetric curve of the
  // design is two of the road's curves, whose PVIs are not the design's).
  size_t curve = 0, next = 0;
  double overlap = 0;      // how far the curve's end lies past that element's start
  // Where the profile leaves the curve: the curve's end, or the profile's end (its last PVI
  // station) when the curve runs past it.
  double endStation = 0;
  // The profile's elevation just after the curve's end minus its elevation just before; unset
  // when the curve runs to the end of the profile.
  double step = geo_null;
};

// The road's vertical curves that reach more than 1 mm past the start of the element after them,
// where the profile steps by 1 mm or more at the curve's end (or the curve runs to the profile's
// end), in station order (metres, as the road's stations).
std::vector<VerticalCurveOverlap> VerticalCurveOverlaps(CGeoRoad &road);

// The start azimuth of a spiral that runs from p0 to its end p1, with the signed start and end
// radii r1 and r2 (0 or geo_null: straight) and the length: the spiral is laid out from p0 with
// azimuth 0 and turned onto the chord p0-p1. False (azimuth 0) for a length that is unset or not
// above 0, for radii of opposite signs, and for a shape without geometry.
bool SpiralStartAzimuth(const CIEPosition2D &p0, const CIEPosition2D &p1, double r1, double r2, double length,
                        double &azimuth);

// What the conversion did with an alignment's transitions of other kinds than the clothoid, for
// the one text to the user on them.
struct TransitionReport {
  struct Chains {
    std::string kind; // as LandXML names it
    int transitions = 0;
    int pieces = 0;
  };
  struct Transition {
    std::string kind;
    double station = 0;       // where it starts on the road (metres)
    double gap = -1;          // see below; below 0 where the design gives no end point
    double turn = 0;          // a clothoid's turn at its start against the element before it
    bool lawKnown = false;    // a clothoid: its kind's law is known but does not take it
  };
  std::vector<Chains> chains;         // by kind, in the order the kinds come
  std::vector<Transition> clothoids;  // laid as clothoids; gap: from the road's end to the design's end
  std::vector<Transition> misses;     // chains that, laid from the design's start point along the
                                      // design's start direction (or turned onto their chord), end
                                      // more than 2 mm from its end point; gap: how far
};

// The text on an alignment's transitions: `Alignment "1": transitions laid along their own law
// as chains of clothoid pieces: 8 biquadraticParabola transitions in 54 pieces`, then each
// transition laid as a clothoid (its law not known, or one that does not take it) with its turn
// at its start and its gap at the design's end point, and each chain that misses the design's
// end; empty when there is nothing to say.
CString TransitionText(const CString &alignment, const TransitionReport &report);

// Appends the segment to the road. `first`: the alignment's first segment (it may set the road's
// start station, and never continues the previous azimuth). `linesByPositions`: a line always
// runs between its two positions (the import type asks for it). A curve of straight radius
// becomes a line, a spiral of equal radii an arc; an element whose end point still cannot be
// computed (or of an unknown kind) is left out, so that it cannot spoil the elements after it.
//
// Every element keeps the design's own direction and dimensions: a line between its two points
// (else along its direction), a curve square to its centre (else between its start and end
// points, else along its start direction), a spiral turned so that it runs from its start to its
// end point (else along the design's direction, or continuing the element before where it is
// marked so and gives no points). The road's elements follow on one from the other (so does the
// road file); where the design gives an element's Start:
// - and the road ends within 1 cm of it (what the rounding of the design's points and laws
//   leaves; within 2 cm behind the end of a run of lines shorter than 1 cm, whose step back the run
//   carries twice over), the element is turned about the road's end by the small angle (at most
//   1e-3 rad, none for an offset below 1e-5 m across it) that makes it end where the design ends it
//   (its End, else where its run from its Start ends), and a line runs right there: so no offset is
//   carried on to the elements after it, nor into their directions (none takes its direction from
//   the road's but where the design says so);
// - and the road ends further from it, the design leaves a gap there: a line joins the road's end
//   to the Start, and `gaps`, when given, names the element before it (as FinishEndGaps names the
//   last one that ends away from its End). No such line runs back against the road (turns it by a
//   quarter turn or more, which turns the road round, and sends positions tens of metres before
//   the join to it): an element that runs past the Start of the element after it (`next`, where
//   given; the Start more than 1 cm from its end and behind the normal there) along its own path
//   (its point nearest that Start, found along it, more than 1 mm before its end) ends at that point
//   (its first part, along the same law; those laid for a chain after that point are taken off). A
//   Start square to the road's end, or to a point a rounding before it, is joined as a gap is. Where
//   that point lies more than 1 cm aside of the Start (the element's law does not pass through it),
//   the element ends at its point as far from its start as the Start, near the point nearest it,
//   turned about its start onto the Start, where that turn is one a rounding needs (at most 1e-3
//   rad) and moves no point of the element further than its end (none lies further from its start:
//   so no curve of more than half a turn); else it ends at its point nearest the Start and a line
//   joins them. Inside a run of lines shorter than 1 cm a Start behind the road's end is the run's
//   step back, and the element is laid on from the road's end, which takes it up as the run takes
//   up its steps. A gap forward keeps its line. `gaps` names each element ended so.
// An element of more than half a turn whose End lies as near its start as the next Start does (a full
// circle, a loop) passes its End and that Start only when it comes round, not as it leaves its start.
// A curve given by its Start, Center and End is laid by its angle (its length's where it gives none)
// up to a full circle: beyond one (by more than 1 cm along it), by the angle between its Start and End
// (a full circle where they are one point), and `gaps` names it. Given by its Start and End alone, ends
// within 1 cm of each other (a full circle's are one point) give it no direction: it runs on along the
// road's direction where the element before it ends.
// A curve laid between its two ends (the design gives no centre) takes its direction from them;
// where that meets the road at an angle, `gaps` names it too (MeetingAngleText). Where its angle (or
// length) would run it more than 1 cm past its End, it is laid by the angle its radius turns through
// between its ends; a spiral turned onto its Start and End (a clothoid, or a transition of another
// kind laid as a chain) whose length would run it more than 1 cm past its End is laid by the length
// at which it ends there, its radii kept; `gaps` names both. A line shorter
// than 1 cm after the road's first element runs on along the road's end direction for its length
// (its two points are too close to fix a direction), and the element after it takes up the offset
// of its End as any rounding; within a run of such lines (a curve drawn densely) each is laid to
// its End where that turns the road by no more than its own direction does (and 1e-3 rad), along its
// own direction where its End lies aside of the road's end by more (the road's end off the design's
// points: the offset is kept, not taken up through a sharp turn and back), and on along the road's
// direction where either would turn the road by a quarter turn or more (an End behind the road's
// end); after such a step back, where the road's end lies ahead of the design's points, a line of the
// run whose End the road does not reach by a turn no larger than its own direction's is left out,
// until the design's points pass the road's end again; outside a run such a line is left out only
// where its End lies behind the road's end too (LinePassed, which also leaves out a longer line on
// the stretch a step left behind). A line of 1 cm or more beside such a run (the road ends in one, or
// `next` is one) that runs back against the road is left out likewise (JogInRun). `gaps` names every
// line left out, and carries from one element to the next whether the road waits at its end after a
// jog left out (a Start straight behind it is then the jog's step, joined by no line).
// The road counts its stations along its elements (its start station and their lengths). A line
// ends within a quarter of a millimetre of the station at which the design starts the element
// after it (`next`, where given and where that station lies within 1 cm of where the line ends),
// as near to its end point as that allows: so the rounding of the design's points against its
// stations is not carried on along the road either, and the road's stations keep to the design's.
// A line that joins a gap in the plan counts on the road; where the design's stations do not count
// it (the next element's station lies where the road's stood before the line), `gaps` notes it
// (JoinToStart), and the road's stations run ahead of the design's by it from there on: the lines
// after it keep to the design's stations so moved, and the provider moves the profile and the cross
// sections on with them (MoveProfileOverGaps, RoadStation).
//
// A transition of another kind than the clothoid is laid along its own law as a chain of pieces
// (TransitionChain.h), tangent to each other, on the design's own direction (else turned onto its
// start and end points), and laid as any element is; the design's end point, where it gives one,
// fixes the law's extent. A kind whose law is not known (or that does not take the transition) is
// laid as a clothoid, as before. What was done goes to `transitions` when given.
//
// Memory that runs out, also where the library's heap has no room for an element, is thrown
// (std::bad_alloc): an element is never left out for it as if it could not be laid.
void AddHorizontalSegment(CGeoRoad &road, const CIESegment &segment, bool first, bool linesByPositions,
                          TransitionReport *transitions = nullptr, EndGapReport *gaps = nullptr,
                          const CIESegment *next = nullptr);

// The plan points of a spiral segment laid from `start` as the road would lay it (a clothoid,
// a transition along its own law, a line or an arc; see AddHorizontalSegment), at its ends and
// along it within `tolerance` of the curve (the chord's largest departure, metres), in order
// from start to end; empty when it cannot be laid out (std::bad_alloc where memory runs out). A
// spiral of more than 10,000 such chords (far longer than its radius) gets longer ones, 10,000 in
// all. Where `end` is given (the design's End, or the start of what follows), the points end there:
// it takes the place of the laid end, and of the points before that which lie at or past it (a
// spiral whose length runs past its End), so that the points never run back.
std::vector<geo_nee> SpiralPoints(const CIESegment &segment, const CIEPosition2D &start, double tolerance,
                                  const CIEPosition2D &end = CIEPosition2D());

// What became of a profile's vertical element in the road (the texts to the user name all but
// the first).
enum class ProfileElementLaid {
  AsDesigned,
  Refused,         // out of station order: left out
  FirstAsPoint,    // a curve at the profile's first PVI (no grade before it): laid as its PVI
  LastAsPoint,     // a curve at the profile's last PVI (no grade after it): laid as its PVI
  ShortenedToRoom, // a curve that reaches back past the PVI before it by a rounding: laid from that PVI
  NoRoomAsPoint,   // a curve that reaches back past the PVI before it by more: laid as its PVI
  NoGradeAsPoint,  // an unsymmetric curve whose neighbours give it no grade on a side: laid as its PVI
  NoLengthAsPoint, // a curve whose length (or a length of it) is missing or not a number: laid as its PVI
  BadLengthAsPoint, // a curve whose length (or a length of it) is infinite or below 0: laid as its PVI
  UnknownKind,     // a kind the road has no element for: left out
  StepLaidOn,      // at the station of the PVI before it, at another height: laid kStepRun on (a step)
  GivenTwice,      // at the station and height of the PVI before it: left out
};

// Where a vertical curve reached back past the PVI that the road ended with before it
// (ShortenedToRoom, NoRoomAsPoint): how far its start lay before that PVI, the PVI's station, and
// how much shorter the curve was laid. At a step (StepLaidOn): that PVI's station, the height of
// the step (the element's elevation minus that PVI's), and how many curves of length beside the
// step, the one the road ended with and the element itself, were laid as their PVIs.
struct ProfileCurveReach {
  double reach = 0;
  double pviBefore = geo_null;
  double shorter = 0;
  double step = 0;
  int curvesAtStep = 0;
};

// A vertical curve whose start lies before the PVI the road ends with by no more than this (a
// rounding of the design's stations and lengths, as an export to three decimals makes) is laid
// from that PVI, shortened by as much; one that reaches further back is laid as its PVI. Either
// way its PVI stays in the profile: the road takes no curve that starts before the element before
// it ends.
constexpr double kCurveReachRounding = 0.01;

// Two vertical elements at one station: an element whose station lies at the station of the PVI
// the road ends with, before it by no more than kSameStation or after it by less (a rounding of
// the design's stations, as an export that works a curve's station out twice gives), is at that
// station. At another height (by more than kSameHeight) the design steps there: the element is
// laid kStepRun after that PVI, so that the road carries the step over that run (the same run
// whichever side of the PVI the rounding put it); a curve on either side of the step has no grade
// across it and is laid as its PVI. At the same height it is that PVI given twice, and is left out.
// An element a whole kStepRun or more after the PVI is laid where it lies.
constexpr double kSameStation = 0.001;
constexpr double kSameHeight = 0.001;
constexpr double kStepRun = georoad_VertStepRun; // the road takes two points this close as a step

// Appends the profile element to the road; false where it is left out (out of station order, or
// the PVI before it given twice); std::bad_alloc where the library's heap has no room for it. Long
// sections: type 0 a symmetric parabola, laid as the element version lays one (a curve that
// reaches back past the PVI before it, is first or last (`last`), has no length it can lay, or
// stands at a step), any other a vertical intersection point, the second of two at one station as
// the element version lays it. The second form tells how, and where a curve reached back past the
// PVI before it, or where the profile steps, by how much (`reach`, where given).
bool AddProfileElement(CGeoRoad &road, const CIELongSection &section);
ProfileElementLaid AddProfileElement(CGeoRoad &road, const CIELongSection &section, ProfileCurveReach *reach,
                                     bool last = false);

// Appends the profile's vertical element to the road, with the design's elements before and
// after it (null at the profile's ends; after it as NextElement gives it). Type 0 a point; 1 and 2 a symmetric parabola of the
// element's curve length (a circular curve's radius, whose sign tells a crest from a sag, is not
// used); 3 an unsymmetric parabola: two symmetric parabolas with a common tangent at its PVI
// station, the first over its length in with its PVI lengthIn / 2 before the station on the
// grade coming in, the second over its length out with its PVI lengthOut / 2 after it on the
// grade going out. The grades run PVI to PVI, the design's own (also where a neighbour is a
// curve), so that the road's PVIs all lie on the design's tangents. An unsymmetric curve with
// either length 0 is a kink at its PVI (its tangents on that side are one line), and is laid so.
// Every curve is laid as its PVI where it cannot be laid as a curve: at the profile's first or
// last PVI (a curve of length 0 there is its PVI as designed), with a length that is not a number
// (NaN or unset; the reader gives NaN for a length missing or unreadable), infinite or below 0,
// reaching back past the PVI before it by more than kCurveReachRounding (by less it is laid from
// that PVI, shortened), beside a step (kSameStation), and an unsymmetric one also without a grade
// on a side: no PVI is lost over its curve. An element at the station of the PVI before it (on
// either side of it by a rounding) is laid as kSameStation says, also at an unsymmetric curve's
// station (which the road's last PVI is not: one at its height gives it again, and before one at
// another height the curve stands at a step); only one otherwise out of station order is refused. `reach`, where given, receives where a curve reached back, or where
// the profile steps.
// std::bad_alloc where the library's heap has no room for an element of it, never a refusal or a
// curve laid as its PVI for that.
ProfileElementLaid AddProfileElement(CGeoRoad &road, const CIEVerticalElement &element,
                                     const CIEVerticalElement *previous, const CIEVerticalElement *next,
                                     ProfileCurveReach *reach = nullptr);

// The design's element after element k of the profile, as AddProfileElement takes it: the elements
// that give element k again (at its station and height, which are left out) are passed over, so
// that a curve takes its grade after it from the element that gives it. Null at the profile's end.
const CIEVerticalElement *NextElement(const CIEVerticalAlignment &profile, int k);

// The road's station of a station of the design, where the road's plan has gaps the design's
// stations do not count (`gaps`, in station order, as JoinToStart notes them): from each gap's
// station on (the station of the element after it, which the design's stations give to both ends
// of the gap), the road's stations run further ahead of the design's by the gap's `moved`.
double RoadStation(const std::vector<EndGapReport::StationGap> &gaps, double station);

// Moves a profile laid at the design's stations onto the road's (RoadStation): each vertical
// element at its PVI's road station. The design's height at a gap's station is held over the line
// that joins the gap: a point at each end of it (none where an element of the profile stands
// there, nor before the profile's first element), so that the road keeps the design's heights on
// either side of the gap. Where a gap's station lies inside a vertical curve (one that alone gives
// the profile there), the curve is cut there: its part before the gap stays where the design lays
// it, its part after moves on with the stations after the gap, each part a parabola of its own
// (the parabola between the tangents at its ends), and the curve's own height at the gap's station
// is held along the line. `design`, where given, holds the design's station of each of the road's
// vertical elements (in step with them; the road's own PVI station for those it holds none for),
// and is kept in step (a held point: the gap's station; a part of a curve: the curve's). A curve
// that another overlaps is not cut (CutAtGaps in the source): it moves whole with its PVI, and so
// does every curve without `cutCurves`, as before curves were cut. False (the road and `design`
// as they were) where there is nothing to move or the road refuses the profile so moved.
bool MoveProfileOverGaps(CGeoRoad &road, const std::vector<EndGapReport::StationGap> &gaps,
                         std::vector<double> *design = nullptr, bool cutCurves = true);

// How a cross-section set's points become template elements.
struct CrossSectionRules {
  // The set's name contains "Zone": its points hold widths and cross grades in percent, and
  // become slope-and-width elements.
  bool zone = false;
  // The first point's elevation is taken relative to the profile (not a zone set, and a
  // design from an application that does not give the points relative already): it becomes
  // a step from the profile.
  bool relativeToProfile = true;
  // A left side that starts on the centre line keeps its centre-line elevation for the right
  // side of the same station when that starts off the centre line.
  bool keepCentreLine = false;
};

// The template elements of one side of a cross section of `set` (into `elements`, emptied
// first), from its points counted outward (the offset u, the elevation or grade w). `profileElevation`
// is the profile's elevation at the cross section's station (used only when the rules take
// the first point relative to the profile; geo_null counts as 0), or 0 for points that give
// their heights above the profile already. `centreLine` carries the
// kept centre-line elevation from a left side to the next right side (geo_null when none).
//
// Element by element: a horizontal and vertical distance (23), or a slope and width (22) for a
// zone set, from the point before; a first point on the centre line (|u| below 0.001) relative
// to the profile is a step (26). A point straight above the one before moves out by 0.001. A
// right side that starts off the centre line while a centre-line elevation is kept starts with
// the step "CL" to it. Names: the point's code, else "CL" for a first point at offset 0, else
// its number: 0, 1, 2 ... on the right, -1, -2, -3 ... on the left; at most 32 characters. A
// side whose points all lie on the centre line (a surface on the other side only, ending there)
// gets a level element 1 mm wide after them, named by the next number, so that the road
// answers at the centre line.
//
// A side whose first point lies off the centre line runs from the profile at the centre line
// straight to that point: those heights are not the design's (the provider says so).
void BuildTemplateElements(const CIECrossSectionSet &set, const CIECrossSection &section, const CrossSectionRules &rules,
                           double profileElevation, double &centreLine, std::vector<rwxdef_TemplateElement> &elements);

// A bend of a road, where two elements meet at an angle: in plan the stretches before and after
// it overlap on the inner side, and a position there belongs to the stretch it lies nearer to
// (the road's rule), so that the road there takes that stretch's sections.
struct RoadBend {
  double station = 0; // where the elements meet (metres, as the road's stations)
  double turn = 0;    // from the first element's end tangent to the second's start, radians, right positive
};

// The road's bends into whose overlap a section of the set reaches, in station order: a section
// on either of the two elements whose inner side (the side the road turns to), as wide as its
// outermost point, reaches more than 1 mm past the junction along the other element's tangent
// (at distance d from the junction, width w, turn t: w sin t - d cos t above 1 mm).
// The sections' stations are the design's, on the road's (RoadStation) over `gaps`.
std::vector<RoadBend> BendsWithSectionsInside(const CGeoRoad &road, const CIECrossSectionSet &set,
                                              const std::vector<EndGapReport::StationGap> &gaps = {});

// The text on a bend with sections inside: `alignment "A1" bends by 41 degrees at 275.656;
// inside the bend the road takes the nearer stretch's sections` (whole degrees from 10 up,
// two figures below; the station to three decimals).
CString BendText(const CString &alignment, const RoadBend &bend);
