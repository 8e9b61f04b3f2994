// Plane geometry on grid coordinates. Plane formulas take easting as x and northing as y;
// bearings are azimuths, atan2(dE, dN).
#include "geometry/GeoFunctions.h"

#include <cmath>

#include "foundation/GeoConstants.h"

namespace {

// Denominator used for a zero northing difference in the crossing test.
constexpr double kFlatEdge = 1e-8;
// Grade ratio reported for a vertical gradient.
constexpr double kVerticalGrade = 2e100;

} // namespace

// ---------------------------------------------------------------------------------------------
// Bearings and observations.

double geo_normalised_bearing(double a) {
  // Null and angles beyond 100 radians either way come back unchanged, so a result can lie outside
  // [0, 2*pi). The bound also keeps the loops below to about 16 turns.
  if (geo_is_null(a) || a > 100.0 || a < -100.0)
    return a;
  while (a >= geo_two_pi)
    a -= geo_two_pi;
  while (a < 0.0)
    a += geo_two_pi;
  // A tiny negative angle plus 2*pi rounds to 2*pi itself: keep the result inside [0, 2*pi).
  if (a >= geo_two_pi)
    a = 0.0;
  return a;
}

geo_hvd &geo_normalise_obs(geo_hvd &o) {
  // A vertical angle past pi is a reading with the instrument turned over. Folding it back needs
  // half a turn on the horizontal: vertical 270 and horizontal 10 degrees become 90 and 190. The
  // observation is changed in place.
  if (!geo_is_null(o.vertical) && o.vertical > geo_pi) {
    o.vertical = geo_two_pi - o.vertical;
    if (!geo_is_null(o.horizontal))
      o.horizontal = geo_normalised_bearing(o.horizontal + geo_pi);
  }
  return o;
}

double geo_grid_bearing(geo_nee const &a, geo_nee const &b) {
  // Due west gives atan2(-1, 0) = -pi/2, normalised to 3*pi/2. Coincident points give 0.
  return geo_normalised_bearing(std::atan2(b.easting - a.easting, b.northing - a.northing));
}

double geo_grid_divergence(double a1, double a2) {
  if (geo_is_null(a1) || geo_is_null(a2))
    return geo_null;
  // The smaller angle between two directions, in [0, pi] for ordinary angles and the same in
  // either order: 350 and 10 degrees differ by 340, folded to 20.
  double d = geo_normalised_bearing(a1 - a2);
  return d <= geo_pi ? d : geo_two_pi - d;
}

double geo_grid_divergence(geo_nee const &a, geo_nee const &b, geo_nee const &c, geo_nee const &d) {
  // Direction counts: two parallel lines given in opposite senses diverge by pi, not 0.
  return geo_grid_divergence(geo_grid_bearing(a, b), geo_grid_bearing(c, d));
}

double geo_bisected_bearing(double a1, double a2) {
  // Takes half of the signed shorter turn from a1 to a2, which a plain average would miss across
  // north: 350 and 10 degrees give a turn of 20 and the bisector 0. For exactly opposite bearings
  // the turn stays +pi, so the result is a quarter turn clockwise from a1.
  double d = geo_normalised_bearing(a2 - a1);
  if (d > geo_pi)
    d -= geo_two_pi;
  return geo_normalised_bearing(a1 + d / 2.0);
}

void geo_reduce_obs(geo_hvd const &o, geo_nee const &station, double hi, geo_nee &out, double scale) {
  // Nulled first, so an incomplete observation leaves no position behind. `out` must therefore be
  // a different object from `station`.
  out.northing = out.easting = out.elevation = geo_null;
  if (geo_is_null(o.horizontal) || geo_is_null(o.vertical) || geo_is_null(o.distance))
    return;
  // The vertical angle counts from the zenith, so sine gives the horizontal part and cosine the
  // rise: 100 m at 60 degrees is 86.60 m across and 50 m up. The scale applies to the horizontal
  // part only.
  double h = o.distance * std::sin(o.vertical) * scale;
  out.northing = station.northing + h * std::cos(o.horizontal);
  out.easting = station.easting + h * std::sin(o.horizontal);
  out.elevation = station.elevation + hi + o.distance * std::cos(o.vertical);
}

