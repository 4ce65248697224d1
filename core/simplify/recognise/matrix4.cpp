/*
 * Expands a 4 by 4 matrix by signed 3 by 3 minors, along the first column for the determinant and
 * over the whole matrix for the inverse.
 */
#include "core/simplify/recognise/matrix4.h"

#include "core/math/vector.h"

namespace qmr {
namespace {

double Cofactor(const Matrix4& matrix, int row, int column) {
  Vector3 rest[3];
  for (int i = 0; i < 3; ++i) {
    // The comparisons step over the struck-out row and column: with row 1, rows 0, 2 and 3 remain.
    for (int j = 0; j < 3; ++j) rest[i][j] = matrix[i + (i >= row)][j + (j >= column)];
  }
  const double minor = VectorDot(rest[0], VectorCross(rest[1], rest[2]));
  return (row + column) % 2 == 0 ? minor : -minor;
}

}  // namespace

double Matrix4Determinant(const Matrix4& matrix) {
  double sum = 0;
  for (int row = 0; row < 4; ++row) sum += matrix[row][0] * Cofactor(matrix, row, 0);
  return sum;
}

Matrix4 Matrix4Inverse(const Matrix4& matrix) {
  const double determinant = Matrix4Determinant(matrix);
  Matrix4 inverse;
  for (int row = 0; row < 4; ++row) {
    // Row and column change places on writing, since the inverse is the transposed cofactors over
    // the determinant.
    for (int column = 0; column < 4; ++column)
      inverse[column][row] = Cofactor(matrix, row, column) / determinant;
  }
  return inverse;
}

}  // namespace qmr
