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
constexpr uint64_t kEndFromStart = 0x80;
constexpr uint64_t kMiddleFrame = 0x100;

// Series tolerance of the end point and of the partial spiral's clothoid.
constexpr double kSeriesTolerance = 0.00001;
constexpr int kMaxSteps = 20;

bool usable_value(double v) { return !geo_is_null(v) && std::isfinite(v) && v != 0.0; }

geodef_Direction opposite(geodef_Direction d) { return d == geodef_Right ? geodef_Left : geodef_Right; }

// The most terms of each series: enough for the turns a spiral's series converge at (nine
// correction terms below the tolerance), summed on to the rounding of doubles.
constexpr int kMaxTerms = 40;
// Newton steps that take a station found to the search tolerance to the rounding of doubles.
constexpr int kMaxRefinements = 12;
// Below this rate of change of the distance ahead of the normal with the station (the point
// within a twentieth of the radius of the curve's centre), the foot is not refined.
constexpr double kLeastSlope = 0.05;
// A last step this small still settles the station (the rounding of the alignment's numbers can
// keep the steps going to and fro below it).
constexpr double kLastStep = 1e-9;
// How far apart two answers for the foot of a normal may lie and be the same foot.
constexpr double kSameFoot = 0.5;
// How far from a station where the series gave the alignment a step may take it from there by
// its local expansion (CGeoSpiralBase::FrameNear).
constexpr double kLocalReach = 0.01;
// Newton's steps on the expansion about the spiral's middle settle an estimate of a foot at a
// step this small (relative to the spiral's length).
constexpr double kEstimateStep = 1e-7;

// One of the clothoid's alternating series: `sum` holds its first term and `term` the power of
// l and t that the first term is built on; term j multiplies that by t^2 / (j (j - 1)) and adds
// or takes away term / (2j + 1), j = j0, j0 + 2, ... Whether it converges is decided as in
// geo_spiral_deltas (a term below tol within nine correction terms); the sum then runs on until a
// term no longer changes it.
bool clothoid_sum(double term, double &sum, int j0, double g, double tol) {
  bool done = false;
  double sign = -1.0;
  for (int j = j0, n = 1; n <= kMaxTerms; j += 2, ++n) {
    term = term * g / (j * (j - 1));
    const double t = term / (2 * j + 1);
    if (n <= 9 && std::fabs(t) < tol)
      done = true;
    if (done && sum + sign * t == sum)
      break;
    sum += sign * t;
    sign = -sign;
  }
  return done;
}

// The clothoid's coordinates at arc length l from its origin (constant k), by the series of
// geo_spiral_deltas: x = l (1 - t^2/10 + t^4/216 - ...) along the origin's tangent and
// y = l (t/3 - t^3/42 + ...) across it towards the inside of the turn, t = l^2/k. Summed to the
// rounding of doubles, so that the point does not depend on the tolerance (a point that moved
// with the tolerance would make the station of a point depend on it too).
bool clothoid_series(double l, double k, double tol, double &x, double &y) {
  x = y = geo_null;
  const double g = (l * l * l * l) / (k * k);
  double sx = l, sy = l * l * l / k / 3.0;
  if (!clothoid_sum(l, sx, 2, g, tol) || !clothoid_sum(l * l * l / k, sy, 3, g, tol))
    return false;
  x = sx;
  y = sy;
  return true;
}

// The point at arc length u along a circle of radius r that leaves the origin heading azimuth
// and turns right (turn +1) or left (-1), by its chord; u < 0 runs backwards. Its tangent
// azimuth there in `heading`.
void circle_point(double azimuth, double r, double turn, double u, double &dn, double &de, double &heading) {
  const double half = u / (2.0 * r);
  const double chord = 2.0 * r * std::sin(half);
  const double a = azimuth + turn * half;
  dn = chord * std::cos(a);
  de = chord * std::sin(a);
  heading = geo_normalised_bearing(azimuth + turn * 2.0 * half);
}

} // namespace