void geo_calc_obs(geo_nee const &station, double hi, geo_nee const &target, double th, geo_hvd &out, double scale) {
  // Here a null input leaves `out` as it was, unlike geo_reduce_obs, which nulls it.
  if (geo_is_null(station.northing) || geo_is_null(station.easting) || geo_is_null(station.elevation) ||
      geo_is_null(target.northing) || geo_is_null(target.easting) || geo_is_null(target.elevation) || geo_is_null(hi))
    return;
  double dn = target.northing - station.northing;
  double de = target.easting - station.easting;
  out.horizontal = geo_normalised_bearing(std::atan2(de, dn));
  // geo_reduce_obs also multiplies by its scale, so reversing one function with the other takes
  // the reciprocal.
  double h = std::sqrt(dn * dn + de * de) * scale;
  double dz = target.elevation + th - station.elevation - hi;
  // Turns the elevation angle into a zenith angle: level is pi/2, and 50 m up over 86.60 m across
  // is 90 - 30 = 60 degrees.
  out.vertical = geo_normalised_bearing(geo_half_pi - std::atan2(dz, h));
  out.distance = std::sqrt(h * h + dz * dz);
}

// ---------------------------------------------------------------------------------------------
// Distances, equality and gradients.

double geo_horz_dist(geo_nee const &a, geo_nee const &b) { return std::sqrt(geo_horz_distSq(a, b)); }

double geo_horz_distSq(geo_nee const &a, geo_nee const &b) {
  double dn = a.northing - b.northing;
  double de = a.easting - b.easting;
  return dn * dn + de * de;
}

double geo_slope_dist(geo_nee const &a, geo_nee const &b) {
  double dz = a.elevation - b.elevation;
  return std::sqrt(geo_horz_distSq(a, b) + dz * dz);
}

// Signed from a to b, positive when b is higher; the gradients below depend on this sign.
double geo_vert_dist(geo_nee const &a, geo_nee const &b) { return b.elevation - a.elevation; }

int nee_equal(geo_nee const &a, geo_nee const &b) {
  // Tests each axis on its own, so the tolerance is a box around the point and not a sphere.
  return std::fabs(a.northing - b.northing) < geo_equal_tolerance &&
                 std::fabs(a.easting - b.easting) < geo_equal_tolerance &&
                 std::fabs(a.elevation - b.elevation) < geo_equal_tolerance
             ? 1
             : 0;
}

int llh_equal(geo_llh const &a, geo_llh const &b) {
  // The earth-centred conversion refuses latitude, longitude and height all exactly 0. That
  // triple is still a position (on the equator at the prime meridian), so it is compared as
  // the point it denotes rather than as an unwritten vector.
  geo_vector va{geo_wgs84_a, 0.0, 0.0};
  geo_vector vb{geo_wgs84_a, 0.0, 0.0};
  _llh2xyz(&a, &va);
  _llh2xyz(&b, &vb);
  // Comparing points in space makes longitudes of 180 and -180 degrees equal, which comparing the
  // angles would not.
  return geo_vector_length(va, vb) < geo_equal_tolerance ? 1 : 0;
}

bool geo_dist_equal(double a, double b) {
  // Two nulls count as equal, so two unset distances match.
  if (geo_is_null(a) && geo_is_null(b))
    return true;
  return std::fabs(a - b) < geo_equal_tolerance;
}

