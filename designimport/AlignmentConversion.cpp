#include "designimport/AlignmentConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "imex/TransitionChain.h"
#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "geometry/GeoFunctions.h"
#include "platform/Format.h"
#include "roads/CGeoRoadIterator.h"

using namespace planends;

namespace {

// The road's radius of an import radius: its size, and straight for 0.
double RoadRadius(double radius) {
  radius = std::fabs(radius);
  return radius == 0 ? geo_straight_radius : radius;
}

// Degrees of the import to radians of the road.
double Radians(double degrees) { return _degtorad(degrees); }

// Appends the element (of the type's class, laid with the design's own start direction, at any
// point) at the road's end. Where the design gives the element's start point and the road ends
// within kJoinTolerance of it, the element is turned about its start by the small angle that makes
// it end where the design ends it (its End, else the start point plus the element's run), and a
// line runs right there (its length takes up the offset along it too): so the rounding of the
// elements before, and of the element's own law, is not carried on along the road, nor into the
// directions of the elements after it. A line then runs to `endStation` where the design gives it
// (AppendLine). A line shorter than kJoinTolerance after the road's first element is laid as
// AppendShortLine lays it. False (the road untouched) for an element whose end cannot be computed.
bool AppendElement(CGeoRoad &road, georoad_HorzElementType type, void *element, const CIEPosition2D &start,
                   const CIEPosition2D &end, double endStation = geo_null) {
  georoad_Owned<georoad_HorzElement> laid(georoad_HorzElement::New(type, element));
  if (!laid) throw std::bad_alloc(); // the type is the road's: no room for it in the library's heap
  const double azimuth = laid->StartAzimuth();
  CGeoPoint &from = laid->StartPt();
  CGeoPoint &to = laid->EndPt();
  if (!HasEnd(to) || geo_is_null(azimuth) || !from.Ok2DGrid()) return false;
  geo_nee r{to.Northing() - from.Northing(), to.Easting() - from.Easting(), 0};
  if (type == georoad_Line && road.NumberHorizontalElements() > 0) {
    const double roadAzimuth = road.EndAzimuthHorizontal(), run = std::hypot(r.northing, r.easting);
    if (!geo_is_null(roadAzimuth) && run < kJoinTolerance)
      return AppendShortLine(road, roadAzimuth, r, end, endStation);
  }
  const std::optional<geo_nee> o = EndOffset(road, r, start, end);
  const double turn = o ? AimTurn(r, *o) : 0;
  if (type == georoad_Line) {
    // A line runs right to where the design ends it wherever the turn it takes is a small one (or
    // none: endrule::LineToEnd).
    if (o && endrule::LineToEnd({r.northing, r.easting}, {o->northing, o->easting})) {
      r.northing += o->northing;
      r.easting += o->easting;
    }
    const double length = std::hypot(r.northing, r.easting);
    return AppendLine(road, length > 0 ? std::atan2(r.easting, r.northing) : azimuth, length, endStation);
  }
  if (turn != 0) {
    laid->MoveTo(road.EndPtHorizontal(), geo_normalised_bearing(azimuth + turn));
    laid->CopyTo(element);
  }
  return georoad_AddHorizontal(road, type, element);
}

// The index of a segment's End among its positions (a line's and a spiral's are alike).
int EndIndex(int kind) { return kind == eIESegmentCurve ? int(CIECurve::eEnd) : int(CIELine2D::eEnd); }

// The first segment of an alignment whose road still starts at station 0 gives the road its
// start station: a line its start station when the road keeps the default interval, a curve
// or spiral its start station when that is not 0.
void TakeStartStation(CGeoRoad &road, const CIESegment &segment) {
  if (road.StartStationHorizontal() != 0) return;
  double station;
  if (segment.GetKind() == eIESegmentLine) {
    if (road.StationInterval() != 15.24) return;
    station = segment.GetDataValue(CIELine2D::eStartStation);
  } else {
    station = segment.GetDataValue(CIECurve::eStartStation); // the same number for a spiral
    if (station == 0) return;
  }
  CGeoPoint &start = road.StartPtHorizontal();
  road.SetPOBInfo(station, start.Northing(), start.Easting(), road.StationInterval(), false);
}

void AddLine(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, bool byPositions,
             double endStation) {
  const CIEPosition2D p0 = segment.GetPosition(CIELine2D::eStart), p1 = segment.GetPosition(CIELine2D::eEnd);
  CGeoLine line;
  if ((p0.IsDefined() && p1.IsDefined()) || byPositions) {
    line.Set(Point(p0), Point(p1));
  } else {
    if (!continues) azimuth = Radians(segment.GetDataValue(CIELine2D::eAzimuth));
    line.Set(road.EndPtHorizontal(), azimuth, std::fabs(segment.GetDataValue(CIELine2D::eLength)), geo_null);
  }
  AppendElement(road, georoad_Line, &line, p0, p1, endStation);
}

// A curve of straight radius: the road's arc cannot be laid out at the straight radius, so it
// becomes a line: between its ends when it has them, else of its length along its start
// direction.
void AddStraightCurve(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, double endStation) {
  const CIEPosition2D start = segment.GetPosition(CIECurve::eStart), end = segment.GetPosition(CIECurve::eEnd);
  CGeoLine line;
  if (start.IsDefined() && end.IsDefined()) {
    line.Set(Point(start), Point(end));
  } else {
    if (!continues) azimuth = Radians(segment.GetDataValue(CIECurve::eStartAzimuth));
    line.Set(road.EndPtHorizontal(), azimuth, segment.GetDataValue(CIECurve::eLength), geo_null);
  }
  AppendElement(road, georoad_Line, &line, start, end, endStation);
}

// A curve keeps the design's own start direction: square to the line from its centre to its
// start where the design gives its start, centre and end (its central angle the design's angle,
// else the angle of its length, else the angle between the bearings from its centre to its
// ends; at most a full circle, endrule::TurnAboutCentre); between its two ends where it gives those
// without a centre (by the angle its radius and ends give where its own would run it more than
// kJoinTolerance past its End, endrule::TurnBetweenEnds, which `pastEnd` then gets: how much longer
// its own angle would lay it); else along its start direction. Ends that lie within kJoinTolerance of
// each other (a full circle's are one point) fix no direction: such a curve runs on along the road's
// direction where the element before it ends (`roadAzimuth`; on an alignment's first element, the
// design's start direction). True where it was laid between its two ends (which then fix its
// direction, whatever the road's). A curve given by its Start, Center and End and laid by an angle
// whose length (r times the angle) is more than kJoinTolerance off its own length gets how much in
// `pastEnd` or `shortOfEnd`.
bool AddCurve(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, double roadAzimuth,
              double endStation, double &pastEnd, double &shortOfEnd) {
  const double r = segment.GetDataValue(CIECurve::eRadius);
  if (r == 0) {
    AddStraightCurve(road, segment, continues, azimuth, endStation);
    return false;
  }
  const geodef_Direction direction = r > 0 ? geodef_Right : geodef_Left;
  const CIEPosition2D start = segment.GetPosition(CIECurve::eStart);
  const CIEPosition2D centre = segment.GetPosition(CIECurve::eCentre);
  const CIEPosition2D end = segment.GetPosition(CIECurve::eEnd);
  double angle = Radians(segment.GetDataValue(CIECurve::eCentralAngle));
  const double length = segment.GetDataValue(CIECurve::eLength);
  // The angle for the length where the design gives no angle.
  if (!(angle > 0) && length > 0) angle = geo_arc_length_to_angle(length, std::fabs(r));
  CGeoArc arc;
  bool byEnds = false;
  if (start.IsDefined() && centre.IsDefined() && end.IsDefined()) {
    const double toStart = geo_grid_bearing(Grid(centre), Grid(start));
    const double toEnd = geo_grid_bearing(Grid(centre), Grid(end));
    if (!continues) azimuth = geo_normalised_bearing(toStart + (direction == geodef_Right ? geo_pi / 2 : -geo_pi / 2));
    // Neither an angle nor a length: the angle between the bearings from the centre.
    const double between = geo_normalised_bearing(direction == geodef_Right ? toEnd - toStart : toStart - toEnd);
    if (!(angle > 0)) angle = between;
    // Laid by the design's angle, up to a full circle, whatever its length says.
    angle = endrule::TurnAboutCentre(angle, [&] { return between; }, std::fabs(r));
    if (const double off = length - std::fabs(r) * angle; length > 0 && off > kJoinTolerance) pastEnd = off;
    else if (length > 0 && -off > kJoinTolerance) shortOfEnd = -off;
    arc.Set(Point(start), azimuth, std::fabs(r), geo_arc_angle_to_length(angle, std::fabs(r)), direction, 0.0);
  } else if (start.IsDefined() && end.IsDefined() && angle > 0) {
    // Its two ends fix its direction, whatever the design says of it. An angle beyond the one its
    // radius turns through between them (the arc on the same side of its chord) would run it past
    // its End, and turn its start off the road's direction by half the difference.
    const double chord = std::hypot(end.north - start.north, end.east - start.east);
    if (const double between = endrule::TurnBetweenEnds(chord, std::fabs(r), angle); between != angle) {
      pastEnd = std::fabs(r) * (angle - between);
      angle = between;
    }
    if (chord < kJoinTolerance) {
      // A rounding apart (a full circle's are one point): their chord gives no direction.
      const double along = geo_is_null(roadAzimuth) ? Radians(segment.GetDataValue(CIECurve::eStartAzimuth))
                                                    : roadAzimuth;
      arc.Set(Point(start), along, std::fabs(r), geo_arc_angle_to_length(angle, std::fabs(r)), direction, 0.0);
    } else {
      arc.Set(Point(start), Point(end), std::fabs(r), angle, direction);
      byEnds = true;
    }
  } else {
    if (!continues) azimuth = Radians(segment.GetDataValue(CIECurve::eStartAzimuth));
    arc.Set(road.EndPtHorizontal(), azimuth, std::fabs(r), length, direction, geo_null);
  }
  AppendElement(road, georoad_Arc, &arc, start, end);
  return byEnds;
}

// Where a spiral of signed radii r1 and r2 (0 or unset: straight) and of `length` laid out from
// `start` due north ends: a clothoid, or for equal radii an arc, and for two straight radii a line.
// False for a length that is unset or not above 0, for radii of opposite signs, and for a shape
// without geometry.
bool SpiralLaidOut(const CGeoPoint &start, double r1, double r2, double length, geo_nee &end) {
  if (geo_is_null(length) || !(length > 0)) return false;
  if (geo_is_null(r1)) r1 = 0;
  if (geo_is_null(r2)) r2 = 0;
  if ((r1 < 0 && r2 > 0) || (r1 > 0 && r2 < 0)) return false;
  const geodef_Direction direction = r1 >= 0 && r2 >= 0 ? geodef_Right : geodef_Left;
  CGeoPoint at;
  if (r1 == 0 && r2 == 0) {
    at = CGeoLine(start, 0, length, geo_null).EndPt();
  } else if (r1 == r2) {
    at = CGeoArc(start, 0, std::fabs(r1), length, r1 > 0 ? geodef_Right : geodef_Left, geo_null).EndPt();
  } else if (r2 == 0 || (r1 != 0 && std::fabs(r2) > std::fabs(r1))) {
    // The radius grows (a straight start radius is the largest of all): an exit spiral.
    at = CGeoSpiralBase::LaidEnd(true, start, 0, direction, RoadRadius(r1), length, RoadRadius(r2));
  } else {
    at = CGeoSpiralBase::LaidEnd(false, start, 0, direction, RoadRadius(r2), length, RoadRadius(r1));
  }
  if (!HasEnd(at)) return false;
  at.GetGrid(end);
  return true;
}

// A clothoid (or, for equal radii, an arc, and for two straight radii a line). Its start
// direction comes from its two ends where the design gives them (whatever else the design says
// of its direction; laid to its End where its length would run it past, FitToEnd, which `pastEnd`
// then gets), else it continues the road's, else it is the design's own.
void AddSpiral(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, double endStation,
               double &pastEnd) {
  const double r1 = segment.GetDataValue(CIESpiral::eStartRadius);
  const double r2 = segment.GetDataValue(CIESpiral::eEndRadius);
  double length = segment.GetDataValue(CIESpiral::eLength);
  const CIEPosition2D p0 = segment.GetPosition(CIESpiral::eStart), p1 = segment.GetPosition(CIESpiral::eEnd);
  const auto chord = [&](double l) {
    geo_nee end;
    return SpiralLaidOut(CGeoPoint(0, 0, 0), r1, r2, l, end) ? std::hypot(end.northing, end.easting) : geo_null;
  };
  double fit = 0;
  if (FitToEnd(p0, p1, std::fabs(length), chord, true, fit, pastEnd)) length = fit;
  double byEnds = 0;
  if (p0.IsDefined() && p1.IsDefined() && SpiralStartAzimuth(p0, p1, r1, r2, std::fabs(length), byEnds))
    azimuth = byEnds;
  else if (!continues)
    azimuth = geo_normalised_bearing(Radians(360 - segment.GetDataValue(CIESpiral::eStartDirectionCCW)));
  CGeoPoint &at = road.EndPtHorizontal();
  // A straight spiral (type 0, or both radii straight) is a line, and one of equal radii an arc:
  // a clothoid needs two different radii.
  if (segment.GetDataValue(CIESpiral::eSpiralType) == 0 || (r1 == 0 && r2 == 0)) {
    CGeoLine line;
    line.Set(at, azimuth, length, geo_null);
    AppendElement(road, georoad_Line, &line, p0, p1, endStation);
    return;
  }
  const geodef_Direction direction = r1 >= 0 && r2 >= 0 ? geodef_Right : geodef_Left;
  if (r1 == r2) {
    CGeoArc arc;
    arc.Set(at, azimuth, std::fabs(r1), length, direction, geo_null);
    AppendElement(road, georoad_Arc, &arc, p0, p1);
  } else if (r1 == 0 || (r2 != 0 && std::fabs(r2) < std::fabs(r1))) {
    CGeoEntrySpiral spiral;
    spiral.Set(at, azimuth, direction, RoadRadius(r2), length, RoadRadius(r1));
    AppendElement(road, georoad_EntrySpiral, &spiral, p0, p1);
  } else {
    CGeoExitSpiral spiral;
    spiral.Set(at, azimuth, direction, RoadRadius(r1), length, RoadRadius(r2));
    AppendElement(road, georoad_ExitSpiral, &spiral, p0, p1);
  }
}

// A chain that, laid from the design's start point, ends further than this from the design's end
// point is named in the text: more than the rounding of the design's two points and the chain's
// own half millimetre.
constexpr double kEndTolerance = 0.002;

// The angle (0 to pi) between the road's end direction `roadAzimuth` before element `before` was
// laid and that element's start direction; 0 where there was no road before it or it was not laid.
double StartTurn(CGeoRoad &road, int before, double roadAzimuth) {
  if (before == 0 || road.NumberHorizontalElements() <= before || geo_is_null(roadAzimuth)) return 0;
  return std::fabs(std::remainder(road.HorzElementStartAzimuth(before) - roadAzimuth, 2 * geo_pi));
}

// A length or station as the texts write it, with its unit.
std::string Metres(double value) { return platform::MeasureText(value); }

// A transition kind as the texts name it.
std::string KindName(int type) {
  const char *name = CIESpiral::KindName(type);
  return name ? name : "unknown";
}

// A transition of a kind other than the clothoid laid along its law as a chain of pieces (see
// AlignmentConversion.h); false, with the road untouched, when the law does not take it.
bool AddTransitionChain(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, int type,
                        TransitionReport *report, double &pastEnd) {
  const double r1 = segment.GetDataValue(CIESpiral::eStartRadius);
  const double r2 = segment.GetDataValue(CIESpiral::eEndRadius);
  const double length = std::fabs(segment.GetDataValue(CIESpiral::eLength));
  const geodef_Direction direction = r1 >= 0 && r2 >= 0 ? geodef_Right : geodef_Left;
  const double turning = direction == geodef_Right ? 1 : -1;
  const CIEPosition2D start = segment.GetPosition(CIESpiral::eStart), end = segment.GetPosition(CIESpiral::eEnd);
  const CIEPosition2D pi = segment.GetPosition(CIESpiral::eIntersection);
  const double k1 = r1 == 0 ? 0 : 1 / std::fabs(r1), k2 = r2 == 0 ? 0 : 1 / std::fabs(r2);
  const bool first = road.NumberHorizontalElements() == 0;
  const double given = segment.GetDataValue(CIESpiral::eStartDirectionCCW);
  // The design gives the transition a start direction of its own (by its PI or its direction),
  // unless it continues the element before, or it is an alignment's first and says nothing.
  const bool ownDirection = !continues && !(first && !pi.IsDefined() && given == 0);
  // Without one, a transition between two points of the design is turned onto the line from its
  // start to its end, as a clothoid is.
  const bool byChord = !ownDirection && start.IsDefined() && end.IsDefined();
  const auto chordDirection = [&](const TransitionChain &laid) {
    return geo_normalised_bearing(geo_grid_bearing(Grid(start), Grid(end)) -
                                  turning * std::atan2(laid.endY, laid.endX));
  };
  // The design's own direction (continuing the road's where it says so); a transition turned
  // onto its chord has it once it is laid, and is laid out due north until then.
  if (ownDirection) azimuth = geo_normalised_bearing(Radians(360 - given));
  if (byChord) azimuth = 0;
  if (geo_is_null(azimuth) || !std::isfinite(azimuth)) return false;

  // The design's end in the transition's start frame, from the design's start along its own
  // direction: the law's extent is the one that ends there (or, turned onto its chord, the one
  // that ends as far from its start as the design's end).
  std::optional<TransitionEnd> designEnd;
  if (start.IsDefined() && end.IsDefined()) {
    const double dn = end.north - start.north, de = end.east - start.east;
    TransitionEnd e;
    e.distanceOnly = byChord;
    e.x = dn * std::cos(azimuth) + de * std::sin(azimuth);
    e.y = turning * (de * std::cos(azimuth) - dn * std::sin(azimuth));
    if (!byChord && pi.IsDefined() && std::hypot(end.north - pi.north, end.east - pi.east) > 0)
      e.angle = turning * std::remainder(geo_grid_bearing(Grid(pi), Grid(end)) - azimuth, 2 * geo_pi);
    designEnd = e;
  }
  std::optional<TransitionChain> chain = LayTransition(type, k1, k2, length, designEnd);
  if (!chain) return false;
  // Turned onto its chord, a chain that runs more than kJoinTolerance past the design's end (no
  // reading of its length ends there near its own extent, and LayTransition laid the law's first
  // reading) is laid to that end: at the length where the first reading, at its own extent for each
  // length tried, ends there (FitToEnd, halving: the chain's end steps with its length), and laid again
  // by that reading at that length. Laid again with the design's end, either reading of an offset law
  // could end there, and the one taken flipped with the fit's last bits (two fits 5e-12 m apart gave
  // chains 0.42 m apart in length). A chain that ends on the design's end by the other reading is
  // kept: the first reading, fitted at its length, would lay another.
  const auto chord = [&](double l) {
    const std::optional<TransitionChain> laid = LayTransition(type, k1, k2, l, std::nullopt);
    return laid ? std::hypot(laid->endX, laid->endY) : geo_null;
  };
  double fit = 0, past = -1;
  if (byChord && std::hypot(chain->endX, chain->endY) - std::hypot(designEnd->x, designEnd->y) > kJoinTolerance &&
      FitToEnd(start, end, chain->length, chord, false, fit, past)) {
    std::optional<TransitionChain> fitted = LayTransition(type, k1, k2, fit, std::nullopt);
    if (!fitted) return false;
    chain = std::move(fitted);
  }
  if (byChord) azimuth = chordDirection(*chain);
  // The chain as a whole is turned about the road's end onto the design's end, as any element is
  // (AimTurn); its pieces stay tangent to each other.
  const double c = std::cos(azimuth), s = std::sin(azimuth);
  azimuth = geo_normalised_bearing(
      azimuth + AimTurn(road,
                        {chain->endX * c - turning * chain->endY * s, chain->endX * s + turning * chain->endY * c, 0},
                        start, end));

  // Every piece is laid before any reaches the road, so that a chain that cannot be laid leaves
  // it as it was.
  std::vector<PlanPiece> pieces(chain->pieces.size());
  CGeoPoint at = road.EndPtHorizontal();
  double heading = azimuth;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].Lay(chain->pieces[i], direction, at, heading)) return false;
  const double station = road.EndStationHorizontal();
  for (PlanPiece &piece : pieces) georoad_AddHorizontal(road, piece.type, piece.Element());
  pastEnd = past;

  if (report) {
    const std::string kind = KindName(type);
    auto it = std::find_if(report->chains.begin(), report->chains.end(),
                           [&](const TransitionReport::Chains &c) { return c.kind == kind; });
    if (it == report->chains.end()) it = report->chains.insert(report->chains.end(), {kind, 0, 0});
    ++it->transitions;
    it->pieces += static_cast<int>(pieces.size());
    // Named when the chain, laid from the design's start point along the design's direction (or
    // turned onto its chord), ends further from the design's end point than the rounding of the
    // design's points.
    if (designEnd) {
      const double miss = byChord
                              ? std::fabs(std::hypot(chain->endX, chain->endY) - std::hypot(designEnd->x, designEnd->y))
                              : std::hypot(chain->endX - designEnd->x, chain->endY - designEnd->y);
      if (miss > kEndTolerance) report->misses.push_back({kind, station, miss, 0, true});
    }
  }
  return true;
}

