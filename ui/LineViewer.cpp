/*
 * Turns 3-D segments and points into pixel positions on a surface and clips segments to a box on
 * it. A camera takes its surface size first, then the perspective settings, whose pixel scale is
 * derived from the width, and a viewpoint for either projection. In perspective a point passes
 * through the view matrix, is tested against the near plane and is divided by its depth; in plan
 * it is shifted, turned and scaled in x and y alone. Segments of both kinds end in the same 2-D
 * clip. The two segment stores differ in growth: one stops at a preset size, the other has no
 * limit.
 */
#include "ui/LineViewer.h"

#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// Out-code bits of a point outside the clip box.
constexpr unsigned char kAbove = 8; // y above the maximum
constexpr unsigned char kBelow = 4; // y below the minimum
constexpr unsigned char kRight = 2; // x above the maximum
constexpr unsigned char kLeft = 1;  // x below the minimum

} // namespace

// ---------------------------------------------------------------------------------------
// vector3D

double vector3D::length() const { return std::sqrt(x * x + y * y + z * z); }

// A zero vector stays as it is, which avoids a division by zero.
void vector3D::normalize() {
  const double len = length();
  if (len == 0.0) return;
  const double k = 1.0 / len;
  x *= k;
  y *= k;
  z *= k;
}

void vector3D::crossproduct(const vector3D &b, vector3D &out) const {
  out.set(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
}

// ---------------------------------------------------------------------------------------
// matrix3D

void matrix3D::identity() {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// The product is built in a local array, so out may be one of the operands; rotate relies on this.
void matrix3D::mult(const matrix3D &b, matrix3D &out) const {
  double r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += m[4 * row + k] * b.m[4 * k + col];
      r[4 * row + col] = s;
    }
  for (int i = 0; i < 16; ++i) out.m[i] = r[i];
}

// Treats v as a point: the fourth column is added as a translation and the bottom row is not used.
void matrix3D::mult(const vector3D &v, vector3D &out) const {
  const double x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3];
  const double y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7];
  const double z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11];
  out.set(x, y, z);
}

// Multiplies on the right, so the new rotation acts on a point before whatever the matrix already
// held. An axis other than 0, 1 or 2 changes nothing. About axis 2, 90 degrees takes (1, 0, 0) to
// (0, 1, 0).
void matrix3D::rotate(int axis, double degrees) {
  if (axis < 0 || axis > 2) return;
  const double a = degrees * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  matrix3D r;
  if (axis == 0) {
    r.m[5] = c; r.m[6] = -s;
    r.m[9] = s; r.m[10] = c;
  } else if (axis == 1) {
    r.m[0] = c; r.m[2] = s;
    r.m[8] = -s; r.m[10] = c;
  } else {
    r.m[0] = c; r.m[1] = -s;
    r.m[4] = s; r.m[5] = c;
  }
  mult(r, *this);
}

// ---------------------------------------------------------------------------------------
// camera

camera::camera() = default;

// Limits the clip box to the surface and puts the projection centre in its middle. The perspective
// scale is not refreshed here, so SetPersepective has to follow a change of width.
void camera::SetViewport(double width, double height, double x0, double y0, double x1, double y1) {
  m_width = width;
  m_height = height == 0.0 ? 1.0 : height;
  m_xMin = x0 < 0.0 ? 0.0 : x0;
  m_yMin = y0 < 0.0 ? 0.0 : y0;
  m_xMax = x1 < m_width ? x1 : m_width;
  m_yMax = y1 < m_height ? y1 : m_height;
  m_centreX = m_width * 0.5;
  m_centreY = m_height * 0.5;
}

void camera::SetPersepective(double fovDegrees, double aspect, double nearDistance, double farDistance) {
  m_near = nearDistance;
  m_far = farDistance;
  // Pixels per unit on the near plane. With width 800, aspect 4/3, near 1 and 90 degrees it is 800
  // / (1 * 1 * 2 * 4/3) = 300.
  m_perspectiveScale = m_width / (std::tan(fovDegrees * kDegreesToRadians * 0.5) * m_near * 2.0 * aspect);
}

