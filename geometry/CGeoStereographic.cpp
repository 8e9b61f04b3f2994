/*
 * Converts between geodetic latitude and longitude in radians and the northing and easting of a
 * stereographic projection on an ellipsoid. The constructor picks the aspect (polar, oblique or
 * equatorial) from the origin's latitude and works out the constants that both directions share,
 * so the two must keep using the same aspect and sign conventions. Forward computes the grid
 * position in closed form, while Reverse has to iterate for the latitude. Heights pass through
 * unchanged, and a null horizontal coordinate makes the whole result null.
 */
#include "geometry/CGeoStereographic.h"

#include <algorithm>
#include <cmath>

#include "foundation/GeoConstants.h"

namespace {

// Closeness to a pole or to the equator that selects the polar or equatorial aspect.
constexpr double kAspectTolerance = 1e-10;
// Reverse: a point this close to the centre is the centre; the latitude iteration stops at
// this change, after at most kMaxIterations steps.
constexpr double kCentreTolerance = 1e-10;
constexpr double kConvergence = 1e-10;
constexpr int kMaxIterations = 8;

} // namespace

// The eccentricity follows from the flattening: f = 0.1 gives sqrt(0.2 - 0.01), about 0.436, and f
// = 0 gives 0, a sphere.
CGeoEllipsoid::CGeoEllipsoid(double a, double f) : m_a(a), m_f(f), m_e(std::sqrt(2.0 * f - f * f)) {}

CGeoStereographic::CGeoStereographic(const geo_llh &origin, const geo_nee &grid, double k0,
                                     const CGeoEllipsoid &ellipsoid)
    : m_lat0(origin.latitude), m_lon0(origin.longitude), m_cosX1(1.0), m_sinX1(0.0), m_akm1(0.0),
      m_e(ellipsoid.E()), m_latTrueScale(geo_half_pi), m_k0(k0), m_a(ellipsoid.Radius()), m_north0(grid.northing),
      m_east0(grid.easting), m_halfE(ellipsoid.E() / 2.0) {
  double absLat = std::fabs(m_lat0);
  if (std::fabs(absLat - geo_half_pi) < kAspectTolerance)
    m_region = m_lat0 >= 0.0 ? stereo_NorthPolar : stereo_SouthPolar;
  else
    m_region = absLat > kAspectTolerance ? stereo_Oblique : stereo_Equatorial;

  switch (m_region) {
  case stereo_NorthPolar:
  case stereo_SouthPolar:
    m_akm1 = 2.0 * m_k0 / std::sqrt(std::pow(1.0 + m_e, 1.0 + m_e) * std::pow(1.0 - m_e, 1.0 - m_e));
    break;
  case stereo_Oblique: {
    double s = std::sin(m_lat0);
    // SS reads m_e and m_halfE, which the initialiser list has already set. chi1 is the origin's
    // conformal latitude.
    double chi1 = 2.0 * std::atan(SS(m_lat0, s)) - geo_half_pi;
    m_sinX1 = std::sin(chi1);
    m_cosX1 = std::cos(chi1);
    m_akm1 = 2.0 * m_k0 * std::cos(m_lat0) / std::sqrt(1.0 - m_e * m_e * s * s);
    break;
  }
  case stereo_Equatorial:
    m_akm1 = 2.0 * m_k0;
    m_sinX1 = 0.0;
    m_cosX1 = 1.0;
    break;
  }
  // Scaled by the radius last, so every aspect's constant is in grid units.
  m_akm1 *= m_a;
}

// Tangent of half the conformal colatitude measured from the south pole; with eccentricity 0 the
// power is 1 and only the tangent remains.
double CGeoStereographic::SS(double phi, double sinPhi) const {
  return std::tan((phi + geo_half_pi) / 2.0) * std::pow((1.0 - m_e * sinPhi) / (1.0 + m_e * sinPhi), m_halfE);
}