// A spiral: a clothoid as above; a transition of another kind along its own law where that is
// known, else as a clothoid, and the text says so.
void AddTransition(CGeoRoad &road, const CIESegment &segment, bool continues, double azimuth, double endStation,
                   TransitionReport *report, double &pastEnd) {
  const double r1 = segment.GetDataValue(CIESpiral::eStartRadius);
  const double r2 = segment.GetDataValue(CIESpiral::eEndRadius);
  const int type = static_cast<int>(segment.GetDataValue(CIESpiral::eSpiralType));
  const bool transition =
      type != CIESpiral::eStraight && type != CIESpiral::eClothoid && !(r1 == 0 && r2 == 0) && r1 != r2;
  if (transition && AddTransitionChain(road, segment, continues, azimuth, type, report, pastEnd)) return;
  const int before = road.NumberHorizontalElements();
  const double roadAzimuth = road.EndAzimuthHorizontal(), station = road.EndStationHorizontal();
  AddSpiral(road, segment, continues, azimuth, endStation, pastEnd);
  if (!transition || !report) return;
  TransitionReport::Transition t{KindName(type), station, -1, 0, TransitionLawKnown(type)};
  const CIEPosition2D end = segment.GetPosition(CIESpiral::eEnd);
  if (end.IsDefined()) t.gap = Gap(road.EndPtHorizontal(), end);
  t.turn = StartTurn(road, before, roadAzimuth);
  report->clothoids.push_back(t);
}

