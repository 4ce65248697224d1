// Second moments of points and segments, and their principal axes.
#pragma once

#include <array>
#include <span>

#include "core/math/vector.h"

namespace qmr {

// By row and column, with both triangles filled.
using SymmetricMatrix3 = std::array<std::array<double, 3>, 3>;

// The mean c of the points and the sum of (p - c)(p - c)^T, which is not divided by their count.
// Both are zero for no points. Returns true.
bool CentroidAndScatter(std::span<const Vector3> points, Vector3& centroid,
                        SymmetricMatrix3& matrix);

// The centroid and covariance of segments of uniform density: those of a polyline, or else the
// disjoint pairs of points. Both are zero for fewer than two points. Where the segments have no
// length at all, the answer is that of CentroidAndScatter. Returns true.
bool SegmentCentroidAndCovariance(std::span<const Vector3> points, Vector3& centroid,
                                  SymmetricMatrix3& matrix, bool as_polyline);

// The eigenvalues, ascending, and their unit eigenvectors. False when the rotations do not settle.
bool JacobiEigen3(const SymmetricMatrix3& matrix, std::array<double, 3>& eigenvalues,
                  std::array<Vector3, 3>& eigenvectors);

}  // namespace qmr
