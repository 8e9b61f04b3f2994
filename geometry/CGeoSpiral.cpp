// Both spirals are one clothoid arithmetic. An entry spiral measures its clothoid from the
// start point along the entry azimuth; an exit spiral is the same clothoid run backwards,
// measured from the end point against the exit azimuth.
#include "geometry/CGeoSpiral.h"

#include <cmath>
#include <initializer_list>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"

namespace {

constexpr uint64_t kEndPt = 0x01;
constexpr uint64_t kEntryAzimuth = 0x02;
constexpr uint64_t kLength = 0x04;
constexpr uint64_t kRadii = 0x08;
constexpr uint64_t kDirection = 0x10;
constexpr uint64_t kExitAzimuth = 0x20;
constexpr uint64_t kStartPt = 0x40;

// Series tolerance of the end point and of the partial spiral's clothoid.
constexpr double kSeriesTolerance = 0.00001;
// How far past the end a station still lies on the spiral.
constexpr double kEndSlack = 0.00001;
constexpr int kMaxSteps = 20;

bool usable_value(double v) { return !geo_is_null(v) && std::isfinite(v) && v != 0.0; }

geodef_Direction opposite(geodef_Direction d) { return d == geodef_Right ? geodef_Left : geodef_Right; }

} // namespace

CGeoSpiralBase::CGeoSpiralBase(bool exit)
    : m_exit(exit), m_radius(geo_null), m_radius2(geo_straight_radius), m_length(geo_null), m_entryAzimuth(geo_null),
      m_exitAzimuth(geo_null), m_k(geo_null), m_x(geo_null), m_y(geo_null), m_direction(geodef_Left), m_known(0),
      m_x0(geo_null), m_y0(geo_null), m_l0(geo_null), m_theta0(geo_null), m_deltaTheta(geo_null), m_h(geo_null),
      m_cosTheta0(geo_null), m_sinTheta0(geo_null) {}

void CGeoSpiralBase::SetSpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                               double length, double radius2) {
  m_start = start;
  m_end = CGeoPoint();
  m_entryAzimuth = azimuth;
  m_exitAzimuth = geo_null;
  m_direction = direction;
  m_radius = radius;
  m_length = length;
  m_radius2 = radius2;
  m_x = m_y = geo_null;
  m_x0 = m_y0 = m_l0 = m_theta0 = m_deltaTheta = m_h = m_cosTheta0 = m_sinTheta0 = geo_null;
  m_k = geo_null;
  m_known = kEntryAzimuth | kLength | kRadii | kDirection | kStartPt;

  // A zero or unknown radius or length, or equal radii, leave no clothoid (the constants
  // would divide by zero).
  if (!usable_value(radius) || !usable_value(length) || !usable_value(radius2) || radius == radius2)
    return;
  double k = 2.0 * radius * length;
  if (radius2 != geo_straight_radius) {
    double c2 = 100.0 / radius2;
    double h = (100.0 / radius - c2) / length;
    double l0 = c2 / h;
    double lt = length + l0;
    k = 2.0 * radius * lt;
    double thetaT = lt / (2.0 * radius);
    double theta0 = l0 * l0 * thetaT / (lt * lt);
    if (!std::isfinite(k) || k == 0.0 || !std::isfinite(theta0))
      return;
    m_h = h;
    m_l0 = l0;
    m_theta0 = theta0;
    m_deltaTheta = thetaT - theta0;
    geo_spiral_deltas(l0, k, kSeriesTolerance, m_x0, m_y0);
    m_cosTheta0 = std::cos(-theta0);
    m_sinTheta0 = std::sin(-theta0);
  }
  if (std::isfinite(k) && k != 0.0)
    m_k = k;
}

bool CGeoSpiralBase::Partial() const { return m_radius2 != geo_straight_radius; }

bool CGeoSpiralBase::Usable() const { return m_known != 0 && !geo_is_null(m_k); }

bool CGeoSpiralBase::ClothoidDeltas(double l, double tolerance, double &x, double &y) {
  x = y = geo_null;
  if (!Usable() || geo_is_null(l))
    return false;
  if (!Partial()) {
    geo_spiral_deltas(l, m_k, tolerance, x, y);
    return !geo_is_null(x) && !geo_is_null(y);
  }
  if (geo_is_null(m_x0) || geo_is_null(m_y0))
    return false;
  double xs, ys;
  geo_spiral_deltas(l + m_l0, m_k, kSeriesTolerance, xs, ys);
  if (geo_is_null(xs) || geo_is_null(ys))
    return false;
  double dx = xs - m_x0, dy = ys - m_y0;
  x = m_cosTheta0 * dx - m_sinTheta0 * dy;
  y = m_sinTheta0 * dx + m_cosTheta0 * dy;
  return true;
}