// The width a side of a template gets at the centre line when all its points lie there.
constexpr double kCentreLineWidth = 0.001;

// The name of a template's point by its number outward: 0, 1, 2 ... on the right, -1, -2, -3 ...
// on the left.
std::u16string_view NumberName(int index, bool rightSide, char16_t (&text)[16]) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, rightSide ? index : -(index + 1)).ptr;
  std::copy(digits, end, text);
  return std::u16string_view(text, static_cast<size_t>(end - digits));
}

std::u16string_view ElementName(const CIECrossSectionSet &set, const CIECrossSectionPoint &point, int index,
                                bool rightSide, double offset, char16_t (&text)[16]) {
  if (const std::u16string_view code = set.GetText(point.code); !code.empty()) return code;
  if (index == 0 && offset == 0) return u"CL";
  return NumberName(index, rightSide, text);
}

rwxdef_TemplateElement Element(geotemp_ElementType type, std::u16string_view name, double value1, double value2) {
  rwxdef_TemplateElement e;
  e.SetName(name);
  e.type = static_cast<uint16_t>(type);
  e.value1 = value1;
  e.value2 = value2;
  return e;
}

} // namespace

CString TransitionText(const CString &alignment, const TransitionReport &report) {
  if (report.chains.empty() && report.clothoids.empty() && report.misses.empty()) return CString();
  CString text;
  text.Format(u"Alignment \"%s\": ", alignment.GetString());
  const auto kind = [](const std::string &name) { return CString(name.c_str()); };
  bool more = false;
  if (!report.chains.empty()) {
    text += u"transitions laid along their own law as chains of clothoid pieces: ";
    for (size_t i = 0; i < report.chains.size(); ++i) {
      const TransitionReport::Chains &c = report.chains[i];
      text.AppendFormat(u"%s%d %s transition%s in %d piece%s", i ? u", " : u"", c.transitions,
                        kind(c.kind).GetString(), c.transitions == 1 ? u"" : u"s", c.pieces, c.pieces == 1 ? u"" : u"s");
    }
    more = true;
  }
  for (const TransitionReport::Transition &t : report.clothoids) {
    text.AppendFormat(u"%sthe %s transition at station %hs is laid as a clothoid, as %s", more ? u"; " : u"",
                      kind(t.kind).GetString(), Metres(t.station).c_str(),
                      t.lawKnown ? u"its law does not take this transition" : u"its law is not known");
    if (t.turn > 1e-6) text.AppendFormat(u", turned by %.5f rad at its start", t.turn);
    if (t.gap >= 0) text.AppendFormat(u", and ends %hs from the design's end point", Metres(t.gap).c_str());
    more = true;
  }
  for (const TransitionReport::Transition &t : report.misses) {
    text.AppendFormat(u"%sthe %s transition at station %hs, laid from the design's start point, ends %hs from its "
                      u"end point",
                      more ? u"; " : u"", kind(t.kind).GetString(), Metres(t.station).c_str(), Metres(t.gap).c_str());
    more = true;
  }
  return text;
}

