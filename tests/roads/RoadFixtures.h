// Roads built for the tests and the road file's fuzz seeds: elements appended tangentially at
// the road's end, the small road of the file's worked example, and a full road with every kind
// of element, two templates and applications on both sides.
#pragma once

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoTemplate.h"

namespace roadfixtures {

// The azimuth at the road's end (its start azimuth while it has no element, 0 when neither).
inline double EndAzimuth(CGeoRoad &road, double first) {
  return road.NumberHorizontalElements() ? road.EndAzimuthHorizontal() : first;
}

inline int AddLine(CGeoRoad &road, double length, double azimuth = 0.0) {
  CGeoLine line(road.EndPtHorizontal(), EndAzimuth(road, azimuth), length, 0.0);
  return road.AddHorizontal(georoad_Line, &line);
}

inline int AddArc(CGeoRoad &road, double radius, double length, geodef_Direction direction, double azimuth = 0.0) {
  CGeoArc arc(road.EndPtHorizontal(), EndAzimuth(road, azimuth), radius, length, direction, 0.0);
  return road.AddHorizontal(georoad_Arc, &arc);
}

inline int AddEntrySpiral(CGeoRoad &road, double radius, double length, geodef_Direction direction,
                          double radius2 = geo_straight_radius, double azimuth = 0.0) {
  CGeoEntrySpiral spiral(road.EndPtHorizontal(), EndAzimuth(road, azimuth), direction, radius, length, radius2);
  return road.AddHorizontal(georoad_EntrySpiral, &spiral);
}

inline int AddExitSpiral(CGeoRoad &road, double radius, double length, geodef_Direction direction,
                         double radius2 = geo_straight_radius, double azimuth = 0.0) {
  CGeoExitSpiral spiral(road.EndPtHorizontal(), EndAzimuth(road, azimuth), direction, radius, length, radius2);
  return road.AddHorizontal(georoad_ExitSpiral, &spiral);
}

inline rwxdef_TemplateElement Element(geotemp_ElementType type, double v1, double v2, double v3 = 0,
                                      const char16_t *name = u"") {
  rwxdef_TemplateElement e;
  e.type = static_cast<uint16_t>(type);
  e.value1 = v1;
  e.value2 = v2;
  e.value3 = v3;
  e.SetName(name);
  return e;
}

// The road of the file's worked example: "R1" at station 0 from (N 1000, E 2000), interval
// 15.24, one line of azimuth 0 and length 100.
inline void GoldenRoad(CGeoRoad &road) {
  road.Reset();
  road.SetName(u"R1");
  road.SetPOBInfo(0, 1000, 2000, 15.24, false);
  AddLine(road, 100.0, 0.0);
}

// Two templates: "Lane" (crossfall, curb, verge, side slope with a ditch) and "Verge" (a drop,
// a step, a slope, all named).
inline CGeoTemplate LaneTemplate() {
  CGeoTemplate t;
  t.SetName(u"Lane");
  t.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"EOP"));
  t.AddElement(Element(geotemp_Curb, 3.6, -0.05, 0.1, u"Curb"));
  t.AddElement(Element(geotemp_SlopeAndWidth, 0.04, 1.2, 0, u"Verge"));
  t.AddElement(Element(geotemp_SideSlope, 0.5, 0.4, 1.0));
  return t;
}

inline CGeoTemplate VergeTemplate() {
  CGeoTemplate t;
  t.SetName(u"Verge");
  t.AddElement(Element(geotemp_HorzVert, 2.0, -0.1, 0, u"EOP"));
  t.AddElement(Element(geotemp_Step, 0.0, -0.2, 0, u"Step"));
  t.AddElement(Element(geotemp_SlopeAndWidth, -0.3, 1.5, 0, u"Verge"));
  return t;
}

// A road with a line, an entry spiral, an arc, an exit spiral and a line, a profile of PVI,
// parabola, circular curve and PVI, the two templates and applications on both sides.
inline void FullRoad(CGeoRoad &road) {
  road.Reset();
  road.SetName(u"Full road \u00E9");
  road.SetDescription(u"Every element, both sides");
  road.SetPOBInfo(1000.0, 5000.0, 3000.0, 20.0, false);
  AddLine(road, 120.0, 0.3);
  AddEntrySpiral(road, 300.0, 60.0, geodef_Right);
  AddArc(road, 300.0, 80.0, geodef_Right);
  AddExitSpiral(road, 300.0, 60.0, geodef_Right);
  AddLine(road, 100.0);
  road.AddVertical(georoad_VertPoint, 1000.0, 50.0, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 1150.0, 53.0, 80.0, nullptr);
  road.AddVertical(georoad_VertCircular, 1300.0, 51.0, 100.0, nullptr);
  road.AddVertical(georoad_VertPoint, 1420.0, 52.0, 0, nullptr);
  const CGeoTemplate lane = LaneTemplate(), verge = VergeTemplate();
  road.AddTemplate(&lane);
  road.AddTemplate(&verge);
  road.AddTemplateApplication(u"Lane", 1000.0, geodef_BothSides);
  road.AddTemplateApplication(u"Verge", 1200.0, geodef_LeftSide);
  road.AddTemplateApplication(u"Lane", 1300.0, geodef_RightSide);
  road.AddTemplateApplication(u"Lane", 1420.0, geodef_BothSides);
}

// The stations of a list of template applications, in order.
inline std::vector<double> Stations(const std::vector<CGeoTemplateApplication> &list) {
  std::vector<double> s;
  for (const CGeoTemplateApplication &a : list) s.push_back(a.Station());
  return s;
}

} // namespace roadfixtures