void CGeoSpiralBase::Legs(CGeoPoint &from, double azimuth, double x, double y, CGeoPoint &out) {
  if (!from.Ok2DGrid()) {
    out = from;
    out.SetGrid(geo_null, geo_null, geo_null);
    return;
  }
  CGeoPoint mid = CGeoLine(from, azimuth, x, 0.0).EndPt();
  out = CGeoLine(mid, geo_normalised_bearing(azimuth + geo_half_pi), y, 0.0).EndPt();
}

// ---------------------------------------------------------------------------------------------
// Accessors.

double CGeoSpiralBase::Length() {
  if (!(m_known & kLength)) {
    m_known |= kLength;
    m_length = geo_null;
  }
  return m_length;
}

double CGeoSpiralBase::EntryAzimuth() {
  if (!(m_known & kEntryAzimuth)) {
    m_known |= kEntryAzimuth;
    m_entryAzimuth = geo_null;
  }
  return m_entryAzimuth;
}

double CGeoSpiralBase::Radius() {
  if (!(m_known & kRadii)) {
    m_known |= kRadii;
    m_radius = geo_null;
    m_radius2 = geo_straight_radius;
  }
  return m_radius;
}

double CGeoSpiralBase::Radius2() {
  if (!(m_known & kRadii)) {
    m_known |= kRadii;
    m_radius = geo_null;
    m_radius2 = geo_straight_radius;
  }
  return m_radius2;
}

geodef_Direction CGeoSpiralBase::Direction() {
  if (!(m_known & kDirection)) {
    m_known |= kDirection;
    m_direction = geodef_Left;
  }
  return m_direction;
}

CGeoPoint &CGeoSpiralBase::StartPt() {
  if (!(m_known & kStartPt))
    m_start.SetGrid(geo_null, geo_null, geo_null);
  return m_start;
}

double CGeoSpiralBase::ExitAzimuth() {
  if (m_known & kExitAzimuth)
    return m_exitAzimuth;
  double entry = EntryAzimuth();
  m_exitAzimuth = geo_null;
  if (!geo_is_null(entry) && Usable()) {
    double deflection = Partial() ? m_deltaTheta : geo_spiral_deflection(m_length, m_k);
    m_exitAzimuth = geo_normalised_bearing(m_direction == geodef_Right ? entry + deflection : entry - deflection);
  }
  m_known |= kExitAzimuth;
  return m_exitAzimuth;
}

CGeoPoint &CGeoSpiralBase::EndPt() {
  if (m_known & kEndPt)
    return m_end;
  m_known |= kEndPt;
  m_end = StartPt();
  m_end.SetGrid(geo_null, geo_null, geo_null);
  m_x = m_y = geo_null;
  double x, y;
  if (geo_is_null(Length()) || !ClothoidDeltas(m_length, kSeriesTolerance, x, y))
    return m_end;
  if (!m_exit) {
    double az = EntryAzimuth();
    if (geo_is_null(az))
      return m_end;
    if (m_direction == geodef_Left)
      y = -y;
    m_x = x;
    m_y = y;
    Legs(m_start, az, x, y, m_end);
  } else {
    double az = ExitAzimuth();
    if (geo_is_null(az))
      return m_end;
    if (m_direction == geodef_Right)
      y = -y;
    m_x = x;
    m_y = y;
    Legs(m_start, az, x, y, m_end);
  }
  return m_end;
}

// ---------------------------------------------------------------------------------------------
// Stations.

double CGeoSpiralBase::RadiusAtStation(double s) {
  if (!(m_known & kLength) || !(m_known & kRadii) || !Usable() || geo_is_null(s))
    return geo_null;
  double l = m_length;
  if (!m_exit) {
    if (s <= 0.0)
      return m_radius2;
    if (s >= l)
      return m_radius;
    return Partial() ? 100.0 / (s * m_h + 100.0 / m_radius2) : m_radius * l / s;
  }
  if (s <= 0.0)
    return m_radius;
  if (s >= l)
    return m_radius2;
  return Partial() ? 100.0 / (100.0 / m_radius - s * m_h) : m_radius * l / (l - s);
}

