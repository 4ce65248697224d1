// Test points along an edge: by the curve's chords where it can be measured, else evenly.
#include <algorithm>
#include <limits>

#include "core/algo/sampling/sampling_curve.h"
#include "core/fidelity/test_points.h"
#include "core/kernel/curve.h"
#include "qk/curve.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Densities arrive per centimetre, while the curve is measured in kernel units: 2 points per
// centimetre become 200 per unit.
constexpr double kCentimetresPerUnit = 100.0;
constexpr double kAssumedLength = 0.3;
constexpr int kChordsOfEstimate = 14;
constexpr double kChordHeight = 7.5e-6;
constexpr double kChordAngle = 0.2;

std::vector<double> EvenParameters(const Interval& range, int n_steps) {
  std::vector<double> parameters;
  for (int i = 0; i <= n_steps; ++i) parameters.push_back(range.low + range.Length() * i / n_steps);
  return parameters;
}

// The point is appended before it is evaluated, so after an error the last one is not valid and
// the caller must discard the list.
int Evaluate(Tag curve, const std::vector<double>& parameters, std::vector<Vector3>& points) {
  return ForEachUntilError(parameters,
                           [&](double t) { return Curve::Eval(curve, t, points.emplace_back()); });
}

int EdgeCurveLength(Tag curve, const Interval& range, double& length) {
  // If the kernel cannot give the length, 14 chords through 15 points stand in for it. Chords cut
  // corners, so this estimate tends to fall short on a bent curve.
  if (!Curve::FindLength(curve, range, length)) return QK_ERROR_none;
  std::vector<Vector3> points;
  if (int code = Evaluate(curve, EvenParameters(range, kChordsOfEstimate), points)) return code;
  length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += VectorDistance(points[i - 1], points[i]);
  return QK_ERROR_none;
}

// Point i always belongs to parameter i. Both lists are replaced only after every evaluation has
// succeeded, so an error leaves the request as it was.
int TakePointsAt(TestPointRequest& request, std::vector<double> parameters) {
  std::vector<Vector3> points;
  if (int code = Evaluate(request.curve, parameters, points)) return code;
  request.points = std::move(points);
  request.parameters = std::move(parameters);
  return QK_ERROR_none;
}

// The minimum, and both ends.
int SampleEdgeUniformly(TestPointRequest& request) {
  Interval range = request.interval.value_or(Interval());
  if (!request.interval) {
    if (int code = Curve::AskInterval(request.curve, range)) return code;
  }
  // A minimum of 3 makes 4 steps and so 5 points: the 3 asked for and the two ends.
  return TakePointsAt(request, EvenParameters(range, CountAtLeast(request.minimum + 1.0)));
}

// The request must have an interval and a maximum above 0, which GenerateEdgeTestPoints sees to. A
// greater scale means shorter and flatter chords; each further pass multiplies it by the ratio
// from NextRefinement.
int SampleEdgeAdaptively(TestPointRequest& request, double scale) {
  const double chord_length = std::max(1 / (scale * request.density), kLinearResolution);
  const double chord_height = std::max(kChordHeight / scale, kLinearResolution);
  KernelArray<QK_VECTOR_t> corners;
  KernelArray<double> parameters;
  if (QK_CURVE_output_vectors(request.curve, *request.interval, QK_LOGICAL_true, chord_height,
                              kChordAngle, chord_length, parameters.count_out(), corners.out(),
                              parameters.out()) ||
      parameters.empty())
    return SampleEdgeUniformly(request);

  const int count = parameters.size();
  // The share by which the count misses the maximum: 150 points against 100 give 0.5, and 80 give
  // -0.2.
  const double excess = static_cast<double>(count - request.maximum) / request.maximum;
  if (const auto ratio = NextRefinement(request, count, excess, scale, /*trace_skips=*/true))
    return SampleEdgeAdaptively(request, scale * *ratio);

  // The first point is always dropped.
  const int stride = count > request.maximum ? ThinningStride(count, request.maximum)
                                             : std::numeric_limits<int>::max();
  std::vector<double> kept;
  for (int i = 0; i < count; ++i) {
    // Each index that is a multiple of the stride is dropped: of 10 points, a stride of 4 drops 0,
    // 4 and 8 and keeps 7. The largest int as stride leaves 0 as the only multiple.
    if (i % stride != 0) kept.push_back(parameters[i]);
  }
  return TakePointsAt(request, std::move(kept));
}

}  // namespace

int GenerateEdgeTestPoints(TestPointRequest& request) {
  request.density *= kCentimetresPerUnit;
  request.curve = EdgeSamplingCurve(request.topology);
  if (request.curve == kNullTag) return QK_ERROR_no_curve;

  Interval range;
  double length;
  if (EdgeSamplingInterval(request.topology, request.curve, range) ||
      EdgeCurveLength(request.curve, range, length)) {
    // Without a length the bounds rest on an assumed one: 200 points per unit over 0.3 make 60.
    CompleteBounds(request, request.density * kAssumedLength);
    return SampleEdgeUniformly(request);
  }
  request.interval = range;

  // One point more than there are spaces: a length of 0.1 at 200 per unit has 20 spaces and 21
  // points.
  const int natural_count = CountAtLeast(length * request.density) + 1;
  CompleteMinimum(request, natural_count);
  if (request.maximum == 0) request.maximum = CountAtLeast(request.minimum + 1.0);
  // If the density would miss the bounds, it is set anew to aim at the minimum: 50 points on a
  // length of 0.1 give 500 per unit, or chords of 0.002.
  if (natural_count < request.minimum || natural_count > request.maximum)
    request.density = request.minimum / length;
  return SampleEdgeAdaptively(request, 1.0);
}

}  // namespace qmr
