/*
 * Answers plan geometry questions about a straight line between two points and constructs points
 * from it. Both Set forms fill the end points; the end-point form leaves the derived values to be
 * worked out on demand, while the polar one stores the azimuth, length and grade it was given. The
 * getters build on one another, from deltas to azimuth and length, then grade, and the station,
 * offset and intersection methods use only those. They share m_known, so code that moves an end
 * point has to clear it, or the getters go on returning the old values.
 */
#include "geometry/CGeoLine.h"

#include <cmath>

#include "foundation/GeoConstants.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/GeoFunctions.h"

namespace {

// One bit of m_known for each cached member. A set bit means the member holds the final answer,
// which may be geo_null, so a failed computation is not repeated.
constexpr uint64_t kHDistance = 0x01;
constexpr uint64_t kGrade = 0x02;
constexpr uint64_t kAzimuth = 0x04;
constexpr uint64_t kVDistance = 0x08;
constexpr uint64_t kDeltaNorth = 0x10;
constexpr uint64_t kDeltaEast = 0x20;

} // namespace

CGeoLine::CGeoLine()
    : m_azimuth(geo_null), m_hDistance(geo_null), m_grade(geo_null), m_vDistance(geo_null), m_deltaNorth(geo_null),
      m_deltaEast(geo_null), m_known(0) {}

CGeoLine::CGeoLine(const geo_nee &a, const geo_nee &b) : CGeoLine() { Set(CGeoPoint(a), CGeoPoint(b)); }

CGeoLine::CGeoLine(const CGeoPoint &a, const CGeoPoint &b) : CGeoLine() { Set(a, b); }

CGeoLine::CGeoLine(const CGeoPoint &start, double azimuth, double hDistance, double grade) : CGeoLine() {
  Set(start, azimuth, hDistance, grade);
}

void CGeoLine::Set(const CGeoPoint &a, const CGeoPoint &b) {
  m_start = a;
  m_end = b;
  m_known = 0;
}

namespace {

// A negative distance turns the line round.
void TurnForward(double &azimuth, double &hDistance, double &grade) {
  // For example -10 at azimuth 0 and grade 0.1 becomes 10 at azimuth pi and grade -0.1, which
  // reaches the same end at the same elevation. A null grade is skipped so that it stays
  // recognisable as unknown.
  if (hDistance < 0.0) {
    hDistance = -hDistance;
    azimuth = geo_normalised_bearing(azimuth + geo_pi);
    if (!geo_is_null(grade))
      grade = -grade;
  }
}

} // namespace

// The angles and distance come by value, so turning them round here does not reach the caller.
// From N 100, E 200, azimuth pi/2 and distance 10 give N 100, E 210.
void CGeoLine::PolarEnd(const CGeoPoint &start, double azimuth, double hDistance, double grade, CGeoPoint &out) {
  TurnForward(azimuth, hDistance, grade);
  out = start;
  if (out.Ok2DGrid()) {
    double z = out.Elevation();
    double rise = geo_is_null(grade) ? 0.0 : hDistance * std::tan(grade);
    out.SetGrid(out.Northing() + hDistance * std::cos(azimuth), out.Easting() + hDistance * std::sin(azimuth),
                geo_is_null(z) ? geo_null : z + rise);
  } else {
    out.SetGrid(geo_null, geo_null, geo_null);
  }
}

void CGeoLine::Set(const CGeoPoint &start, double azimuth, double hDistance, double grade) {
  m_start = start;
  PolarEnd(start, azimuth, hDistance, grade, m_end);
  // PolarEnd turned only its own copies, so the values are turned again before they are cached;
  // otherwise a negative distance would be kept as the length.
  TurnForward(azimuth, hDistance, grade);
  m_azimuth = geo_normalised_bearing(azimuth);
  m_hDistance = hDistance;
  m_grade = grade;
  // The deltas and the vertical distance stay unmarked and come from the points when asked for. A
  // null grade is cached as null, so GeoidGrade answers unknown although the end took the start's
  // elevation.
  m_known = kHDistance | kGrade | kAzimuth;
}

// The grade must be a known angle, because its cosine is taken before Set can treat a null as
// level. A slope distance of 10 at pi/3 gives 5 in plan.
void CGeoLine::SetSlope(const CGeoPoint &start, double azimuth, double slopeDistance, double grade) {
  Set(start, azimuth, std::cos(grade) * slopeDistance, grade);
}

