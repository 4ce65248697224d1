// Non-linear least squares by the Levenberg-Marquardt method, in More's trust-region form.
#pragma once

#include <limits>

namespace qmr {

// The callbacks return false when they cannot evaluate. `x` is the array that was given to Solve.
using LsqResidualFn = bool (*)(const double* x, int m, void* user_data, double* residuals);
// columns[j][i] is the derivative of residual i by parameter j.
using LsqJacobianFn = bool (*)(const double* x, int m, int n, void* user_data,
                               double* const* columns);

enum class LsqCode {
  kConverged = 1,
  kStopped = 2,  // No more progress can be made, or the evaluations are used up.
  kInvalidCall = 3,
  kCallbackFailed = 4,
};

struct LsqResult {
  double residual_norm = 0;  // Euclidean, at the returned parameters.
  int evaluations = 0;       // Of the residuals, the first one included.
  LsqCode code = LsqCode::kInvalidCall;
};

// Minimises the sum of squares of m residuals of n parameters, which are scaled by the norms of the
// Jacobian's columns. Solves share no state, so any number may run on different threads, and each
// allocates its work space once, before it iterates: the inner steps borrow from it, so no buffers
// need to be pooled and carried from one solve to the next.
struct LsqSolver {
  static constexpr double kDefaultTolerance = 30 * std::numeric_limits<double>::epsilon();
  static constexpr int kDefaultEvaluations = 100;

  // Improves x in place. True when the code is kConverged or kStopped: x is then the best point
  // found, and whether that is good enough is for the caller to judge. A missing callback, n < 1 or
  // m < n is an invalid call and leaves x alone.
  bool Solve(int n, double* x, int m, void* user_data, LsqResult* result) const;

  double ftol = kDefaultTolerance;  // On the relative reduction of the sum of squares.
  double xtol = kDefaultTolerance;  // On the step bound, relative to the scaled parameters.
  double gtol = kDefaultTolerance;  // On the cosine between the residuals and any column.
  double min_residual_norm = std::numeric_limits<double>::min();  // An exact fit.
  double step_bound_factor = 100;  // The first step bound, relative to the scaled parameters.
  int max_evaluations = kDefaultEvaluations;
  LsqJacobianFn jacobian = nullptr;
  LsqResidualFn residuals = nullptr;
};

}  // namespace qmr