AlignmentPartName SplitAlignmentPartName(const CString &name) {
  const std::u16string_view text = name.view();
  const size_t open = text.find(u'(');
  if (open == std::u16string_view::npos) return {name, CString()};
  const size_t close = text.rfind(u')');
  const std::u16string_view inner =
      close == std::u16string_view::npos || close < open ? text.substr(open + 1)
                                                          : text.substr(open + 1, close - open - 1);
  return {CString(text.substr(0, open)), CString(inner)};
}

bool RoadBelongsToAlignment(const CString &roadAlignment, const CString &alignmentName) {
  return alignmentName.IsEmpty() || roadAlignment == alignmentName;
}

CString RoadNameBeforeLastSuffix(const CString &roadName) {
  const int last = roadName.ReverseFind(u'_');
  return last < 0 ? roadName : roadName.Left(last);
}

CString ProfileInWords(const CIEVerticalAlignment &profile) {
  const AlignmentPartName name = SplitAlignmentPartName(CString(profile.GetName().view()));
  const CString own = profile.GetOwnName().IsEmpty() ? name.prefix : CString(profile.GetOwnName().view());
  CString words;
  if (name.alignment.IsEmpty()) words.Format(u"profile \"%s\"", own.GetString());
  else words.Format(u"profile \"%s\" of alignment \"%s\"", own.GetString(), name.alignment.GetString());
  return words;
}

namespace {

// A vertical curve that reaches no more than this past the start of the element after it does not
// overlap it: a rounding of the design's stations, which gives no step worth a word.
constexpr double kCurveOverlapRounding = 0.001;

} // namespace

std::vector<VerticalCurveOverlap> VerticalCurveOverlaps(CGeoRoad &road) {
  // The profile just before a curve's end: a little before it, carried on along its grade.
  constexpr double kBefore = 0.001;
  // Less than this is no step of the profile a machine would follow.
  constexpr double kStepTolerance = 0.001;
  std::vector<VerticalCurveOverlap> overlaps;
  CGeoRoadIterator iterator(&road);
  const std::vector<georoad_VertItem> &items = road.VertItems();
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    const georoad_VertItem &curve = items[i], &next = items[i + 1];
    if (curve.type == georoad_VertPoint || geo_is_null(curve.endStation)) continue;
    const double overlap = curve.endStation - next.startStation;
    if (!(overlap > kCurveOverlapRounding)) continue;
    VerticalCurveOverlap o;
    o.curveStation = curve.pviStation;
    o.nextStation = next.pviStation;
    o.curve = i;
    o.next = i + 1;
    o.overlap = overlap;
    o.endStation = std::min(curve.endStation, road.EndStationVertical());
    if (curve.endStation < road.EndStationVertical() - iterator.CalculationTolerance()) {
      double before = geo_null, after = geo_null, grade = geo_null, unused = geo_null;
      iterator.VerticalCurveDeltas(curve.endStation - kBefore, before, grade);
      iterator.VerticalCurveDeltas(curve.endStation, after, unused);
      if (!geo_is_null(before) && !geo_is_null(after) && !geo_is_null(grade))
        o.step = after - (before + kBefore * std::tan(grade));
      // A step below 1 mm is no step worth a word.
      if (!geo_is_null(o.step) && std::fabs(o.step) < kStepTolerance) continue;
    }
    overlaps.push_back(o);
  }
  return overlaps;
}

bool SpiralStartAzimuth(const CIEPosition2D &p0, const CIEPosition2D &p1, double r1, double r2, double length,
                        double &azimuth) {
  azimuth = 0;
  // The shape laid out from p0 due north, turned onto the chord p0-p1.
  const geo_nee from = Grid(p0);
  geo_nee laidOut;
  if (!SpiralLaidOut(Point(p0), r1, r2, length, laidOut)) return false;
  azimuth = geo_normalised_bearing(geo_grid_bearing(from, Grid(p1)) - geo_grid_bearing(from, laidOut));
  return true;
}