void CGeoStereographic::Forward(const geo_llh &in, geo_nee &out) const {
  if (geo_is_null(in.latitude) || geo_is_null(in.longitude)) {
    out.northing = out.easting = out.elevation = geo_null;
    return;
  }
  out.elevation = in.height;
  double dLon = in.longitude - m_lon0;
  double sinPhi = std::sin(in.latitude);
  double x, y;
  if (m_region == stereo_Oblique || m_region == stereo_Equatorial) {
    double chi = 2.0 * std::atan(SS(in.latitude, sinPhi)) - geo_half_pi;
    double sinChi = std::sin(chi), cosChi = std::cos(chi), cosDLon = std::cos(dLon);
    double A = m_akm1 / (m_cosX1 * (1.0 + m_sinX1 * sinChi + m_cosX1 * cosChi * cosDLon));
    y = A * (m_cosX1 * sinChi - m_sinX1 * cosChi * cosDLon);
    x = A * cosChi;
  } else if (m_region == stereo_NorthPolar) {
    // Negating both the latitude and its sine mirrors the point, so rho is 0 at the north pole.
    double rho = m_akm1 * SS(-in.latitude, -sinPhi);
    x = rho;
    y = -rho * std::cos(dLon);
  } else {
    double rho = m_akm1 * SS(in.latitude, sinPhi);
    x = rho;
    y = rho * std::cos(dLon);
  }
  out.easting = x * std::sin(dLon) + m_east0;
  out.northing = y + m_north0;
}

void CGeoStereographic::Reverse(const geo_nee &in, geo_llh &out) const {
  if (geo_is_null(in.northing) || geo_is_null(in.easting)) {
    out.latitude = out.longitude = out.height = geo_null;
    return;
  }
  out.height = in.elevation;
  double dN = in.northing - m_north0;
  double dE = in.easting - m_east0;
  double rho = std::sqrt(dN * dN + dE * dE);

  double t, phiPrev, c, p;
  if (m_region == stereo_Oblique || m_region == stereo_Equatorial) {
    double tau = 2.0 * std::atan2(rho * m_cosX1, m_akm1);
    // Must return before the division by rho below; the height is already set.
    if (std::fabs(rho) <= kCentreTolerance) {
      out.latitude = m_lat0;
      out.longitude = m_lon0;
      return;
    }
    double cosTau = std::cos(tau), sinTau = std::sin(tau);
    // Rounding may carry the sine a hair past 1 on the origin's meridian.
    phiPrev = std::asin(std::clamp(cosTau * m_sinX1 + dN * sinTau * m_cosX1 / rho, -1.0, 1.0));
    t = std::tan((geo_half_pi + phiPrev) / 2.0);
    // From here dE and dN are the arguments of the final atan2; the latitude above needed the
    // original dN.
    dE *= sinTau;
    dN = rho * m_cosX1 * cosTau - dN * m_sinX1 * sinTau;
    c = geo_half_pi;
    p = m_halfE;
  } else {
    if (m_region == stereo_NorthPolar)
      dN = -dN;
    t = -rho / m_akm1;
    // This start lies as far beyond the pole as the point lies short of it, but the loop uses only
    // its sine, which is the same: on a sphere, t = -0.1 starts at 1.770 and gives 1.371.
    phiPrev = geo_half_pi - 2.0 * std::atan(t);
    c = -geo_half_pi;
    p = -m_halfE;
  }

  // Iterate the latitude. A point that has not converged after the last step keeps the last
  // iterate and is finished like a converged one.
  double phi = phiPrev;
  for (int i = 0; i < kMaxIterations; ++i) {
    double s = m_e * std::sin(phiPrev);
    phi = 2.0 * std::atan(t * std::pow((1.0 + s) / (1.0 - s), p)) - c;
    if (std::fabs(phiPrev - phi) < kConvergence)
      break;
    phiPrev = phi;
  }
  if (m_region == stereo_SouthPolar)
    phi = -phi;
  out.latitude = phi;
  // At the pole the negated dN can be -0.0, for which atan2 would return pi, so zero is tested
  // first and the origin's longitude results.
  out.longitude = (dE == 0.0 && dN == 0.0 ? 0.0 : std::atan2(dE, dN)) + m_lon0;
}
