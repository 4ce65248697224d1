/*
 * Runs a least-squares fit by giving the solver two callbacks that see only the free parameters
 * and step back to the start of the full array before they call the shape's own functions. The
 * caller's array is improved in place, and the error is measured from it afterwards.
 */
#include "core/simplify/fit/point_fit.h"

#include <array>

namespace qmr {

bool EvaluatePointResiduals(const double* x, int m, void* user_data, double* residuals) {
  const auto& data = *static_cast<const PointFitData*>(user_data);
  // With first_free = 2, x - 2 is parameter 0. This holds only while x points into the full array,
  // where the held values lie.
  for (int i = 0; i < m; ++i) residuals[i] = data.residual(data.points[i], x - data.first_free);
  return true;
}

bool EvaluatePointJacobian(const double* x, int m, int n, void* user_data, double* const* columns) {
  const auto& data = *static_cast<const PointFitData*>(user_data);
  std::array<double, kMaxFitParameters> gradient{};
  for (int i = 0; i < m; ++i) {
    data.gradient(gradient.data(), data.points[i], x - data.first_free);
    // The shape writes every derivative, but only the free ones are passed on: with first_free =
    // 2, column 0 takes gradient[2].
    for (int j = 0; j < n; ++j) columns[j][i] = gradient[data.first_free + j];
  }
  return true;
}

bool SolvePointFit(PointFitData data, double* parameters, FreeParameters free, FitError& error,
                   int max_evaluations) {
  error = {};
  data.first_free = free.first;
  const LsqSolver solver = {.max_evaluations = max_evaluations,
                            .jacobian = EvaluatePointJacobian,
                            .residuals = EvaluatePointResiduals};
  LsqResult result;
  const int m = static_cast<int>(data.points.size());
  if (!solver.Solve(free.end - free.first, parameters + free.first, m, &data, &result))
    return false;
  // A solve that ran into residuals that are not numbers has fitted nothing, whatever it reports.
  if (!std::isfinite(result.residual_norm)) return false;
  error = MeasureFit(data.points,
                     [&](const Vector3& point) { return data.residual(point, parameters); });
  return true;
}

}  // namespace qmr
