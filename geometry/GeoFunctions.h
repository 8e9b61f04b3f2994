// Free functions of the geometry: plane geometry on grid coordinates (bearings, observations,
// distances, gradients, polygons, crossings, arcs and clothoids, small vectors) and geodesy
// on the WGS84 ellipsoid (geographic, earth-centred and local frames, radii of curvature,
// covariance propagation, geodesics). They hold no state and may be called from any thread.
//
// Conventions: metres and radians; azimuths clockwise from grid north, atan2(dE, dN);
// "normalised" means passed through geo_normalised_bearing, into [0, 2*pi). geo_null marks an
// unknown value; only the functions that say so test for it.
#pragma once

#include <cmath>

#include "geometry/GeoTypes.h"

// ---------------------------------------------------------------------------------------------
// Tolerances shared by the plane geometry.

// Equality of positions and distances, and the smallest usable radius (metres).
inline constexpr double geo_equal_tolerance = 0.0005;
// Horizontal distance below which a gradient counts as vertical (metres).
inline constexpr double geo_vertical_tolerance = 0.0001;
// A tenth of an arc second (radians): parallelism and right-angle tests.
inline constexpr double geo_angle_tolerance = 4.848136811095359e-7;

// ---------------------------------------------------------------------------------------------
// Bearings and observations.

// a unchanged when it is geo_null or outside [-100, 100]; otherwise brought into [0, 2*pi).
double geo_normalised_bearing(double a);
// An observation in the second face (zenith above pi) turned into the first face; returns o.
geo_hvd &geo_normalise_obs(geo_hvd &o);
// Normalised bearing from a to b.
double geo_grid_bearing(geo_nee const &a, geo_nee const &b);
// Unsigned angle between two azimuths, in [0, pi]; geo_null when either is geo_null.
double geo_grid_divergence(double a1, double a2);
// The same for the bearings a->b and c->d.
double geo_grid_divergence(geo_nee const &a, geo_nee const &b, geo_nee const &c, geo_nee const &d);
// The bearing halfway from a1 to a2, the short way round.
double geo_bisected_bearing(double a1, double a2);
// Grid position of the target of observation o from station with instrument height hi; the
// horizontal distance is multiplied by scale. out is all geo_null when o is incomplete.
void geo_reduce_obs(geo_hvd const &o, geo_nee const &station, double hi, geo_nee &out, double scale);
// The observation from station (instrument height hi) to target (target height th), the
// horizontal distance multiplied by scale. out is untouched when an input is geo_null.
void geo_calc_obs(geo_nee const &station, double hi, geo_nee const &target, double th, geo_hvd &out, double scale);

// Widens the extents x (fields minE, maxE, minN, maxN, minZ, maxZ) by a position p (fields
// easting, northing, elevation); a NaN coordinate widens nothing, and of equal values the one
// already held is kept.
template <class Extents, class Position> void geo_widen_extents(Extents &x, const Position &p) {
  if (p.easting < x.minE) x.minE = p.easting;
  if (p.easting > x.maxE) x.maxE = p.easting;
  if (p.northing < x.minN) x.minN = p.northing;
  if (p.northing > x.maxN) x.maxN = p.northing;
  if (p.elevation < x.minZ) x.minZ = p.elevation;
  if (p.elevation > x.maxZ) x.maxZ = p.elevation;
}

// Widens the extents x by the extents q of positions that come after x's (q's fields as x's), as
// those positions would widen x in turn: of equal values the one already held is kept. Extents of
// parts taken in order thus give the extents of the whole.
template <class Extents> void geo_take_extents(Extents &x, const Extents &q) {
  if (q.minE < x.minE) x.minE = q.minE;
  if (q.maxE > x.maxE) x.maxE = q.maxE;
  if (q.minN < x.minN) x.minN = q.minN;
  if (q.maxN > x.maxN) x.maxN = q.maxN;
  if (q.minZ < x.minZ) x.minZ = q.minZ;
  if (q.maxZ > x.maxZ) x.maxZ = q.maxZ;
}

// ---------------------------------------------------------------------------------------------
// Distances, equality and gradients.

