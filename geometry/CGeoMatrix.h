// A small dense matrix of doubles for the least-squares computations (calibration
// adjustments, resection, best-fit planes). Every operation that produces a new matrix writes
// the result back into the object it is called on. One matrix belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

class CGeoMatrix {
public:
  // An empty 0 x 0 matrix without a buffer.
  CGeoMatrix();
  // A rows x columns matrix of zeros.
  CGeoMatrix(int rows, int columns);
  CGeoMatrix(const CGeoMatrix &other);
  virtual ~CGeoMatrix();

  // Drops the old contents and makes a rows x columns matrix of zeros (a negative order
  // counts as 0).
  void SetOrder(int rows, int columns);
  void SetZero();
  // Element access, 0-based. The indices are not checked beyond a debug assertion: callers
  // keep to the order.
  void Set(int row, int column, double value);
  double Get(int row, int column) const;
  int RowOrder() const { return m_rows; }
  int ColOrder() const { return m_columns; }

  // Inverts a square matrix in place (Gauss-Jordan with partial pivoting). 1 on success; 0
  // for a matrix that is not square or meets an exactly zero pivot, and the matrix is then
  // left as it was.
  int Invert();
  // In place; the order becomes columns x rows.
  void Transpose();
  // this = this x b. A b whose row count differs from this matrix's column count leaves this
  // matrix unchanged.
  CGeoMatrix &operator*=(const CGeoMatrix &b);
  // Element-wise sum; a b of another order leaves this matrix unchanged.
  CGeoMatrix &operator+=(const CGeoMatrix &b);
  // Every element multiplied by factor.
  CGeoMatrix &operator*=(double factor);
  // Takes b's order and copies its elements.
  CGeoMatrix &operator=(const CGeoMatrix &b);

  // A diagnostic hook that does nothing.
  void DebugTrace(unsigned short, unsigned short, WCHAR) {}

private:
  double *At(int row, int column) const { return m_elements.get() + static_cast<int64_t>(row) * m_columns + column; }

  std::unique_ptr<double[]> m_elements; // rows x columns, row-major; none while empty
  int32_t m_rows = 0;
  int32_t m_columns = 0;
};
