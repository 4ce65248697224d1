/*
 * Runs the Levenberg-Marquardt iteration behind LsqSolver::Solve. Each outer round linearises at
 * the current x; the inner loop tries steps from that one factorisation, tightening the bound
 * after poor ones, until a step is accepted or a reason to stop appears. The bound and the damping
 * carry over from step to step, and x is changed directly in the caller's array.
 */
#include "core/simplify/fit/lsq_solver.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "core/math/resolution.h"
#include "core/simplify/fit/lsq_linear_model.h"

namespace qmr {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Thresholds on the ratio of the actual to the predicted reduction.
constexpr double kAcceptableRatio = 1e-4;
constexpr double kPoorRatio = 0.25;
constexpr double kGoodRatio = 0.75;
constexpr double kTrustedRatioLimit = 2;

// A poor step shrinks the bound by a factor between these two.
constexpr double kMildShrink = 0.5;
constexpr double kHardShrink = 0.1;
// Just above the 0.5 that would put the next step at the minimum of the interpolating parabola.
constexpr double kIncreaseWeight = 0.55;

// What a trial step did to the sum of squares, relative to its value before.
struct Reduction {
  double actual;
  double predicted;
  double slope;  // Along the step, at its start.
  bool blew_up;

  // A predicted change of zero counts as a poor step, which avoids the division.
  double Ratio() const { return predicted == 0 ? 0 : actual / predicted; }
  bool IsWithin(double tolerance) const {
    // Tiny reductions alone do not count: an actual one more than twice the prediction shows that
    // the model does not describe the function here.
    return std::abs(actual) <= tolerance && predicted <= tolerance && Ratio() <= kTrustedRatioLimit;
  }
  double Shrink() const {
    if (blew_up) return kHardShrink;
    if (actual >= 0) return kMildShrink;
    // With slope -0.11 and actual -0.2 this is 0.5 * -0.11 / (-0.11 - 0.11) = 0.25.
    return std::max(kHardShrink, kMildShrink * slope / (slope + kIncreaseWeight * actual));
  }
};

class Minimisation {
 public:
  Minimisation(const LsqSolver& solver, int n, double* x, int m, void* user_data)
      : solver_(solver),
        n_(n),
        m_(m),
        x_(x, n),
        user_data_(user_data),
        model_(m, n),
        residuals_(m),
        trial_residuals_(m),
        scale_(n),
        saved_x_(n),
        scaled_x_(n) {}

  LsqResult Run() {
    const LsqCode code = Iterate();
    return {residual_norm_, evaluations_, code};
  }

 private:
  LsqCode Iterate() {
    if (!Evaluate(residuals_)) return LsqCode::kCallbackFailed;
    residual_norm_ = EuclideanNorm(residuals_);
    if (residual_norm_ < solver_.min_residual_norm) return LsqCode::kConverged;

    while (Linearise()) {
      if (model_.GradientCosine(residual_norm_) <= solver_.gtol) return LsqCode::kStopped;
      for (bool accepted = false; !accepted;) {
        const std::optional<Reduction> reduction = TryStep();
        if (!reduction) return LsqCode::kCallbackFailed;
        accepted = KeepOrUndoStep(*reduction);
        if (const std::optional<LsqCode> code = ReasonToStop(*reduction)) return *code;
      }
    }
    return LsqCode::kCallbackFailed;
  }

  // True until the first trial step is evaluated, since only the initial residuals have been
  // counted.
  bool IsAtStart() const { return evaluations_ == 1; }

  bool Evaluate(std::vector<double>& residuals) {
    ++evaluations_;
    return solver_.residuals(x_.data(), m_, user_data_, residuals.data());
  }

  bool Linearise() {
    if (!solver_.jacobian(x_.data(), m_, n_, user_data_, model_.columns())) return false;
    model_.Factorise(residuals_);
    for (int j = 0; j < n_; ++j) {
      // A scale never decreases, so a column that shrinks later does not loosen the bound on its
      // parameter. A column that has been zero so far gets 1, as FindStep divides by the scale.
      scale_[j] = std::max(scale_[j], model_.ColumnNorm(j));
      if (scale_[j] == 0) scale_[j] = 1;
    }
    if (IsAtStart()) {
      // Must follow the scaling above, because x_norm_ is measured in scaled parameters.
      MeasureParameters();
      bound_ = solver_.step_bound_factor * (x_norm_ == 0 ? 1 : x_norm_);
    }
    return true;
  }

