#include "core/algo/surface/edge_shapes.h"

#include <algorithm>
#include <cmath>

#include "core/algo/sampling/chord_sampling.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/math/geometry/polyline.h"
#include "core/math/resolution.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The chord tolerance of the samplings, as a part of the greatest precision.
constexpr double kChordFraction = 0.33;
constexpr int kSpanBudget = 200;
// A deleted edge may have been this many precisions long without being missed.
constexpr double kDeletableLengthFactor = 40;
// Lengths whose ratio is no more than this differ too much.
constexpr double kLeastLengthRatio = 0.5714;

int SpanBudget(int version) { return VersionAtLeast(version, Release(30, 0)) ? kSpanBudget : 0; }

// How far a polyline may stray from its curve, at a point or at a parameter along it.
class Allowance {
 public:
  explicit Allowance(std::span<const double> deviations) : deviations_(deviations) {}

  double AtPoint(size_t j) const {
    if (deviations_.empty()) return 0;
    if (j == 0) return deviations_.front();
    if (j < deviations_.size()) return (deviations_[j - 1] + deviations_[j]) * 0.5;
    return deviations_.back();
  }
  double AtParam(double x) const {
    const double nearest = std::round(x);
    if (std::abs(x - nearest) < kParamResolution || deviations_.empty())
      return AtPoint(static_cast<size_t>(std::max(nearest, 0.0)));
    return deviations_[std::min(static_cast<size_t>(x), deviations_.size() - 1)];
  }

 private:
  std::span<const double> deviations_;
};

// Whether every point of `a` is near enough to `b`. Where the nearest place is an end of `b`, the
// polyline `a` may only be longer, so that end is measured back against `a` instead.
bool PolylineFollows(std::span<const Vector3> a, std::span<const double> a_deviations,
                     std::span<const Vector3> b, std::span<const double> b_deviations,
                     double precision) {
  const Allowance along_a(a_deviations), along_b(b_deviations);
  const double last = static_cast<double>(b.size()) - 1;
  for (size_t j = 0; j < a.size(); ++j) {
    double x;
    const double d = PointPolylineDistance(a[j], b, &x);
    if (along_a.AtPoint(j) + along_b.AtParam(x) >= d - 2 * precision) continue;
    if (std::abs(x) >= kParamResolution && std::abs(x - last) >= kParamResolution) return false;
    Vector3 end;
    PolylinePointAt(b, x, end);
    double x2;
    const double d2 = PointPolylineDistance(end, a, &x2);
    if (along_b.AtParam(x) + along_a.AtParam(x2) < d2 - 2 * precision) return false;
  }
  return true;
}

bool EdgeHasMoved(Tag edge, std::span<const Vector3> before, std::span<const double> deviations,
                  double precision, int version) {
  const double old_length = PolylineLength(before);
  bool alive = false;
  if (IsEntityBool(edge, alive) != 0 || !alive)
    return old_length - kDeletableLengthFactor * precision > kLinearResolution;
  std::vector<Vector3> after;
  std::vector<double> after_deviations;
  if (!SampleEdgePoints(edge, kChordFraction * precision, after, &after_deviations,
                        /*thin=*/false, ClipEnds::kNone, SpanBudget(version)))
    return true;
  const double new_length = PolylineLength(after);
  if (new_length < kLinearResolution ||
      std::min(old_length, new_length) / std::max(old_length, new_length) <= kLeastLengthRatio)
    return true;
  return !PolylineFollows(after, after_deviations, before, deviations, precision) ||
         !PolylineFollows(before, deviations, after, after_deviations, precision);
}

}  // namespace

bool SampleEdgesForComparison(std::span<const Tag> edges, double max_precision,
                              std::vector<std::vector<Vector3>>& points,
                              std::vector<std::vector<double>>& deviations, int version) {
  points.clear();
  deviations.clear();
  bool ok = true;
  for (Tag edge : edges) {
    Tag curve;
    Interval interval;
    bool same_sense = true, open = false;
    if (Edge::AskCurveIntervalAndSense(edge, curve, interval, same_sense) != 0 ||
        curve == kNullTag) {
      ok = false;
      continue;
    }
    // A closed edge may have an empty interval, where it runs right round its curve.
    if (interval.Length() < kParamResolution &&
        (Edge::HasFirstTypeToken3650(edge, open) != 0 || !open) &&
        Curve::AskInterval(curve, interval) != 0) {
      ok = false;
      continue;
    }
    std::vector<Vector3> polyline;
    std::vector<double> spans;
    if (!SampleCurveByChordTolerance(curve, interval, kChordFraction * max_precision, polyline,
                                     &spans, /*thin=*/false, kAnyChordLength,
                                     SpanBudget(version))) {
      ok = false;
      continue;
    }
    if (!same_sense) {
      std::ranges::reverse(polyline);
      std::ranges::reverse(spans);
    }
    points.push_back(std::move(polyline));
    deviations.push_back(std::move(spans));
  }
  return ok;
}

bool FindMovedEdges(std::span<const Tag> edges, const std::vector<std::vector<Vector3>>& points,
                    const std::vector<std::vector<double>>& deviations, double max_precision,
                    std::vector<Tag>& moved, int version) {
  moved.clear();
  for (size_t i = 0; i < edges.size() && i < points.size() && i < deviations.size(); ++i) {
    if (EdgeHasMoved(edges[i], points[i], deviations[i], max_precision, version))
      moved.push_back(edges[i]);
  }
  return true;
}

}  // namespace qmr