double geo_gradient(geo_nee const &a, geo_nee const &b) {
  // Returns an angle, where geo_gradient2 returns a ratio: a rise of 1 in 10 is 0.0997 here and
  // 0.1 there. Below the horizontal tolerance the division is avoided and only the sign of the
  // rise counts; no rise at all takes the negative branch.
  double h = geo_horz_dist(a, b);
  double v = geo_vert_dist(a, b);
  if (h >= geo_vertical_tolerance)
    return std::atan(v / h);
  return v > 0.0 ? geo_half_pi : -geo_half_pi;
}

double geo_gradient2(geo_nee const &a, geo_nee const &b) {
  double h = geo_horz_dist(a, b);
  double v = geo_vert_dist(a, b);
  if (h >= geo_vertical_tolerance)
    return v / h;
  return v > 0.0 ? kVerticalGrade : -kVerticalGrade;
}

void geo_grid_centroid(geo_nee const &a, geo_nee const &b, geo_nee &out) {
  // `out` is cleared before the inputs are read, so it must not be a or b. A missing elevation on
  // either side leaves only the elevation null.
  out.northing = out.easting = out.elevation = geo_null;
  if (geo_is_null(a.northing) || geo_is_null(a.easting) || geo_is_null(b.northing) || geo_is_null(b.easting))
    return;
  out.northing = (a.northing + b.northing) / 2.0;
  out.easting = (a.easting + b.easting) / 2.0;
  if (!geo_is_null(a.elevation) && !geo_is_null(b.elevation))
    out.elevation = (a.elevation + b.elevation) / 2.0;
}

// ---------------------------------------------------------------------------------------------
// Points along a bearing.

void geo_grid_follow(geo_nee const &p, double az, double h, double va, geo_nee &out) {
  // Copying p first supplies the elevation that is kept when the gradient is exactly vertical,
  // where the tangent has no usable value. `out` may be p itself, as each coordinate is computed
  // from its own old value.
  out = p;
  out.northing = p.northing + h * std::cos(az);
  out.easting = p.easting + h * std::sin(az);
  if (va != geo_half_pi && va != -geo_half_pi)
    out.elevation = p.elevation + h * std::tan(va);
}

void geo_grid_follow2(geo_nee const &p, double az, double h, double g, geo_nee &out) {
  out = p;
  out.northing = p.northing + h * std::cos(az);
  out.easting = p.easting + h * std::sin(az);
  // `g` is a ratio, rise over horizontal distance. A zero grade leaves the elevation untouched, so
  // a null one stays null.
  if (g != 0.0)
    out.elevation = p.elevation + h * g;
}

void geo_grid_follow3(geo_nee const &p, double az, double h, double dz, geo_nee &out) {
  out.northing = p.northing + h * std::cos(az);
  out.easting = p.easting + h * std::sin(az);
  // `dz` is the rise itself, independent of the distance followed.
  out.elevation = p.elevation + dz;
}

// ---------------------------------------------------------------------------------------------
// Polygons, lines and crossings.

namespace {

// One step of the crossing test (a ray towards increasing easting): true when the edge from
// vertex i to vertex j crosses the ray from p.
bool edge_crosses_ray(geo_nee const &vi, geo_nee const &vj, geo_nee const &p) {
  double d = vj.northing - vi.northing;
  if (vi.northing == vj.northing)
    d = kFlatEdge;
  // Each span includes its lower end and excludes its upper one, so a ray through a vertex shared
  // by a rising pair of edges counts once. A horizontal edge satisfies neither test.
  bool spans = (vi.northing <= p.northing && p.northing < vj.northing) ||
               (vj.northing <= p.northing && p.northing < vi.northing);
  // Interpolates the edge's easting at p's northing. In a square from 0 to 10 with p at easting 3,
  // the right edge (10) counts and the left edge (0) does not: one crossing, so inside.
  return spans && vi.easting + (vj.easting - vi.easting) * (p.northing - vi.northing) / d > p.easting;
}

} // namespace

