// How a fit with one residual per point hands its problem to the solver.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"
#include "core/simplify/fit/lsq_solver.h"

namespace qmr {

inline constexpr int kMaxFitParameters = 20;

// The residual of one point, and its derivatives by every parameter, in their order.
using PointResidualFn = std::function<double(const Vector3& point, const double* parameters)>;
using PointGradientFn =
    std::function<void(double* gradient, const Vector3& point, const double* parameters)>;

// The consecutive parameters that a fit varies, from `first` up to `end`. The others are held, so
// one residual and one gradient serve the free fit of a shape and all its constrained ones.
struct FreeParameters {
  int first, end;

  constexpr bool Includes(int parameter) const { return first <= parameter && parameter < end; }
};

// The solver's user data. The solver itself sees only the parameters from `first_free` on.
struct PointFitData {
  std::span<const Vector3> points;
  PointResidualFn residual;
  PointGradientFn gradient;
  int first_free = 0;
};

bool EvaluatePointResiduals(const double* x, int m, void* user_data, double* residuals);
bool EvaluatePointJacobian(const double* x, int m, int n, void* user_data, double* const* columns);

// Improves the free parameters in place. False, with the error at kUnfitted, when there are fewer
// points than free parameters or the residuals are not numbers.
bool SolvePointFit(PointFitData data, double* parameters, FreeParameters free, FitError& error,
                   int max_evaluations = LsqSolver::kDefaultEvaluations);

// The error of a fit, given the signed or unsigned distance of a point from it.
template <typename Distance>
FitError MeasureFit(std::span<const Vector3> points, Distance distance) {
  FitError error{0, 0};
  for (const Vector3& point : points) {
    const double size = std::abs(distance(point));
    error.max_error = std::max(error.max_error, size);
    error.mean_error += size;
  }
  if (!points.empty()) error.mean_error /= static_cast<double>(points.size());
  return error;
}

// For a PointGradientFn to hand back its derivatives.
inline void WriteGradient(double* gradient, std::initializer_list<double> derivatives) {
  std::ranges::copy(derivatives, gradient);
}

}  // namespace qmr
