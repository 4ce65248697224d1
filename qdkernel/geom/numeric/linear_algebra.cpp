/*
 * Hands dense least-squares and symmetric eigenvalue problems to Eigen, copying plain arrays in
 * and vectors out.
 */
#include "qdkernel/geom/numeric/linear_algebra.h"

#include <Eigen/Eigenvalues>
#include <Eigen/QR>

namespace qk {
namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

std::vector<double> ToVector(const Eigen::VectorXd& x) { return {x.begin(), x.end()}; }

}  // namespace

std::vector<double> SolveLeastSquares(std::span<const double> a, std::span<const double> b) {
  const Eigen::Index rows = std::ssize(b);
  // The column count follows from the sizes: 6 numbers in a and 2 in b make a 2 by 3 matrix. So b
  // must not be empty.
  const Eigen::MatrixXd matrix = Eigen::Map<const RowMatrix>(a.data(), rows, std::ssize(a) / rows);
  const Eigen::VectorXd side = Eigen::Map<const Eigen::VectorXd>(b.data(), rows);
  return ToVector(matrix.completeOrthogonalDecomposition().solve(side));
}

std::vector<Eigenpair> SymmetricEigenpairs(std::span<const double> matrix, int size) {
  // Storage by rows can be read as storage by columns here, since a symmetric matrix is its own
  // transpose.
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(
      Eigen::Map<const Eigen::MatrixXd>(matrix.data(), size, size));
  std::vector<Eigenpair> pairs;
  pairs.reserve(size);
  for (int i = 0; i < size; ++i) {
    pairs.push_back({solver.eigenvalues()[i], ToVector(solver.eigenvectors().col(i))});
  }
  return pairs;
}

}  // namespace qk
