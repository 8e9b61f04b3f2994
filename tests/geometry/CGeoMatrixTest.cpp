#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "geometry/CGeoMatrix.h"

namespace {

CGeoMatrix make(int rows, int columns, std::initializer_list<double> values) {
  CGeoMatrix m(rows, columns);
  auto it = values.begin();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      m.Set(r, c, *it++);
  return m;
}

void expect_matrix(const CGeoMatrix &m, int rows, int columns, std::initializer_list<double> values, double tol = 0.0) {
  ASSERT_EQ(m.RowOrder(), rows);
  ASSERT_EQ(m.ColOrder(), columns);
  auto it = values.begin();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      double expected = *it++;
      if (tol == 0.0)
        EXPECT_EQ(m.Get(r, c), expected) << r << "," << c;
      else
        EXPECT_NEAR(m.Get(r, c), expected, tol * std::max(1.0, std::fabs(expected))) << r << "," << c;
    }
}

TEST(CGeoMatrix, InvertsTheHilbertMatrix) {
  // The inverse of the 4 x 4 Hilbert matrix is known in integers.
  CGeoMatrix h(4, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      h.Set(r, c, 1.0 / (r + c + 1));
  ASSERT_EQ(h.Invert(), 1);
  expect_matrix(h, 4, 4,
                {16, -120, 240, -140, -120, 1200, -2700, 1680, 240, -2700, 6480, -4200, -140, 1680, -4200, 2800},
                1e-10);
}

TEST(CGeoMatrix, InverseTimesMatrixIsIdentity) {
  CGeoMatrix a = make(3, 3, {0.0, 2.0, -1.0, 4.0, 1.0, 0.5, -2.0, 3.0, 7.0});
  CGeoMatrix inv(a);
  ASSERT_EQ(inv.Invert(), 1);
  inv *= a;
  expect_matrix(inv, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-14);
}

TEST(CGeoMatrix, InversionEdgeCases) {
  // The first column needs a row exchange; the matrix is its own inverse.
  CGeoMatrix swap = make(2, 2, {0, 1, 1, 0});
  EXPECT_EQ(swap.Invert(), 1);
  expect_matrix(swap, 2, 2, {0, 1, 1, 0});

  // An exactly zero pivot fails and leaves the matrix as it was.
  CGeoMatrix singular = make(2, 2, {1, 2, 2, 4});
  EXPECT_EQ(singular.Invert(), 0);
  expect_matrix(singular, 2, 2, {1, 2, 2, 4});

  // A nearly singular matrix is inverted without complaint.
  CGeoMatrix nearly = make(2, 2, {1, 2, 2, 4 + 1e-9});
  EXPECT_EQ(nearly.Invert(), 1);

  // Not square.
  CGeoMatrix wide = make(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(wide.Invert(), 0);
  expect_matrix(wide, 2, 3, {1, 2, 3, 4, 5, 6});

  // Empty.
  CGeoMatrix empty;
  EXPECT_EQ(empty.Invert(), 1);
  EXPECT_EQ(empty.RowOrder(), 0);
  EXPECT_EQ(empty.ColOrder(), 0);
}

TEST(CGeoMatrix, ArithmeticByHand) {
  CGeoMatrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
  a.Transpose();
  expect_matrix(a, 3, 2, {1, 4, 2, 5, 3, 6});

  CGeoMatrix p = make(2, 3, {1, 2, 3, 4, 5, 6});
  p *= make(3, 2, {7, 8, 9, 10, 11, 12});
  expect_matrix(p, 2, 2, {58, 64, 139, 154});

  p += make(2, 2, {1, 1, 1, 1});
  expect_matrix(p, 2, 2, {59, 65, 140, 155});
  p *= 0.5;
  expect_matrix(p, 2, 2, {29.5, 32.5, 70, 77.5});

  // A product with itself reads the old values throughout.
  CGeoMatrix sq = make(2, 2, {1, 2, 3, 4});
  sq *= sq;
  expect_matrix(sq, 2, 2, {7, 10, 15, 22});

  // Orders that do not fit leave the matrix alone.
  CGeoMatrix keep = make(2, 2, {1, 2, 3, 4});
  keep *= make(3, 1, {1, 1, 1});
  keep += make(2, 3, {1, 1, 1, 1, 1, 1});
  expect_matrix(keep, 2, 2, {1, 2, 3, 4});
}

TEST(CGeoMatrix, OrderCopyAndAssignment) {
  CGeoMatrix m = make(2, 2, {1, 2, 3, 4});
  m.SetOrder(3, 2);
  expect_matrix(m, 3, 2, {0, 0, 0, 0, 0, 0});

  CGeoMatrix src = make(2, 2, {1, 2, 3, 4});
  CGeoMatrix copy(src);
  CGeoMatrix assigned;
  assigned = src;
  src.Set(0, 0, 99);
  src.SetZero();
  expect_matrix(copy, 2, 2, {1, 2, 3, 4});
  expect_matrix(assigned, 2, 2, {1, 2, 3, 4});
  expect_matrix(src, 2, 2, {0, 0, 0, 0});

  const auto &same = assigned; // the object itself, through a reference
  assigned = same;
  expect_matrix(assigned, 2, 2, {1, 2, 3, 4});
}

} // namespace