void AddHorizontalSegment(CGeoRoad &road, const CIESegment &segment, bool first, bool linesByPositions,
                          TransitionReport *transitions, EndGapReport *gaps, const CIESegment *next) {
  if (first) TakeStartStation(road, segment);
  const bool continues = !first && segment.IsAzToPrevEl();
  // The direction before any joining line: a segment that continues the element before
  // continues the design's element, not the joint; so does a curve whose ends fix no direction.
  const double azimuth = continues ? road.EndAzimuthHorizontal() : geo_null;
  const double headingBefore = !first && road.NumberHorizontalElements() > 0 ? road.EndAzimuthHorizontal() : geo_null;
  const int kind = segment.GetKind();
  const bool known = kind == eIESegmentLine || kind == eIESegmentCurve || kind == eIESegmentSpiral;
  // Every element starts at the design's own start point: a line joins the road's end to it where
  // the design leaves a gap (JoinToStart).
  const CIEPosition2D start = segment.GetPosition(0); // the start of every kind
  JoinToStart(road, known ? start : CIEPosition2D(), gaps, first ? geo_null : DesignStation(segment));
  if (!known || JogInRun(road, segment, next, gaps) || LinePassed(road, segment, gaps)) return;
  // The road no longer waits at its end after a jog left out: this element is laid from there.
  if (gaps) gaps->afterJog = false;
  const int before = road.NumberHorizontalElements();
  const double station = road.EndStationHorizontal();
  const double roadAzimuth = before > 0 ? road.EndAzimuthHorizontal() : geo_null;
  // Where the design ends the element: where it starts the next one, on the road's stations (which
  // run ahead of the design's after a gap its stations do not count).
  const double endStation = next && !geo_is_null(DesignStation(*next))
                                ? DesignStation(*next) + (gaps ? gaps->Moved() : 0)
                                : geo_null;
  const CIEPosition2D end = segment.GetPosition(EndIndex(kind)); // the design's End
  bool byEnds = false;
  double pastEnd = -1, shortOfEnd = -1;
  switch (kind) {
  case eIESegmentLine: AddLine(road, segment, continues, azimuth, linesByPositions, endStation); break;
  case eIESegmentCurve:
    byEnds = AddCurve(road, segment, continues, azimuth, headingBefore, endStation, pastEnd, shortOfEnd);
    break;
  default: AddTransition(road, segment, continues, azimuth, endStation, transitions, pastEnd); break;
  }
  // Where it runs past the design's start of the next element, it ends there.
  EndedAt overrun;
  if (next && road.NumberHorizontalElements() > before &&
      (next->GetKind() == eIESegmentLine || next->GetKind() == eIESegmentCurve || next->GetKind() == eIESegmentSpiral))
    overrun = EndAtNextStart(road, before, next->GetPosition(0), end);
  // A curve laid between its own ends takes its direction from them: where that meets the road at
  // an angle (more than kAimTurn, and its end more than kJoinTolerance aside for it), it is named.
  if (gaps && byEnds) {
    const double turn = StartTurn(road, before, roadAzimuth);
    const double chord = std::hypot(end.north - start.north, end.east - start.east);
    if (turn > kAimTurn && chord * std::sin(std::min(turn, geo_pi / 2)) > kJoinTolerance)
      gaps->turns.push_back({station, turn});
  }
  if (gaps && road.NumberHorizontalElements() > before) {
    EndGapReport::Gap g;
    g.kind = kind == eIESegmentLine ? "line" : kind == eIESegmentCurve ? "curve" : "spiral";
    g.station = station;
    g.overrun = overrun.taken;
    g.turned = overrun.turned;
    g.pastEnd = pastEnd;
    g.shortOfEnd = shortOfEnd;
    if (end.IsDefined()) g.gap = Gap(road.EndPtHorizontal(), end);
    gaps->last = g;
  }
}

constexpr double kMaxSpiralPoints = 10000;

std::vector<geo_nee> SpiralPoints(const CIESegment &segment, const CIEPosition2D &start, double tolerance,
                                  const CIEPosition2D &end) {
  std::vector<geo_nee> points;
  if (segment.GetKind() != eIESegmentSpiral || !start.IsDefined()) return points;
  // A road of this one element, started where the spiral starts: the road's own elements and
  // their chord spacing, so that a spiral is drawn as the road lays it.
  // At most some kMaxSpiralPoints points: a spiral longer than that many chords at its sharpest
  // radius is drawn with longer chords (a polyline holds at most 65,535 vertices).
  const double r1 = std::fabs(segment.GetDataValue(CIESpiral::eStartRadius));
  const double r2 = std::fabs(segment.GetDataValue(CIESpiral::eEndRadius));
  const double sharpest = r1 == 0 ? r2 : r2 == 0 ? r1 : std::min(r1, r2);
  const double length = std::fabs(segment.GetDataValue(CIESpiral::eLength));
  if (!std::isfinite(length) || !std::isfinite(sharpest) || !(tolerance > 0)) return points;
  if (sharpest > 0) {
    // The spacing grows with the square root of the tolerance.
    const double chord = geo_arc_to_chord(sharpest, tolerance);
    const double count = chord > 0 && !geo_is_null(chord) ? length / chord : 0;
    if (count > kMaxSpiralPoints) tolerance *= (count / kMaxSpiralPoints) * (count / kMaxSpiralPoints);
  }
  CGeoRoad road;
  road.SetPOBInfo(0, start.north, start.east, road.StationInterval(), false);
  AddHorizontalSegment(road, segment, true, false);
  if (road.NumberHorizontalElements() == 0) return points;
  // Where it runs past `end`, it ends there, as on a road.
  if (end.IsDefined()) EndAtNextStart(road, 0, end, segment.GetPosition(CIESpiral::eEnd));
  CGeoRoadIterator iterator(&road);
  iterator.GenerateCenterlinePoints(points, tolerance, false, nullptr, nullptr);
  if (!end.IsDefined() || points.empty()) return points;
  // Its laid end, and every point before it that lies at or past `end` (within the centimetre by
  // which the road may run past: `end` lies before it on the chord from the point before), give way
  // to `end`: so the points never run back.
  points.pop_back();
  while (points.size() > 1) {
    const geo_nee &a = points[points.size() - 2], &b = points.back();
    if ((end.north - b.northing) * (b.northing - a.northing) + (end.east - b.easting) * (b.easting - a.easting) > 0)
      break;
    points.pop_back();
  }
  points.push_back(geo_nee{end.north, end.east, 0});
  return points;
}

