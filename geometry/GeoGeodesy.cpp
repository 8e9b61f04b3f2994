// Geodesy on the WGS84 ellipsoid: geographic and earth-centred coordinates, the local
// north-east-up frame, radii of curvature, covariance propagation and geodesics.
#include "geometry/GeoFunctions.h"

#include <cmath>

#include "foundation/GeoConstants.h"

namespace {

// 1 - e^2 as used by the first latitude estimate and by the geographic-to-earth-centred step.
constexpr double kOneMinusE2Estimate = 0.99330562000986;
constexpr double kOneMinusE2 = 0.9933056200098587;
// a (1 - e^2): the numerator of the meridian radius.
constexpr double kMeridianNumerator = 6335439.327292829;
// Above this latitude (80 degrees) the height is taken from Z, which stays accurate near the poles.
constexpr double kPolarLatitude = 1.3962634015954636;
// a e^2, in the refinement of the latitude.
constexpr double kAE2 = geo_wgs84_a * geo_wgs84_e2;
// Coordinates up to this size (m) have squares far from overflow in the latitude's refinement.
constexpr double kLargestCoordinate = 1e100;
// Refinements of the latitude before the conversion gives up.
constexpr int kMaxRefinements = 10;
// Tolerances of the conversions made on the way in the local frame and covariance functions.
constexpr double kLocalFrameTolerance = 5e-10;
constexpr double kCovarianceTolerance = 5e-9;
// Convergence of sigma in the direct formula, and a bound on its (always fast) iteration.
constexpr double kVincentyTolerance = 1e-12;
constexpr int kVincentyMaxIterations = 100;
// Cross-track: stop when the bearing to p is at right angles to the path within a tenth of an
// arc second; a p closer than this to the foot point lies on the path.
constexpr double kCrossTrackOnPath = 1e-6;
constexpr int kCrossTrackMaxIterations = 20;

// Rows of the rotation from earth-centred axes to north, east, up at latitude lat, longitude lon.
struct LocalRotation {
  double r[3][3];
  LocalRotation(double lat, double lon) {
    double sp = std::sin(lat), cp = std::cos(lat), sl = std::sin(lon), cl = std::cos(lon);
    r[0][0] = -sp * cl; r[0][1] = -sp * sl; r[0][2] = cp;
    r[1][0] = -sl;      r[1][1] = cl;       r[1][2] = 0.0;
    r[2][0] = cp * cl;  r[2][1] = cp * sl;  r[2][2] = sp;
  }
};

// out = the upper triangle (s11, s22, s33, s12, s13, s23) of J C J^T, C built from cov.
void propagate_covariance(double const (&j)[3][3], double const *cov, double *out) {
  double c[3][3] = {{cov[0], cov[3], cov[4]}, {cov[3], cov[1], cov[5]}, {cov[4], cov[5], cov[2]}};
  double jc[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      jc[r][k] = j[r][0] * c[0][k] + j[r][1] * c[1][k] + j[r][2] * c[2][k];
  auto at = [&](int r, int s) { return jc[r][0] * j[s][0] + jc[r][1] * j[s][1] + jc[r][2] * j[s][2]; };
  out[0] = at(0, 0);
  out[1] = at(1, 1);
  out[2] = at(2, 2);
  out[3] = at(0, 1);
  out[4] = at(0, 2);
  out[5] = at(1, 2);
}

void set_null(double *out, int count) {
  for (int i = 0; i < count; ++i)
    out[i] = geo_null;
}

// The point at great-circle distance s (m) from start along initial azimuth az on the sphere
// of the great-circle functions, and the forward azimuth there.
void great_circle_direct(geo_llh const &start, double az, double s, double &azEnd, geo_llh &end) {
  double sigma = s / geo_sphere_radius;
  double sp = std::sin(start.latitude), cp = std::cos(start.latitude);
  double ss = std::sin(sigma), cs = std::cos(sigma);
  double sa = std::sin(az), ca = std::cos(az);
  double sinAlpha = cp * sa;
  double x = sp * ss - cp * cs * ca;
  end.latitude = std::atan2(sp * cs + cp * ss * ca, std::sqrt(sinAlpha * sinAlpha + x * x));
  end.longitude = start.longitude + std::atan2(ss * sa, cp * cs - sp * ss * ca);
  end.height = start.height;
  azEnd = std::atan2(sinAlpha, -x);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversions.

namespace {

// The end of _xyz2llh at latitude phi: the height (from Z near the poles, where it stays
// accurate) and the longitude. Near 80 degrees p / cos(phi) changes by some 4e7 m a radian, so
// the height is taken from the sine and cosine of the latitude returned, whatever way it was
// found.
void WriteGeographic(double phi, double p, double X, double Y, double Z, geo_llh *llh) {
  const double s = std::sin(phi);
  const double n = geo_wgs84_a / std::sqrt(1.0 - geo_wgs84_e2 * s * s);
  llh->latitude = phi;
  if (std::fabs(phi) <= kPolarLatitude)
    llh->height = p / std::cos(phi) - n;
  else
    llh->height = Z / s - n + n * geo_wgs84_e2;
  llh->longitude = std::atan2(Y, X);
}

// _xyz2llh by the iteration on the latitude itself, step for step as the geodesy defines it:
// for coordinates that are not numbers or beyond kLargestCoordinate, and where the iteration on
// y below does not settle.
int XyzToLlhByAngles(double X, double Y, double Z, geo_llh *llh, double tol) {
  double p = std::sqrt(X * X + Y * Y);
  double phi = std::atan2(Z, p * kOneMinusE2Estimate);
  double change = 10.0;
  double previous = -100.0;
  int refinements = 0;
  while (!(change <= tol)) { // a NaN change never converges
    if (refinements == kMaxRefinements)
      return 0;
    double s = std::sin(phi);
    double n = geo_wgs84_a / std::sqrt(1.0 - geo_wgs84_e2 * s * s);
    double next = std::atan2(Z + n * geo_wgs84_e2 * s, p);
    change = std::fabs(next - previous);
    previous = phi = next;
    ++refinements;
  }
  WriteGeographic(phi, p, X, Y, Z, llh);
  return 1;
}

} // namespace

// The latitude is kept as the ordinate y of the point (p, y) on its ray, phi = atan2(y, p), with
// p the distance from the axis. The refinement phi <- atan2(Z + n e^2 sin(phi), p), with
// n = a / sqrt(1 - e^2 sin^2(phi)) and sin(phi) = y / sqrt(p^2 + y^2), becomes
//   y <- Z + a e^2 y / sqrt(p^2 + (1 - e^2) y^2),
// and the first estimate atan2(Z, p (1 - e^2)) is y = Z / (1 - e^2). The change of latitude between
// two refinements is atan(p |y1 - y0| / (p^2 + y0 y1)). The iterates are the angle's own (to
// rounding), so the refinements made and the results are those of the iteration on the angle,
// but for a latitude that may differ in its last bit or two (about one position in a thousand).
// Squares of coordinates up to kLargestCoordinate stay finite; other coordinates take the
// iteration on the angle. A refinement takes a square root and a division, where the
// angle takes a sine, a square root and an arc tangent.
int _xyz2llh(geo_vector const *xyz, geo_llh *llh, double tol) {
  const double X = xyz->x, Y = xyz->y, Z = xyz->z;
  if (X == 0.0 && Y == 0.0 && Z == 0.0)
    return 0;
  if (!(std::fabs(X) <= kLargestCoordinate && std::fabs(Y) <= kLargestCoordinate && std::fabs(Z) <= kLargestCoordinate))
    return XyzToLlhByAngles(X, Y, Z, llh, tol);
  const double p2 = X * X + Y * Y, p = std::sqrt(p2);
  constexpr double k = 1.0 - geo_wgs84_e2;
  const auto refine = [&](double y) { return Z + kAE2 * y / std::sqrt(p2 + k * y * y); };
  double y = Z / kOneMinusE2Estimate;
  // Below a tolerance of 10 (the change before the first refinement) the first refinement's
  // change, from the start value -100, never passes; NaN never passes.
  const bool refined = !(10.0 <= tol);
  if (refined) {
    y = refine(y);
    for (int refinements = 1;; ++refinements) {
      // Where the iterates of y do not settle (at a tolerance below their rounding), the
      // iteration on the angle decides.
      if (refinements == kMaxRefinements)
        return XyzToLlhByAngles(X, Y, Z, llh, tol);
      const double previous = y;
      y = refine(y);
      // The change of latitude is atan(p |y - previous| / across), within rounding of the ratio;
      // where the ratio is within a margin of tol, the two latitudes decide, as the iteration
      // on the angle decides.
      const double change = p * std::fabs(y - previous), across = p2 + previous * y;
      const double margin = 1e-3 * tol + 1e-15;
      if (across > 0.0 && change < (tol - margin) * across)
        break;
      if (!(across > 0.0 && change > (tol + margin) * across) &&
          std::fabs(std::atan2(y, p) - std::atan2(previous, p)) <= tol)
        break;
    }
  }
  WriteGeographic(refined ? std::atan2(y, p) : std::atan2(Z, p * kOneMinusE2Estimate), p, X, Y, Z, llh);
  return 1;
}

int _llh2xyz(geo_llh const *llh, geo_vector *xyz) {
  if (llh->latitude == 0.0 && llh->longitude == 0.0 && llh->height == 0.0)
    return 0;
  double m, n;
  _wgs84curvature(llh->latitude, m, n);
  double cp = std::cos(llh->latitude), sp = std::sin(llh->latitude);
  double h = llh->height;
  xyz->x = (n + h) * cp * std::cos(llh->longitude);
  xyz->y = (n + h) * cp * std::sin(llh->longitude);
  xyz->z = (n * kOneMinusE2 + h) * sp;
  return 1;
}

int _xyz2nez(geo_vector const *origin, geo_vector const *target, geo_nee *out) {
  geo_llh o;
  if (!_xyz2llh(origin, &o, kLocalFrameTolerance))
    return 0; // no local frame at the earth's centre: report it rather than a stale result
  LocalRotation rot(o.latitude, o.longitude);
  double d[3] = {target->x - origin->x, target->y - origin->y, target->z - origin->z};
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = rot.r[i][0] * d[0] + rot.r[i][1] * d[1] + rot.r[i][2] * d[2];
  out->northing = r[0];
  out->easting = r[1];
  out->elevation = r[2];
  return 1;
}

void _wgs84curvature(double lat, double &m, double &n) {
  double s = std::sin(lat);
  double w = std::sqrt(1.0 - geo_wgs84_e2 * s * s);
  m = kMeridianNumerator / (w * w * w);
  n = geo_wgs84_a / w;
}

int Varxyz2varllh(geo_vector const *xyz, double const *cov, double *out) {
  geo_llh g;
  if (!_xyz2llh(xyz, &g, kCovarianceTolerance)) {
    set_null(out, 6);
    return 1;
  }
  double m, n;
  _wgs84curvature(g.latitude, m, n);
  LocalRotation rot(g.latitude, g.longitude);
  double j[3][3];
  double rowScale[3] = {1.0 / (m + g.height), 1.0 / ((n + g.height) * std::cos(g.latitude)), 1.0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      j[r][c] = rot.r[r][c] * rowScale[r];
  propagate_covariance(j, cov, out);
  return 1;
}

int Varxyz2varneu(geo_vector const *xyz, double const *cov, double *out) {
  geo_llh g;
  if (!_xyz2llh(xyz, &g, kCovarianceTolerance)) {
    set_null(out, 6);
    return 1;
  }
  LocalRotation rot(g.latitude, g.longitude);
  propagate_covariance(rot.r, cov, out);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Geodesics.

void geo_vincenty_direct(geo_llh start, double az, double s, double &azEnd, geo_llh &end) {
  const double a = geo_wgs84_a, b = geo_wgs84_b, f = geo_wgs84_f;
  double sinAz = std::sin(az), cosAz = std::cos(az);
  double tanU1 = (1.0 - f) * std::tan(start.latitude);
  double cosU1 = 1.0 / std::sqrt(1.0 + tanU1 * tanU1);
  double sinU1 = tanU1 * cosU1;
  double sigma1 = std::atan2(tanU1, cosAz);
  double sinAlpha = cosU1 * sinAz;
  double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
  double u2 = cos2Alpha * (a * a - b * b) / (b * b);
  double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
  double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));

  double sigma = s / (b * A);
  double sigmaPrev = geo_two_pi;
  double cos2SigmaM = 0.0, sinSigma = 0.0, cosSigma = 0.0;
  auto update = [&]() {
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
  };
  for (int i = 0; std::fabs(sigma - sigmaPrev) > kVincentyTolerance && i < kVincentyMaxIterations; ++i) {
    update();
    double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4.0 *
                          (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                           B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) * (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    sigmaPrev = sigma;
    sigma = s / (b * A) + deltaSigma;
  }
  // The terms below are taken at the converged sigma.
  update();

  double x = sinU1 * sinSigma - cosU1 * cosSigma * cosAz;
  double lat2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAz, (1.0 - f) * std::sqrt(sinAlpha * sinAlpha + x * x));
  double lambda = std::atan2(sinSigma * sinAz, cosU1 * cosSigma - sinU1 * sinSigma * cosAz);
  double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
  double L = lambda - (1.0 - C) * f * sinAlpha *
                          (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
  end.latitude = lat2;
  end.longitude = start.longitude + L;
  end.height = start.height;
  azEnd = std::atan2(sinAlpha, -x);
}

double geo_vincenty_distance(geo_llh a, geo_llh b) {
  double sdLat = std::sin((b.latitude - a.latitude) / 2.0);
  double sdLon = std::sin((b.longitude - a.longitude) / 2.0);
  double h = sdLat * sdLat + std::cos(a.latitude) * std::cos(b.latitude) * sdLon * sdLon;
  // Rounding can carry h just past 1 for nearly antipodal points.
  if (h > 1.0)
    h = 1.0;
  return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * geo_sphere_radius;
}

double geo_vincenty_bearing(geo_llh a, geo_llh b) {
  double dLon = b.longitude - a.longitude;
  return geo_normalised_bearing(std::atan2(std::sin(dLon) * std::cos(b.latitude),
                                           std::cos(a.latitude) * std::sin(b.latitude) -
                                               std::sin(a.latitude) * std::cos(b.latitude) * std::cos(dLon)));
}

double geo_vincenty_crosstrack(geo_llh a, geo_llh b, geo_llh p) {
  // The whole computation stays on the sphere of the distance and bearing functions: the path
  // is the great circle from a through b, and q walks along that same great circle.
  if (geo_vincenty_distance(a, b) == 0.0)
    return geo_null; // no path
  double pathBearing = geo_vincenty_bearing(a, b);
  double v = std::cos(geo_grid_divergence(pathBearing, geo_vincenty_bearing(a, p))) * geo_vincenty_distance(a, p);
  for (int i = 0; i < kCrossTrackMaxIterations; ++i) {
    geo_llh q;
    double azQ;
    great_circle_direct(a, pathBearing, v, azQ, q);
    double dqp = geo_vincenty_distance(q, p);
    if (dqp < kCrossTrackOnPath)
      return 0.0; // p lies on the path; the bearing to it is undefined
    double bqp = geo_vincenty_bearing(q, p);
    double delta = geo_grid_divergence(azQ, bqp);
    if (std::fabs(delta - geo_half_pi) < geo_angle_tolerance)
      return geo_normalised_bearing(bqp - azQ) < geo_pi ? -dqp : dqp;
    // Move q to the foot of the perpendicular: in the right spherical triangle q, foot, p the
    // leg along the path is atan(tan(dqp / R) cos(delta)).
    v += geo_sphere_radius * std::atan(std::tan(dqp / geo_sphere_radius) * std::cos(delta));
  }
  return geo_null;
}