double CGeoSpiralBase::GridAzimuth(double s) {
  if (!Usable() || geo_is_null(s))
    return geo_null;
  bool right = m_direction == geodef_Right;
  if (!m_exit) {
    double entry = EntryAzimuth();
    if (geo_is_null(entry))
      return geo_null;
    double d = Partial() ? geo_spiral_deflection(m_l0 + s, m_k) - m_theta0 : geo_spiral_deflection(s, m_k);
    return geo_normalised_bearing(right ? entry + d : entry - d);
  }
  double exit = ExitAzimuth();
  if (geo_is_null(exit))
    return geo_null;
  double d = Partial() ? geo_spiral_deflection(m_length + m_l0 - s, m_k) - m_theta0
                       : geo_spiral_deflection(m_length - s, m_k);
  return geo_normalised_bearing(right ? exit - d : exit + d);
}

void CGeoSpiralBase::GridHorzPoint(double s, double tolerance, CGeoPoint &point) {
  point.SetGrid(geo_null, geo_null, geo_null);
  if (m_known == 0 || !Usable() || geo_is_null(s))
    return;
  double entry = EntryAzimuth();
  if (geo_is_null(entry))
    return;
  double l = m_length;
  if (!m_exit) {
    if (s < 0.0) {
      if (Partial())
        CGeoArc(m_start, entry, m_radius2, m_radius2 / 2.0, m_direction, 0.0).GridHorzPoint(s, point);
      else
        CGeoLine(m_start, entry, 1.0, 0.0).GridHorzPoint(s, point);
      return;
    }
    if (s - l > kEndSlack) {
      CGeoArc(EndPt(), ExitAzimuth(), m_radius, m_radius / 2.0, m_direction, 0.0).GridHorzPoint(s - l, point);
      return;
    }
    double x, y;
    if (!ClothoidDeltas(s, tolerance, x, y))
      return;
    if (m_direction == geodef_Left)
      y = -y;
    Legs(m_start, entry, x, y, point);
    return;
  }

  if (s < 0.0) {
    CGeoArc(m_start, entry, m_radius, m_radius / 2.0, m_direction, 0.0).GridHorzPoint(s, point);
    return;
  }
  double exit = ExitAzimuth();
  CGeoPoint &end = EndPt();
  if (geo_is_null(exit) || !end.Ok2DGrid())
    return;
  if (s - l > kEndSlack) {
    if (Partial())
      CGeoArc(end, exit, m_radius2, m_radius2 / 2.0, m_direction, 0.0).GridHorzPoint(s - l, point);
    else
      CGeoLine(end, exit, 1.0, 0.0).GridHorzPoint(s - l, point);
    return;
  }
  double x, y;
  if (!ClothoidDeltas(l - s, tolerance, x, y))
    return;
  if (m_direction == geodef_Left)
    y = -y;
  // Back from the end: x against the exit azimuth, y across it (to the right of the exit
  // tangent for a right-hand spiral).
  CGeoPoint mid = CGeoLine(end, geo_normalised_bearing(exit + geo_pi), x, 0.0).EndPt();
  point = CGeoLine(mid, geo_normalised_bearing(exit + geo_half_pi), y, 0.0).EndPt();
}

void CGeoSpiralBase::ArcDeltas(CGeoPoint &from, double azimuth, double radius, geodef_Direction dir, CGeoPoint &p,
                               double &station, double &offset, double &azimuth2) {
  CGeoArc(from, azimuth, radius, radius / 2.0, dir, 0.0).GridDeltas(p, station, offset, azimuth2);
}

