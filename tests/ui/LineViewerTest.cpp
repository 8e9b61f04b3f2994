#include <gtest/gtest.h>

#include <cmath>

#include "ui/LineViewer.h"
#include "MathConstants.h"

namespace {

// A 640 x 480 viewport clipped to itself, a 45-degree perspective of aspect 4/3 with near 0.5,
// looking from (0, 0, 10) at the origin with y up.
camera StandardCamera() {
  camera cam;
  cam.SetViewport(640, 480, 0, 0, 640, 480);
  cam.SetPersepective(45, 640.0 / 480.0, 0.5, 10000);
  cam.Per_LookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
  return cam;
}

TEST(LineViewer, CameraValuesOfTheStandardView) {
  camera cam = StandardCamera();
  // 640 / (tan(22.5 degrees) x 0.5 x 2 x 4/3).
  const double scale = 640.0 / (std::tan(22.5 * kPi / 180.0) * 4.0 / 3.0);
  EXPECT_NEAR(scale, cam.PerspectiveScale(), 1e-9);
  EXPECT_NEAR(1158.8225, cam.PerspectiveScale(), 1e-4);

  // The view matrix: forward (0, 0, -1), right = forward x up = (1, 0, 0), up = (0, 1, 0);
  // the depth of the origin is 10.
  const matrix3D &v = cam.ViewMatrix();
  const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 10, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected[i], v.m[i], 1e-12) << i;

  // Points at depth 10: the factor near / depth is 1/20.
  struct Case {
    double x, y, z;
    bool visible;
    double sx, sy;
  } cases[] = {
      {1, 0, 0, true, 320 + scale / 20, 240},
      {0, 1, 0, true, 320, 240 - scale / 20},
      {0, 0, 0, true, 320, 240},
      {0, 0, 9.5, true, 320, 240},  // depth equal to near: visible
      {0, 0, 9.6, false, 0, 0},     // just in front of the eye, below near: not visible
      {-10, 0, 0, false, 320 - scale / 2, 240}, // projected, but left of the clip box
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    vector3D p(c.x, c.y, c.z);
    EXPECT_EQ(c.visible, cam.Per_TransformPoint(p));
    if (c.z == 9.6) {
      EXPECT_EQ(9.6, p.z); // left unchanged
      EXPECT_EQ(0.0, p.x);
      continue;
    }
    EXPECT_NEAR(c.sx, p.x, 1e-9);
    EXPECT_NEAR(c.sy, p.y, 1e-9);
  }
}

TEST(LineViewer, SegmentsAreCutAtTheNearPlaneAndClipped) {
  camera cam = StandardCamera();
  const double scale = cam.PerspectiveScale();
  // From world z 0 (depth 10) to world z 10 (depth 0, the eye's plane): cut at depth 0.5,
  // where the depth factor is 1. The cut end, the second one given, comes first.
  line2D out;
  ASSERT_TRUE(cam.Per_TransformLine(vector3D(0, 0.1, 0), vector3D(0, 0.1, 10), out));
  EXPECT_NEAR(320, out.x0, 1e-9);
  EXPECT_NEAR(240 - 0.1 * scale, out.y0, 1e-9);
  EXPECT_NEAR(320, out.x1, 1e-9);
  EXPECT_NEAR(240 - 0.1 * scale / 20, out.y1, 1e-9);
  // Both ends behind the near plane.
  EXPECT_FALSE(cam.Per_TransformLine(vector3D(0, 0, 9.8), vector3D(1, 0, 20), out));

  // Plan clipping: entirely left of the box is rejected and left unchanged; a segment that
  // enters the box is cut at its edge.
  camera plan;
  plan.SetViewport(640, 480, 0, 0, 640, 480);
  plan.Ortho_LookAt(320, 240, 1, 0); // screen x = world x, screen y = 480 - world y
  line2D left(-30, 100, -10, 200);
  EXPECT_FALSE(plan.Ortho_TransformLine(left));
  EXPECT_EQ(-30, left.x0); // the projected ends, not clipped
  EXPECT_EQ(380, left.y0);
  line2D entering(-10, 380, 100, 380);
  ASSERT_TRUE(plan.Ortho_TransformLine(entering));
  EXPECT_DOUBLE_EQ(0, entering.x0);
  EXPECT_DOUBLE_EQ(100, entering.y0);
  EXPECT_DOUBLE_EQ(100, entering.x1);
  EXPECT_DOUBLE_EQ(100, entering.y1);
  // Through two edges: cut at both.
  line2D across(-100, 240, 740, 240);
  ASSERT_TRUE(plan.Ortho_TransformLine(across));
  EXPECT_DOUBLE_EQ(0, across.x0);
  EXPECT_DOUBLE_EQ(640, across.x1);
}

