/*
 * Computes a circular arc from whichever definition was given and derives the remaining values on
 * demand. The bits of m_known mark each value that was given or already worked out, including
 * those that came out as geo_null, so nothing is derived twice. Points along the arc are found
 * from the centre, by turning the radius line of the start. The entry azimuth and the centre can
 * each be derived from the other, and the bits decide which comes first. Both Set methods replace
 * all the bits, which discards everything derived before.
 */
#include "geometry/CGeoArc.h"

#include <cmath>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"

namespace {

// A set bit means that the member is final until the next Set, not that it holds a usable value.
constexpr uint64_t kEnd = 0x01;
constexpr uint64_t kAzimuth = 0x02;
constexpr uint64_t kLength = 0x04;
constexpr uint64_t kRadius = 0x08;
constexpr uint64_t kGrade = 0x10;
constexpr uint64_t kAngle = 0x20;
constexpr uint64_t kDirection = 0x40;
constexpr uint64_t kCentre = 0x80;

} // namespace

CGeoArc::CGeoArc()
    : m_radius(geo_null), m_azimuth(geo_null), m_length(geo_null), m_angle(geo_null), m_grade(geo_null),
      m_direction(geodef_Right), m_known(0) {}

CGeoArc::CGeoArc(const CGeoPoint &start, const CGeoPoint &end, double radius, double angle, geodef_Direction dir)
    : CGeoArc() {
  Set(start, end, radius, angle, dir);
}

CGeoArc::CGeoArc(const CGeoPoint &start, double azimuth, double radius, double length, geodef_Direction dir,
                 double grade)
    : CGeoArc() {
  Set(start, azimuth, radius, length, dir, grade);
}

CGeoArc::CGeoArc(const CGeoPoint &p1, const CGeoPoint &p2, const CGeoPoint &p3) : CGeoArc() {
  CGeoPoint a1 = p1, a2 = p2, a3 = p3;
  if (!a1.Ok2DGrid() || !a2.Ok2DGrid() || !a3.Ok2DGrid())
    return;
  // The radius follows from the three sides and Heron's area: sides 3, 4 and 5 give s = 6, area 6
  // and radius 60 / 24 = 2.5.
  double a = geo_horz_dist(a1.Grid(), a2.Grid());
  double b = geo_horz_dist(a1.Grid(), a3.Grid());
  double c = geo_horz_dist(a3.Grid(), a2.Grid());
  double s = (a + b + c) / 2.0;
  double area = std::sqrt(s * (s - a) * (s - b) * (s - c));
  // Written as a negation so that a NaN area, from a product rounded below 0, is rejected too.
  if (!(area > 0.0))
    return; // collinear or coincident points: no circle
  double r = a * b * c / (4.0 * area);
  if (!std::isfinite(r))
    return;

  CGeoLine chord(a1, a2);
  double side3 = chord.GridOffset(a3);
  // An arc that bulges to one side of its chord turns towards the other side.
  geodef_Direction dir = side3 >= 0.0 ? geodef_Left : geodef_Right;

  CGeoPoint right, left;
  if (!chord.GridIntersectionPointFromEndpoints(r, r, right, left))
    return;
  // Two circles of this radius pass through p1 and p2. The wanted centre is the one whose distance
  // from p3 comes closer to the radius.
  double dRight = std::fabs(geo_horz_dist(right.Grid(), a3.Grid()) - r);
  double dLeft = std::fabs(geo_horz_dist(left.Grid(), a3.Grid()) - r);
  CGeoPoint &centre = dLeft < dRight ? left : right;

  double delta = geo_grid_divergence(centre.Grid(), a1.Grid(), centre.Grid(), a2.Grid());
  double sideC = chord.GridOffset(centre);
  // When p3 and the centre lie on the same side of the chord, the arc covers more than half the
  // circle. A divergence of 90 degrees then stands for a central angle of 270.
  bool sameSide = (side3 >= 0.0 && sideC >= 0.0) || (side3 < 0.0 && sideC < 0.0);
  if (sameSide && delta < geo_pi)
    delta = geo_two_pi - delta;
  Set(a1, a2, r, delta, dir);
}

void CGeoArc::Set(const CGeoPoint &start, const CGeoPoint &end, double radius, double angle, geodef_Direction dir) {
  m_start = start;
  m_end = end;
  m_radius = radius;
  m_angle = angle;
  m_direction = dir;
  m_known = kEnd | kRadius | kAngle | kDirection;
}