namespace {

// How a curve whose length is `length` is laid where that is no length the road can lay: as its
// PVI, for a length that is missing or not a number, or one that is infinite or below 0; nothing
// for a number (set, finite) at or above 0.
std::optional<ProfileElementLaid> UnlayableLength(double length) {
  if (std::isfinite(length) && !geo_is_null(length) && length >= 0) return std::nullopt;
  return std::isnan(length) || geo_is_null(length) ? ProfileElementLaid::NoLengthAsPoint
                                                    : ProfileElementLaid::BadLengthAsPoint;
}

// Less than this short of kSameStation after the PVI the road ends with is still kSameStation
// after it: the arithmetic's rounding of stations (a nanometre), so that an element a whole
// kStepRun after a PVI, as a profile's joined pieces step, stays where it lies.
constexpr double kStationArithmetic = 1e-9;

// Whether `station` is the station `pvi` (kSameStation): at it, up to kSameStation before it, or
// less than kSameStation after it.
bool AtStation(double pvi, double station) {
  return station >= pvi - kSameStation && station - pvi < kSameStation - kStationArithmetic;
}

// Whether `station` is the station of the PVI the road ends with (AtStation). False for a road
// without elements.
bool AtLastPVI(const CGeoRoad &road, double station) {
  return road.NumberVerticalElements() > 0 && AtStation(road.VertItems().back().pviStation, station);
}

// An element at `station` that the road ended with a PVI at (AtLastPVI), or one the road refused
// there: the design's step (the element laid kStepRun after that PVI, a curve the road ends with
// laid as its PVI) or that PVI given twice (left out); elsewhere Refused. `curve`: the element is
// a curve of length, laid as its PVI here.
ProfileElementLaid AtStep(CGeoRoad &road, double station, double elevation, bool curve, ProfileCurveReach *reach) {
  if (!AtLastPVI(road, station)) return ProfileElementLaid::Refused;
  const int n = road.NumberVerticalElements();
  const georoad_VertItem &last = road.VertItems().back();
  const double pvi = last.pviStation, height = last.pviElevation;
  if (std::fabs(elevation - height) <= kSameHeight) return ProfileElementLaid::GivenTwice;
  // A curve has no grade across the step: the one the road ends with becomes its PVI. It was taken
  // after the element before it, so its PVI is too.
  const bool curveBefore = last.type != georoad_VertPoint;
  const bool curveOfLength = curveBefore && last.element->Length() > 0;
  if (curveBefore) {
    road.DeleteNthVertical(static_cast<unsigned>(n - 1));
    if (!georoad_AddVertical(road, georoad_VertPoint, pvi, height, 0)) return ProfileElementLaid::Refused;
  }
  if (!georoad_AddVertical(road, georoad_VertPoint, pvi + kStepRun, elevation, 0)) return ProfileElementLaid::Refused;
  if (reach) {
    reach->pviBefore = pvi;
    reach->step = elevation - height;
    reach->curvesAtStep = int(curve) + int(curveOfLength);
  }
  return ProfileElementLaid::StepLaidOn;
}

// A vertical intersection point: `laid` where the road takes it, else (and at the station of the
// PVI the road ends with, which a hair after it the road would take) as AtStep says. `curve`: a
// curve of length laid as its PVI.
ProfileElementLaid AddPoint(CGeoRoad &road, double station, double elevation, ProfileCurveReach *reach,
                            ProfileElementLaid laid = ProfileElementLaid::AsDesigned, bool curve = false) {
  if (!AtLastPVI(road, station) && georoad_AddVertical(road, georoad_VertPoint, station, elevation, 0)) return laid;
  return AtStep(road, station, elevation, curve, reach);
}

// Where the road refused a curve of its own that starts at `start` with its PVI at `station`:
// the PVI the road ends with, and how far the curve starts before it, where that PVI lies before
// the curve's (else the curve is out of station order). Nothing for a road without elements.
std::optional<ProfileCurveReach> ReachBack(const CGeoRoad &road, double station, double start) {
  if (road.NumberVerticalElements() == 0) return std::nullopt;
  const double pvi = road.VertItems().back().pviStation;
  if (!(station > pvi)) return std::nullopt;
  ProfileCurveReach reach;
  reach.reach = pvi - start;
  reach.pviBefore = pvi;
  return reach;
}

// A symmetric curve: a parabola of its length about its PVI, laid as AddProfileElement says.
// `last`: at the profile's last PVI.
ProfileElementLaid AddSymmetricCurve(CGeoRoad &road, double station, double elevation, double length,
                                     ProfileCurveReach *reach, bool last) {
  const auto point = [&](ProfileElementLaid laid) {
    return AddPoint(road, station, elevation, reach, laid, laid != ProfileElementLaid::AsDesigned);
  };
  if (const std::optional<ProfileElementLaid> unlayable = UnlayableLength(length)) return point(*unlayable);
  // The road takes no curve first, nor one last: a curve there has no grade before or after it.
  if (road.NumberVerticalElements() == 0)
    return point(length > 0 ? ProfileElementLaid::FirstAsPoint : ProfileElementLaid::AsDesigned);
  if (last) return point(length > 0 ? ProfileElementLaid::LastAsPoint : ProfileElementLaid::AsDesigned);
  // A hair after the PVI the road ends with the road would take it, and the curve before would
  // run on across the step.
  if (AtLastPVI(road, station)) return AtStep(road, station, elevation, length > 0, reach);
  if (georoad_AddVertical(road, georoad_VertParabola, station, elevation, length)) return ProfileElementLaid::AsDesigned;
  // Refused: at or before the PVI the road ends with, or its start lies before the point the road
  // ends with (after a curve the road takes any element beyond that curve's PVI).
  std::optional<ProfileCurveReach> back = ReachBack(road, station, station - length / 2);
  if (!back) return AtStep(road, station, elevation, length > 0, reach);
  if (road.VertItems().back().type != georoad_VertPoint) return ProfileElementLaid::Refused;
  if (reach) *reach = *back;
  if (back->reach <= kCurveReachRounding) {
    const double room = 2 * (station - back->pviBefore);
    if (georoad_AddVertical(road, georoad_VertParabola, station, elevation, room)) {
      if (reach) reach->shorter = length - room;
      return ProfileElementLaid::ShortenedToRoom;
    }
  }
  return point(ProfileElementLaid::NoRoomAsPoint);
}

} // namespace

ProfileElementLaid AddProfileElement(CGeoRoad &road, const CIELongSection &section, ProfileCurveReach *reach,
                                     bool last) {
  const double station = section.GetDataValue(CIELongSection::eStation);
  const double elevation = section.GetDataValue(CIELongSection::eElevation);
  if (section.GetType() == 0)
    return AddSymmetricCurve(road, station, elevation, section.GetDataValue(CIELongSection::eCurveLength), reach,
                             last);
  return AddPoint(road, station, elevation, reach);
}

bool AddProfileElement(CGeoRoad &road, const CIELongSection &section) {
  const ProfileElementLaid laid = AddProfileElement(road, section, nullptr);
  return laid != ProfileElementLaid::Refused && laid != ProfileElementLaid::GivenTwice;
}

