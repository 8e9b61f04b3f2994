// The 3-D line viewer: value classes for drawing wire-frame pictures. A 3-D vector, a 4 x 4
// transformation matrix, a projected 2-D segment, a camera with a perspective and a plan
// (orthographic) projection and 2-D clipping, a fixed-size buffer of 3-D segments and a growing
// list of 3-D segments. All coordinates are doubles; screen coordinates are pixels with x to
// the right and y downward.
#pragma once

#include <cstdint>
#include <vector>

// A 3-D vector (zero when made without coordinates).
class vector3D {
public:
  double x = 0.0, y = 0.0, z = 0.0;

  vector3D() = default;
  vector3D(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

  void set(double ax, double ay, double az) { x = ax; y = ay; z = az; }
  // out = this - b.
  void sub(const vector3D &b, vector3D &out) const { out.set(x - b.x, y - b.y, z - b.z); }
  double dot(const vector3D &b) const { return x * b.x + y * b.y + z * b.z; }
  double length() const;
  // Divides by the length; a zero vector is left as it is.
  void normalize();
  // out = this x b.
  void crossproduct(const vector3D &b, vector3D &out) const;
};

// A projected segment: its two ends in screen pixels.
class line2D {
public:
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  line2D() = default;
  line2D(double ax0, double ay0, double ax1, double ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}
};

// A 4 x 4 matrix of 16 doubles in row-major order (element r, c at 4r + c). Points are
// column vectors multiplied on the right; the fourth column holds the translation.
class matrix3D {
public:
  double m[16];

  matrix3D() { identity(); }
  void identity();
  // out = this x b (out may be this).
  void mult(const matrix3D &b, matrix3D &out) const;
  // out = the first three rows of this applied to (v, 1).
  void mult(const vector3D &v, vector3D &out) const;
  // this = this x R, R the rotation about axis 0 (x), 1 (y) or 2 (z) by `degrees`; any other
  // axis leaves the matrix as it is.
  void rotate(int axis, double degrees);
};

// Perspective and plan projections into a viewport, with clipping to a box in it.
class camera {
public:
  camera();
  virtual ~camera() = default;

  // The viewport's size (a height of 0 is taken as 1) and the clip box: x from x0 (0 when x0 is
  // negative) to the smaller of x1 and the width, y likewise; both ends of the box are inside.
  void SetViewport(double width, double height, double x0, double y0, double x1, double y1);
  // The vertical field of view in degrees, the aspect ratio and the near and far distances;
  // the viewport must be set first.
  void SetPersepective(double fovDegrees, double aspect, double nearDistance, double farDistance);
  // The eye, the target and a hint of the up direction.
  void Per_LookAt(double ex, double ey, double ez, double tx, double ty, double tz, double ux, double uy, double uz);
  // The plan centre, scale (pixels per world unit) and angle (radians).
  void Ortho_LookAt(double centreX, double centreY, double scale, double angle);

  // Projects the point in place (x, y become screen coordinates; z is kept); true when it
  // lies in front of the near plane and inside the clip box. A point behind the near plane is
  // left unchanged.
  bool Per_TransformPoint(vector3D &p);
  // Projects and clips the segment; true when a part of it is visible.
  bool Per_TransformLine(const vector3D &a, const vector3D &b, line2D &out);
  // The plan projections: world x and y in, screen coordinates out.
  bool Ortho_TransformPoint(vector3D &p);
  bool Ortho_TransformLine(line2D &l);

  // Read access for the view and for tests.
  const matrix3D &ViewMatrix() const { return m_view; }
  double PerspectiveScale() const { return m_perspectiveScale; }
  double ViewportWidth() const { return m_width; }
  double ViewportHeight() const { return m_height; }
  double CentreX() const { return m_centreX; }
  double CentreY() const { return m_centreY; }
  double ClipXMin() const { return m_xMin; }
  double ClipXMax() const { return m_xMax; }
  double ClipYMin() const { return m_yMin; }
  double ClipYMax() const { return m_yMax; }

private:
  unsigned char CompOutCode(double x, double y) const;
  void PerMe(const vector3D &c, vector3D &out) const;
  bool Clip2D(line2D &l) const;
  void PlanPoint(double x, double y, double &sx, double &sy) const;

  matrix3D m_view;
  double m_planX = 0.0, m_planY = 0.0;
  double m_perspectiveScale = 0.0;
  double m_planScale = 0.0;
  double m_planAngle = 0.0;
  double m_near = 0.0, m_far = 0.0;
  double m_width = 0.0, m_height = 0.0;
  double m_centreX = 0.0, m_centreY = 0.0;
  double m_xMin = 0.0, m_xMax = 0.0, m_yMin = 0.0, m_yMax = 0.0;
  vector3D m_eye{0, 0, 0}, m_target{0, 0, 0};
  vector3D m_right{1, 0, 0}, m_up{0, 1, 0}, m_forward{0, 0, 1};
};

// One 3-D segment.
struct lineSegment3D {
  double x0, y0, z0, x1, y1, z1;
};

// A buffer of at most `capacity` segments.
class lineContainer {
public:
  lineContainer() = default;
  virtual ~lineContainer() = default;

  // Empties the buffer and makes room for n segments.
  void setSize(uint32_t n);
  // Appends a segment; ignored when the buffer is full.
  void load(double x0, double y0, double z0, double x1, double y1, double z1);
  // The ends of segment i (i below count()).
  void line_to_vector3D(uint32_t i, vector3D &a, vector3D &b) const;
  uint32_t count() const { return static_cast<uint32_t>(m_lines.size()); }
  uint32_t capacity() const { return m_capacity; }

private:
  uint32_t m_capacity = 0;
  std::vector<lineSegment3D> m_lines;
};

// A growing list of segments, in the order they were added.
class lineList {
public:
  lineList() = default;
  virtual ~lineList() = default;

  void add(double x0, double y0, double z0, double x1, double y1, double z1);
  void reset();
  uint32_t count() const { return static_cast<uint32_t>(m_lines.size()); }
  const std::vector<lineSegment3D> &segments() const { return m_lines; }

private:
  std::vector<lineSegment3D> m_lines;
};
