/*
 * Fits a cubic to points by least squares, starting with few knots and adding more where the curve
 * misses. Each fit records the error at every point, and refinement reads those errors to choose
 * the next knots, so a fit has to come before each refinement. The loop ends when the tolerance is
 * met, no further point can become a knot, or a fit fails.
 */
#include "qdkernel/geom/fit/points/point_fit.h"

#include "qdkernel/geom/fit/spline_fitter.h"
#include "qdkernel/geom/spline/degree.h"

namespace qk {
namespace {

// A fit whose knots are the parameters of some of the points. That keeps it determined, and in the
// limit, with all of them, it interpolates.
class PointFitter {
 public:
  // A periodic sequence has one more parameter than points, so `last_` equals `count_` there and
  // is one less otherwise. With free ends, two points give a line and three a parabola.
  explicit PointFitter(const PointSequence& sequence)
      : sequence_(sequence),
        count_(std::ssize(sequence.points)),
        last_(std::ssize(sequence.parameters) - 1),
        free_ends_(!sequence.periodic && !sequence.end_directions),
        degree_(free_ends_ ? std::min(kCubic, last_) : kCubic),
        is_knot_(last_ + 1) {
    is_knot_.front() = is_knot_.back() = true;
    if (sequence.periodic) {
      for (int i = 1; i <= kCubic; ++i) is_knot_[i * last_ / (kCubic + 1)] = true;
    }
  }

  void UseEveryKnot() {
    for (int i = 0; i < last_; ++i) is_knot_[i] = is_knot_[i] || CanBeKnot(i);
  }

  // Also finds the error at each point.
  std::optional<CurveFit> Fit() {
    std::vector<double> breaks;
    for (int i = 0; i <= last_; ++i) {
      if (is_knot_[i]) breaks.push_back(sequence_.parameters[i]);
    }
    const SplineFitter fitter(SmoothKnots(degree_, breaks, sequence_.periodic),
                              std::span(sequence_.parameters).first(count_), free_ends_ ? 1 : 2);
    if (!fitter.ok()) return std::nullopt;
    const std::vector<Vec3> vertices = fitter.Fit(sequence_.points, PinnedVertices(breaks));
    errors_ = GreatestOfRows(fitter.Residuals(sequence_.points, vertices), 1);
    BCurveData curve = PlainCurve(fitter.knots(), vertices);
    // Raising the degree leaves the shape alone, so callers get a cubic even from two points. The
    // deviation is measured at the points, not between them.
    return CurveFit{degree_ < kCubic ? RaisedTo(curve, kCubic) : curve, std::ranges::max(errors_)};
  }

  // Adds a knot in or near each span that misses `tolerance`. False if there is room for none.
  bool Refine(double tolerance) {
    std::vector<int> added;
    for (int first = 0, next = 1; next <= last_; ++next) {
      if (!is_knot_[next]) continue;
      const auto errors = std::span(errors_).subspan(first, next - first);
      if (std::ranges::max(errors) > tolerance) added.push_back(FreePlaceNear((first + next) / 2));
      first = next;
    }
    std::erase(added, kNowhere);
    // Knots are set only after the scan; set earlier, they would split spans still to be visited.
    // Two spans may pick the same place, which does no harm.
    for (const int i : added) is_knot_[i] = true;
    return !added.empty();
  }

 private:
  static constexpr int kNowhere = -1;

  // With free ends, knots at the second and the last but one point would be two too many.
  bool CanBeKnot(int i) const {
    // With free ends and 7 points, knots can go at 0, 2, 3, 4 and 6: four cubic spans with 4 + 3 =
    // 7 vertices, one for each point.
    const int margin = free_ends_ ? 2 : 1;
    return i >= margin && i <= last_ - margin && !is_knot_[i];
  }

  int FreePlaceNear(int middle) const {
    for (int away = 0; away <= last_; ++away) {
      if (CanBeKnot(middle + away)) return middle + away;
      if (CanBeKnot(middle - away)) return middle - away;
    }
    return kNowhere;
  }

  std::vector<Vec3> PinnedVertices(std::span<const double> breaks) const {
    if (free_ends_ || sequence_.periodic) return {};
    const std::vector<Vec3>& points = sequence_.points;
    const auto leg = [&](int end, int neighbour, double span) {
      const double speed = Distance(points[end], points[neighbour]) /
                           std::abs(sequence_.parameters[end] - sequence_.parameters[neighbour]);
      // A clamped cubic leaves its end at 3 / span times its first leg, so a speed of 2 over a
      // span of 0.6 needs a leg of 0.4.
      return Normalised((*sequence_.end_directions)[end > 0]) * (speed * span / kCubic);
    };
    return {points.front(), points.front() + leg(0, 1, breaks[1] - breaks[0]),
            points.back() - leg(last_, last_ - 1, breaks.back() - breaks[breaks.size() - 2]),
            points.back()};
  }

  const PointSequence& sequence_;
  const int count_, last_;
  const bool free_ends_;
  const int degree_;
  std::vector<bool> is_knot_;
  std::vector<double> errors_;
};

}  // namespace

std::vector<double> ChordParameters(std::span<const Vec3> points, bool periodic) {
  std::vector<double> parameters{0};
  for (size_t i = 1; i < points.size() + periodic; ++i) {
    // The corners of a unit square give 0, 1, 2, 3 and, if periodic, 4. Repeated neighbours give
    // equal parameters, which a PointSequence does not allow.
    parameters.push_back(parameters.back() + Distance(points[i - 1], points[i % points.size()]));
  }
  return parameters;
}

std::optional<CurveFit> FitPoints(const PointSequence& sequence, double tolerance) {
  PointFitter fitter(sequence);
  if (tolerance == 0) fitter.UseEveryKnot();
  std::optional<CurveFit> fit = fitter.Fit();
  for (int round = 1; fit && fit->deviation > tolerance && fitter.Refine(tolerance); ++round) {
    // From here all possible knots are in use, so the next Refine finds no room and the loop ends,
    // even if the tolerance is still missed.
    if (round == kMaxFitRounds) fitter.UseEveryKnot();
    fit = fitter.Fit();
  }
  return fit;
}

}  // namespace qk