bool CGeoLine::Ok2DGrid() { return m_start.Ok2DGrid() && m_end.Ok2DGrid(); }

bool CGeoLine::Ok3DGrid() { return m_start.Ok3DGrid() && m_end.Ok3DGrid(); }

double CGeoLine::GridDeltaNorth() {
  if (!(m_known & kDeltaNorth)) {
    m_deltaNorth = Ok2DGrid() ? m_end.Northing() - m_start.Northing() : geo_null;
    m_known |= kDeltaNorth;
  }
  return m_deltaNorth;
}

double CGeoLine::GridDeltaEast() {
  if (!(m_known & kDeltaEast)) {
    m_deltaEast = Ok2DGrid() ? m_end.Easting() - m_start.Easting() : geo_null;
    m_known |= kDeltaEast;
  }
  return m_deltaEast;
}

double CGeoLine::GridAzimuth() {
  if (!(m_known & kAzimuth)) {
    double dn = GridDeltaNorth(), de = GridDeltaEast();
    // East goes first in atan2, so the angle runs clockwise from north: dn 0 and de 1 give pi/2.
    // Coincident points give atan2(0, 0), which is 0, so their azimuth counts as known.
    m_azimuth = (geo_is_null(dn) || geo_is_null(de)) ? geo_null : geo_normalised_bearing(std::atan2(de, dn));
    m_known |= kAzimuth;
  }
  return m_azimuth;
}

double CGeoLine::GridHDistance() {
  if (!(m_known & kHDistance)) {
    double dn = GridDeltaNorth(), de = GridDeltaEast();
    m_hDistance = (geo_is_null(dn) || geo_is_null(de)) ? geo_null : std::sqrt(dn * dn + de * de);
    m_known |= kHDistance;
  }
  return m_hDistance;
}

double CGeoLine::GeoidVDistance() {
  if (!(m_known & kVDistance)) {
    double zs = m_start.Elevation(), ze = m_end.Elevation();
    m_vDistance = (geo_is_null(zs) || geo_is_null(ze)) ? geo_null : ze - zs;
    m_known |= kVDistance;
  }
  return m_vDistance;
}

double CGeoLine::GridSlopeDistance() {
  double h = GridHDistance(), v = GeoidVDistance();
  if (geo_is_null(h) || geo_is_null(v))
    return geo_null;
  return std::sqrt(h * h + v * v);
}

double CGeoLine::GeoidGrade() {
  if (!(m_known & kGrade)) {
    m_grade = geo_null;
    if (Ok3DGrid()) {
      double h = GridHDistance(), v = GeoidVDistance();
      // With almost no plan length the quotient v / h is unusable, so the line is either level or
      // exactly vertical. GridSlopePoint compares with these same constants to recognise a
      // vertical line.
      if (h < geo_vertical_tolerance)
        m_grade = std::fabs(v) < geo_vertical_tolerance ? 0.0 : (v > 0.0 ? geo_half_pi : -geo_half_pi);
      else
        m_grade = std::atan(v / h);
    }
    m_known |= kGrade;
  }
  return m_grade;
}

double CGeoLine::GridDivergence(double azimuth) { return geo_grid_divergence(GridAzimuth(), azimuth); }

double CGeoLine::GridDivergence(CGeoLine &other) { return GridDivergence(other.GridAzimuth()); }

double CGeoLine::GridDivergenceClockwise(double azimuth) {
  double a = GridAzimuth();
  if (geo_is_null(a) || geo_is_null(azimuth))
    return geo_null;
  // A line at 0.5 measured from azimuth 1.0 gives -0.5, normalised to 2*pi - 0.5.
  return geo_normalised_bearing(a - azimuth);
}

double CGeoLine::GridDivergenceClockwise(CGeoLine &other) { return GridDivergenceClockwise(other.GridAzimuth()); }

bool CGeoLine::GridFromStart(CGeoPoint &p, double &distance, double &azimuth) {
  // Set to null first because GridStation and GridOffset ignore the return value and test the
  // distance instead.
  distance = azimuth = geo_null;
  if (!m_start.Ok2DGrid() || !p.Ok2DGrid())
    return false;
  double dn = p.Northing() - m_start.Northing(), de = p.Easting() - m_start.Easting();
  if (geo_is_null(dn) || geo_is_null(de))
    return false;
  distance = std::sqrt(dn * dn + de * de);
  azimuth = geo_normalised_bearing(std::atan2(de, dn));
  return true;
}

