#pragma once

#include <array>

namespace qmr {

using Matrix4 = std::array<std::array<double, 4>, 4>;

double Matrix4Determinant(const Matrix4& matrix);

// By cofactors. The matrix must be regular.
Matrix4 Matrix4Inverse(const Matrix4& matrix);

}  // namespace qmr