CGeoSpiralBase::CGeoSpiralBase(bool exit)
    : m_exit(exit), m_radius(geo_null), m_radius2(geo_straight_radius), m_length(geo_null), m_entryAzimuth(geo_null),
      m_exitAzimuth(geo_null), m_k(geo_null), m_x(geo_null), m_y(geo_null), m_direction(geodef_Left), m_known(0),
      m_x0(geo_null), m_y0(geo_null), m_l0(geo_null), m_theta0(geo_null), m_deltaTheta(geo_null), m_h(geo_null),
      m_cosTheta0(geo_null), m_sinTheta0(geo_null), m_cosEntry(geo_null), m_sinEntry(geo_null), m_cosExit(geo_null),
      m_sinExit(geo_null), m_endNorth(geo_null), m_endEast(geo_null) {}

void CGeoSpiralBase::SetSpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius,
                               double length, double radius2) {
  m_start = start;
  m_end = CGeoPoint();
  m_entryAzimuth = azimuth;
  m_cosEntry = std::cos(azimuth);
  m_sinEntry = std::sin(azimuth);
  m_exitAzimuth = geo_null;
  m_cosExit = m_sinExit = m_endNorth = m_endEast = geo_null;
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
    clothoid_series(l0, k, kSeriesTolerance, m_x0, m_y0);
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
  if (!Partial())
    return clothoid_series(l, m_k, tolerance, x, y);
  if (geo_is_null(m_x0) || geo_is_null(m_y0))
    return false;
  double xs, ys;
  if (!clothoid_series(l + m_l0, m_k, kSeriesTolerance, xs, ys))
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
  m_cosExit = std::cos(m_exitAzimuth);
  m_sinExit = std::sin(m_exitAzimuth);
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

bool CGeoSpiralBase::Along(double s, double tolerance, double &dn, double &de, double &azimuth, double &curvature) {
  dn = de = azimuth = curvature = geo_null;
  if (m_known == 0 || !Usable() || geo_is_null(s) || !m_start.Ok2DGrid())
    return false;
  const double entry = EntryAzimuth(), exit = ExitAzimuth();
  if (geo_is_null(entry) || geo_is_null(exit))
    return false;
  const double l = m_length;
  const double turn = m_direction == geodef_Right ? 1.0 : -1.0;
  // Before the start and beyond the end: the circle or tangent the spiral joins there.
  const double before = m_exit ? m_radius : m_radius2, after = m_exit ? m_radius2 : m_radius;
  if (s < 0.0) {
    if (before == geo_straight_radius) {
      dn = s * m_cosEntry;
      de = s * m_sinEntry;
      azimuth = entry;
      curvature = 0.0;
    } else {
      circle_point(entry, before, turn, s, dn, de, azimuth);
      curvature = turn / before;
    }
    return true;
  }
  if (s > l) {
    double n, e;
    if (!EndFromStart(n, e))
      return false;
    if (after == geo_straight_radius) {
      dn = (s - l) * m_cosExit;
      de = (s - l) * m_sinExit;
      azimuth = exit;
      curvature = 0.0;
    } else {
      circle_point(exit, after, turn, s - l, dn, de, azimuth);
      curvature = turn / after;
    }
    dn += n;
    de += e;
    return true;
  }

  // On the clothoid: x along the tangent of the end where it starts, y across it, towards the
  // inside of the turn; an exit spiral's clothoid is measured back from its end.
  double x, y;
  if (!ClothoidDeltas(m_exit ? l - s : s, tolerance, x, y))
    return false;
  if (m_direction == geodef_Left)
    y = -y;
  if (!m_exit) {
    dn = x * m_cosEntry - y * m_sinEntry;
    de = x * m_sinEntry + y * m_cosEntry;
  } else {
    double n, e;
    if (!EndFromStart(n, e))
      return false;
    dn = n - x * m_cosExit - y * m_sinExit;
    de = e - x * m_sinExit + y * m_cosExit;
  }
  azimuth = GridAzimuth(s);
  const double r = RadiusAtStation(s);
  curvature = r == geo_straight_radius ? 0.0 : turn / r;
  return !geo_is_null(azimuth) && !geo_is_null(r);
}

bool CGeoSpiralBase::EndFromStart(double &dn, double &de) {
  if (!(m_known & kEndFromStart)) {
    if (!EndPt().Ok2DGrid() || geo_is_null(m_x) || geo_is_null(m_y))
      return false;
    if (m_exit)
      ExitAzimuth();
    const double c = m_exit ? m_cosExit : m_cosEntry, s = m_exit ? m_sinExit : m_sinEntry;
    m_endNorth = m_x * c - m_y * s;
    m_endEast = m_x * s + m_y * c;
    m_known |= kEndFromStart;
  }
  dn = m_endNorth;
  de = m_endEast;
  return true;
}

void CGeoSpiralBase::GridHorzPoint(double s, double tolerance, CGeoPoint &point) {
  point.SetGrid(geo_null, geo_null, geo_null);
  double dn, de, azimuth, curvature;
  if (!Along(s, tolerance, dn, de, azimuth, curvature))
    return;
  point = m_start;
  point.SetGrid(m_start.Northing() + dn, m_start.Easting() + de, m_start.Elevation());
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

  // Move the station until the point lies on the normal of the alignment there, to the
  // tolerance. Steps to the left go half the projected distance, steps to the right the whole
  // of it.
  const geo_nee &p = point.Grid();
  CGeoPoint q;
  for (int i = 0; i < kMaxSteps; ++i) {
    double azimuth = GridAzimuth(s);
    GridHorzPoint(s, tolerance, q);
    if (geo_is_null(azimuth) || !q.Ok2DGrid())
      return;
    double d = geo_horz_dist(q.Grid(), p);
    double offset = geo_null;
    double step = 0.0;
    if (d < tolerance) {
      offset = 0.0;
    } else {
      double alpha = std::atan(tolerance / d);
      double toP = geo_grid_bearing(q.Grid(), p);
      if (geo_normalised_bearing(toP - azimuth) > geo_pi) {
        double n = geo_normalised_bearing(azimuth - geo_half_pi);
        if (geo_grid_divergence(n, toP) < alpha)
          offset = -d;
        else
          step = -0.5 * d * std::sin(geo_normalised_bearing(n - toP));
      } else {
        double n = geo_normalised_bearing(azimuth + geo_half_pi);
        if (geo_grid_divergence(n, toP) < alpha)
          offset = d;
        else
          step = d * std::sin(geo_normalised_bearing(n - toP));
      }
    }
    if (geo_is_null(offset)) {
      s += step;
      continue;
    }
    // Settled: where it settled depends on where it started, within the tolerance. The foot of
    // the normal itself, to the rounding of doubles, is the answer from any start.
    outStation = s;
    outOffset = offset;
    outAzimuth = azimuth;
    Refine(p, tolerance, outStation, outOffset, outAzimuth);
    return;
  }
}

bool CGeoSpiralBase::Across(double pn, double pe, double s, double tolerance, double &ahead, double &across,
                            double &azimuth, double &curvature) {
  Frame f;
  if (!FrameAt(s, tolerance, f))
    return false;
  f.Measure(pn, pe, ahead, across);
  azimuth = f.azimuth;
  curvature = f.curvature;
  return true;
}

double CGeoSpiralBase::Frame::Azimuth() const { return turn == 0 ? azimuth : geo_normalised_bearing(azimuth + turn); }

bool CGeoSpiralBase::FrameAt(double s, double tolerance, Frame &f) {
  if (!Along(s, tolerance, f.dn, f.de, f.azimuth, f.curvature))
    return false;
  f.s = s;
  f.turn = 0;
  f.cos = std::cos(f.azimuth);
  f.sin = std::sin(f.azimuth);
  // On the clothoid the curvature changes linearly: by 1 / (R L) a metre towards R on a full
  // spiral, by h / 100 on a partial one (a full circle's or tangent's beyond the ends: none).
  f.rate = 0.0;
  f.local = s > 0.0 && s < m_length;
  if (f.local) {
    const double turn = m_direction == geodef_Right ? 1.0 : -1.0;
    const double rate = Partial() ? m_h / 100.0 : 1.0 / (m_radius * m_length);
    f.rate = m_exit ? -turn * rate : turn * rate;
  }
  return true;
}

bool CGeoSpiralBase::FrameNear(const Frame &base, double s, Frame &f, double reach) const {
  const double d = s - base.s;
  if (!base.local || !(s > 0.0 && s < m_length) || !(std::fabs(d) <= reach))
    return false;
  // The turn from the base is phi(u) = a u + b u^2 (a the curvature there, b half its rate), and
  // the point the integral of the tangent turned by it: the series of cos and sin of phi to the
  // terms that stay above the rounding of doubles within kLocalReach (phi is below 0.01 there for
  // any radius above a metre).
  const double a = base.curvature, b = 0.5 * base.rate;
  const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d;
  const double along = d - 0.5 * (a * a * d3 / 3.0 + a * b * d4 / 2.0 + b * b * d5 / 5.0) + a * a * a * a * d5 / 120.0;
  const double aside = a * d2 / 2.0 + b * d3 / 3.0 - (a * a * a * d4 / 4.0 + 0.6 * a * a * b * d5) / 6.0;
  const double phi = a * d + b * d2, phi2 = phi * phi;
  const double c = 1.0 - phi2 / 2.0 + phi2 * phi2 / 24.0, sn = phi - phi2 * phi / 6.0;
  f.s = s;
  f.dn = base.dn + along * base.cos - aside * base.sin;
  f.de = base.de + along * base.sin + aside * base.cos;
  f.cos = base.cos * c - base.sin * sn;
  f.sin = base.sin * c + base.cos * sn;
  f.azimuth = base.azimuth; // (turned by f.turn)
  f.turn = base.turn + phi;
  f.curvature = a + base.rate * d;
  f.rate = base.rate;
  f.local = true;
  return true;
}

double CGeoSpiralBase::StepRounding(double s, double across) const {
  return 1e-12 + 1e-14 * (std::fabs(s) + std::fabs(across) + (Partial() ? std::fabs(m_l0) : 0.0));
}

bool CGeoSpiralBase::Foot(const geo_nee &p, double tolerance, double from, double &station, double &offset,
                          double &azimuth) {
  // Relative to the start point, as Along gives the alignment: small numbers, whose rounding
  // is far below that of grid coordinates.
  const double pn = p.northing - m_start.Northing(), pe = p.easting - m_start.Easting();
  double s = from;
  // The last frame worked out by the series: steps that end near it take the alignment from it
  // (FrameNear), so that the short steps that settle the foot sum no series.
  Frame base, f;
  for (int i = 0; i < kMaxRefinements; ++i) {
    if (i == 0 || !FrameNear(base, s, f, kLocalReach)) {
      if (!FrameAt(s, tolerance, base))
        return false;
      f = base;
    }
    double ahead, across;
    f.Measure(pn, pe, ahead, across);
    const double curvature = f.curvature;
    // Newton's step on "the point lies on the normal at s": the distance ahead changes by
    // -(1 - curvature * across) a metre of station, which is positive where the distance to
    // the point is least.
    const double slope = 1.0 - curvature * across;
    if (!(slope > kLeastSlope))
      return false; // near the centre of the curve's circle, or beyond it
    const double step = ahead / slope;
    const double rounding = StepRounding(s, across);
    if (std::fabs(step) <= rounding || (i + 1 == kMaxRefinements && std::fabs(step) <= kLastStep)) {
      station = s;
      offset = std::fabs(across) < tolerance ? 0.0 : across;
      azimuth = f.Azimuth();
      return true;
    }
    s += step;
  }
  return false;
}

double CGeoSpiralBase::FootEstimate(const geo_nee &p) {
  const double middle = m_length / 2.0;
  if (!(m_known & kMiddleFrame)) {
    m_known |= kMiddleFrame;
    m_middle = Frame();
    if (!FrameAt(middle, kSeriesTolerance, m_middle))
      m_middle.local = false;
  }
  if (!m_middle.local)
    return middle;
  // Newton's steps as Foot takes them, on the expansion about the middle: over half a spiral it
  // keeps the point to some micrometres on the tightest spirals a road has (far less on most), so
  // that Foot's steps from here are short ones.
  const double pn = p.northing - m_start.Northing(), pe = p.easting - m_start.Easting();
  // From where p lies along the chord from the start to the end (on most spirals a few
  // centimetres from the foot), else from the middle.
  double s = middle, en, ee;
  if (EndFromStart(en, ee)) {
    const double along = m_length * (pn * en + pe * ee) / (en * en + ee * ee);
    if (along > 0.0 && along < m_length)
      s = along;
  }
  for (int i = 0; i < kMaxRefinements; ++i) {
    Frame f;
    if (!FrameNear(m_middle, s, f, m_length))
      return middle;
    double ahead, across;
    f.Measure(pn, pe, ahead, across);
    const double slope = 1.0 - f.curvature * across;
    if (!(slope > kLeastSlope))
      return middle;
    const double step = ahead / slope;
    s += step;
    if (std::fabs(step) <= kEstimateStep * (1.0 + m_length))
      return s > 0.0 && s < m_length ? s : middle;
  }
  return middle;
}

void CGeoSpiralBase::Refine(const geo_nee &p, double tolerance, double &station, double &offset, double &azimuth) {
  // From the middle of the spiral: the same steps whatever the search started from, so the same
  // answer to the last bit (a station a bit apart could fall on the other side of a station
  // where the road changes, as a template that applies within a tolerance of its station).
  // Unless that finds another foot than the search did; then from the search's answer.
  double s, o, a;
  if (Foot(p, tolerance, FootEstimate(p), s, o, a) && std::fabs(s - station) <= kSameFoot + 100.0 * tolerance) {
    station = s;
    offset = o;
    azimuth = a;
    return;
  }
  if (Foot(p, tolerance, station, s, o, a)) {
    station = s;
    offset = o;
    azimuth = a;
  }
}

void CGeoSpiralBase::GridDeltas(CGeoPoint &point, double tolerance, double &outStation, double &outOffset,
                                double &outAzimuth) {
  outStation = outOffset = outAzimuth = geo_null;
  if (m_known == 0 || !Usable() || geo_is_null(tolerance) || !point.Ok2DGrid() || !m_start.Ok2DGrid())
    return;
  const double entry = EntryAzimuth(), exit = ExitAzimuth();
  double en, ee;
  if (geo_is_null(entry) || geo_is_null(exit) || !EndFromStart(en, ee))
    return;
  // Relative to the start point, as Along gives the alignment.
  const geo_nee &p = point.Grid();
  const double pn = p.northing - m_start.Northing(), pe = p.easting - m_start.Easting();
  const double aheadOfStart = pn * m_cosEntry + pe * m_sinEntry;
  const double aheadOfEnd = (pn - en) * m_cosExit + (pe - ee) * m_sinExit;
  if (aheadOfStart >= 0.0 && aheadOfEnd <= 0.0) {
    // Along the spiral: the foot from the middle, as GridDeltas refines it (the same steps
    // whatever was asked before); where those steps find none on the spiral (a point inside
    // the turn near or past the centres of its curvature), the foot within the bracket.
    double s, o, a;
    const double slack = 1e-9 * (1.0 + m_length);
    if ((Foot(p, tolerance, FootEstimate(p), s, o, a) && s >= -slack && s <= m_length + slack) ||
        BracketedFoot(pn, pe, tolerance, 0.0, m_length, s, o, a)) {
      outStation = s;
      outOffset = o;
      outAzimuth = a;
    }
    return;
  }
  bool beyond = aheadOfEnd > 0.0;
  if (aheadOfStart < 0.0 && beyond) {
    // Behind the start's normal and ahead of the end's: the end it lies nearer (beyond as near).
    const double toStart = pn * pn + pe * pe, toEnd = (pn - en) * (pn - en) + (pe - ee) * (pe - ee);
    beyond = !(toStart < toEnd);
  }
  Extension(beyond, pn, pe, outStation, outOffset, outAzimuth);
}

bool CGeoSpiralBase::BracketedFoot(double pn, double pe, double tolerance, double lo, double hi, double &station,
                                   double &offset, double &azimuth) {
  // Each step at least halves the bracket or is a Newton step inside it: the bracket shrinks to
  // the rounding of doubles within some 60 halvings.
  constexpr int kMostSteps = 200;
  double s = (lo + hi) / 2.0;
  for (int i = 0; i < kMostSteps; ++i) {
    double ahead, across, az, curvature;
    if (!Across(pn, pe, s, tolerance, ahead, across, az, curvature))
      return false;
    if (ahead > 0.0)
      lo = s;
    else
      hi = s;
    const double slope = 1.0 - curvature * across;
    double next = (lo + hi) / 2.0;
    if (slope > kLeastSlope && s + ahead / slope > lo && s + ahead / slope < hi)
      next = s + ahead / slope;
    const double rounding = StepRounding(s, across);
    if (ahead == 0.0 || std::fabs(next - s) <= rounding || hi - lo <= rounding) {
      station = s;
      offset = std::fabs(across) < tolerance ? 0.0 : across;
      azimuth = az;
      return true;
    }
    s = next;
  }
  return false;
}

void CGeoSpiralBase::Extension(bool beyond, double pn, double pe, double &station, double &offset,
                               double &azimuth) {
  // The end's point (relative to the start), tangent and the radius of what continues there.
  double an = 0.0, ae = 0.0;
  if (beyond && !EndFromStart(an, ae))
    return;
  const double along = beyond ? ExitAzimuth() : EntryAzimuth();
  const double radius = beyond ? (m_exit ? m_radius2 : m_radius) : (m_exit ? m_radius : m_radius2);
  const double base = beyond ? m_length : 0.0;
  const double ca = beyond ? m_cosExit : m_cosEntry, sa = beyond ? m_sinExit : m_sinEntry;
  const double vn = pn - an, ve = pe - ae;
  const double ahead = vn * ca + ve * sa, across = ve * ca - vn * sa;
  if (radius == geo_straight_radius) {
    station = base + ahead;
    offset = across;
    azimuth = along;
    return;
  }
  // The circle's centre lies to the right of a right turn (turn +1), to the left of a left one.
  // The angle turned from the end's radius to the point's, forward positive: ahead of the end's
  // normal (beyond) it is in (0, pi], behind it (before) in [-pi, 0).
  const double turn = m_direction == geodef_Right ? 1.0 : -1.0;
  const double outward = radius - turn * across; // from the centre along the end's radius
  double psi = std::atan2(ahead, outward);
  if (!beyond && psi > 0.0)
    psi -= 2.0 * geo_pi;
  station = base + radius * psi;
  offset = turn * (radius - std::hypot(ahead, outward));
  azimuth = geo_normalised_bearing(along + turn * psi);
}

CGeoPoint CGeoSpiralBase::LaidEnd(bool exit, const CGeoPoint &start, double azimuth, geodef_Direction direction,
                                  double radius, double length, double radius2) {
  CGeoSpiralBase spiral(exit);
  spiral.SetSpiral(start, azimuth, direction, radius, length, radius2);
  return spiral.EndPt();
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
