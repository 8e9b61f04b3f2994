// Random templates and random roads from a fixed seed, for the property tests of the template
// interpolation, of the road's answers and of the TIN made from a road.
//
// Templates are road-like: a step at the centre line now and then, slopes, distances (some
// vertical), steps, curbs and named points, perhaps a side slope at the end; names from a small
// pool shared by every kind, so that names meet across kinds, and many unnamed. Some outlines
// fold back: a slope of negative width, a distance or a step back towards the centre line (an
// overhang, a step back under a kerb). A test may leave kinds out (TemplateKinds): the same
// numbers are drawn whatever it leaves out, so that the roads differ only in those elements.
//
// Roads: an alignment of lines, arcs and spirals (full ones from a straight, partial ones
// between two circles, and chains of partial ones as the conversion lays transitions of other
// laws), tangent but for a bend now and then where a line or an arc meets the next line at an
// angle, near the origin of the grid or at coordinates of millions of metres; a profile of
// points, parabolas and circular curves at steep grades too (sometimes ending in a curve, which
// has no formula yet); on each side templates applied at their own stations, neighbouring ones
// alike but for moved points and points only one of them has, some a hair's breadth apart, and
// now and then one unlike the one before.
//
// The walk keeps to the stretch of road it walks along: a point that also lies along another
// stretch (where the road comes back beside itself, or far inside a curve, which a wide curve
// after a sharp one turning the same way brings the road before them into, or beside the road
// before a bend sharper than 0.6 rad) is given by the one the walk reaches first, as long as it
// lies no more than twice as far from it as from the other. So the bends turn each way in turn,
// end on a straight, and are no sharper, that every position asked lies along one stretch.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoTemplate.h"
#include "tests/roads/RoadFixtures.h"

