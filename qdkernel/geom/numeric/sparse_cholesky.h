#pragma once

#include <memory>
#include <span>

#include "qdkernel/geom/vector.h"

namespace qk {

struct MatrixEntry {
  int row, column;
  double value;
};

// The factors of a sparse, symmetric, positive definite matrix.
class SparseCholesky {
 public:
  // Entries at the same place add up; those above the diagonal are not read.
  SparseCholesky(int size, std::span<const MatrixEntry> entries);
  ~SparseCholesky();

  // False if the matrix was singular.
  bool ok() const;

  // Replaces right-hand sides, a matrix of `size` rows stored row by row, by their solutions.
  void Solve(std::span<Vec3> sides) const;

 private:
  struct Factors;
  std::unique_ptr<Factors> factors_;
};

}  // namespace qk
