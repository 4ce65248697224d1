/*
 * Samples edges into polylines that run the way the edge does, and fits bounding spheres to such
 * samples. FindEdgeCourse comes first and supplies the curve, interval and sense; the points are
 * then taken in the order of the curve, reversed when the edge runs against it, and only then
 * clipped at the vertex balls. For a sphere, the middle of the samples' principal box becomes the
 * centre, and a second pass over what must be held gives the radius.
 */
#include "core/algo/sampling/edge_samples.h"

#include <algorithm>
#include <numbers>
#include <optional>
#include <utility>

#include "core/algo/sampling/curve_samples.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"
#include "core/math/geometry/oriented_box.h"
#include "core/math/geometry/polyline.h"
#include "core/math/geometry/quadric.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Deviations belong to the spans between points, so reversing both lists keeps them matched: of 4
// points and 3 deviations, the last deviation becomes the first, as does the last span.
void FollowCourse(const DirectedCurve& course, std::vector<Vector3>& points,
                  std::vector<double>* deviations) {
  if (course.forward) return;
  std::ranges::reverse(points);
  if (deviations) std::ranges::reverse(*deviations);
}

void ClipAtVertices(Tag edge, ClipEnds clip, std::vector<Vector3>& points) {
  Vector3 centres[2];
  double radii[2];
  bool is_ring;
  // A curve without length may sample to no point at all, and then there is no end to spare.
  if (points.empty() || Edge::AskVertexPositionsAndPrecisions(edge, centres, radii, is_ring) != 0 ||
      is_ring)
    return;
  // For a one-sided clip the other vertex gives way to the polyline's own end, with exact
  // precision. With kStart that is index 1 and the last point, so the points must already run with
  // the edge.
  if (clip != ClipEnds::kBoth) {
    const bool spare_end = clip == ClipEnds::kStart;
    centres[spare_end] = spare_end ? points.back() : points.front();
    radii[spare_end] = QK_EXACT_PRECISION;
  }
  ClipPolylineToVertexBalls(points, centres, radii);
}

struct Ball {
  Vector3 centre;
  double radius = 0;
};

// Its centre, and the points of its surface on and half way between the coordinate axes.
void AppendBallPoints(const Ball& ball, std::vector<Vector3>& points) {
  points.push_back(ball.centre);
  // Each axis gives three directions and their opposites, so with the centre a ball adds 19
  // points. Dividing by the root of 2 keeps the diagonals on the surface: radius 2 gives (1.41,
  // 1.41, 0), again 2 long.
  for (int axis = 0; axis < 3; ++axis) {
    Vector3 along, across;
    along[axis] = across[(axis + 1) % 3] = ball.radius;
    for (const Vector3& offset :
         {along, (along + across) / std::numbers::sqrt2, (along - across) / std::numbers::sqrt2}) {
      points.push_back(ball.centre + offset);
      points.push_back(ball.centre - offset);
    }
  }
}

std::optional<Vector3> PrincipalCentre(std::span<const Vector3> points) {
  OrientedBox box;
  if (!FindPrincipalBox(points, box.centre, box.half_axes)) return std::nullopt;
  return box.centre;
}

}  // namespace

bool FindEdgeCourse(Tag edge, DirectedCurve& course) {
  bool is_open;
  return Edge::AskCurveIntervalAndSense(edge, course.curve, course.range, course.forward) == 0 &&
         course.curve != kNullTag && Edge::HasFirstTypeToken3650(edge, is_open) == 0 &&
         (is_open || WidenIfEmpty(course.curve, course.range));
}

bool SampleEdgePoints(Tag edge, double tolerance, std::vector<Vector3>& points,
                      std::vector<double>* deviations, bool thin, ClipEnds clip, int max_spans) {
  points.clear();
  if (deviations) deviations->clear();
  DirectedCurve course;
  if (!FindEdgeCourse(edge, course) ||
      !SampleCurveByChordTolerance(course.curve, course.range, tolerance, points, deviations, thin,
                                   kAnyChordLength, max_spans))
    return false;
  FollowCourse(course, points, deviations);
  if (clip != ClipEnds::kNone) ClipAtVertices(edge, clip, points);
  return true;
}