double geo_horz_dist(geo_nee const &a, geo_nee const &b);
double geo_horz_distSq(geo_nee const &a, geo_nee const &b);
double geo_slope_dist(geo_nee const &a, geo_nee const &b);
// Elevation of b minus elevation of a.
double geo_vert_dist(geo_nee const &a, geo_nee const &b);
// 1 when northing, easting and elevation each differ by less than 0.0005.
int nee_equal(geo_nee const &a, geo_nee const &b);
// 1 when the two positions lie less than 0.0005 m apart in space. The all-zero triple, which
// _llh2xyz refuses, is compared as the position it denotes (equator, prime meridian).
int llh_equal(geo_llh const &a, geo_llh const &b);
// True when both are geo_null, or when they differ by less than 0.0005.
bool geo_dist_equal(double a, double b);
// Vertical angle from a to b; +-pi/2 when they are less than 0.0001 apart in plan.
double geo_gradient(geo_nee const &a, geo_nee const &b);
// Rise over run from a to b; +-2e100 when they are less than 0.0001 apart in plan.
double geo_gradient2(geo_nee const &a, geo_nee const &b);
// Twice the signed plan area of a, b, c: positive where c lies left of a -> b (the three run
// anticlockwise, easting across and northing up), 0 on one line.
inline double geo_plan_turn(geo_nee const &a, geo_nee const &b, geo_nee const &c) {
  return (b.easting - a.easting) * (c.northing - a.northing) - (b.northing - a.northing) * (c.easting - a.easting);
}
// Plan area of a triangle.
inline double geo_triangle_area(geo_nee const &a, geo_nee const &b, geo_nee const &c) {
  return 0.5 * std::fabs((a.easting - b.easting) * (a.northing - c.northing) -
                         (a.easting - c.easting) * (a.northing - b.northing));
}
// Midpoint of a and b; the parts that are unknown in either stay geo_null.
void geo_grid_centroid(geo_nee const &a, geo_nee const &b, geo_nee &out);

// ---------------------------------------------------------------------------------------------
// Points along a bearing: h metres from p along azimuth az.

// Elevation changes by h * tan(va), unless va is exactly +-pi/2.
void geo_grid_follow(geo_nee const &p, double az, double h, double va, geo_nee &out);
// Elevation changes by h * g (a grade ratio).
void geo_grid_follow2(geo_nee const &p, double az, double h, double g, geo_nee &out);
// Elevation changes by dz.
void geo_grid_follow3(geo_nee const &p, double az, double h, double dz, geo_nee &out);

// ---------------------------------------------------------------------------------------------
// Polygons, lines and crossings. A polygon is n consecutive vertices, closed implicitly.

// 1 inside or on a vertex, 0 outside (crossing test); a point on an edge may go either way.
int geo_point_in_poly(int n, geo_nee const *poly, geo_nee const *p);
// 1 inside or within tol of an edge, 0 outside.
int geo_point_in_poly_2(int n, geo_nee const *poly, geo_nee const *p, double tol);
// 1 when p lies within tol of the segment a-b (both bounds inclusive).
int geo_point_on_line(geo_nee const &a, geo_nee const &b, geo_nee const &p, double tol);
// 1 when p lies within tol of an edge of the closed ring v (strict bounds).
int geo_point_on_polyline(int n, geo_nee const *v, geo_nee const *p, double tol);
// 1 when segment a-b crosses segment c-d; touching or collinear segments may go either way.
int geo_lines_cross(geo_nee const &a, geo_nee const &b, geo_nee const &c, geo_nee const &d);
// 1 and the meeting point of the ray from p1 along az1 with the ray from p2 along az2;
// 0 when the rays are parallel or meet behind either start (out then stays all geo_null).
int geo_grid_bb_intersect(geo_nee const &p1, geo_nee const &p2, double az1, double az2, geo_nee &out);

// ---------------------------------------------------------------------------------------------
// Circular arcs and clothoids.

double geo_arc_angle_to_length(double angle, double radius);
// geo_null when either is geo_null or |radius| < 0.0005.
double geo_arc_length_to_angle(double length, double radius);
// The station step along an arc for which the chord deviates at most dev from the arc.
double geo_arc_to_chord(double radius, double dev);
// Tangent deflection l^2 / b of a clothoid at length l (0 for l < 0).
double geo_spiral_deflection(double l, double b);
// Along-tangent x and offset y of a clothoid at length l (series summed until a term is below
// tol); both geo_null when a series does not converge.
void geo_spiral_deltas(double l, double b, double tol, double &x, double &y);

