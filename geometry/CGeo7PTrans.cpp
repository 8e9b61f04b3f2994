/*
 * Moves points and vectors by a scaled rotation about an origin plus a shift, and can undo the
 * move. Set turns the parameters into one matrix, the working shifts and the squared scale, and
 * the later calls compute from these alone. Transform and Untransform take the lock, then choose
 * one of the two direction helpers by the inverted flag. The helpers share the scratch vectors
 * m_in and m_out and take no lock themselves, so they may run only while their caller holds it.
 */
#include "geometry/CGeo7PTrans.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/GeoConstants.h"

namespace {

// One missing coordinate rules out the whole point, because each output coordinate mixes all three
// inputs.
bool any_null(const geo_nee &p) {
  return geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation);
}

} // namespace

CGeo7PTrans::CGeo7PTrans() {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      m_matrix[r][c] = r == c ? 1.0 : 0.0;
    m_workShift[r] = m_in[r] = m_out[r] = m_rot[r] = m_shift[r] = 0.0;
  }
  m_origin = geo_nee{0.0, 0.0, 0.0};
  m_scaleSquared = 1.0;
  m_null = true;
  m_inverted = false;
}

CGeo7PTrans::CGeo7PTrans(const geo_nee &origin, double rotX, double rotY, double rotZ, double shiftX, double shiftY,
                         double shiftZ, double scale, double scaleY, double scaleZ)
    : CGeo7PTrans() {
  Set(origin, rotX, rotY, rotZ, shiftX, shiftY, shiftZ, scale, scaleY, scaleZ);
}

CGeo7PTrans::CGeo7PTrans(double shiftX, double shiftY, double shiftZ) : CGeo7PTrans() {
  Set(geo_nee{0.0, 0.0, 0.0}, 0.0, 0.0, 0.0, shiftX, shiftY, shiftZ, 1.0, 0.0, 0.0);
}

