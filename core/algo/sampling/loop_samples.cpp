/*
 * Samples fins, alone or round a loop, into points that can be cut short at the balls of their
 * vertices. Loops go one of two ways by version: the older samples each fin's curve, reverses the
 * points where needed and clips the finished polyline, while the later trims the parameter
 * intervals first and samples all the curves as one chain. The chain is handed over with the sense
 * of each curve, so only the older way goes through FollowFin.
 */
#include "core/algo/sampling/loop_samples.h"

#include <algorithm>

#include "core/algo/sampling/curve_samples.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/frame/version.h"
#include "core/kernel/fin.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/quadric.h"
#include "qk/precision.h"

namespace qmr {
namespace {

using namespace ToQKApi;

bool AskCourse(Tag fin, DirectedCurve& course) {
  return Fin::AskGeometryWithInterval(fin, course.curve, course.range, course.forward) == 0 &&
         course.curve != kNullTag;
}

// The balls of the vertices at the start and the end of a fin.
struct EndBalls {
  Vector3 centres[2];
  double radii[2];

  bool Ask(Tag fin) {
    DirectedCurve course;
    return Ask(fin, course);
  }

  // With the fin's curve, its interval and whether the fin runs with it.
  bool Ask(Tag fin, DirectedCurve& course) {
    double edge_precision;
    // A null curve is not refused here, so a caller that uses the course has to test for it, as
    // SampleLoopPolyline does.
    return Fin::AskCurveAndEnds(fin, course.curve, course.range, course.forward, edge_precision,
                                centres, radii) == 0;
  }
};

// Turns points in the order of the curve into those of the fin.
bool FollowFin(Tag fin, const DirectedCurve& course, bool clip, std::vector<Vector3>& points) {
  if (!course.forward) std::ranges::reverse(points);
  if (!clip) return true;
  EndBalls balls;
  if (!balls.Ask(fin)) return false;
  ClipPolylineToVertexBalls(points, balls.centres, balls.radii);
  return true;
}

bool TrimAtVertices(const EndBalls& balls, DirectedCurve& course) {
  if (PointsCoincide(balls.centres[0], balls.centres[1])) return true;
  const auto trim = [&](bool low) {
    // Ball 0 is at the fin's start. A fin that runs with its curve starts at the low end; for one
    // that runs against it the low end is where the fin stops, and takes ball 1.
    const int ball = low == course.forward ? 0 : 1;
    double& t = low ? course.range.low : course.range.high;
    return TrimParamAtVertexBall(course.curve, t, balls.centres[ball], balls.radii[ball], low, t);
  };
  return trim(/*low=*/true) && trim(/*low=*/false);
}

bool SampleVertexLoop(Tag loop, std::vector<Vector3>& points) {
  std::vector<Tag> vertices;
  Vector3 position;
  if (Loop::AskVertices(loop, vertices) != 0 || vertices.size() != 1 ||
      Vertex::AskPosition(vertices.front(), position) != 0)
    return false;
  points.insert(points.end(), 2, position);
  return true;
}

// Appends what `sample(fin, points)` gives for each fin.
bool AppendFinByFin(std::span<const Tag> fins, std::vector<Vector3>& points, const auto& sample) {
  // Reused from fin to fin, so `sample` has to replace its contents and not add to them. Unclipped
  // neighbours each bring their shared vertex, which then appears twice.
  std::vector<Vector3> fin_points;
  for (Tag fin : fins) {
    if (!sample(fin, fin_points)) return false;
    points.insert(points.end(), fin_points.begin(), fin_points.end());
  }
  return true;
}

}  // namespace

bool SampleLoopPolyline(Tag loop, double tolerance, std::vector<Vector3>& points, int version,
                        bool trim_at_vertices, int max_spans, bool equalize) {
  std::vector<Tag> fins;
  if (Loop::AskFins(loop, fins) != 0) return false;
  if (fins.empty()) return SampleVertexLoop(loop, points);
  if (!VersionAtLeast(version, Release(30, 0))) {
    return AppendFinByFin(fins, points, [&](Tag fin, std::vector<Vector3>& fin_points) {
      return SampleFinPoints(fin, tolerance, fin_points, trim_at_vertices);
    });
  }

  std::vector<DirectedCurve> chain;
  for (Tag fin : fins) {
    DirectedCurve& course = chain.emplace_back();
    EndBalls balls;
    const bool asked = trim_at_vertices ? balls.Ask(fin, course) && course.curve != kNullTag
                                        : AskCourse(fin, course);
    // Widening has to come before trimming, which moves the ends of the interval and could hide
    // that it was empty.
    if (!asked || !WidenIfEmpty(course.curve, course.range)) return false;
    if (trim_at_vertices && !TrimAtVertices(balls, course)) return false;
  }
  return SampleCurveChainByChordTolerance(chain, tolerance, points, version, kAnyChordLength,
                                          max_spans, equalize);
}

bool SampleFinPoints(Tag fin, double tolerance, std::vector<Vector3>& points, bool clip,
                     double max_chord, double* max_deviation, int max_spans) {
  DirectedCurve course;
  std::vector<double> deviations;
  if (!AskCourse(fin, course) || !WidenIfEmpty(course.curve, course.range) ||
      !SampleCurveByChordTolerance(course.curve, course.range, tolerance, points,
                                   max_deviation ? &deviations : nullptr, /*thin=*/false, max_chord,
                                   max_spans))
    return false;
  // Taken before any clipping, so it covers the whole fin. The maximum of an empty list is
  // undefined, hence the 0.
  if (max_deviation) *max_deviation = deviations.empty() ? 0 : std::ranges::max(deviations);
  return FollowFin(fin, course, clip, points);
}

bool SampleFinsUniform(std::span<const Tag> fins, int n, std::vector<Vector3>& points) {
  points.clear();
  return AppendFinByFin(fins, points, [&](Tag fin, std::vector<Vector3>& fin_points) {
    DirectedCurve course;
    // n is tested fin by fin, so an empty list of fins succeeds with no points, whatever n is.
    return n >= 1 && AskCourse(fin, course) &&
           SampleCurveUniform(course.curve, course.range, n, fin_points) &&
           FollowFin(fin, course, /*clip=*/true, fin_points);
  });
}

bool TrimParamAtVertexBall(Tag curve, double t, const Vector3& centre, double radius, bool from_low,
                           double& trimmed) {
  constexpr double kSafetyFactor = 1.05;
  // Set first, so an exact vertex or a failure leaves the parameter where it was.
  trimmed = t;
  if (radius == QK_EXACT_PRECISION) return true;
  CurveSample end;
  Vector3 behind, ahead;
  if (!EvalSample(curve, t, end) ||
      !LineSphereIntersect(end.point, VectorUnit(end.derivative), centre, radius, behind, ahead))
    return false;
  const double speed_squared = VectorLengthSquared(end.derivative);
  if (speed_squared < kLinearResolutionSquared) return true;
  // A linear step: the reach along the derivative, over the squared speed, is a change of
  // parameter. For t = 3, a ball of radius 0.02 centred on the curve's point and a speed of 2, it
  // is 0.04 / 4 = 0.01, so with the factor a low end goes to 3.0105. At a high end the reach
  // points backwards and gives 2.9895.
  const Vector3 reach = (from_low ? ahead : behind) - centre;
  trimmed = t + kSafetyFactor * VectorDot(reach, end.derivative) / speed_squared;
  return true;
}

}  // namespace qmr
