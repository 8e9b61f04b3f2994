/*
 * Stores a matrix row by row in one buffer and does its arithmetic in place. Transpose, the sum
 * and the matrix product build a separate result and assign it at the end, so an operand may be
 * the matrix itself, as in m *= m, and a mismatched order changes nothing. Assignment goes through
 * SetOrder, which replaces the buffer.
 */
#include "geometry/CGeoMatrix.h"

#include <cassert>
#include <cmath>
#include <utility>

CGeoMatrix::CGeoMatrix() = default;

CGeoMatrix::CGeoMatrix(int rows, int columns) { SetOrder(rows, columns); }

CGeoMatrix::CGeoMatrix(const CGeoMatrix &other) { *this = other; }

CGeoMatrix::~CGeoMatrix() = default;

void CGeoMatrix::SetOrder(int rows, int columns) {
  m_elements.reset();
  m_rows = rows > 0 ? rows : 0;
  m_columns = columns > 0 ? columns : 0;
  // The product is formed in 64 bits so that two large orders do not overflow an int. If either
  // order is 0 there is no buffer, though the other order is kept.
  int64_t count = static_cast<int64_t>(m_rows) * m_columns;
  if (count > 0)
    m_elements.reset(new double[count]()); // zeroed
}

void CGeoMatrix::SetZero() {
  int64_t count = static_cast<int64_t>(m_rows) * m_columns;
  for (int64_t i = 0; i < count; ++i)
    m_elements[i] = 0.0;
}

void CGeoMatrix::Set(int row, int column, double value) {
  assert(row >= 0 && row < m_rows && column >= 0 && column < m_columns);
  *At(row, column) = value;
}

double CGeoMatrix::Get(int row, int column) const {
  assert(row >= 0 && row < m_rows && column >= 0 && column < m_columns);
  return *At(row, column);
}

int CGeoMatrix::Invert() {
  // An empty 0 x 0 matrix passes this test, skips the loops and returns 1.
  if (m_rows != m_columns)
    return 0;
  const int n = m_rows;
  CGeoMatrix work(*this);
  // Starts as the identity and receives every row operation done on work, so once work has become
  // the identity this holds the inverse.
  CGeoMatrix inverse(n, n);
  for (int i = 0; i < n; ++i)
    inverse.Set(i, i, 1.0);

  auto swapRows = [n](CGeoMatrix &m, int r1, int r2) {
    for (int c = 0; c < n; ++c)
      std::swap(*m.At(r1, c), *m.At(r2, c));
  };

  // Forward elimination with partial pivoting.
  for (int i = 0; i < n; ++i) {
    int pivot = i;
    for (int j = i + 1; j < n; ++j)
      if (std::fabs(work.Get(j, i)) > std::fabs(work.Get(pivot, i)))
        pivot = j; // on equal magnitudes the first row wins
    // The swap also rescues a zero on the diagonal: {0, 1; 1, 0} is not singular, only out of
    // order.
    if (pivot != i) {
      swapRows(work, i, pivot);
      swapRows(inverse, i, pivot);
    }
    double p = work.Get(i, i);
    if (p == 0.0)
      return 0; // singular; this matrix is untouched
    // Columns left of i are already zero in this row of work, but the inverse may have values in
    // all of them, so its loop starts at 0.
    for (int c = i; c < n; ++c)
      *work.At(i, c) /= p;
    for (int c = 0; c < n; ++c)
      *inverse.At(i, c) /= p;
    for (int j = i + 1; j < n; ++j) {
      // Read before the loop, which overwrites this element when it reaches column i.
      double factor = -work.Get(j, i);
      for (int c = n - 1; c >= 0; --c) {
        *work.At(j, c) += factor * work.Get(i, c);
        *inverse.At(j, c) += factor * inverse.Get(i, c);
      }
    }
  }

  // Back substitution.
  for (int b = n - 1; b >= 0; --b) {
    // The diagonal is now 1, so the element above it is itself the multiple to subtract. Going
    // from the last row up, row b is already clear to the right of the diagonal.
    for (int m = b - 1; m >= 0; --m) {
      double factor = -work.Get(m, b);
      for (int c = n - 1; c >= 0; --c) {
        *work.At(m, c) += factor * work.Get(b, c);
        *inverse.At(m, c) += factor * inverse.Get(b, c);
      }
    }
  }

  *this = inverse;
  return 1;
}

void CGeoMatrix::Transpose() {
  CGeoMatrix result(m_columns, m_rows);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c)
      result.Set(c, r, Get(r, c));
  *this = result;
}

CGeoMatrix &CGeoMatrix::operator*=(const CGeoMatrix &b) {
  if (b.m_rows != m_columns)
    return *this;
  // The order may change: 2 x 3 times 3 x 4 gives 2 x 4.
  CGeoMatrix result(m_rows, b.m_columns);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < b.m_columns; ++c) {
      double sum = 0.0;
      for (int k = 0; k < m_columns; ++k)
        sum += Get(r, k) * b.Get(k, c);
      result.Set(r, c, sum);
    }
  *this = result;
  return *this;
}

CGeoMatrix &CGeoMatrix::operator+=(const CGeoMatrix &b) {
  if (b.m_rows != m_rows || b.m_columns != m_columns)
    return *this;
  CGeoMatrix result(m_rows, m_columns);
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c)
      result.Set(r, c, Get(r, c) + b.Get(r, c));
  *this = result;
  return *this;
}

CGeoMatrix &CGeoMatrix::operator*=(double factor) {
  int64_t count = static_cast<int64_t>(m_rows) * m_columns;
  for (int64_t i = 0; i < count; ++i)
    m_elements[i] *= factor;
  return *this;
}

CGeoMatrix &CGeoMatrix::operator=(const CGeoMatrix &b) {
  // SetOrder frees the elements before the copy, so assigning a matrix to itself would otherwise
  // lose them.
  if (this == &b)
    return *this;
  SetOrder(b.m_rows, b.m_columns);
  int64_t count = static_cast<int64_t>(m_rows) * m_columns;
  for (int64_t i = 0; i < count; ++i)
    m_elements[i] = b.m_elements[i];
  return *this;
}