  void MeasureParameters() {
    for (int j = 0; j < n_; ++j) scaled_x_[j] = scale_[j] * x_[j];
    x_norm_ = EuclideanNorm(scaled_x_);
  }

  // Moves x by the best step within the bound, and adapts the bound to the outcome.
  std::optional<Reduction> TryStep() {
    const double length = model_.FindStep(scale_, bound_, damping_);
    std::ranges::copy(x_, saved_x_.begin());
    // Subtracted because the model is r - J p.
    for (int j = 0; j < n_; ++j) x_[j] -= model_.step()[j];
    if (IsAtStart()) bound_ = std::min(bound_, length);
    if (!Evaluate(trial_residuals_)) return std::nullopt;
    trial_norm_ = EuclideanNorm(trial_residuals_);

    // Phrased so that residuals that are not numbers blow up too.
    const bool blew_up = !(kHardShrink * trial_norm_ < residual_norm_);
    // Both terms are relative to the current sum of squares, like actual: going from a norm of 10
    // to 8 makes actual 1 - 0.64 = 0.36.
    const double linear = Square(model_.PredictedChange() / residual_norm_);
    const double damped = Square(std::sqrt(damping_) * length / residual_norm_);
    const Reduction reduction = {.actual = blew_up ? -1 : 1 - Square(trial_norm_ / residual_norm_),
                                 .predicted = linear + 2 * damped,
                                 .slope = -(linear + damped),
                                 .blew_up = blew_up};
    AdaptBound(reduction, length);
    return reduction;
  }

  void AdaptBound(const Reduction& reduction, double step_length) {
    if (reduction.Ratio() <= kPoorRatio) {
      // Capping at ten times the step keeps a very loose bound from needing many cuts. With bound
      // 10, step 0.5 and a factor of 0.5, the new bound is 0.5 * min(10, 5) = 2.5.
      bound_ = reduction.Shrink() * std::min(bound_, step_length / kHardShrink);
      // Damping moves against the bound, to give the next FindStep a fitting first estimate.
      damping_ /= reduction.Shrink();
    } else if (damping_ == 0 || reduction.Ratio() >= kGoodRatio) {
      bound_ = 2 * step_length;
      damping_ /= 2;
    }
  }

  bool KeepOrUndoStep(const Reduction& reduction) {
    if (reduction.Ratio() >= kAcceptableRatio) {
      residuals_.swap(trial_residuals_);
      residual_norm_ = trial_norm_;
      MeasureParameters();
      return true;
    }
    // model_ and residuals_ still belong to this point, so the next trial needs no new Jacobian.
    std::ranges::copy(saved_x_, x_.begin());
    return false;
  }

  std::optional<LsqCode> ReasonToStop(const Reduction& reduction) const {
    // The caller's tolerances are tested before the limits below, so a step that meets both
    // reports kConverged. Rejected steps are tested too, which ends a run whose bound keeps
    // shrinking.
    if (residual_norm_ <= solver_.min_residual_norm || reduction.IsWithin(solver_.ftol) ||
        bound_ <= solver_.xtol * x_norm_) {
      return LsqCode::kConverged;
    }
    if (evaluations_ >= solver_.max_evaluations || reduction.IsWithin(kEpsilon) ||
        bound_ <= kEpsilon * x_norm_) {
      return LsqCode::kStopped;
    }
    return std::nullopt;
  }

  const LsqSolver& solver_;
  const int n_, m_;
  const std::span<double> x_;
  void* const user_data_;
  LsqLinearModel model_;
  std::vector<double> residuals_, trial_residuals_, scale_, saved_x_, scaled_x_;
  double residual_norm_ = 0, trial_norm_ = 0, x_norm_ = 0;
  double bound_ = 0, damping_ = 0;
  int evaluations_ = 0;
};

}  // namespace

bool LsqSolver::Solve(int n, double* x, int m, void* user_data, LsqResult* result) const {
  *result = {};
  // The result was just reset, so its code already says kInvalidCall.
  if (!residuals || !jacobian || n < 1 || m < n) return false;
  *result = Minimisation(*this, n, x, m, user_data).Run();
  return result->code == LsqCode::kConverged || result->code == LsqCode::kStopped;
}

}  // namespace qmr
