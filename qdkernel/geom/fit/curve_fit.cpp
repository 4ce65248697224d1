/*
 * Fits a spline to sampled points, round by round, splitting spans whose error is too great until
 * none needs it or a limit is reached. Curves reach this loop as a function of an even parameter:
 * the arc length map turns it back into the curve's own parameter for each evaluation. When that
 * map is not the identity, the fit's parameters therefore differ from the source curve's.
 */
#include "qdkernel/geom/fit/curve_fit.h"

#include <unordered_map>

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fit/arc_length.h"
#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/store/error.h"

namespace qk {
namespace {

// Compared with the number of breaks before a round starts.
constexpr size_t kMaxSpans = 8192;
constexpr int kProbesPerPiece = 4;
// In tolerances: the way round a loop that is no wider than one.
constexpr double kLoopSlip = 3;

// The errors that are left of `residuals` once the fit may slip along its source.
void DiscountSlip(const BCurveData& fit, std::span<const double> parameters,
                  std::span<const Vec3> values, const FitGoal& goal, std::span<double> errors) {
  const BCurve curve(fit);
  for (size_t i = 0; i < errors.size(); ++i) {
    // An error beyond the slip stands, so a fit that cuts off a larger loop is not excused, and
    // one already within tolerance needs no search. With a tolerance of 0.01 and a slip of 0.03,
    // 0.05 stands, while 0.02 is measured again unless the margin already brings it within 0.01.
    if (errors[i] > goal.slip || errors[i] * kSamplingMargin <= goal.tolerance) continue;
    errors[i] = NearestFrom(curve, values[i], parameters[i]).distance;
  }
}

// The length of `part` is compared, not its ends, so a full turn may start anywhere on the ring.
// Tangents are taken from inside the part at both ends, and a corner at the seam rules out a
// periodic fit.
bool IsSmoothRing(const Curve& curve, Interval part) {
  return curve.closed() &&
         std::abs(part.length() - curve.interval().length()) <= kParameterResolution &&
         Distance(curve.Position(part.low), curve.Position(part.high)) <= kLinearResolution &&
         AngleBetween(curve.Tangent(part.low, Side::kAbove),
                      curve.Tangent(part.high, Side::kBelow)) < kSmoothSeamAngle;
}

SpeedFunction SpeedOf(const Curve& curve) {
  // Holds the curve by reference, so neither this function nor a map built on it may outlive the
  // curve.
  return [&curve](double t, Side side) { return Norm(curve.Evaluate(t, 1, side).d1); };
}

CurveFit FitThroughMap(const Curve& curve, std::span<const double> probes, const ArcLengthMap& map,
                       FitGoal goal) {
  // Periodicity is judged in the curve's own parameter; the map keeps the range, so it holds for
  // the even one too.
  goal.periodic = IsSmoothRing(curve, {probes.front(), probes.back()});
  CurveFit fit = FitFunction([&](double s) { return curve.Position(map.FromEven(s)); },
                             map.ToEven(probes), goal);
  if (const auto* bcurve = Untrimmed(curve).As<BCurve>())
    fit.data.dimension = bcurve->data().dimension;
  return fit;
}

}  // namespace

CurveFit FitFunction(const std::function<Vec3(double)>& function, std::span<const double> probes,
                     const FitGoal& goal) {
  const double target = ErrorTarget(goal.tolerance);
  std::vector<double> breaks = FirstBreaks(probes, goal.degree, goal.periodic);
  std::unordered_map<double, Vec3> known;
  CurveFit best;
  for (int round = 0; round < kMaxFitRounds && breaks.size() <= kMaxSpans; ++round) {
    PollAbort();
    // Each span gets samples in proportion to the degree, and the probes are merged in so that
    // every round also tests them.
    const std::vector<double> parameters = Merged(Subdivided(breaks, 2 * goal.degree + 2), probes);
    std::vector<Vec3> values;
    for (const double t : parameters) {
      // Values are kept across rounds under the exact parameter, because evaluating through the
      // map can cost a root search. The probes, for one, recur in each round.
      const auto [entry, is_new] = known.try_emplace(t);
      if (is_new) entry->second = function(t);
      values.push_back(entry->second);
    }
    const SplineFitter fitter(SmoothKnots(goal.degree, breaks, goal.periodic), parameters);
    const std::vector<Vec3> vertices = fitter.Fit(values);
    BCurveData curve = PlainCurve(fitter.knots(), vertices);

    std::vector<double> errors = GreatestOfRows(fitter.Residuals(values, vertices), 1);
    if (goal.slip > 0) DiscountSlip(curve, parameters, values, goal, errors);
    const std::vector<double> span_errors = SpanErrors(breaks, parameters, errors);
    const double deviation = kSamplingMargin * std::ranges::max(span_errors);
    // Splitting can make a fit worse, so the best round is kept, not the last. The first is taken
    // whatever its deviation, and the result may still miss the tolerance.
    if (round == 0 || deviation < best.deviation) best = {std::move(curve), deviation};
    if (std::isinf(deviation) || !SplitSpans(breaks, span_errors, target, goal.degree)) break;
  }
  return best;
}

CurveFit FitSmoothCurve(const Curve& curve, Interval part, double tolerance, int degree) {
  const std::vector<double> probes = ProbeParameters(curve, part, kProbesPerPiece);
  const SpeedFunction speed = SpeedOf(curve);
  return FitThroughMap(curve, probes,
                       IsSteady(speed, probes) ? ArcLengthMap() : ArcLengthMap(speed, probes),
                       {tolerance, degree});
}

CurveFit FitRegularCurve(const Curve& curve, Interval part, double tolerance) {
  const std::vector<double> probes = ProbeParameters(curve, part, kProbesPerPiece);
  // The map is used here even for a steady curve, and errors may be discounted for slip.
  return FitThroughMap(curve, probes, ArcLengthMap(SpeedOf(curve), probes),
                       {.tolerance = tolerance, .slip = kLoopSlip * tolerance});
}

}  // namespace qk