int geo_point_in_poly(int n, geo_nee const *poly, geo_nee const *p) {
  int result = 0;
  // `j` trails `i` and starts at the last vertex, so the ring closes without repeating its first
  // point. With n = 0 nothing is read and the result is 0.
  for (int i = 0, j = n - 1; i < n; j = i++) {
    if (poly[i].easting == p->easting && poly[i].northing == p->northing)
      return 1;
    // Each crossing flips the result, so an odd count means inside. Away from vertices, boundary
    // points follow the crossing rule: in a square, the left edge is inside and the right edge
    // outside.
    if (edge_crosses_ray(poly[i], poly[j], *p))
      result ^= 1;
  }
  return result;
}

int geo_point_in_poly_2(int n, geo_nee const *poly, geo_nee const *p, double tol) {
  int result = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    // The tolerance band is tested before parity, so a point within it counts as inside from
    // either side of the boundary.
    if (geo_point_on_line(poly[i], poly[j], *p, tol))
      return 1;
    if (edge_crosses_ray(poly[i], poly[j], *p))
      result ^= 1;
  }
  return result;
}

int geo_point_on_line(geo_nee const &a, geo_nee const &b, geo_nee const &p, double tol) {
  // Resolves a-p into parts along and across a-b, using the angle between them. For b 100 m north
  // of a, and p 50 m north and 0.02 m east, these are 50 and 0.02, a hit at tolerance 0.05. The
  // ends are extended by the tolerance.
  double theta = geo_normalised_bearing(geo_grid_bearing(a, b) - geo_grid_bearing(a, p));
  if (theta > geo_pi)
    theta = geo_two_pi - theta;
  double ap = geo_horz_dist(a, p);
  double along = std::cos(theta) * ap;
  if (along < -tol || along > geo_horz_dist(a, b) + tol)
    return 0;
  return std::fabs(std::sin(theta)) * ap <= tol ? 1 : 0;
}

int geo_point_on_polyline(int n, geo_nee const *v, geo_nee const *p, double tol) {
  for (int i = 0; i < n; ++i) {
    geo_nee const &vi = v[i];
    // The index wraps, so the edge from the last vertex back to the first is tested too.
    geo_nee const &vk = v[(i + 1) % n];
    if ((vi.northing == p->northing && vi.easting == p->easting) ||
        (vk.northing == p->northing && vk.easting == p->easting))
      return 1;
    double l2 = geo_horz_distSq(vi, vk);
    if (l2 == 0.0)
      continue; // a zero-length edge matches only through its vertex
    double a = geo_horz_distSq(*p, vi);
    double c = geo_horz_distSq(*p, vk);
    // Twice the area of the triangle p-vi-vk; divided by the edge length it is the distance from p
    // to the line.
    double cross = (vi.easting - p->easting) * (vk.northing - p->northing) -
                   (vi.northing - p->northing) * (vk.easting - p->easting);
    double dist = std::fabs(cross) / std::sqrt(l2);
    // Limits hits to the stretch between the ends; the added tol * tol admits points just off an
    // end. With a 100 m edge, tol 0.1 and p 0.05 m sideways from vi, the far distance squared is
    // 10000.0025, below 10000.01.
    double band = l2 + tol * tol;
    if (dist < tol && a < band && c < band)
      return 1;
  }
  return 0;
}

namespace {

// True when p lies strictly on the positive side of the line x -> y.
bool side(geo_nee const &p, geo_nee const &x, geo_nee const &y) {
  // Positive is to the right of x -> y, such as east of a line running north. A point on the line
  // gives 0 and so counts with the left.
  return (y.easting - x.easting) * (x.northing - p.northing) - (y.northing - x.northing) * (x.easting - p.easting) > 0.0;
}

bool near_north_south(double t) {
  // Directions where the tangent grows without bound; the angle is expected already normalised to
  // [0, 2*pi).
  return std::fabs(t - geo_half_pi) < geo_angle_tolerance || std::fabs(t - 3.0 * geo_half_pi) < geo_angle_tolerance;
}

} // namespace