namespace randomroads {

using namespace roadfixtures;

class Random {
public:
  explicit Random(uint64_t seed) : m_rng(seed) {}
  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  std::mt19937_64 &Engine() { return m_rng; }

private:
  std::mt19937_64 m_rng;
};

// The kinds of template element drawn. Without folds every width runs outward; without gaps a
// step becomes a distance of the same size (a step of no width a vertical face); without marks
// no curb or named point is kept; without side slopes none ends a template.
struct TemplateKinds {
  bool folds = true;
  bool gaps = true;
  bool marks = true;
  bool sideSlopes = true;
};

inline const char16_t *const kNames[] = {u"",   u"",      u"",      u"",     u"CL",   u"EP", u"ETW",
                                         u"SH", u"Hinge", u"Ditch", u"Curb", u"Kerb", u"1",  u"2"};

inline std::vector<rwxdef_TemplateElement> RandomElements(Random &r, const TemplateKinds &kinds = {}) {
  std::vector<rwxdef_TemplateElement> elements;
  auto name = [&r] { return kNames[r.Int(0, static_cast<int>(std::size(kNames)) - 1)]; };
  const auto outward = [&kinds](double width) { return kinds.folds ? width : std::fabs(width); };
  const geotemp_ElementType step = kinds.gaps ? geotemp_Step : geotemp_HorzVert;
  if (r.Chance(0.4)) elements.push_back(Element(step, 0, r.Uniform(-1, 1), 0, u"CL"));
  const int n = r.Int(1, 7);
  double h = 0;
  for (int i = 0; i < n; ++i) {
    switch (r.Int(0, 9)) {
    case 0:
    case 1:
    case 2: {
      const double slope = r.Uniform(-0.6, 0.6);
      const double width = r.Chance(0.15) ? r.Uniform(-2, 0) : r.Uniform(0, 4);
      elements.push_back(Element(geotemp_SlopeAndWidth, slope, outward(width), 0, name()));
      break;
    }
    case 3:
    case 4:
    case 5: {
      // A quarter of them vertical faces (a curb's face, a drop at the lane's edge), some back.
      const double u = r.Uniform(0, 1);
      const double dh = u < 0.25 ? 0.0 : u < 0.4 ? r.Uniform(-1, 0) : r.Uniform(0, 3);
      const double dv = r.Uniform(-1, 1);
      elements.push_back(Element(geotemp_HorzVert, outward(dh), dv, 0, name()));
      break;
    }
    case 6: {
      const double u = r.Uniform(0, 1);
      const double dh = u < 0.5 ? 0.0 : u < 0.7 ? r.Uniform(-1, 0) : r.Uniform(0, 1);
      const double dv = r.Uniform(-0.3, 0.3);
      elements.push_back(Element(step, outward(dh), dv, 0, name()));
      break;
    }
    case 7: {
      const double dh = h + r.Uniform(0, 2), dv = r.Uniform(-0.3, 0.3), top = r.Uniform(-0.5, 0.5);
      const char16_t *n = name();
      if (kinds.marks) elements.push_back(Element(geotemp_Curb, dh, dv, top, n));
      break;
    }
    case 8: {
      const double dh = h + r.Uniform(0, 2), dv = r.Uniform(-1, 0.5);
      const char16_t *n = name();
      if (kinds.marks) elements.push_back(Element(geotemp_NamedPoint, dh, dv, 0, n));
      break;
    }
    default: {
      const double slope = r.Uniform(-0.05, 0.05), width = r.Uniform(2, 5);
      elements.push_back(Element(geotemp_SlopeAndWidth, slope, width, 0, name()));
      break;
    }
    }
    h += 2;
  }
  if (r.Chance(0.3)) {
    const double cut = r.Uniform(0.2, 0.8), fill = r.Uniform(0.2, 0.8), ditch = r.Uniform(0, 2);
    if (kinds.sideSlopes) elements.push_back(Element(geotemp_SideSlope, cut, fill, ditch));
  }
  return elements;
}

// The next section of a corridor: the same points, moved a little, some left out, some added.
inline std::vector<rwxdef_TemplateElement> NextSection(Random &r, std::vector<rwxdef_TemplateElement> elements,
                                                       const TemplateKinds &kinds = {}) {
  // A value that runs outward (or back) keeps its way, or becomes none.
  const auto keepWay = [](double was, double is) { return was < 0 ? std::min(is, 0.0) : std::max(is, 0.0); };
  for (rwxdef_TemplateElement &e : elements) {
    const rwxdef_TemplateElement was = e;
    e.value1 += e.type == geotemp_SlopeAndWidth ? r.Uniform(-0.02, 0.02) : r.Uniform(-0.3, 0.3);
    if (e.type != geotemp_SlopeAndWidth && e.type != geotemp_SideSlope) e.value1 = keepWay(was.value1, e.value1);
    e.value2 += r.Uniform(-0.2, 0.2);
    if (e.type == geotemp_SlopeAndWidth) e.value2 = keepWay(was.value2, e.value2);
  }
  if (!elements.empty() && r.Chance(0.3))
    elements.erase(elements.begin() + r.Int(0, static_cast<int>(elements.size()) - 1));
  if (r.Chance(0.3)) {
    const std::vector<rwxdef_TemplateElement> more = RandomElements(r, kinds);
    const int at = r.Int(0, static_cast<int>(elements.size()));
    elements.insert(elements.begin() + at, more.begin(), more.begin() + std::min<size_t>(2, more.size()));
  }
  return elements;
}

inline CGeoTemplate Make(const std::vector<rwxdef_TemplateElement> &elements, const char16_t *name = u"") {
  CGeoTemplate t;
  t.SetName(name);
  for (const rwxdef_TemplateElement &e : elements) t.AddElement(e);
  return t;
}

// A bend from the road's end tangent and back to a tangent, turning one way.
inline void RandomBend(Random &r, CGeoRoad &road, geodef_Direction d, bool kinks = true) {
  const double radius = r.Uniform(150, 800);
  int kind = r.Int(0, 4);
  if (!kinks && kind == 3) kind = 0;
  switch (kind) {
  case 0: AddArc(road, radius, r.Uniform(20, 150), d); break;
  case 1: {
    const double length = r.Uniform(20, 90);
    AddEntrySpiral(road, radius, length, d);
    AddArc(road, radius, r.Uniform(5, 100), d);
    AddExitSpiral(road, radius, length, d);
    break;
  }
  case 2: {
    // A compound curve: a wide circle, a partial spiral into a sharp one, and a partial spiral
    // out of it that ends on a wide circle's radius, where a straight follows.
    const double wide = radius * r.Uniform(1.5, 4);
    AddArc(road, wide, r.Uniform(10, 60), d);
    AddEntrySpiral(road, radius, r.Uniform(15, 60), d, wide);
    AddArc(road, radius, r.Uniform(5, 60), d);
    AddExitSpiral(road, radius, r.Uniform(15, 60), d, wide);
    break;
  }
  case 3: {
    // A bend without a curve: the next line leaves at an angle, after an arc now and then.
    if (r.Chance(0.3)) AddArc(road, radius, r.Uniform(20, 80), d);
    const double angle = r.Uniform(0.001, 0.6);
    CGeoLine line(road.EndPtHorizontal(),
                  geo_normalised_bearing(road.EndAzimuthHorizontal() + (d == geodef_Right ? angle : -angle)),
                  r.Uniform(10, 100), 0.0);
    road.AddHorizontal(georoad_Line, &line);
    break;
  }
  default: {
    // A chain of pieces whose curvature rises, then falls, linearly in each.
    const int pieces = r.Int(2, 5);
    const double length = r.Uniform(4, 20);
    double from = geo_straight_radius;
    for (int i = 1; i <= pieces; ++i) {
      const double to = radius * pieces / i;
      AddEntrySpiral(road, to, length, d, from);
      from = to;
    }
    AddArc(road, radius, r.Uniform(5, 40), d);
    for (int i = pieces - 1; i >= 0; --i) {
      const double to = i == 0 ? geo_straight_radius : radius * pieces / i;
      AddExitSpiral(road, from, length, d, to);
      from = to;
    }
    break;
  }
  }
}

// What a random road holds beyond its alignment and profile.
struct RoadOptions {
  TemplateKinds kinds;
  double far = 0.5;      // the chance of coordinates in the millions
  double apart = 0.2;    // the chance that the next section lies a hair's breadth (0.1 to 10 mm) on
  double unlike = 0.15;  // the chance that the next section's template is unlike the one before
  int mostBends = 3;     // the alignment has 1 to this many bends
  bool kinks = true;     // bends without a curve
};

inline void RandomRoad(Random &r, CGeoRoad &road, const RoadOptions &options = {}) {
  // (One draw a statement: the order in which a call's arguments are worked out differs
  // between compilers, and so would the roads.)
  if (r.Uniform(0, 1) >= options.far) {
    road.SetPOBInfo(r.Uniform(0, 1000), 5000, 3000, 20, false);
  } else {
    const double easting = r.Uniform(2e5, 8e5), northing = r.Uniform(1e6, 6e6), station = r.Uniform(0, 100000);
    road.SetPOBInfo(station, northing, easting, 20, false);
  }
  const double azimuth = r.Uniform(0, 2 * geo_pi), length = r.Uniform(20, 120);
  AddLine(road, length, azimuth);
  geodef_Direction d = r.Chance(0.5) ? geodef_Right : geodef_Left;
  for (int bends = r.Int(1, options.mostBends); bends > 0; --bends) {
    RandomBend(r, road, d, options.kinks);
    d = d == geodef_Right ? geodef_Left : geodef_Right;
    AddLine(road, r.Uniform(10, 100));
  }
  const double start = road.StartStationHorizontal(), end = road.EndStationHorizontal();

  double station = start, elevation = r.Uniform(50, 150);
  road.AddVertical(georoad_VertPoint, station, elevation, 0, nullptr);
  double lastHalf = 0;
  for (;;) {
    const double length = r.Chance(0.7) ? r.Uniform(10, 60) : 0;
    const double spacing = r.Uniform(40, 150);
    if (station + spacing + length / 2 > end) break;
    if (spacing < lastHalf + length / 2 + 1) continue;
    station += spacing;
    elevation += spacing * r.Uniform(-0.3, 0.3);
    const georoad_VertElementType type = length == 0     ? georoad_VertPoint
                                         : r.Chance(0.5) ? georoad_VertParabola
                                                         : georoad_VertCircular;
    road.AddVertical(type, station, elevation, length, nullptr);
    lastHalf = length / 2;
  }
  if (r.Chance(0.8) || lastHalf == 0)
    road.AddVertical(georoad_VertPoint, std::max(end, station + lastHalf + 1), elevation + r.Uniform(-3, 3), 0,
                     nullptr);

  int count = 0;
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    std::vector<rwxdef_TemplateElement> elements = RandomElements(r, options.kinds);
    double s = start + r.Uniform(-5, 30);
    while (s < end + 5) {
      const CString name = CString::FromUtf8("T" + std::to_string(count++));
      CGeoTemplate t = Make(elements, name.GetString());
      road.AddTemplate(&t);
      road.AddTemplateApplication(name, s, side);
      s += r.Chance(options.apart) ? r.Uniform(0.0001, 0.01) : r.Uniform(5, 60);
      elements = r.Chance(options.unlike) ? RandomElements(r, options.kinds) : NextSection(r, elements, options.kinds);
    }
  }
}

} // namespace randomroads