void CGeoArc::Set(const CGeoPoint &start, double azimuth, double radius, double length, geodef_Direction dir,
                  double grade) {
  m_start = start;
  m_end = start;
  // The end begins as a copy of the start with its grid position cleared, so that it stays null,
  // and does not repeat the start, if EndPt cannot compute it.
  m_end.SetGrid(geo_null, geo_null, geo_null);
  m_azimuth = azimuth;
  m_radius = radius;
  m_length = length;
  m_direction = dir;
  m_grade = grade;
  m_known = kAzimuth | kLength | kRadius | kGrade | kDirection;
}

CGeoPoint &CGeoArc::EndPt() {
  if (!(m_known & kEnd)) {
    m_known |= kEnd;
    if ((m_known & kAzimuth) && (m_known & kRadius))
      GridHorzPoint(GridArcLength(), m_end);
  }
  return m_end;
}

// Uses the azimuth when it is known, otherwise the two ends with radius and angle. It must not ask
// for an unknown azimuth, because EntryAzimuth would call back here.
CGeoLine &CGeoArc::CentreToStart() {
  if (m_known & kCentre)
    return m_centreToStart;
  m_known |= kCentre;
  if ((m_known & kAzimuth) && (m_known & kRadius)) {
    double az = EntryAzimuth(), r = Radius();
    if (geo_is_null(az) || geo_is_null(r) || !m_start.Ok2DGrid())
      return m_centreToStart;
    // The centre lies square to the entry tangent, on the side the arc turns to.
    double toCentre = geo_normalised_bearing(m_direction == geodef_Right ? az + geo_half_pi : az - geo_half_pi);
    CGeoPoint centre = CGeoLine(m_start, toCentre, r, 0.0).EndPt();
    m_centreToStart.Set(centre, m_start);
  } else if ((m_known & kEnd) && (m_known & kRadius)) {
    if (geo_is_null(m_radius) || geo_is_null(m_angle) || !m_start.Ok2DGrid() || !m_end.Ok2DGrid())
      return m_centreToStart;
    double b = geo_grid_bearing(m_start.Grid(), m_end.Grid());
    double h = geo_normalised_bearing(m_angle) / 2.0;
    // The entry tangent differs from the chord by half the central angle, and the centre is a
    // right angle from the tangent. For a right turn of 90 degrees with chord bearing 45, 45 + 90
    // - 45 = 90: the arc enters northwards and its centre is due east.
    double toCentre = geo_normalised_bearing(m_direction == geodef_Right ? b + geo_half_pi - h : b - geo_half_pi + h);
    geo_nee c;
    geo_grid_follow(m_start.Grid(), toCentre, m_radius, 0.0, c);
    CGeoPoint centre = m_start;
    centre.SetGrid(c);
    m_centreToStart.Set(centre, m_start);
  }
  return m_centreToStart;
}

// Both Set methods supply the radius, so only an arc that was never set gets geo_null here.
double CGeoArc::Radius() {
  if (!(m_known & kRadius)) {
    m_radius = geo_null;
    m_known |= kRadius;
  }
  return m_radius;
}

double CGeoArc::GridArcLength() {
  if (!(m_known & kLength)) {
    m_length = ((m_known & kRadius) && (m_known & kAngle)) ? geo_arc_angle_to_length(m_angle, m_radius) : geo_null;
    m_known |= kLength;
  }
  return m_length;
}

double CGeoArc::Angle() {
  if (!(m_known & kAngle)) {
    m_angle = ((m_known & kRadius) && (m_known & kLength)) ? geo_arc_length_to_angle(m_length, m_radius) : geo_null;
    m_known |= kAngle;
  }
  return m_angle;
}

geodef_Direction CGeoArc::Direction() {
  if (!(m_known & kDirection)) {
    m_direction = geodef_Right;
    m_known |= kDirection;
  }
  return m_direction;
}

double CGeoArc::Grade() {
  if (!(m_known & kGrade)) {
    m_grade = geo_null;
    if (m_start.Ok3DGrid() && (m_known & kEnd) && m_end.Ok3DGrid()) {
      double len = GridArcLength();
      // The grade is an angle, taken over the plan length along the arc and not over the chord. A
      // length near 0 leaves it null.
      if (!geo_is_null(len) && std::fabs(len) >= geo_equal_tolerance)
        m_grade = std::atan2(m_end.Elevation() - m_start.Elevation(), len);
    }
    m_known |= kGrade;
  }
  return m_grade;
}