int geo_lines_cross(geo_nee const &a, geo_nee const &b, geo_nee const &c, geo_nee const &d) {
  // The ends of each segment must lie on different sides of the other. Collinear segments give 0
  // even when they overlap, since every side test is false.
  return side(c, a, b) != side(d, a, b) && side(a, c, d) != side(b, c, d) ? 1 : 0;
}

int geo_grid_bb_intersect(geo_nee const &p1, geo_nee const &p2, double az1, double az2, geo_nee &out) {
  // Cleared before p1 and p2 are read, so `out` must be neither of them.
  out.northing = out.easting = out.elevation = geo_null;
  // Mathematical angles, anticlockwise from the easting axis.
  double t1 = geo_normalised_bearing(geo_half_pi - az1);
  double t2 = geo_normalised_bearing(geo_half_pi - az2);
  double div = geo_grid_divergence(t1, t2);
  // Parallel lines diverge by 0 or pi and have no single meeting point; rejecting them also keeps
  // m2 - m1 below away from zero.
  if (div < geo_angle_tolerance || std::fabs(div - geo_pi) < geo_angle_tolerance)
    return 0;

  double x, y;
  // A north-south line fixes the easting by itself, and the northing comes from the other line's
  // slope.
  if (near_north_south(t1)) {
    x = p1.easting;
    y = p2.northing + std::tan(t2) * (p1.easting - p2.easting);
  } else if (near_north_south(t2)) {
    x = p2.easting;
    y = p1.northing + std::tan(t1) * (p2.easting - p1.easting);
  } else {
    // Both lines in slope form, solved together. From (0, 0) at azimuth 45 and easting 10,
    // northing 0 at azimuth 315 degrees, the slopes are 1 and -1, and the crossing is at 5, 5.
    double m1 = std::tan(t1);
    double m2 = std::tan(t2);
    x = (p1.northing - p1.easting * m1 + p2.easting * m2 - p2.northing) / (m2 - m1);
    y = (-p1.easting * m1 * m2 + p1.northing * m2 + m1 * p2.easting * m2 - p2.northing * m1) / (m2 - m1);
  }

  // The meeting point must lie ahead of both starts, unless it is one of them.
  double u1 = std::atan2(y - p1.northing, x - p1.easting);
  double u2 = std::atan2(y - p2.northing, x - p2.easting);
  // A point ahead diverges by about 0 and one behind by about pi, so the half-pi limit absorbs
  // rounding. At a start itself the direction is mere rounding noise, hence the exemption, which
  // accepts the point whichever start it matches.
  if (geo_grid_divergence(t1, u1) > geo_half_pi || geo_grid_divergence(t2, u2) > geo_half_pi) {
    bool atP1 = std::fabs(x - p1.easting) < geo_angle_tolerance && std::fabs(y - p1.northing) < geo_angle_tolerance;
    bool atP2 = std::fabs(x - p2.easting) < geo_angle_tolerance && std::fabs(y - p2.northing) < geo_angle_tolerance;
    if (!atP1 && !atP2)
      return 0;
  }
  // Only the plane position is solved; the elevation stays null on success.
  out.northing = y;
  out.easting = x;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Circular arcs and clothoids.

double geo_arc_angle_to_length(double angle, double radius) {
  if (geo_is_null(angle) || geo_is_null(radius))
    return geo_null;
  return angle * radius;
}

double geo_arc_length_to_angle(double length, double radius) {
  // A radius near zero gives null instead of a huge quotient. A negative radius keeps its sign: 50
  // / -200 = -0.25.
  if (geo_is_null(length) || geo_is_null(radius) || std::fabs(radius) < geo_equal_tolerance)
    return geo_null;
  return length / radius;
}

double geo_arc_to_chord(double radius, double dev) {
  if (geo_is_null(radius) || radius == geo_straight_radius || geo_is_null(dev))
    return geo_null;
  if (radius <= dev)
    return 2.0 * radius;
  double e = 2.0 * radius * dev - dev * dev;
  return e < 0.0 ? e : std::sqrt(e);
}

// The angle turned after length l, in radians. With b = 2 * 200 * 50 = 20000 and l = 50 it is
// 0.125, the same as 50 / (2 * 200).
double geo_spiral_deflection(double l, double b) { return l < 0.0 ? 0.0 : l * l / b; }

void geo_spiral_deltas(double l, double b, double tol, double &x, double &y) {
  // The square of the deflection l * l / b, the factor between successive terms of both series.
  // They integrate the cosine (x) and sine (y) of the deflection along the curve.
  double g = (l * l * l * l) / (b * b);

  bool xDone = false;
  double term = l;
  x = l;
  double sign = -1.0;
  for (int i = 2; i <= 18; i += 2) {
    // Builds the factorial step by step, while 2 * i + 1 comes from the integration. For l = 50
    // and b = 20000 the first correction is 50 * 0.015625 / 2 / 5 = 0.078, so x is about 49.922.
    term = term * g / (i * (i - 1));
    double t = term / (2 * i + 1);
    x += sign * t;
    if (std::fabs(t) < tol) {
      xDone = true;
      break;
    }
    sign = -sign;
  }

  bool yDone = false;
  term = l * l * l / b;
  // The sine series starts at l cubed over 3b: 2.0833 for the same values, with a first correction
  // of 0.0023.
  y = term / 3.0;
  sign = -1.0;
  for (int j = 3; j <= 19; j += 2) {
    term = term * g / (j * (j - 1));
    double t = term / (2 * j + 1);
    y += sign * t;
    if (std::fabs(t) < tol) {
      yDone = true;
      break;
    }
    sign = -sign;
  }

  // If either series has not reached the tolerance after nine corrections, both offsets become
  // null, so callers never get half a pair. A tolerance of 0 always ends here.
  if (!xDone || !yDone)
    x = y = geo_null;
}

// ---------------------------------------------------------------------------------------------
// Vectors.

double geo_vector_length(geo_vector const &a, geo_vector const &b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double geo_vector_len(geo_vector const &a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// x is east and y north, so this is an azimuth; a vector with no horizontal part gives 0.
double geo_vector_direction(geo_vector const &a) { return geo_normalised_bearing(std::atan2(a.x, a.y)); }

double geo_vector_gradient(geo_vector const &a) {
  double h = std::sqrt(a.x * a.x + a.y * a.y);
  // Unlike geo_gradient, a vector with neither horizontal part nor rise gives +pi/2.
  if (h > geo_vertical_tolerance)
    return std::atan2(a.z, h);
  return a.z < 0.0 ? -geo_half_pi : geo_half_pi;
}

double geo_vector_x_component_gradient(geo_vector const &a) {
  // The component keeps its sign, so the angle can pass a quarter turn: x = -1 and z = 1 give
  // 3*pi/4.
  if (std::fabs(a.x) > geo_vertical_tolerance)
    return std::atan2(a.z, a.x);
  return a.z < 0.0 ? -geo_half_pi : geo_half_pi;
}

double geo_vector_y_component_gradient(geo_vector const &a) {
  if (std::fabs(a.y) > geo_vertical_tolerance)
    return std::atan2(a.z, a.y);
  return a.z < 0.0 ? -geo_half_pi : geo_half_pi;
}

geo_vector &geo_vector_reverse(geo_vector &a) {
  // Changes the argument itself; the returned reference only allows chaining.
  a.x = -a.x;
  a.y = -a.y;
  a.z = -a.z;
  return a;
}

void geo_vector_add(geo_vector const &a, geo_vector const &b, geo_vector &out) {
  // `out` may be a or b, as each component is read before it is overwritten.
  out.x = a.x + b.x;
  out.y = a.y + b.y;
  out.z = a.z + b.z;
}