CGeo7PTrans::CGeo7PTrans(const geo_nee &origin, double rotZ) : CGeo7PTrans() {
  Set(origin, 0.0, 0.0, rotZ, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// Only the source is locked: no other thread can reach the object under construction yet.
CGeo7PTrans::CGeo7PTrans(const CGeo7PTrans &other) : CGeo7PTrans() {
  std::scoped_lock lock(other.m_lock);
  CopyFrom(other);
}

CGeo7PTrans::~CGeo7PTrans() = default;

void CGeo7PTrans::Set(const geo_nee &origin, double rotX, double rotY, double rotZ, double shiftX, double shiftY,
                      double shiftZ, double scale, double scaleY, double scaleZ) {
  std::scoped_lock lock(m_lock);
  m_rot[0] = rotX;
  m_rot[1] = rotY;
  m_rot[2] = rotZ;
  m_shift[0] = shiftX;
  m_shift[1] = shiftY;
  m_shift[2] = shiftZ;
  // Filled in before the matrix and the null test, so the pure shift, which passes the scales 1,
  // 0, 0, is computed with 1, 1, 1.
  if (scaleY == 0.0)
    scaleY = scale;
  if (scaleZ == 0.0)
    scaleZ = scale;

  double sx = std::sin(rotX), cx = std::cos(rotX);
  double sy = std::sin(rotY), cy = std::cos(rotY);
  double sz = std::sin(rotZ), cz = std::cos(rotZ);
  // R = Rz Ry Rx, each row scaled by its axis's scale.
  m_matrix[0][0] = scale * cz * cy;
  m_matrix[0][1] = scale * (sz * cx + sx * sy * cz);
  m_matrix[0][2] = scale * (sz * sx - cx * sy * cz);
  m_matrix[1][0] = -scaleY * cy * sz;
  m_matrix[1][1] = scaleY * (cx * cz - sx * sy * sz);
  m_matrix[1][2] = scaleY * (sx * cz + cx * sy * sz);
  m_matrix[2][0] = scaleZ * sy;
  m_matrix[2][1] = -scaleZ * sx * cy;
  m_matrix[2][2] = scaleZ * cx * cy;

  m_workShift[0] = shiftX;
  m_workShift[1] = shiftY;
  m_workShift[2] = shiftZ;
  m_origin = origin;
  m_scaleSquared = scale * scale;
  // The origin plays no part here: without rotation, shift or scaling it cancels out. The
  // comparisons are exact, so even a tiny rotation counts as a transformation.
  m_null = rotX == 0.0 && rotY == 0.0 && rotZ == 0.0 && shiftX == 0.0 && shiftY == 0.0 && shiftZ == 0.0 &&
           scale == 1.0 && scaleY == 1.0 && scaleZ == 1.0;
  m_inverted = false;
}

void CGeo7PTrans::ForwardTransform(geo_nee &p) {
  if (any_null(p) || m_null)
    return;
  m_in[0] = p.easting - m_origin.easting;
  m_in[1] = p.northing - m_origin.northing;
  m_in[2] = p.elevation - m_origin.elevation;
  // With a rotZ of 90 degrees this gives X' = Y and Y' = -X, so a point 10 m north of the origin
  // ends 10 m east of it. The shift is added last and is therefore neither rotated nor scaled.
  for (int r = 0; r < 3; ++r)
    m_out[r] = m_matrix[r][0] * m_in[0] + m_matrix[r][1] * m_in[1] + m_matrix[r][2] * m_in[2] + m_workShift[r];
  p.easting = m_out[0] + m_origin.easting;
  p.northing = m_out[1] + m_origin.northing;
  p.elevation = m_out[2] + m_origin.elevation;
}

void CGeo7PTrans::ReverseTransform(geo_nee &p) {
  if (any_null(p) || m_null)
    return;
  // The shift was added last, so it comes off first. With scale 2, an X shift of 10 and no
  // rotation, X = 3 went to 16; back, 16 - 10 = 6, times 2, over the squared scale 4, is 3 again.
  m_in[0] = p.easting - m_origin.easting - m_workShift[0];
  m_in[1] = p.northing - m_origin.northing - m_workShift[1];
  m_in[2] = p.elevation - m_origin.elevation - m_workShift[2];
  // The transpose over the squared scale: the exact inverse when the three scales are equal.
  for (int r = 0; r < 3; ++r)
    m_out[r] = (m_matrix[0][r] * m_in[0] + m_matrix[1][r] * m_in[1] + m_matrix[2][r] * m_in[2]) / m_scaleSquared;
  p.easting = m_out[0] + m_origin.easting;
  p.northing = m_out[1] + m_origin.northing;
  p.elevation = m_out[2] + m_origin.elevation;
}

void CGeo7PTrans::Transform(geo_nee &p) {
  if (any_null(p))
    return;
  // The two flags are read only under the lock, because Set or Invert on another thread may change
  // them.
  std::scoped_lock lock(m_lock);
  if (m_null)
    return;
  if (m_inverted)
    ReverseTransform(p);
  else
    ForwardTransform(p);
}

void CGeo7PTrans::Untransform(geo_nee &p) {
  if (any_null(p))
    return;
  std::scoped_lock lock(m_lock);
  if (m_null)
    return;
  if (m_inverted)
    ForwardTransform(p);
  else
    ReverseTransform(p);
}

void CGeo7PTrans::RotateVector(geo_vector &v) {
  std::scoped_lock lock(m_lock);
  if (m_null)
    return;
  m_in[0] = v.x - m_origin.easting;
  m_in[1] = v.y - m_origin.northing;
  m_in[2] = v.z - m_origin.elevation;
  for (int r = 0; r < 3; ++r) {
    // Inverted, the rows and columns swap roles, with the same division by the squared scale as in
    // ReverseTransform.
    if (m_inverted)
      m_out[r] = (m_matrix[0][r] * m_in[0] + m_matrix[1][r] * m_in[1] + m_matrix[2][r] * m_in[2]) / m_scaleSquared;
    else
      m_out[r] = m_matrix[r][0] * m_in[0] + m_matrix[r][1] * m_in[1] + m_matrix[r][2] * m_in[2];
  }
  v.x = m_out[0];
  v.y = m_out[1];
  v.z = m_out[2];
}

void CGeo7PTrans::Invert() {
  // The flag is read under the lock by every transformation, so it is toggled under it too.
  std::scoped_lock lock(m_lock);
  m_inverted = !m_inverted;
}

// The caller must hold both locks, or be constructing this object. m_in and m_out are left out
// because they are filled anew before each use.
void CGeo7PTrans::CopyFrom(const CGeo7PTrans &other) {
  m_origin = other.m_origin;
  for (int r = 0; r < 3; ++r) {
    m_rot[r] = other.m_rot[r];
    m_shift[r] = other.m_shift[r];
    m_workShift[r] = other.m_workShift[r];
    for (int c = 0; c < 3; ++c)
      m_matrix[r][c] = other.m_matrix[r][c];
  }
  m_scaleSquared = other.m_scaleSquared;
  m_null = other.m_null;
  m_inverted = other.m_inverted;
}

void CGeo7PTrans::operator=(const CGeo7PTrans &other) {
  // Leaving here also keeps the same lock from being passed twice below.
  if (this == &other)
    return;
  // Both locks together, so that a = b and b = a on two threads cannot deadlock.
  std::scoped_lock lock(m_lock, other.m_lock);
  CopyFrom(other);
}

bool CGeo7PTrans::GetEulerAnglesNED(double &a, double &b, double &c) const {
  std::scoped_lock lock(m_lock);
  // With rows and columns counted from 1: R[i][j] = m_matrix[i-1][j-1]. A scaled matrix can
  // carry the sine past 1; it is clamped so that one of the cases below always applies.
  b = std::asin(std::clamp(m_matrix[2][1], -1.0, 1.0));
  // Between the limits the two outer angles can be told apart. At a limit only their sum or
  // difference is determined, so a is fixed at 0, c carries the whole turn, and false reports it.
  if (b > -geo_half_pi && b < geo_half_pi) {
    c = -std::atan2(-m_matrix[0][1], m_matrix[1][1]);
    a = std::atan2(-m_matrix[2][0], m_matrix[2][2]);
    return true;
  }
  a = 0.0;
  if (b >= geo_half_pi)
    c = -std::atan2(m_matrix[0][2], m_matrix[0][0]);
  else
    c = std::atan2(m_matrix[0][2], m_matrix[0][0]);
  return false;
}

// Hands out the forward matrix with its scales included, whatever the inverted flag says.
void CGeo7PTrans::GetKRot(double (&k)[3][3]) const {
  std::scoped_lock lock(m_lock);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      k[r][c] = m_matrix[r][c];
}
