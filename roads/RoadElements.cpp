// The rows of the element kinds: one class per horizontal kind, one template for the vertical
// ones.
#include "roads/RoadElements.h"

#include <cmath>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoVertElements.h"

namespace {

geodef_Direction Opposite(geodef_Direction d) { return d == geodef_Right ? geodef_Left : geodef_Right; }

// A new element object of class E in the private heap, from the arguments.
template <class E, class... Args> georoad_HorzElement *Make(Args &&...args) {
  return new (__FILE__, __LINE__) E(std::forward<Args>(args)...);
}

// A line keeps what its evaluations need, worked out when it is laid: its start, the cosine and
// sine of its azimuth and its rise a metre. A position's station and offset are then its
// difference from the start along that direction and across it, and the point at a station the
// start moved along it: no line to the position, no azimuth of it and no trigonometry at an
// evaluation. (The line's own GridStation and GridOffset measure the angle between the two
// azimuths; the projection agrees with them to some units in the last place of the distance.)
class LineElement : public georoad_HorzElement {
public:
  explicit LineElement(const CGeoLine &line) : m(line) { Lay(); }
  georoad_HorzElement *Clone() const override { return Make<LineElement>(m); }
  georoad_HorzElementType Type() const override { return georoad_Line; }
  void CopyTo(void *element) const override { *static_cast<CGeoLine *>(element) = m; }
  double Length() override { return m_length; }
  double StartAzimuth() override { return m_azimuth; }
  double EndAzimuth() override { return m_azimuth; }
  CGeoPoint &StartPt() override { return m.StartPt(); }
  CGeoPoint &EndPt() override { return m.EndPt(); }
  double Radius() override { return geo_straight_radius; }
  geodef_Direction Direction() override { return geodef_Right; }
  void MoveTo(const CGeoPoint &start, double azimuth) override {
    m.Set(start, azimuth, m_length, 0.0);
    Lay();
  }
  // The start where the line has no azimuth or length (as CGeoLine::GridHorzPoint), the unset
  // point where its start has no position.
  void Point(double s, double, CGeoPoint &out) override {
    out = m.StartPt();
    if (geo_is_null(m_azimuth) || geo_is_null(m_length) || geo_is_null(s)) return;
    if (!m_placed) {
      out.SetGrid(geo_null, geo_null, geo_null);
      return;
    }
    const double z = geo_is_null(m_elevation) ? geo_null : m_elevation + s * m_rise;
    out.SetGrid(m_north + s * m_cos, m_east + s * m_sin, z);
  }
  double Azimuth(double) override { return m_azimuth; }
  void Deltas(CGeoPoint &p, double, double &s, double &offset, double &azimuth) override {
    s = offset = geo_null;
    azimuth = m_azimuth;
    if (!m_placed || geo_is_null(m_azimuth) || !p.Ok2DGrid()) return;
    const geo_nee &q = p.Grid();
    const double dn = q.northing - m_north, de = q.easting - m_east;
    s = dn * m_cos + de * m_sin;
    offset = de * m_cos - dn * m_sin;
  }
  double SignedRadius(double) override { return geo_straight_radius; }
  georoad_HorzElement *Reversed() override { return Make<LineElement>(CGeoLine(m.EndPt(), m.StartPt())); }

private:
  void Lay() {
    m_azimuth = m.GridAzimuth();
    m_length = m.GridHDistance();
    const double grade = m.GeoidGrade();
    CGeoPoint &start = m.StartPt();
    m_placed = start.Ok2DGrid();
    m_north = m_placed ? start.Northing() : geo_null;
    m_east = m_placed ? start.Easting() : geo_null;
    m_elevation = m_placed ? start.Elevation() : geo_null;
    m_cos = geo_is_null(m_azimuth) ? geo_null : std::cos(m_azimuth);
    m_sin = geo_is_null(m_azimuth) ? geo_null : std::sin(m_azimuth);
    m_rise = geo_is_null(grade) ? 0.0 : std::tan(grade);
  }

