/*
 * Reduces points or segments to a centroid and a 3x3 matrix of second moments, and diagonalises
 * such a matrix. Both moment functions find the centroid in one pass and sum outer products about
 * it in another. The solver copies its matrix into an object that rotates the off-diagonal entries
 * away, sweep by sweep, and turns three axes along with them. Those axes are eigenvectors only
 * once convergence is reported, so the results are read and sorted after that.
 */
#include "core/math/geometry/moments.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qmr {
namespace {

constexpr int kMaxSweeps = 60;
constexpr int kThresholdSweeps = 3;     // These rotate away only the larger entries.
constexpr int kFirstDroppingSweep = 5;  // From here on, entries lost in the diagonal's rounding go.
constexpr double kRoundingMargin = 100;
constexpr double kNegligibleEntry = 1e-23;
constexpr double kConvergedSum = 2e-38;

void AddOuterProduct(SymmetricMatrix3& matrix, const Vector3& v, double weight) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) matrix[row][column] += weight * (v[row] * v[column]);
  }
}

// True when even 100 times `small` leaves `large` unchanged in double precision: beside 1, 1e-19
// is lost and 1e-17 is not.
bool IsLostBeside(double small, double large) {
  return std::abs(large) + kRoundingMargin * std::abs(small) == std::abs(large);
}

// Cyclic Jacobi rotations. The entries off the diagonal are kept by the index that they lack, so
// that off_[r] couples the other two.
class JacobiRotations {
 public:
  explicit JacobiRotations(const SymmetricMatrix3& a)
      : diagonal_{a[0][0], a[1][1], a[2][2]}, off_{a[1][2], a[0][2], a[0][1]} {
    FlushNegligible();
  }

  bool Converge() {
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
      // FlushNegligible leaves each of these entries either 0 or at least 1e-23 in size, so the
      // sum passes the test only once all three are exactly 0.
      const double sum = std::abs(off_[2]) + std::abs(off_[1]) + std::abs(off_[0]);
      if (sum < kConvergedSum) return true;
      Sweep(sweep <= kThresholdSweeps ? 0.2 * sum / 9 : 0, sweep >= kFirstDroppingSweep);
    }
    return false;
  }

  double eigenvalue(int i) const { return diagonal_[i]; }
  const Vector3& eigenvector(int i) const { return axes_[i]; }

 private:
  void Sweep(double threshold, bool drop_lost) {
    // The diagonal takes a sweep's changes in one sum, which rounds less than adding each in turn.
    const Vector3 start = diagonal_;
    Vector3 change;
    for (const auto& [p, q] : {std::pair{0, 1}, {0, 2}, {1, 2}}) {
      double& entry = off_[3 - p - q];
      if (drop_lost && IsLostBeside(entry, diagonal_[p]) && IsLostBeside(entry, diagonal_[q])) {
        entry = 0;
      } else if (std::abs(entry) > threshold) {
        // Even a threshold of 0 keeps zero entries out of here, which matters because Rotate
        // divides by the entry.
        const double shift = Rotate(p, q);
        change[p] -= shift;
        change[q] += shift;
      }
    }
    diagonal_ = start + change;
  }

  // Zeroes the entry (p, q), and returns how much passes from one diagonal entry to the other.
  double Rotate(int p, int q) {
    const double entry = std::exchange(off_[3 - p - q], 0);
    const double gap = diagonal_[q] - diagonal_[p];
    const double theta = 0.5 * gap / entry;
    // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the turn within 45 degrees. For
    // diagonal entries 2 and 2 coupled by 1, theta is 0 and the tangent and shift are 1, giving 1
    // and 3. Beside a far larger gap the root tends to entry / gap, which avoids squaring a huge
    // theta.
    const double tangent =
        IsLostBeside(entry, gap)
            ? entry / gap
            : (theta < 0 ? -1 : 1) / (std::abs(theta) + std::sqrt(1 + Square(theta)));
    const double cosine = 1 / std::sqrt(1 + Square(tangent));
    const double sine = tangent * cosine;
    const double tau = sine / (1 + cosine);
    // Equals g = cosine * g - sine * k and k = sine * g + cosine * k, written as corrections to
    // the old values.
    const auto turn = [&](auto& g, auto& k) {
      const auto old_g = std::exchange(g, g - sine * (k + g * tau));
      k += sine * (old_g - k * tau);
    };
    // off_[q] couples p with the third index, so it takes the part of p, the reverse of the axes
    // below.
    turn(off_[q], off_[p]);
    turn(axes_[p], axes_[q]);

    const double shift = tangent * entry;
    diagonal_[p] -= shift;
    diagonal_[q] += shift;
    FlushNegligible();
    return shift;
  }

  void FlushNegligible() {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(diagonal_[i]) < kNegligibleEntry) diagonal_[i] = 0;
      if (std::abs(off_[i]) < kNegligibleEntry) off_[i] = 0;
    }
  }

  Vector3 diagonal_, off_;
  std::array<Vector3, 3> axes_ = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

}  // namespace

bool CentroidAndScatter(std::span<const Vector3> points, Vector3& centroid,
                        SymmetricMatrix3& matrix) {
  centroid = PointsCentroid(points);
  matrix = {};
  for (const Vector3& p : points) AddOuterProduct(matrix, p - centroid, 1);
  return true;
}

bool SegmentCentroidAndCovariance(std::span<const Vector3> points, Vector3& centroid,
                                  SymmetricMatrix3& matrix, bool as_polyline) {
  centroid = {};
  matrix = {};
  if (points.size() < 2) return true;
  const auto for_each_segment = [&](auto visit) {
    // Taken in pairs, an odd last point is left out: of five points, only 0-1 and 2-3 are visited.
    for (size_t i = 1; i < points.size(); i += as_polyline ? 1 : 2) {
      visit(points[i - 1], points[i], VectorDistance(points[i - 1], points[i]));
    }
  };

  double total = 0;
  for_each_segment([&](const Vector3& a, const Vector3& b, double length) {
    total += length;
    centroid += length * (a + b);
  });
  if (total == 0) return CentroidAndScatter(points, centroid, matrix);
  centroid /= 2 * total;

  // Taken about the centroid, so that a short polyline far from the origin keeps its digits.
  for_each_segment([&](const Vector3& start, const Vector3& end, double length) {
    const Vector3 a = start - centroid, b = end - centroid;
    // A uniform segment's second moment is length / 6 times the sum of these three outer products.
    // A lone segment from -1 to 1 gives (1 + 1 + 0) / 6, the variance 1/3.
    for (const Vector3& term : {a, b, a + b}) AddOuterProduct(matrix, term, length / (6 * total));
  });
  return true;
}

bool JacobiEigen3(const SymmetricMatrix3& matrix, std::array<double, 3>& eigenvalues,
                  std::array<Vector3, 3>& eigenvectors) {
  JacobiRotations rotations(matrix);
  if (!rotations.Converge()) return false;
  std::array order = {0, 1, 2};
  // Stable, so equal eigenvalues keep the order of their axes.
  std::ranges::stable_sort(order, {}, [&](int i) { return rotations.eigenvalue(i); });
  for (int i = 0; i < 3; ++i) {
    eigenvalues[i] = rotations.eigenvalue(order[i]);
    eigenvectors[i] = rotations.eigenvector(order[i]);
    VectorNormalise(eigenvectors[i]);
  }
  return true;
}

}  // namespace qmr