double CGeoArc::EntryAzimuth() {
  if (!(m_known & kAzimuth)) {
    // The centre line is found first: without the azimuth it comes from the end and radius.
    CGeoLine &c = CentreToStart();
    double az = geo_null;
    if (c.Ok2DGrid()) {
      double a = c.GridAzimuth();
      // The tangent is square to the radius line. With the centre due east of the start, the line
      // from centre to start has azimuth 270, and a right turn adds 90, which is north.
      az = geo_normalised_bearing(Direction() == geodef_Right ? a + geo_half_pi : a - geo_half_pi);
    }
    m_azimuth = az;
    m_known |= kAzimuth;
  }
  return m_azimuth;
}

double CGeoArc::GridAzimuth(double length) {
  double delta = geo_arc_length_to_angle(length, Radius());
  double az = EntryAzimuth();
  if (geo_is_null(delta) || geo_is_null(az))
    return geo_null;
  return geo_normalised_bearing(Direction() == geodef_Right ? az + delta : az - delta);
}

bool CGeoArc::Ok2DGrid() { return m_start.Ok2DGrid() && EndPt().Ok2DGrid(); }

bool CGeoArc::Ok3DGrid() { return m_start.Ok3DGrid() && EndPt().Ok3DGrid(); }

void CGeoArc::GridHorzPoint(double length, CGeoPoint &out) {
  double delta = geo_arc_length_to_angle(length, Radius());
  if (geo_is_null(delta))
    return;
  CGeoLine &c = CentreToStart();
  double a = c.GridAzimuth();
  if (geo_is_null(a) || !c.StartPt().Ok2DGrid())
    return;
  a = geo_normalised_bearing(Direction() == geodef_Right ? a + delta : a - delta);
  CGeoLine::PolarEnd(c.StartPt(), a, m_radius, 0.0, out);
}

// Finds the point on the arc first, then moves it sideways from a unit line laid along the tangent
// there. Without a tangent azimuth, out keeps the result of the first step.
void CGeoArc::GridHorzOffsetPoint(double length, double offset, CGeoPoint &out) {
  GridHorzPoint(length, out);
  double az = GridAzimuth(length);
  if (geo_is_null(az) || !out.Ok2DGrid())
    return;
  CGeoLine(out, az, 1.0, 0.0).GridHorzOffsetPoint(0.0, offset, out, 0.0);
}

// The angle is measured from the start in the direction of travel, so no arc length is needed.
void CGeoArc::GridHorzPointByAngle(double angle, CGeoPoint &out) {
  CGeoLine &c = CentreToStart();
  double a = c.GridAzimuth();
  if (geo_is_null(a) || geo_is_null(angle) || !c.StartPt().Ok2DGrid())
    return;
  a = geo_normalised_bearing(Direction() == geodef_Right ? a + angle : a - angle);
  geo_nee g;
  geo_grid_follow(c.StartPt().Grid(), a, m_radius, 0.0, g);
  out.SetGrid(g);
}

void CGeoArc::GridDeltas(CGeoPoint &p, double &station, double &offset, double &azimuth) {
  // The point's distance and azimuth from the centre, and the turn from there to the radius
  // line of the start.
  CGeoLine &c = CentreToStart();
  double d, toP;
  c.GridFromStart(p, d, toP);
  double s = c.GridDivergenceClockwise(toP);
  double r = Radius();
  if (geo_is_null(s) || geo_is_null(r)) {
    station = offset = azimuth = geo_null;
    return;
  }
  bool right = Direction() == geodef_Right;
  // From here on s is the turn from the start to the point in the direction of travel, for either
  // direction.
  if (right)
    s = geo_normalised_bearing(geo_two_pi - s); // 2*pi - 0 is the start itself
  double angle = Angle();
  double half = geo_is_null(angle) ? 0.0 : angle / 2.0;
  // The limit lies opposite the middle of the arc. For an angle of 60 degrees it is 210, so a turn
  // of 200 is still ahead, while 350 counts as 10 degrees behind the start: station -17.45 at
  // radius 100.
  station = s > half + geo_pi ? -(geo_two_pi - s) * r : s * r;
  // On a right turn the centre is on the right, so a point nearer to it has a positive offset:
  // radius 100 and distance 97 give 3, and -3 on a left turn.
  offset = right ? r - d : d - r;
  double entry = EntryAzimuth();
  azimuth = geo_is_null(entry) ? geo_null : geo_normalised_bearing(right ? entry + s : entry - s);
}