void camera::Per_LookAt(double ex, double ey, double ez, double tx, double ty, double tz, double ux, double uy, double uz) {
  m_eye.set(ex, ey, ez);
  m_target.set(tx, ty, tz);
  m_up.set(ux, uy, uz);
  m_target.sub(m_eye, m_forward);
  m_forward.normalize();
  m_forward.crossproduct(m_up, m_right);
  m_right.normalize();
  // The given up direction need not be square to the line of sight; it is replaced by one that is.
  // It must not be parallel to that line, or right and up both become zero.
  m_right.crossproduct(m_forward, m_up);
  m_up.normalize();
  const vector3D *rows[3] = {&m_right, &m_up, &m_forward};
  for (int r = 0; r < 3; ++r) {
    m_view.m[4 * r + 0] = rows[r]->x;
    m_view.m[4 * r + 1] = rows[r]->y;
    m_view.m[4 * r + 2] = rows[r]->z;
    // Moves the eye to the origin of view space, where z is the depth along the line of sight.
    m_view.m[4 * r + 3] = -rows[r]->dot(m_eye);
  }
  m_view.m[12] = m_view.m[13] = m_view.m[14] = 0.0;
  m_view.m[15] = 1.0;
}

void camera::Ortho_LookAt(double centreX, double centreY, double scale, double angle) {
  m_planX = centreX;
  m_planY = centreY;
  m_planScale = scale;
  m_planAngle = angle;
}

// Needs a depth other than zero, so callers drop or cut what lies before the near plane first.
// Surface y grows downward, hence the subtraction; out.z is not written.
void camera::PerMe(const vector3D &c, vector3D &out) const {
  const double k = m_near / c.z;
  out.x = c.x * k * m_perspectiveScale + m_centreX;
  out.y = m_centreY - c.y * k * m_perspectiveScale;
}

// A point nearer than the near plane leaves p unchanged; otherwise p.x and p.y become pixels even
// when the result is false.
bool camera::Per_TransformPoint(vector3D &p) {
  vector3D c;
  m_view.mult(p, c);
  if (c.z < m_near) return false;
  PerMe(c, p);
  return m_xMin <= p.x && p.x <= m_xMax && m_yMin <= p.y && p.y <= m_yMax;
}

bool camera::Per_TransformLine(const vector3D &a, const vector3D &b, line2D &out) {
  vector3D ca, cb;
  m_view.mult(a, ca);
  m_view.mult(b, cb);
  const bool aBehind = ca.z < m_near, bBehind = cb.z < m_near;
  if (aBehind && bBehind) return false;
  vector3D first, second;
  if (!aBehind && !bBehind) {
    PerMe(ca, first);
    PerMe(cb, second);
  } else {
    // One end is behind the near plane: it is cut there (where the depth factor is 1) and
    // becomes the first end of the projected segment.
    const vector3D &f = aBehind ? cb : ca;
    const vector3D &k = aBehind ? ca : cb;
    // The divisor is positive because f is at or beyond the near plane and k is before it. With
    // near 1, k.z -1 and f.z 3, g is 2 / 4 = 0.5 and the cut falls at z = 1.
    const double g = std::fabs(k.z - m_near) / (f.z - k.z);
    const vector3D q(k.x + g * (f.x - k.x), k.y + g * (f.y - k.y), k.z + g * (f.z - k.z));
    first.x = q.x * m_perspectiveScale + m_centreX;
    first.y = m_centreY - q.y * m_perspectiveScale;
    PerMe(f, second);
  }
  out = line2D(first.x, first.y, second.x, second.y);
  return Clip2D(out);
}

// A positive angle turns the picture counter-clockwise. With centre (0, 0), scale 2, angle 0 and
// an 800 by 600 surface, (10, 5) lands on (420, 290).
void camera::PlanPoint(double x, double y, double &sx, double &sy) const {
  const double dx = x - m_planX, dy = y - m_planY;
  const double c = std::cos(m_planAngle), s = std::sin(m_planAngle);
  sx = (dx * c - dy * s) * m_planScale + m_centreX;
  sy = m_centreY - (dx * s + dy * c) * m_planScale;
}