namespace {

double Station(const CIEVerticalElement &e) { return e.GetDataValue(CIEVerticalElement::eStation); }
double Elevation(const CIEVerticalElement &e) { return e.GetDataValue(CIEVerticalElement::eElevation); }

// Whether the design's `element` stands at the station of `before` (AtStation): at its height
// (kSameHeight) it gives `before` again, at another the design steps there.
bool AtStationOf(const CIEVerticalElement &before, const CIEVerticalElement &element) {
  return AtStation(Station(before), Station(element));
}
bool GivenAgain(const CIEVerticalElement &before, const CIEVerticalElement &element) {
  return AtStationOf(before, element) && std::fabs(Elevation(element) - Elevation(before)) <= kSameHeight;
}

// Whether `curve` is an unsymmetric curve of lengths the road can lay that stands at a step, the
// design's element after it at its station at another height: it has no grade across the step and
// is laid as its PVI, as a symmetric curve beside a step is; the step's text names it.
bool UnsymmetricCurveAtStep(const CIEVerticalElement &curve, const CIEVerticalElement &next) {
  if (curve.GetType() != CIEVerticalElement::eUnsymmetricParabola) return false;
  for (const int length : {CIEVerticalElement::eLengthIn, CIEVerticalElement::eLengthOut})
    if (const double l = curve.GetDataValue(length); UnlayableLength(l) || !(l > 0)) return false;
  return AtStationOf(curve, next) && !GivenAgain(curve, next);
}

// The grade from one element's PVI to the other's; unset where they share a station (or either
// is not a number).
double GradeBetween(const CIEVerticalElement &from, const CIEVerticalElement &to) {
  const double ds = to.GetDataValue(CIEVerticalElement::eStation) - from.GetDataValue(CIEVerticalElement::eStation);
  const double grade =
      (to.GetDataValue(CIEVerticalElement::eElevation) - from.GetDataValue(CIEVerticalElement::eElevation)) / ds;
  return ds > 0 && std::isfinite(grade) ? grade : geo_null;
}

// An unsymmetric parabola as the road's two symmetric ones (AddProfileElement).
ProfileElementLaid AddUnsymmetricCurve(CGeoRoad &road, const CIEVerticalElement &element,
                                       const CIEVerticalElement *previous, const CIEVerticalElement *next,
                                       ProfileCurveReach *reach) {
  const double station = element.GetDataValue(CIEVerticalElement::eStation);
  const double elevation = element.GetDataValue(CIEVerticalElement::eElevation);
  const double lengthIn = element.GetDataValue(CIEVerticalElement::eLengthIn);
  const double lengthOut = element.GetDataValue(CIEVerticalElement::eLengthOut);
  const auto point = [&](ProfileElementLaid laid) {
    return AddPoint(road, station, elevation, reach, laid, laid != ProfileElementLaid::AsDesigned);
  };
  for (double length : {lengthIn, lengthOut})
    if (const std::optional<ProfileElementLaid> unlayable = UnlayableLength(length)) return point(*unlayable);
  // A side of no length: the common tangent is the other side's grade, and that side's parabola
  // runs along it.
  if (!(lengthIn > 0) || !(lengthOut > 0)) return point(ProfileElementLaid::AsDesigned);
  // At a step its PVI ends the road, where the step's element finds it (AtStep).
  if (next && UnsymmetricCurveAtStep(element, *next)) return point(ProfileElementLaid::AsDesigned);
  if (!previous || road.NumberVerticalElements() == 0) return point(ProfileElementLaid::FirstAsPoint);
  if (!next) return point(ProfileElementLaid::LastAsPoint);
  const double gradeIn = GradeBetween(*previous, element), gradeOut = GradeBetween(element, *next);
  if (geo_is_null(gradeIn) || geo_is_null(gradeOut)) return point(ProfileElementLaid::NoGradeAsPoint);
  // Its two parabolas, the first over `in`; false (the road untouched) where the road refuses it.
  const auto halves = [&](double in) {
    const int before = road.NumberVerticalElements();
    if (!georoad_AddVertical(road, georoad_VertParabola, station - in / 2, elevation - gradeIn * in / 2, in))
      return false;
    if (georoad_AddVertical(road, georoad_VertParabola, station + lengthOut / 2, elevation + gradeOut * lengthOut / 2,
                            lengthOut))
      return true;
    road.DeleteNthVertical(static_cast<unsigned>(before));
    return false;
  };
  if (AtLastPVI(road, station)) return AtStep(road, station, elevation, true, reach);
  if (halves(lengthIn)) return ProfileElementLaid::AsDesigned;
  // Refused: its first parabola starts before the point the road ends with, or its PVI lies at or
  // before the PVI of the curve the road ends with (the road turned back on itself).
  const std::optional<ProfileCurveReach> back = ReachBack(road, station, station - lengthIn);
  if (!back) return AtStep(road, station, elevation, true, reach); // its PVI at or before the road's last
  if (reach) *reach = *back;
  if (road.VertItems().back().type == georoad_VertPoint && back->reach <= kCurveReachRounding &&
      halves(station - back->pviBefore)) {
    if (reach) reach->shorter = lengthIn - (station - back->pviBefore);
    return ProfileElementLaid::ShortenedToRoom;
  }
  return point(ProfileElementLaid::NoRoomAsPoint);
}

} // namespace

ProfileElementLaid AddProfileElement(CGeoRoad &road, const CIEVerticalElement &element,
                                     const CIEVerticalElement *previous, const CIEVerticalElement *next,
                                     ProfileCurveReach *reach) {
  const double station = element.GetDataValue(CIEVerticalElement::eStation);
  const double elevation = element.GetDataValue(CIEVerticalElement::eElevation);
  // An unsymmetric curve laid as its two parabolas ends the road with its second one's PVI, not
  // its own: an element that gives the curve again is left out here, as AtStep leaves out one that
  // gives the road's last PVI again.
  if (previous && previous->GetType() == CIEVerticalElement::eUnsymmetricParabola && GivenAgain(*previous, element))
    return ProfileElementLaid::GivenTwice;
  ProfileElementLaid laid = ProfileElementLaid::UnknownKind;
  switch (element.GetType()) {
  case CIEVerticalElement::ePVI: laid = AddPoint(road, station, elevation, reach); break;
  case CIEVerticalElement::eParabola:
  case CIEVerticalElement::eCircular:
    laid = AddSymmetricCurve(road, station, elevation, element.GetDataValue(CIEVerticalElement::eCurveLength), reach,
                             !next);
    break;
  case CIEVerticalElement::eUnsymmetricParabola: laid = AddUnsymmetricCurve(road, element, previous, next, reach); break;
  default: break;
  }
  // The unsymmetric curve before the step was laid as its PVI for it: the step's text names it.
  if (laid == ProfileElementLaid::StepLaidOn && reach && previous && UnsymmetricCurveAtStep(*previous, element))
    ++reach->curvesAtStep;
  return laid;
}

const CIEVerticalElement *NextElement(const CIEVerticalAlignment &profile, int k) {
  const CIEVerticalElement *element = profile.GetVerticalElementAt(k);
  const int n = profile.GetNumberOfVerticalElements();
  int next = k + 1;
  while (element && next < n && profile.GetVerticalElementAt(next) &&
         GivenAgain(*element, *profile.GetVerticalElementAt(next)))
    ++next;
  return next < n ? profile.GetVerticalElementAt(next) : nullptr;
}

double RoadStation(const std::vector<EndGapReport::StationGap> &gaps, double station) {
  double moved = 0;
  for (const EndGapReport::StationGap &g : gaps) {
    if (!(station >= g.station)) break;
    moved += g.moved;
  }
  return station + moved;
}

namespace {

// Whether the road's vertical curve `i` is cut at the gaps from `g` on (MoveProfileOverGaps): a
// parabola with its formula (an element after it) across whose inside at least one gap's station
// lies, and that no other curve overlaps (no curve before it reaches past its start, and the
// element after it starts at or after its end, each but for a rounding), so that it alone gives
// the profile over its length; where curves overlap, the curve moves whole, as before.
bool CutAtGaps(const std::vector<georoad_VertItem> &items, size_t i, const std::vector<EndGapReport::StationGap> &gaps,
               size_t g) {
  const georoad_VertItem &item = items[i];
  if (item.type != georoad_VertParabola || geo_is_null(item.k0) || geo_is_null(item.endStation) ||
      !(item.element->Length() > 0))
    return false;
  while (g < gaps.size() && gaps[g].station <= item.startStation) ++g;
  if (g == gaps.size() || !(gaps[g].station < item.endStation)) return false;
  return (i == 0 || items[i - 1].reach <= item.startStation + kCurveOverlapRounding) &&
         (i + 1 == items.size() || items[i + 1].startStation >= item.endStation - kCurveOverlapRounding);
}

} // namespace

