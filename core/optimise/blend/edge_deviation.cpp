#include "core/optimise/blend/edge_deviation.h"

#include <algorithm>
#include <cmath>

#include "core/algo/sampling/edge_samples.h"
#include "core/algo/vertex/common_vertex.h"
#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/math/geometry/polyline.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// The chord tolerance of the samples, as a part of the edge tolerance.
constexpr double kChordFraction = 0.5;
// Point distances are allowed this many edge tolerances beyond the chord deviations.
constexpr double kDistanceFactor = 2;
// A vanished edge may have been this many edge tolerances long without being missed.
constexpr double kVanishedLengthFactor = 40;
// The largest change of length relative to the new length, before 16.0.0.
constexpr double kLargestRelativeChange = 0.75;
// The least ratio of the shorter length to the longer, from 16.0.0.
constexpr double kLeastLengthRatio = 0.5714;
constexpr double kLengthResolution = 1e-8;
// A polyline parameter this close to an integer is at that point.
constexpr double kParamSnap = 1e-11;
constexpr int kSpanBudget = 100;

int SpanBudget(int version) {
  return VersionAtLeast(version, Release(30, 0)) ? kSpanBudget : kAnySpanCount;
}

bool Sample(const BlendMergeSet& set, Tag edge, EdgeSamples& samples) {
  return SampleEdgePoints(edge, kChordFraction * set.edge_tolerance, samples.points,
                          &samples.deviations, /*thin=*/false, ClipEnds::kNone,
                          SpanBudget(set.version));
}

// How far a polyline may stray from its edge at one of its points, or at a parameter along it.
double DeviationAtPoint(const std::vector<double>& deviations, long i) {
  if (deviations.empty()) return 0;
  const long n = static_cast<long>(deviations.size());
  if (i <= 0) return deviations.front();
  if (i >= n) return deviations.back();
  return (deviations[i - 1] + deviations[i]) * 0.5;
}

double DeviationAt(const std::vector<double>& deviations, double s) {
  const double k = std::floor(s);
  if (std::abs(s - k) < kParamSnap || deviations.empty())
    return DeviationAtPoint(deviations, static_cast<long>(k));
  return deviations[std::clamp(static_cast<long>(k), 0L, static_cast<long>(deviations.size()) - 1)];
}

bool AtAnEnd(const std::vector<Vector3>& points, double s) {
  return std::abs(s) < kParamSnap ||
         std::abs(s - (static_cast<double>(points.size()) - 1)) < kParamSnap;
}

bool LengthsAgree(double old_length, double new_length, int version) {
  if (std::abs(new_length) < kLengthResolution || !VersionAtLeast(version, Release(16, 0))) {
    return new_length != 0 &&
           std::abs(new_length - old_length) / new_length < kLargestRelativeChange;
  }
  return std::min(new_length, old_length) / std::max(new_length, old_length) > kLeastLengthRatio;
}

// Whether every point of `from` lies near enough to `to`. A point whose nearest place is an end of
// `to` may lie off it, where the edge has grown, as long as that end lies near `from`; then
// `moved_end` is set.
bool FollowsPolyline(const EdgeSamples& from, const EdgeSamples& to, double tolerance,
                     bool& moved_end) {
  for (size_t i = 0; i < from.points.size(); ++i) {
    double s = 0;
    const double d = PointPolylineDistance(from.points[i], to.points, &s);
    const double a = DeviationAtPoint(from.deviations, static_cast<long>(i));
    const double b = DeviationAt(to.deviations, s);
    if (d - kDistanceFactor * tolerance <= a + b) continue;
    if (!AtAnEnd(to.points, s)) return false;
    Vector3 end;
    if (!PolylinePointAt(to.points, s, end)) return false;
    double s2 = 0;
    const double d2 = PointPolylineDistance(end, from.points, &s2);
    const double c = DeviationAt(from.deviations, s2);
    if (d2 - kDistanceFactor * tolerance > b + c) return false;
    moved_end = true;
  }
  return true;
}

enum class Verdict { kStays, kStaysWithMovedEnd, kDeviates };

Verdict Judge(const BlendMergeSet& set, Tag edge, const EdgeSamples& before) {
  const double t = set.edge_tolerance;
  const double old_length = PolylineLength(before.points);
  bool alive = false;
  if (ToQKApi::IsEntityBool(edge, alive) != QK_ERROR_none || !alive) {
    const bool missed = VersionAtLeast(set.version, Release(16, 0)) &&
                        old_length - kVanishedLengthFactor * t > kLengthResolution;
    return missed ? Verdict::kDeviates : Verdict::kStays;
  }
  EdgeSamples after;
  if (!Sample(set, edge, after)) return Verdict::kDeviates;
  if (!LengthsAgree(old_length, PolylineLength(after.points), set.version))
    return Verdict::kDeviates;
  bool moved_end = false;
  if (!FollowsPolyline(after, before, t, moved_end) ||
      !FollowsPolyline(before, after, t, moved_end))
    return Verdict::kDeviates;
  return moved_end ? Verdict::kStaysWithMovedEnd : Verdict::kStays;
}

bool SharesVertexWithAny(Tag edge, const std::set<Tag>& others) {
  return std::ranges::any_of(others, [&](Tag other) {
    Tag vertex = kNullTag;
    return other != edge && FindCommonVertex(edge, other, vertex);
  });
}

}  // namespace

EdgeSampleMap SampleCheckEdges(const BlendMergeSet& set, const std::set<Tag>& edges) {
  EdgeSampleMap samples;
  for (const Tag edge : edges) {
    EdgeSamples sampled;
    if (Sample(set, edge, sampled)) samples.emplace(edge, std::move(sampled));
  }
  return samples;
}

bool FindDeviatingEdges(const BlendMergeSet& set, const EdgeSampleMap& samples,
                        std::set<Tag>& deviating) {
  deviating.clear();
  std::set<Tag> moved_ends;
  for (const auto& [edge, before] : samples) {
    switch (Judge(set, edge, before)) {
      case Verdict::kDeviates:
        deviating.insert(edge);
        break;
      case Verdict::kStaysWithMovedEnd:
        moved_ends.insert(edge);
        break;
      case Verdict::kStays:
        break;
    }
  }
  // An end that moved is fine unless what it moved along has itself gone astray.
  if (deviating.empty()) return true;
  for (const Tag edge : moved_ends) {
    if (SharesVertexWithAny(edge, deviating)) deviating.insert(edge);
  }
  return true;
}

}  // namespace qmr