bool camera::Ortho_TransformPoint(vector3D &p) {
  PlanPoint(p.x, p.y, p.x, p.y);
  return m_xMin <= p.x && p.x <= m_xMax && m_yMin <= p.y && p.y <= m_yMax;
}

// Takes world coordinates in l and replaces them with pixels, which stay unclipped when the result
// is false.
bool camera::Ortho_TransformLine(line2D &l) {
  PlanPoint(l.x0, l.y0, l.x0, l.y0);
  PlanPoint(l.x1, l.y1, l.x1, l.y1);
  return Clip2D(l);
}

unsigned char camera::CompOutCode(double x, double y) const {
  unsigned char code = 0;
  if (y > m_yMax) code |= kAbove;
  else if (y < m_yMin) code |= kBelow;
  if (x > m_xMax) code |= kRight;
  else if (x < m_xMin) code |= kLeft;
  return code;
}

bool camera::Clip2D(line2D &l) const {
  double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
  unsigned char code0 = CompOutCode(x0, y0), code1 = CompOutCode(x1, y1);
  // Each round moves one end onto a boundary it was outside of, so the loop ends after at
  // most four rounds per end; the bound guards against values that never settle (NaN).
  for (int round = 0; round < 16; ++round) {
    if (!(code0 | code1)) {
      l = line2D(x0, y0, x1, y1);
      return true;
    }
    // Both ends lie beyond the same edge, so nothing can be visible. Past this test the ends
    // differ in the coordinate being cut, which keeps the divisors below from being zero.
    if (code0 & code1) return false;
    const unsigned char out = code0 ? code0 : code1;
    double x = 0.0, y = 0.0;
    if (out & kAbove) {
      y = m_yMax;
      x = x0 + (x1 - x0) * (m_yMax - y0) / (y1 - y0);
    } else if (out & kBelow) {
      y = m_yMin;
      x = x0 + (x1 - x0) * (m_yMin - y0) / (y1 - y0);
    } else if (out & kRight) {
      x = m_xMax;
      y = y0 + (y1 - y0) * (m_xMax - x0) / (x1 - x0);
    } else {
      x = m_xMin;
      // In a box from x = 0, the segment (-100, 100) to (100, 300) is cut at y = 100 + 200 * 100 /
      // 200 = 200.
      y = y0 + (y1 - y0) * (m_xMin - x0) / (x1 - x0);
    }
    if (out == code0) {
      x0 = x;
      y0 = y;
      code0 = CompOutCode(x0, y0);
    } else {
      x1 = x;
      y1 = y;
      code1 = CompOutCode(x1, y1);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// lineContainer, lineList

void lineContainer::setSize(uint32_t n) {
  m_lines.clear();
  m_lines.shrink_to_fit();
  m_lines.reserve(n);
  m_capacity = n;
}

void lineContainer::load(double x0, double y0, double z0, double x1, double y1, double z1) {
  // Segments beyond the size given to setSize are dropped silently.
  if (m_lines.size() >= m_capacity) return;
  m_lines.push_back(lineSegment3D{x0, y0, z0, x1, y1, z1});
}

void lineContainer::line_to_vector3D(uint32_t i, vector3D &a, vector3D &b) const {
  // An index past the end leaves a and b untouched.
  if (i >= m_lines.size()) return;
  const lineSegment3D &s = m_lines[i];
  a.set(s.x0, s.y0, s.z0);
  b.set(s.x1, s.y1, s.z1);
}

void lineList::add(double x0, double y0, double z0, double x1, double y1, double z1) {
  m_lines.push_back(lineSegment3D{x0, y0, z0, x1, y1, z1});
}

void lineList::reset() {
  m_lines.clear();
  m_lines.shrink_to_fit();
}