  CGeoLine m;
  bool m_placed = false; // the start has a grid position
  double m_azimuth = geo_null, m_length = geo_null;
  double m_north = geo_null, m_east = geo_null, m_elevation = geo_null;
  double m_cos = geo_null, m_sin = geo_null, m_rise = 0;
};

class ArcElement : public georoad_HorzElement {
public:
  explicit ArcElement(const CGeoArc &arc) : m(arc) {}
  georoad_HorzElement *Clone() const override { return Make<ArcElement>(m); }
  georoad_HorzElementType Type() const override { return georoad_Arc; }
  void CopyTo(void *element) const override { *static_cast<CGeoArc *>(element) = m; }
  double Length() override { return m.GridArcLength(); }
  double StartAzimuth() override { return m.EntryAzimuth(); }
  double EndAzimuth() override { return m.GridAzimuth(m.GridArcLength()); }
  CGeoPoint &StartPt() override { return m.StartPt(); }
  CGeoPoint &EndPt() override { return m.EndPt(); }
  double Radius() override { return m.Radius(); }
  geodef_Direction Direction() override { return m.Direction(); }
  void MoveTo(const CGeoPoint &start, double azimuth) override {
    const double radius = m.Radius(), length = m.GridArcLength();
    const geodef_Direction direction = m.Direction();
    m.Set(start, azimuth, radius, length, direction, 0.0);
  }
  void Point(double s, double, CGeoPoint &out) override { m.GridHorzPoint(s, out); }
  double Azimuth(double s) override { return m.GridAzimuth(s); }
  void Deltas(CGeoPoint &p, double, double &s, double &offset, double &azimuth) override {
    m.GridDeltas(p, s, offset, azimuth);
  }
  double SignedRadius(double) override {
    const double r = m.Radius();
    return m.Direction() == geodef_Left ? -r : r;
  }
  georoad_HorzElement *Reversed() override {
    return Make<ArcElement>(CGeoArc(m.EndPt(), m.StartPt(), m.Radius(), m.Angle(), Opposite(m.Direction())));
  }

private:
  CGeoArc m;
};

// Entry and exit spirals share everything but their type, the class they reverse into and the
// radius at their end.
template <class Spiral, class ReverseSpiral, georoad_HorzElementType kType>
class SpiralElement : public georoad_HorzElement {
public:
  explicit SpiralElement(const Spiral &spiral) : m(spiral) {}
  georoad_HorzElement *Clone() const override { return Make<SpiralElement>(m); }
  georoad_HorzElementType Type() const override { return kType; }
  void CopyTo(void *element) const override { *static_cast<Spiral *>(element) = m; }
  double Length() override { return m.Length(); }
  double StartAzimuth() override { return m.EntryAzimuth(); }
  double EndAzimuth() override { return m.ExitAzimuth(); }
  CGeoPoint &StartPt() override { return m.StartPt(); }
  CGeoPoint &EndPt() override { return m.EndPt(); }
  double Radius() override { return m.Radius(); }
  double Radius2() override { return m.Radius2(); }
  double EndRadius() override { return kType == georoad_ExitSpiral ? m.Radius2() : m.Radius(); }
  geodef_Direction Direction() override { return m.Direction(); }
  void MoveTo(const CGeoPoint &start, double azimuth) override {
    const geodef_Direction direction = m.Direction();
    const double radius = m.Radius(), length = m.Length(), radius2 = m.Radius2();
    m.Set(start, azimuth, direction, radius, length, radius2);
  }
  void Point(double s, double tolerance, CGeoPoint &out) override { m.GridHorzPoint(s, tolerance, out); }
  double Azimuth(double s) override { return m.GridAzimuth(s); }
  void Deltas(CGeoPoint &p, double tolerance, double &s, double &offset, double &azimuth) override {
    m.GridDeltas(p, tolerance, s, offset, azimuth);
  }
  double SignedRadius(double s) override {
    const double r = m.RadiusAtStation(s);
    return m.Direction() == geodef_Left && r != geo_straight_radius && !geo_is_null(r) ? -r : r;
  }
  georoad_HorzElement *Reversed() override {
    return Make<SpiralElement<ReverseSpiral, Spiral,
                              kType == georoad_EntrySpiral ? georoad_ExitSpiral : georoad_EntrySpiral>>(
        ReverseSpiral(m.EndPt(), geo_normalised_bearing(m.ExitAzimuth() + geo_pi), Opposite(m.Direction()), m.Radius(),
                      m.Length(), m.Radius2()));
  }

private:
  Spiral m;
};

using EntrySpiralElement = SpiralElement<CGeoEntrySpiral, CGeoExitSpiral, georoad_EntrySpiral>;
using ExitSpiralElement = SpiralElement<CGeoExitSpiral, CGeoEntrySpiral, georoad_ExitSpiral>;

// The vertical kinds: a point has no length.
template <class Element, georoad_VertElementType kType> class VertElement : public georoad_VertElement {
public:
  VertElement(double station, double elevation, double length) { Set(station, elevation, length); }
  georoad_VertElement *Clone() const override {
    return new (__FILE__, __LINE__) VertElement(Station(), Elevation(), Length());
  }
  georoad_VertElementType Type() const override { return kType; }
  double Station() const override {
    if constexpr (kType == georoad_VertPoint)
      return m.Station();
    else
      return m.StationPVI();
  }
  double Elevation() const override {
    if constexpr (kType == georoad_VertPoint)
      return m.Elevation();
    else
      return m.ElevationPVI();
  }
  double Length() const override {
    if constexpr (kType == georoad_VertPoint)
      return 0.0;
    else
      return m.CurveLength();
  }
  void Set(double station, double elevation, double length) override {
    if constexpr (kType == georoad_VertPoint)
      m.Set(station, elevation);
    else
      m.Set(station, elevation, length);
  }

private:
  Element m;
};

} // namespace

georoad_HorzElement *georoad_HorzElement::New(georoad_HorzElementType type, const void *element) {
  if (!element) return nullptr;
  switch (type) {
  case georoad_Line: return Make<LineElement>(*static_cast<const CGeoLine *>(element));
  case georoad_Arc: return Make<ArcElement>(*static_cast<const CGeoArc *>(element));
  case georoad_EntrySpiral: return Make<EntrySpiralElement>(*static_cast<const CGeoEntrySpiral *>(element));
  case georoad_ExitSpiral: return Make<ExitSpiralElement>(*static_cast<const CGeoExitSpiral *>(element));
  default: return nullptr;
  }
}

georoad_VertElement *georoad_VertElement::New(georoad_VertElementType type, double station, double elevation,
                                              double length) {
  switch (type) {
  case georoad_VertPoint:
    return new (__FILE__, __LINE__) VertElement<CGeoVertPoint, georoad_VertPoint>(station, elevation, length);
  case georoad_VertParabola:
    return new (__FILE__, __LINE__) VertElement<CGeoVertSymParabola, georoad_VertParabola>(station, elevation, length);
  case georoad_VertCircular:
    return new (__FILE__, __LINE__) VertElement<CGeoVertCircular, georoad_VertCircular>(station, elevation, length);
  default: return nullptr;
  }
}
