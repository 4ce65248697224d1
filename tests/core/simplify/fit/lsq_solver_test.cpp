/*
 * Runs LsqSolver on small problems whose answers are known, and checks the solution, the end code
 * and the number of evaluations. The Solve helper turns an ordinary function into the solver's two
 * callbacks, with the function itself travelling through the untyped data pointer. FailingLine
 * passes its own callbacks instead, because there the test must choose which call fails and count
 * the calls made. EuclideanNorm is tested apart from the solver, on values whose squares a double
 * cannot hold.
 */
#include "core/simplify/fit/lsq_solver.h"

#include <gmock/gmock.h>

#include <cmath>

#include "core/simplify/fit/lsq_linear_model.h"

namespace qmr {
namespace {

using Values = std::vector<double>;
using testing::DoubleNear;
using testing::ElementsAre;

// Residuals as a function, differentiated numerically. An empty answer is a failure.
using Problem = std::function<Values(const double*)>;

// The start is read from x and the answer is written back to it, so a caller that needs the start
// again must keep a copy. The number of residuals m is passed separately from what the problem
// returns, which lets a test ask for an impossible shape.
LsqResult Solve(Problem problem, int m, Values& x,
                int max_evaluations = LsqSolver::kDefaultEvaluations) {
  LsqSolver solver{.max_evaluations = max_evaluations};
  solver.residuals = [](const double* at, int, void* data, double* residuals) {
    // Copying nothing leaves the output iterator where it began, so an empty answer makes this
    // false, which reports failure to the solver.
    return std::ranges::copy((*static_cast<Problem*>(data))(at), residuals).out != residuals;
  };
  solver.jacobian = [](const double* at, int rows, int n, void* data, double* const* columns) {
    constexpr double kStep = 1e-7;
    for (int j = 0; j < n; ++j) {
      // Both points start as copies of the current one and differ from it in parameter j alone.
      Values ahead(at, at + n), behind = ahead;
      ahead[j] += kStep;
      behind[j] -= kStep;
      const Values high = (*static_cast<Problem*>(data))(ahead.data()),
                   low = (*static_cast<Problem*>(data))(behind.data());
      // The central difference cancels the second-order term: for a residual x * x at 3 it gives
      // 6, up to rounding. Storage is by column, one column for each parameter.
      for (int i = 0; i < rows; ++i) columns[j][i] = (high[i] - low[i]) / (2 * kStep);
    }
    return true;
  };
  LsqResult result;
  const bool solved = solver.Solve(std::ssize(x), x.data(), m, &problem, &result);
  // The returned flag must agree with the code in every solve made through here: running out of
  // evaluations still counts as solved, while a refused call or a failed callback does not.
  EXPECT_EQ(solved, result.code == LsqCode::kConverged || result.code == LsqCode::kStopped);
  return result;
}

Values Rosenbrock(const double* x) { return {10 * (x[1] - x[0] * x[0]), 1 - x[0]}; }

TEST(LsqSolver, FollowsACurvedValleyInFewEvaluations) {
  Values x = {-1.2, 1};
  const LsqResult result = Solve(Rosenbrock, 2, x);
  EXPECT_THAT(x, ElementsAre(DoubleNear(1, 1e-12), DoubleNear(1, 1e-12)));
  EXPECT_EQ(result.code, LsqCode::kConverged);
  EXPECT_LE(result.evaluations, 25);
}

TEST(LsqSolver, FindsAMinimumThatIsNotZero) {
  // Jennrich and Sampson's problem, whose Jacobian is singular at the solution.
  Values x = {0.3, 0.4};
  const auto problem = [](const double* at) {
    Values residuals;
    for (int i = 1; i <= 10; ++i)
      residuals.push_back(2 + 2 * i - std::exp(i * at[0]) - std::exp(i * at[1]));
    return residuals;
  };
  // The norm is the root of the sum of squares, which is therefore about 124.36 at this minimum.
  EXPECT_NEAR(Solve(problem, 10, x).residual_norm, 11.15178, 1e-5);
}

TEST(LsqSolver, LeavesAloneAParameterThatDoesNotMatter) {
  Values x = {7, 0};
  // Neither residual reads at[0], so its Jacobian column is exactly zero and the 7 must come back
  // unchanged to the last bit. The residuals want 1 and 3 for at[1], and least squares settles on
  // their mean, 2.
  Solve([](const double* at) { return Values{at[1] - 1, at[1] - 3}; }, 2, x);
  EXPECT_THAT(x, ElementsAre(7, DoubleNear(2, 1e-8)));
}

TEST(LsqSolver, TellsWhyItEnded) {
  const auto outcome = [](Problem problem, int m, Values x, int limit) {
    const LsqResult result = Solve(problem, m, x, limit);
    return std::pair(result.code, result.evaluations);
  };
  EXPECT_EQ(outcome(Rosenbrock, 2, {1, 1}, 100), std::pair(LsqCode::kConverged, 1));
  EXPECT_EQ(outcome(Rosenbrock, 2, {-1.2, 1}, 5), std::pair(LsqCode::kStopped, 5));
  // One residual cannot determine two parameters, so the call is refused before the problem is
  // evaluated at all.
  EXPECT_EQ(outcome(Rosenbrock, 1, {0, 0}, 100), std::pair(LsqCode::kInvalidCall, 0));
  EXPECT_EQ(outcome([](const double*) { return Values{}; }, 2, {0, 0}, 100),
            std::pair(LsqCode::kCallbackFailed, 1));
}

TEST(LsqSolver, NormsSurviveExtremeScales) {
  // At 1e200 the plain squares overflow to infinity and at 1e-200 they underflow to zero, so a
  // simple root of the sum would fail at both ends.
  for (double scale : {1e-200, 1.0, 1e200})
    EXPECT_DOUBLE_EQ(EuclideanNorm(Values{3 * scale, 4 * scale}), 5 * scale);
  // Entries of very different sizes, whose squares under- or overflow beside each other.
  EXPECT_DOUBLE_EQ(EuclideanNorm(Values{3, 1e-200, 4}), 5);
  // Here the squares are near 1e-319, where doubles are subnormal and keep few digits, so the sum
  // would be inexact rather than zero.
  EXPECT_DOUBLE_EQ(EuclideanNorm(Values{3e-160, 0, 4e-160, 1e-300}), 5e-160);
  EXPECT_DOUBLE_EQ(EuclideanNorm(Values{3e160, 1, 4e160}), 5e160);
  EXPECT_DOUBLE_EQ(EuclideanNorm(Values{1e-170, 1e-20}), 1e-20);
  EXPECT_EQ(EuclideanNorm(Values{}), 0);
  // The NaN must survive the larger entry after it; comparisons with NaN are false, so a search
  // for the largest entry can easily lose it.
  EXPECT_TRUE(std::isnan(EuclideanNorm(Values{1, std::nan(""), 1e200})));
}

// The residuals x - 1 of one parameter, whose callbacks fail from a given call on.
struct FailingLine {
  static bool Residuals(const double* x, int, void* data, double* residuals) {
    auto& line = *static_cast<FailingLine*>(data);
    residuals[0] = x[0] - 1;
    // Calls are counted from one: with failing_residual_call at 2, the first call gives 1 < 2 and
    // succeeds, the second gives 2 < 2 and fails. The residual is written in either case.
    return ++line.residual_calls < line.failing_residual_call;
  }
  static bool Jacobian(const double*, int, int, void* data, double* const* columns) {
    auto& line = *static_cast<FailingLine*>(data);
    columns[0][0] = 1;
    ++line.jacobian_calls;
    return !line.failing_jacobian;
  }

