// The kernel's dense solves. Matrices are stored row by row.
#pragma once

#include <span>
#include <vector>

namespace qk {

// The x that makes |A x - b| least; the shortest such x where there are many. A has as many rows as
// b has entries.
std::vector<double> SolveLeastSquares(std::span<const double> a, std::span<const double> b);

struct Eigenpair {
  double value;
  std::vector<double> vector;  // unit
};

// The eigenpairs of a symmetric matrix of `size` rows, the least value first.
std::vector<Eigenpair> SymmetricEigenpairs(std::span<const double> matrix, int size);

}  // namespace qk