bool SampleEdgeUniform(Tag edge, int n, std::vector<Vector3>& points, double* max_deviation,
                       std::vector<double>* span_deviations) {
  points.clear();
  if (span_deviations) span_deviations->clear();
  if (max_deviation) *max_deviation = 0;
  DirectedCurve course;
  if (n < 1 || !FindEdgeCourse(edge, course) ||
      !SampleCurveUniform(course.curve, course.range, n, points, max_deviation, span_deviations))
    return false;
  FollowCourse(course, points, span_deviations);
  return true;
}

bool EdgeSampleSphere(Tag edge, Vector3& centre, double& radius, int n) {
  centre = {};
  radius = 0;
  std::vector<Vector3> points;
  if (!SampleEdgeUniform(edge, n, points)) return false;
  const std::optional<Vector3> middle = PrincipalCentre(points);
  if (!middle) return false;
  centre = *middle;
  // Reaches the samples and no more: neither the curve between them nor the edge's precision
  // enters the radius.
  radius = MaxDistanceToPoints(centre, points);
  return true;
}

bool FaceSetBoundingSphere(std::span<const Tag> faces, Vector3& centre, double& radius) {
  constexpr int kSpansPerEdge = 15;
  std::set<Tag> edges, vertices;
  if (Face::AskEdgeSetOfFaceList(faces, edges) != 0 ||
      Face::AskVertexSetOfFaceList(faces, vertices) != 0 || edges.empty())
    return false;

  // Two lists serve two passes: `outline` has bare points to find the centre, `held` the balls
  // that the radius must cover.
  std::vector<Ball> held;
  std::vector<Vector3> outline, samples;
  for (Tag edge : edges) {
    double precision;
    if (!SampleEdgeUniform(edge, kSpansPerEdge, samples) ||
        Edge::AskPrecision(edge, precision) != 0)
      return false;
    for (const Vector3& sample : samples) held.push_back({sample, precision});
    outline.insert(outline.end(), samples.begin(), samples.end());
  }
  for (Tag vertex : vertices) {
    Ball& ball = held.emplace_back();
    if (Vertex::AskPositionAndPrecision(vertex, ball.centre, ball.radius) != 0) return false;
    AppendBallPoints(ball, outline);
  }

  const std::optional<Vector3> middle = PrincipalCentre(outline);
  if (!middle) return false;
  centre = *middle;
  radius = 0;
  // The far side of a ball counts: one centred 3 away with radius 0.5 needs 3.5.
  for (const Ball& ball : held)
    radius = std::max(radius, VectorDistance(centre, ball.centre) + ball.radius);
  return true;
}

bool ClipPolylineToVertexBalls(std::vector<Vector3>& points, const Vector3 centres[2],
                               const double radii[2]) {
  // For radii of at least zero, no point can lie in both balls past this test, so the order in
  // which ball_of tries them does not matter.
  if (radii[0] + radii[1] + kLinearResolution > VectorDistance(centres[0], centres[1]))
    return false;
  constexpr int kOutside = -1;
  const auto ball_of = [&](const Vector3& point) {
    for (int ball : {0, 1}) {
      // Strictly less, so a point on the surface counts as outside and is kept.
      if (VectorDistanceSquared(point, centres[ball]) < Square(radii[ball])) return ball;
    }
    return kOutside;
  };

  const std::vector<Vector3> whole = std::exchange(points, {});
  for (size_t i = 0; i < whole.size(); ++i) {
    // The first point is its own predecessor, so no crossing is sought before it.
    const Vector3 &previous = whole[i == 0 ? 0 : i - 1], &point = whole[i];
    const int left = ball_of(previous), entered = ball_of(point);
    // The ball being left comes before the one entered, which keeps two crossings in order along
    // the segment. With balls of radius 1 at x = 0 and x = 10, the points 0, 5, 10 become 1, 5, 9,
    // and 0, 10 alone become 1, 9.
    for (int ball : {left, entered}) {
      Vector3 crossing;
      if (left != entered && ball != kOutside &&
          SegmentSphereCrossing(previous, point, centres[ball], radii[ball], crossing))
        points.push_back(crossing);
    }
    if (entered == kOutside) points.push_back(point);
  }
  return true;
}

}  // namespace qmr
