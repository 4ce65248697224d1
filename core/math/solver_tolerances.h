#pragma once

namespace qmr {

// Within which the analytic solver takes two surfaces to agree.
struct SolverToleranceSet {
  static constexpr double kInitial = 1e-4;

  double angular = kInitial;
  double linear = kInitial;
  double radius = kInitial;
};

// They are process-wide, and stay as the last operation left them.
inline SolverToleranceSet& SolverTolerances() {
  static SolverToleranceSet tolerances;
  return tolerances;
}

}  // namespace qmr