  int failing_residual_call = 1000;
  bool failing_jacobian = false;
  int residual_calls = 0, jacobian_calls = 0;
};

TEST(LsqSolver, ACallbackThatFailsEndsTheSolveWhereItStood) {
  struct Case {
    int failing_residual_call;
    bool failing_jacobian;
    double start;
    LsqCode code;
    int evaluations, jacobian_calls;
    double residual_norm;
    bool moved;
  };
  // Evaluations count residual calls and leave out Jacobian calls. In the third case the step from
  // 3 has been taken when the callback fails, so x has moved, but the norm is still |3 - 1| = 2
  // from the last point evaluated with success.
  for (const Case& c : {
           Case{1, false, 3, LsqCode::kCallbackFailed, 1, 0, 0, false},  // At the start.
           Case{1000, true, 3, LsqCode::kCallbackFailed, 1, 1, 2, false},
           Case{2, false, 3, LsqCode::kCallbackFailed, 2, 1, 2, true},  // At the trial point.
           Case{1000, false, 1, LsqCode::kConverged, 1, 0, 0, false},   // Exact from the start.
       }) {
    FailingLine line{.failing_residual_call = c.failing_residual_call,
                     .failing_jacobian = c.failing_jacobian};
    const LsqSolver solver{.jacobian = FailingLine::Jacobian, .residuals = FailingLine::Residuals};
    double x = c.start;
    LsqResult result;
    EXPECT_EQ(solver.Solve(1, &x, 1, &line, &result), c.code == LsqCode::kConverged);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.evaluations, c.evaluations);
    EXPECT_EQ(result.residual_norm, c.residual_norm);
    EXPECT_EQ(line.jacobian_calls, c.jacobian_calls);
    EXPECT_EQ(x != c.start, c.moved);
  }
}

}  // namespace
}  // namespace qmr
