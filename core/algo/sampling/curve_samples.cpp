/*
 * Samples curves at parameters spaced evenly over a range, or inside the spans of the kernel's own
 * polyline. SampleCurvePoints skips points that fail and gives up when too few are left, while
 * SampleCurveUniform stops at the first failure. When deviations are wanted, the latter takes
 * derivatives too and measures each span from the samples at its ends.
 */
#include "core/algo/sampling/curve_samples.h"

#include <algorithm>

#include "core/kernel/curve.h"

namespace qmr {
namespace {

namespace Curve = ToQKApi::Curve;

void AppendIfEvaluated(Tag curve, double t, std::vector<Vector3>& points) {
  Vector3 point;
  if (Curve::Eval(curve, t, point) == 0) points.push_back(point);
}

bool KeepIfAThirdEvaluated(std::vector<Vector3>& points, int wanted) {
  // Of 12 points wanted, 4 are enough, while 3 are thrown away.
  if (3 * Count(points) >= wanted) return true;
  points.clear();
  return false;
}

bool RefineKernelPolyline(Tag curve, const Interval& range, int n, std::vector<Vector3>& points) {
  std::vector<Vector3> corners;
  std::vector<double> parameters;
  if (Curve::OutputVectorsAndParams(curve, range, corners, parameters) != 0 || corners.empty())
    return false;

  // Each span brings its first corner and n points, and the last corner comes on top: 3 corners
  // with n = 4 make 11. The corners need no evaluation, so the points between them are the ones
  // that can be missing.
  const int wanted = (n + 1) * (Count(corners) - 1) + 1;
  points.reserve(std::max(wanted, 0));
  for (size_t i = 0; i + 1 < corners.size(); ++i) {
    points.push_back(corners[i]);
    const double width = parameters[i + 1] - parameters[i];
    for (int k = 1; k <= n; ++k)
      AppendIfEvaluated(curve, parameters[i] + k * width / (n + 1), points);
  }
  points.push_back(corners.back());
  return KeepIfAThirdEvaluated(points, wanted);
}

}  // namespace

bool SampleCurvePoints(Tag curve, const Interval& range, std::vector<Vector3>& points, int n,
                       bool refine, int min_points) {
  points.clear();
  if (refine) {
    const bool sampled = RefineKernelPolyline(curve, range, n, points);
    if (Count(points) >= min_points) return sampled;
    // This also catches a failed refinement, whose list is empty, when `min_points` is above 0. It
    // gives `min_points` + 1 points.
    return SampleCurveUniform(curve, range, min_points, points);
  }
  if (n <= 1) return Curve::OutputVectors(curve, range, points) == 0;
  points = EvenlySpacedPoints(curve, range, n);
  return KeepIfAThirdEvaluated(points, n);
}

bool SampleCurveUniform(Tag curve, const Interval& range, int n, std::vector<Vector3>& points,
                        double* max_deviation, std::vector<double>* span_deviations) {
  points.clear();
  points.reserve(std::max(n, 0) + 1);
  if (max_deviation) *max_deviation = 0;
  if (span_deviations) span_deviations->clear();
  const bool measure = max_deviation || span_deviations;

  // With n = 0 the single point at the low end is taken, and no deviation. A range of 0 to 1 with
  // n = 4 gives five points and four deviations.
  const double step = n > 0 ? range.Length() / n : 0;
  CurveSample previous, sample{.t = range.low, .point = {}, .derivative = {}};
  for (int i = 0; i <= n; ++i, previous = sample, sample.t += step) {
    const bool evaluated = measure ? EvalSample(curve, sample.t, sample)
                                   : Curve::Eval(curve, sample.t, sample.point) == 0;
    if (!evaluated) return false;
    points.push_back(sample.point);
    if (!measure || i == 0) continue;
    // Every span is as wide as the step, whatever rounding the running parameter gathers.
    const double deviation = ChordDeviation(previous, sample, step);
    if (span_deviations) span_deviations->push_back(deviation);
    if (max_deviation) *max_deviation = std::max(*max_deviation, deviation);
  }
  return true;
}

std::vector<Vector3> EvenlySpacedPoints(Tag curve, const Interval& range, int n) {
  std::vector<Vector3> points;
  points.reserve(n);
  // Both ends count, so 5 points over 0 to 8 are 2 apart. A skipped point leaves no mark, so an
  // index in the result does not tell the parameter.
  const double step = range.Length() / (n - 1);
  double t = range.low;
  for (int i = 0; i < n; ++i, t += step) AppendIfEvaluated(curve, t, points);
  return points;
}

bool WidenIfEmpty(Tag curve, Interval& range) {
  return range.Length() >= kParamResolution || Curve::AskInterval(curve, range) == 0;
}

int EvalCurveEnds(Tag curve, const Interval& range, Vector3& low, Vector3& high) {
  if (int code = Curve::Eval(curve, range.low, low)) return code;
  return Curve::Eval(curve, range.high, high);
}

bool EvalSample(Tag curve, double t, CurveSample& sample) {
  sample.t = t;
  return Curve::EvalWithDerivative(curve, t, sample.point, sample.derivative) == 0;
}

double ChordDeviation(const CurveSample& start, const CurveSample& end, double width) {
  const Vector3 along = VectorUnit(end.point - start.point);
  const double handle = width / 3;
  // The cross product leaves the part of each handle square to the chord. With width 3, a chord
  // along x and derivatives of (1, 0.2, 0) and (1, -0.5, 0), the result is 0.5.
  return std::sqrt(std::max(VectorLengthSquared(VectorCross(handle * start.derivative, along)),
                            VectorLengthSquared(VectorCross(handle * end.derivative, along))));
}

}  // namespace qmr