// ---------------------------------------------------------------------------------------------
// Vectors: x and y horizontal (x easting, y northing), z vertical.

double geo_vector_length(geo_vector const &a, geo_vector const &b);
double geo_vector_len(geo_vector const &a);
// Normalised azimuth atan2(x, y).
double geo_vector_direction(geo_vector const &a);
// Vertical angle; for a vector shorter than 0.0001 in plan, -pi/2 when z < 0, else pi/2.
double geo_vector_gradient(geo_vector const &a);
double geo_vector_x_component_gradient(geo_vector const &a);
double geo_vector_y_component_gradient(geo_vector const &a);
// Negates the vector in place and returns it.
geo_vector &geo_vector_reverse(geo_vector &a);
void geo_vector_add(geo_vector const &a, geo_vector const &b, geo_vector &out);

// ---------------------------------------------------------------------------------------------
// Geodesy on the WGS84 ellipsoid.

// Defining values, used as these literals throughout the geodesy.
inline constexpr double geo_wgs84_a = 6378137.0;                     // semi-major axis, m
inline constexpr double geo_wgs84_e2 = 0.00669437999014;             // first eccentricity squared
inline constexpr double geo_wgs84_b = 6356752.3142;                  // semi-minor axis (geodesics), m
inline constexpr double geo_wgs84_f = 0.0033528106647474805;         // flattening (geodesics)
inline constexpr double geo_sphere_radius = 6371000.0;               // sphere of the great-circle functions, m

// Earth-centred X, Y, Z to latitude, longitude and ellipsoidal height; tol is the convergence
// tolerance on the latitude (radians). 1 on success; 0 for the earth's centre or when the
// iteration does not converge (llh is then not written). The height follows the latitude
// at (N + h) tan(latitude) metres per radian: 5e-10 gives the latitude to 1e-11 rad but the
// height only to about 1e-5 m; for heights to the micrometre pass about 1e-12.
int _xyz2llh(geo_vector const *xyz, geo_llh *llh, double tol);
// Geographic to earth-centred. 0 when latitude, longitude and height are all exactly 0 (that
// triple is taken as unset; xyz is then not written), else 1.
int _llh2xyz(geo_llh const *llh, geo_vector *xyz);
// The vector from origin to target in the local north-east-up frame at origin. 1 on success;
// 0 when origin cannot be converted to geographic coordinates (out is then not written).
int _xyz2nez(geo_vector const *origin, geo_vector const *target, geo_nee *out);
// Meridian radius m and prime-vertical radius n at a latitude.
void _wgs84curvature(double lat, double &m, double &n);
// A Cartesian covariance (six values: s11, s22, s33, s12, s13, s23) at position xyz as a
// covariance of latitude, longitude (radians) and height. Always 1; for a position that cannot
// be converted to geographic coordinates (the earth's centre) the six outputs are geo_null.
int Varxyz2varllh(geo_vector const *xyz, double const *cov, double *out);
// The same covariance in the local north, east, up frame (metres); same rules.
int Varxyz2varneu(geo_vector const *xyz, double const *cov, double *out);
// Vincenty's direct formula on the ellipsoid: the point at geodesic distance s from start
// along initial azimuth az, and the forward azimuth there. Neither the end longitude nor azEnd
// is normalised; the height is copied from start.
void geo_vincenty_direct(geo_llh start, double az, double s, double &azEnd, geo_llh &end);
// Great-circle distance on the sphere of radius 6371000 m (haversine), ignoring heights.
double geo_vincenty_distance(geo_llh a, geo_llh b);
// Initial great-circle bearing from a to b on the same sphere, normalised.
double geo_vincenty_bearing(geo_llh a, geo_llh b);
// Signed distance of p from the great circle that leaves a towards b, on the same sphere:
// negative when p lies to the right of the path, positive to the left. geo_null when a and b
// coincide or the search for the foot of the perpendicular does not converge.
double geo_vincenty_crosstrack(geo_llh a, geo_llh b, geo_llh p);