bool MoveProfileOverGaps(CGeoRoad &road, const std::vector<EndGapReport::StationGap> &gaps,
                         std::vector<double> *design, bool cutCurves) {
  const int n = road.NumberVerticalElements();
  if (gaps.empty() || n == 0 || gaps.front().station > road.NthPVIStation(n - 1)) return false;
  const std::vector<georoad_VertItem> &items = road.VertItems();
  CGeoRoadIterator iterator(&road);
  CGeoRoad moved; // the profile on the road's stations
  std::vector<double> stations;
  const auto add = [&](georoad_VertElementType type, double station, double elevation, double length, double at) {
    stations.push_back(at);
    return georoad_AddVertical(moved, type, station, elevation, length);
  };
  size_t g = 0;
  double before = 0; // how far the road's stations run ahead before gap g
  for (size_t i = 0; i < items.size(); ++i) {
    const georoad_VertItem &item = items[i];
    const double station = item.pviStation;
    const bool cut = cutCurves && CutAtGaps(items, i, gaps, g);
    // The gaps between the element before and this one (at its station or before it; before its
    // start where it is cut at the gaps inside it).
    for (; g < gaps.size() && gaps[g].station <= (cut ? item.startStation : station); before += gaps[g++].moved) {
      const double at = gaps[g].station;
      if (i == 0 || !(items[i - 1].endStation <= at) || !(item.startStation >= at)) continue;
      double height = geo_null, grade = geo_null;
      iterator.VerticalCurveDeltas(at, height, grade);
      if (geo_is_null(height)) continue;
      if (!add(georoad_VertPoint, at + before, height, 0, at)) return false;
      if (station > at && !add(georoad_VertPoint, at + before + gaps[g].moved, height, 0, at)) return false;
    }
    const double laid = design && i < design->size() ? (*design)[i] : station;
    if (!cut) {
      if (!add(item.type, station + before, item.pviElevation, item.element->Length(), laid)) return false;
      continue;
    }
    // A curve across gaps: cut at each gap's station into the parts between (each part of a
    // parabola the parabola between the tangents at its ends, its PVI half way), each part at its
    // own stations moved on, and the curve's own height at the gap's station held along the line
    // that joins it. So every station of the design keeps its height on either side of the gap,
    // and the grades before and after the curve are the design's.
    const double a = item.startStation;
    const auto height = [&](double x) { return item.k2 + (x - a) * (item.k1 + (x - a) * item.k0); };
    const auto grade = [&](double x) { return item.k1 + 2 * item.k0 * (x - a); };
    double from = a;
    const auto part = [&](double to) {
      const double length = to - from;
      return add(georoad_VertParabola, from + before + length / 2, height(from) + grade(from) * length / 2, length,
                 laid);
    };
    for (; g < gaps.size() && gaps[g].station < item.endStation; before += gaps[g++].moved) {
      const double at = gaps[g].station, held = height(at);
      if (!part(at) || !add(georoad_VertPoint, at + before, held, 0, at) ||
          !add(georoad_VertPoint, at + before + gaps[g].moved, held, 0, at))
        return false;
      from = at;
    }
    if (!part(item.endStation)) return false;
  }
  road.CopyVertical(&moved);
  if (design) *design = std::move(stations);
  return true;
}

void BuildTemplateElements(const CIECrossSectionSet &set, const CIECrossSection &section, const CrossSectionRules &rules,
                           double profileElevation, double &centreLine, std::vector<rwxdef_TemplateElement> &elements) {
  elements.clear();
  const bool rightSide = section.rightSide;
  if (geo_is_null(profileElevation)) profileElevation = 0;
  // The offset and elevation reached so far, from which the next point is measured.
  double hSum = 0, vSum = 0;
  char16_t number[16];
  for (size_t j = 0; j < section.points.size(); ++j) {
    const CIECrossSectionPoint &point = section.points[j];
    double u = point.offset;
    double w = point.elevation;
    const std::u16string_view name = ElementName(set, point, static_cast<int>(j), rightSide, u, number);
    geotemp_ElementType type = rules.zone ? geotemp_SlopeAndWidth : geotemp_HorzVert;
    if (j > 0) {
      if (!rules.zone) w -= vSum;
      u = std::fabs(u) - hSum;
      if (std::fabs(u) < 0.001 && std::fabs(w) > 0) u = 0.001;
    } else if (rules.relativeToProfile) {
      hSum = 0;
      vSum = profileElevation;
      if (std::fabs(u) < 0.001) {
        type = geotemp_Step;
        if (!rightSide && rules.keepCentreLine) centreLine = w;
      }
      if (rightSide && !geo_is_null(centreLine) && u >= 0.001) {
        elements.push_back(Element(geotemp_Step, u"CL", 0, centreLine - profileElevation));
        vSum = centreLine;
        centreLine = geo_null;
      }
      w -= vSum;
    }
    hSum += std::fabs(u);
    vSum += w;
    if (type == geotemp_SlopeAndWidth)
      elements.push_back(Element(type, name, std::atan(w / 100), std::fabs(u)));
    else
      elements.push_back(Element(type, name, std::fabs(u), w));
  }
  // A side whose points all lie on the centre line (a surface on the other side only, which
  // ends there) has no width, and the road would answer nothing at the centre line: it gets a
  // level millimetre there, numbered as its next point would be.
  if (!elements.empty() && hSum == 0) {
    const std::u16string_view name = NumberName(static_cast<int>(section.points.size()), rightSide, number);
    elements.push_back(rules.zone ? Element(geotemp_SlopeAndWidth, name, 0, kCentreLineWidth)
                                  : Element(geotemp_HorzVert, name, kCentreLineWidth, 0));
  }
}

std::vector<RoadBend> BendsWithSectionsInside(const CGeoRoad &road, const CIECrossSectionSet &set,
                                              const std::vector<EndGapReport::StationGap> &gaps) {
  // Less than this past the junction is no overlap a section lies in (a design's rounding of its
  // elements' directions).
  constexpr double kReach = 0.001;
  struct Side {
    double station, width;
    bool right;
  };
  std::vector<Side> sides;
  sides.reserve(static_cast<size_t>(set.GetNumberOfCrossSections()));
  double widest[2] = {0, 0}; // left, right
  for (int i = 0; i < set.GetNumberOfCrossSections(); ++i) {
    const CIECrossSection section = set.GetCrossSectionAt(i);
    double width = 0;
    for (const CIECrossSectionPoint &p : section.points) width = std::max(width, std::fabs(p.offset));
    if (!(width > 0) || !std::isfinite(section.station)) continue;
    sides.push_back({RoadStation(gaps, section.station), width, section.rightSide});
    widest[section.rightSide] = std::max(widest[section.rightSide], width);
  }
  std::vector<RoadBend> bends;
  if (sides.empty()) return bends;
  const auto byStation = [](const Side &l, const Side &r) { return l.station < r.station; };
  if (!std::is_sorted(sides.begin(), sides.end(), byStation)) std::stable_sort(sides.begin(), sides.end(), byStation);
  const std::vector<georoad_HorzItem> &items = road.HorzItems();
  for (size_t k = 0; k + 1 < items.size(); ++k) {
    georoad_HorzElement &before = *items[k].element, &after = *items[k + 1].element;
    const double from = before.EndAzimuth(), to = after.StartAzimuth();
    if (geo_is_null(from) || geo_is_null(to)) continue;
    double turn = geo_normalised_bearing(to - from);
    if (turn > geo_pi) turn -= 2 * geo_pi;
    const bool right = turn > 0;
    const double sine = std::sin(std::fabs(turn)), cosine = std::cos(std::fabs(turn));
    if (!(widest[right] * sine > kReach)) continue;
    const double junction = items[k + 1].startStation;
    // The sections on the two elements that may reach in: a bend sharper than a right angle
    // overlaps along both elements.
    const double reach = cosine > 0 ? widest[right] * sine / cosine : std::numeric_limits<double>::infinity();
    const double first = junction - std::min(reach, before.Length()), last = junction + std::min(reach, after.Length());
    auto it = std::lower_bound(sides.begin(), sides.end(), Side{first, 0, false}, byStation);
    for (; it != sides.end() && it->station <= last; ++it)
      if (it->right == right && it->width * sine - std::fabs(it->station - junction) * cosine > kReach) {
        bends.push_back({junction, turn});
        break;
      }
  }
  return bends;
}

CString BendText(const CString &alignment, const RoadBend &bend) {
  const double degrees = std::fabs(bend.turn) * 180 / geo_pi;
  CString text;
  text.Format(degrees >= 9.5 ? u"alignment \"%s\" bends by %.0f degrees at %hs; inside the bend the road takes the "
                               u"nearer stretch's sections"
                             : u"alignment \"%s\" bends by %.2g degrees at %hs; inside the bend the road takes the "
                               u"nearer stretch's sections",
              alignment.GetString(), degrees, platform::MeasureNumber(bend.station).c_str());
  return text;
}