double CGeoLine::GridStation(CGeoPoint &p) {
  double d, toP;
  GridFromStart(p, d, toP);
  double div = GridDivergence(toP);
  if (geo_is_null(d) || geo_is_null(div))
    return geo_null;
  // The projection of p onto the line. The cosine is the same for either side, so the unsigned
  // angle is enough, and beyond pi/2 it turns negative for a point behind the start.
  return d * std::cos(div);
}

double CGeoLine::GridOffset(CGeoPoint &p) {
  double d, toP;
  GridFromStart(p, d, toP);
  double theta = GridDivergenceClockwise(toP);
  if (geo_is_null(d) || geo_is_null(theta))
    return geo_null;
  if (theta > geo_pi)
    theta -= geo_two_pi;
  // For a line due north and p 5 to the east, theta is 3*pi/2, folded to -pi/2, and the result is
  // +5, to the right.
  return -std::sin(theta) * d;
}

void CGeoLine::GridHorzPoint(double station, CGeoPoint &out) {
  out = m_start;
  double az = GridAzimuth(), h = GridHDistance();
  if (geo_is_null(az) || geo_is_null(h) || geo_is_null(station))
    return;
  double grade = GeoidGrade();
  if (station > 0.0) {
    PolarEnd(m_start, az, station, grade, out);
  } else {
    // Behind the start the direction and the grade are both reversed: station -5 on a line rising
    // north at 0.1 lies 5 to the south and 5 * tan(0.1) lower.
    PolarEnd(m_start, geo_normalised_bearing(az - geo_pi), -station, geo_is_null(grade) ? grade : -grade, out);
  }
}

// With an unknown length the halved value means nothing, but GridHorzPoint tests the length itself
// and gives the start.
void CGeoLine::MidPt(CGeoPoint &out) { GridHorzPoint(GridHDistance() / 2.0, out); }

void CGeoLine::GridHorzOffsetPoint(double station, double offset, CGeoPoint &out, double crossGrade) {
  GridHorzPoint(station, out);
  double az = GridAzimuth();
  if (geo_is_null(offset) || geo_is_null(az) || !out.Ok2DGrid())
    return;
  CGeoPoint base = out;
  // A negative offset is turned round inside PolarEnd, together with the cross grade: -2 at 0.1
  // goes 2 to the left and falls by 2 * tan(0.1).
  PolarEnd(base, geo_normalised_bearing(az + geo_half_pi), offset, crossGrade, out);
}

void CGeoLine::GridSlopePoint(double slopeDistance, CGeoPoint &out) {
  double g = GeoidGrade();
  if (geo_is_null(g)) {
    // Without a grade the slope distance is used as a plan distance.
    GridHorzPoint(slopeDistance, out);
  } else if (g == geo_half_pi || g == -geo_half_pi) {
    // A vertical line has no plan direction to follow, so the whole distance goes into the
    // elevation, up or down by the sign of the grade.
    out = m_start;
    out.SetGrid(m_start.Northing(), m_start.Easting(), m_start.Elevation() + (g > 0.0 ? slopeDistance : -slopeDistance));
  } else {
    GridHorzPoint(std::cos(g) * slopeDistance, out);
  }
}

bool CGeoLine::GridIntersectionPointFromEndpoints(double r1, double r2, CGeoPoint &right, CGeoPoint &left) {
  right = m_start;
  left = m_end;
  double l = GridHDistance();
  double az = GridAzimuth();
  if (geo_is_null(l) || geo_is_null(az) || geo_is_null(r1) || geo_is_null(r2))
    return false;
  if (l > r1 + r2)
    return false;
  if (r1 + r2 == l) {
    GridHorzOffsetPoint(r1, 0.0, right, 0.0);
    left = right;
    return true;
  }
  if (r1 == 0.0 || r2 == 0.0 || l == 0.0)
    return false;
  // The law of cosines gives the angle at the start between the line and a crossing. With l 5, r1
  // 3 and r2 4 the cosine is 18 / 30 = 0.6, so the crossings lie 1.8 along the line and 2.4 to
  // either side.
  double c = (l * l + r1 * r1 - r2 * r2) / (2.0 * r1 * l);
  // One circle inside the other has no crossing; a cosine a rounding step beyond +-1 still
  // denotes the touching point.
  if (!(std::fabs(c) <= 1.0 + 1e-12))
    return false;
  double alpha = std::acos(c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c));
  right = CGeoLine(m_start, geo_normalised_bearing(az + alpha), r1, 0.0).EndPt();
  left = CGeoLine(m_start, geo_normalised_bearing(az - alpha), r1, 0.0).EndPt();
  return true;
}