void CGeoSpiralBase::GridDeltas(CGeoPoint &point, double s, double tolerance, double &outStation, double &outOffset,
                                double &outAzimuth) {
  outStation = outOffset = outAzimuth = geo_null;
  if (m_known == 0 || !Usable() || geo_is_null(s) || geo_is_null(tolerance) || !point.Ok2DGrid())
    return;
  double entry = EntryAzimuth();
  if (geo_is_null(entry))
    return;
  double l = m_length;
  double st, off, az;

  if (s < 0.0) {
    if (!m_exit && Partial()) {
      // The circle of radius R2 run backwards from the start.
      ArcDeltas(m_start, geo_normalised_bearing(entry + geo_pi), m_radius2, opposite(m_direction), point, st, off, az);
      if (!geo_is_null(st) && st > 0.0) {
        outStation = -st;
        outOffset = -off;
        outAzimuth = geo_normalised_bearing(az + geo_pi);
        return;
      }
    } else if (!m_exit) {
      CGeoLine tangent(m_start, entry, 1.0, 0.0);
      st = tangent.GridStation(point);
      if (!geo_is_null(st) && st < 0.0) {
        outStation = st;
        outOffset = tangent.GridOffset(point);
        outAzimuth = entry;
        return;
      }
    } else {
      ArcDeltas(m_start, entry, m_radius, m_direction, point, st, off, az);
      if (!geo_is_null(st) && st < 0.0) {
        outStation = st;
        outOffset = off;
        outAzimuth = az;
        return;
      }
    }
    s = 0.0;
  }

  if (s > l) {
    double exit = ExitAzimuth();
    CGeoPoint &end = EndPt();
    if (!m_exit || Partial()) {
      ArcDeltas(end, exit, m_exit ? m_radius2 : m_radius, m_direction, point, st, off, az);
      if (!geo_is_null(st) && st > 0.0) {
        outStation = l + st;
        outOffset = off;
        outAzimuth = az;
        return;
      }
    } else {
      CGeoLine tangent(end, exit, 1.0, 0.0);
      st = tangent.GridStation(point);
      if (!geo_is_null(st) && st > 0.0) {
        outStation = l + st;
        outOffset = tangent.GridOffset(point);
        outAzimuth = exit;
        return;
      }
    }
    s = l;
  }

  // Move the station until the point lies on the normal of the alignment there. Steps to the
  // left go half the projected distance, steps to the right the whole of it.
  const geo_nee &p = point.Grid();
  CGeoPoint q;
  for (int i = 0; i < kMaxSteps; ++i) {
    double azimuth = GridAzimuth(s);
    GridHorzPoint(s, tolerance, q);
    if (geo_is_null(azimuth) || !q.Ok2DGrid())
      break;
    double d = geo_horz_dist(q.Grid(), p);
    if (d < tolerance) {
      outStation = s;
      outOffset = 0.0;
      outAzimuth = azimuth;
      return;
    }
    double alpha = std::atan(tolerance / d);
    double toP = geo_grid_bearing(q.Grid(), p);
    double step;
    if (geo_normalised_bearing(toP - azimuth) > geo_pi) {
      double n = geo_normalised_bearing(azimuth - geo_half_pi);
      if (geo_grid_divergence(n, toP) < alpha) {
        outStation = s;
        outOffset = -d;
        outAzimuth = azimuth;
        return;
      }
      step = -0.5 * d * std::sin(geo_normalised_bearing(n - toP));
    } else {
      double n = geo_normalised_bearing(azimuth + geo_half_pi);
      if (geo_grid_divergence(n, toP) < alpha) {
        outStation = s;
        outOffset = d;
        outAzimuth = azimuth;
        return;
      }
      step = d * std::sin(geo_normalised_bearing(n - toP));
    }
    s += step;
  }
}

int CGeoSpiralBase::ValidateSpiral() {
  if (!Usable() || !(m_known & kLength))
    return 0;
  double x, y;
  return ClothoidDeltas(m_length, kSeriesTolerance, x, y) ? 1 : 0;
}

void CGeoSpiralBase::TestSpiral() {
  EndPt();
  ExitAzimuth();
  double l = Length();
  if (geo_is_null(l))
    return;
  for (double s : {l / 3.0, l / 2.0, l}) {
    RadiusAtStation(s);
    GridAzimuth(s);
  }
  CGeoPoint mid;
  GridHorzPoint(l / 2.0, 0.0001, mid);
  double az = GridAzimuth(l / 2.0);
  if (!mid.Ok2DGrid() || geo_is_null(az))
    return;
  CGeoLine tangent(mid, az, 1.0, 0.0);
  CGeoPoint right, left;
  tangent.GridHorzOffsetPoint(0.0, 10.0, right, 0.0);
  tangent.GridHorzOffsetPoint(0.0, -10.0, left, 0.0);
  double st, off, a;
  GridDeltas(right, l / 2.0 + 1.0, 0.0001, st, off, a);
  GridDeltas(left, l / 2.0 + 2.0, 0.0001, st, off, a);
}

// ---------------------------------------------------------------------------------------------

CGeoEntrySpiral::CGeoEntrySpiral() : CGeoSpiralBase(false) {}

CGeoEntrySpiral::CGeoEntrySpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                                 double length, double radius2)
    : CGeoSpiralBase(false) {
  Set(start, azimuth, direction, radius, length, radius2);
}

void CGeoEntrySpiral::Set(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                          double length, double radius2) {
  SetSpiral(start, azimuth, direction, radius, length, radius2);
  TestSpiral();
  ValidateSpiral();
}

CGeoExitSpiral::CGeoExitSpiral() : CGeoSpiralBase(true) {}

CGeoExitSpiral::CGeoExitSpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                               double length, double radius2)
    : CGeoSpiralBase(true) {
  Set(start, azimuth, direction, radius, length, radius2);
}

void CGeoExitSpiral::Set(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                         double length, double radius2) {
  SetSpiral(start, azimuth, direction, radius, length, radius2);
}