TEST(LineViewer, PlanTransformsAndViewports) {
  camera cam;
  cam.SetViewport(640, 480, 0, 0, 640, 480);
  cam.Ortho_LookAt(100, 200, 2, 0);
  vector3D p(110, 190, 5);
  EXPECT_TRUE(cam.Ortho_TransformPoint(p));
  EXPECT_DOUBLE_EQ(340, p.x);
  EXPECT_DOUBLE_EQ(260, p.y);
  EXPECT_EQ(5, p.z);
  line2D l(110, 190, 110, 190);
  EXPECT_TRUE(cam.Ortho_TransformLine(l));
  EXPECT_DOUBLE_EQ(340, l.x0);
  EXPECT_DOUBLE_EQ(260, l.y1);
  // A quarter turn: world x runs up the screen.
  cam.Ortho_LookAt(100, 200, 2, kPi / 2);
  vector3D q(110, 200, 0);
  EXPECT_TRUE(cam.Ortho_TransformPoint(q));
  EXPECT_NEAR(320, q.x, 1e-9);
  EXPECT_NEAR(220, q.y, 1e-9);

  camera odd;
  odd.SetViewport(640, 0, -5, -5, 1000, 1000);
  EXPECT_EQ(1, odd.ViewportHeight());
  EXPECT_EQ(0, odd.ClipXMin());
  EXPECT_EQ(640, odd.ClipXMax());
  EXPECT_EQ(0, odd.ClipYMin());
  EXPECT_EQ(1, odd.ClipYMax());
  EXPECT_EQ(320, odd.CentreX());
  EXPECT_EQ(0.5, odd.CentreY());
}

TEST(LineViewer, VectorsAndMatrices) {
  vector3D zero(0, 0, 0);
  zero.normalize();
  EXPECT_EQ(0, zero.x);
  EXPECT_EQ(0, zero.y);
  EXPECT_EQ(0, zero.z);
  vector3D v(3, 0, 4);
  EXPECT_EQ(5, v.length());
  v.normalize();
  EXPECT_DOUBLE_EQ(0.6, v.x);
  vector3D c;
  vector3D(1, 0, 0).crossproduct(vector3D(0, 1, 0), c);
  EXPECT_EQ(1, c.z);

  matrix3D m;
  m.rotate(3, 90);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(i % 5 == 0 ? 1.0 : 0.0, m.m[i]);
  m.rotate(2, 90);
  vector3D out;
  m.mult(vector3D(1, 0, 0), out);
  EXPECT_NEAR(0, out.x, 1e-15);
  EXPECT_NEAR(1, out.y, 1e-15);
  // Rotations compose on the right, and the translation column applies to points.
  matrix3D t;
  t.m[3] = 5;
  t.rotate(0, 90); // then y turns into z
  t.mult(vector3D(0, 1, 0), out);
  EXPECT_NEAR(5, out.x, 1e-15);
  EXPECT_NEAR(0, out.y, 1e-15);
  EXPECT_NEAR(1, out.z, 1e-15);
  matrix3D product;
  t.mult(m, product);
  t.mult(m, t); // into itself
  for (int i = 0; i < 16; ++i) EXPECT_EQ(product.m[i], t.m[i]);
}

TEST(LineViewer, ContainersAndLists) {
  lineContainer c;
  c.setSize(2);
  c.load(1, 2, 3, 4, 5, 6);
  c.load(7, 8, 9, 10, 11, 12);
  c.load(0, 0, 0, 0, 0, 0); // full: ignored
  EXPECT_EQ(2u, c.count());
  vector3D a, b;
  c.line_to_vector3D(1, a, b);
  EXPECT_EQ(7, a.x);
  EXPECT_EQ(12, b.z);
  c.setSize(0);
  EXPECT_EQ(0u, c.count());
  c.load(1, 1, 1, 1, 1, 1);
  EXPECT_EQ(0u, c.count());

  lineList l;
  l.add(1, 2, 3, 4, 5, 6);
  l.add(7, 8, 9, 10, 11, 12);
  EXPECT_EQ(2u, l.count());
  EXPECT_EQ(7, l.segments()[1].x0);
  l.reset();
  EXPECT_EQ(0u, l.count());
}

} // namespace