unsigned short CGeoLine::Intersection(CGeoLine &other, double &station, CGeoPoint &point, double tol) {
  double a = GridOffset(other.m_start);
  double b = GridOffset(other.m_end);
  double c = other.GridOffset(m_start);
  double d = other.GridOffset(m_end);
  if (geo_is_null(a) || geo_is_null(b) || geo_is_null(c) || geo_is_null(d))
    return 0;
  // Both ends of other lie on the same side of this line, farther off than tol, so the two cannot
  // meet. The next test is the same with the lines exchanged.
  if ((a < -tol && b < -tol) || (a > tol && b > tol))
    return 0;
  if ((c < -tol && d < -tol) || (c > tol && d > tol))
    return 0;

  double s1 = GridStation(other.m_start);
  double s2 = GridStation(other.m_end);
  double l = GridHDistance();
  unsigned short touch =
      (std::fabs(a) < tol || std::fabs(b) < tol || std::fabs(c) < tol || std::fabs(d) < tol) ? GEOLINE_TOUCH : 0;

  // Collinear; with a tolerance of 0 lines lying exactly on each other count as collinear too
  // (the crossing formula has no answer for them).
  bool collinear = (std::fabs(a) < tol && std::fabs(b) < tol) || (std::fabs(c) < tol && std::fabs(d) < tol) ||
                   std::fabs(a) + std::fabs(b) == 0.0;
  if (collinear) {
    unsigned short result = GEOLINE_COLLINEAR | touch;
    if ((s1 > l + tol && s2 > l + tol) || (s1 < -tol && s2 < -tol))
      return 0;
    // Other lies wholly within this line: its end with the larger station is reported, without
    // GEOLINE_CROSS. On a line of length 10, an overlap from 2 to 6 gives station 6.
    if (s1 > -tol && s1 < l + tol && s2 > -tol && s2 < l + tol) {
      double s = s1 > s2 ? s1 : s2;
      if (s > l - tol) {
        point = m_end;
        station = l;
      } else if (s < tol) {
        point = m_start;
        station = 0.0;
      } else {
        GridHorzPoint(s, point);
        station = s;
      }
      return result;
    }
    // Other reaches past an end, so that end is the answer, and the far end wins if it passes
    // both. An overlap from 4 to 15 on a length of 10 gives station 10.
    if (s1 > l + tol || s2 > l + tol) {
      point = m_end;
      station = l;
    } else if (s1 < -tol || s2 < -tol) {
      point = m_start;
      station = 0.0;
    } else {
      return 0;
    }
    return result | GEOLINE_CROSS;
  }

  // Interpolates between the stations of other's ends in proportion to their offsets: s1 2, s2 8,
  // a -1 and b 2 give 2 + 1 * 6 / 3 = 4. Two zero offsets were taken as collinear above, so the
  // divisor is not 0.
  double s = s1 + std::fabs(a) * (s2 - s1) / (std::fabs(b) + std::fabs(a));
  if (s < -tol || s > l + tol)
    return 0;
  // A crossing within tol of an end takes that end point itself, so the coordinates match it
  // exactly instead of being recomputed.
  if (s > l - tol) {
    point = m_end;
    station = l;
  } else if (s < tol) {
    point = m_start;
    station = 0.0;
  } else {
    GridHorzPoint(s, point);
    station = s;
  }
  return GEOLINE_CROSS | touch;
}

void CGeoLine::GridTransform(CGeo7PTrans &t) {
  m_start.GridTransform(t);
  m_end.GridTransform(t);
  // The cached values describe the line before the move, so they are dropped here as in Set.
  m_known = 0;
}

void CGeoLine::GridUntransform(CGeo7PTrans &t) {
  m_start.GridUntransform(t);
  m_end.GridUntransform(t);
  m_known = 0;
}
