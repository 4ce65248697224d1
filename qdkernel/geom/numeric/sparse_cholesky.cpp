/*
 * Wraps Eigen's sparse LDLT factorisation: the constructor factors the matrix once, ok() tells
 * whether that worked, and Solve() then uses the same factors for any number of right-hand sides.
 */
#include "qdkernel/geom/numeric/sparse_cholesky.h"

#include <Eigen/SparseCholesky>
#include <vector>

namespace qk {

struct SparseCholesky::Factors {
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver;
};

SparseCholesky::SparseCholesky(int size, std::span<const MatrixEntry> entries)
    : factors_(std::make_unique<Factors>()) {
  std::vector<Eigen::Triplet<double>> lower;
  for (const MatrixEntry& entry : entries) {
    if (entry.row >= entry.column) lower.emplace_back(entry.row, entry.column, entry.value);
  }
  Eigen::SparseMatrix<double> matrix(size, size);
  matrix.setFromTriplets(lower.begin(), lower.end());
  factors_->solver.compute(matrix);
}

SparseCholesky::~SparseCholesky() = default;

bool SparseCholesky::ok() const {
  // LDLT can succeed with negative pivots, so positive definiteness needs its own test of the
  // diagonal.
  return factors_->solver.info() == Eigen::Success && factors_->solver.vectorD().minCoeff() > 0;
}

void SparseCholesky::Solve(std::span<Vec3> sides) const {
  static_assert(sizeof(Vec3) == 3 * sizeof(double));
  using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Index size = factors_->solver.rows();
  // Each Vec3 fills three columns: with size 4 and 8 sides, the map is 4 by 6. The sides must not
  // be empty.
  Eigen::Map<RowMatrix> matrix(&sides.front().x, size, 3 * std::ssize(sides) / size);
  const Eigen::MatrixXd solution = factors_->solver.solve(Eigen::MatrixXd(matrix));
  matrix = solution;
}

}  // namespace qk
