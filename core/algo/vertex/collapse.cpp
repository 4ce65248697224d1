#include "core/algo/vertex/collapse.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

constexpr int kFewEdges = 3;  // A face with no more has little left when one goes.
constexpr int kSphereSamples = 10;
constexpr double kSingleVertexTolerance = 1e-4;

// These are in tolerances.
constexpr double kLargestShortRadius = 1.2;
constexpr double kTwinChord = 0.2;
constexpr double kInsideChord = 0.05;

constexpr double kTwinReach = 5.0;  // In radii of the ball round both vertices.

bool HasEdgesAlongside(Tag face, double tolerance) {
  const QKArray<Tag> edges = QKOrThrow::Face::AskEdges(face);
  if (edges.size() > kFewEdges) return false;
  for (int i = 0; i < edges.size(); ++i) {
    if (QKOrDefault::Edge::FindDeviation(edges[i], edges[(i + 1) % edges.size()]) <= tolerance)
      return true;
  }
  return false;
}

// An edge with a curve of its own is judged by that curve: the gathered nominal and fin curves leave
// it out, and an accurate edge has none of them, so they would call every such edge degenerate and
// let it collapse beside a face it flattens.
bool IsDegenerate(Tag edge) {
  Tag curve;
  bool degenerate;
  if (ToQKApi::Edge::AskCurve(edge, curve)) return false;
  const int code = curve == kNullTag ? ToQKApi::Edge::AreAllCurvesDegenerate(edge, degenerate)
                                     : ToQKApi::Curve::IsWhollyDegenerate(curve, degenerate);
  return !code && degenerate;
}

bool WouldFlattenFace(Tag edge, double tolerance) {
  if (BehaviourFrom(34, 0, 4) && IsDegenerate(edge)) return false;
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge, faces);
  return std::ranges::any_of(faces, [&](Tag face) { return HasEdgesAlongside(face, tolerance); });
}

// A request for the latest behaviour is held to the newest release here, not counted as older than
// all of them: without the test an edge many times the tolerance long would be collapsed, moving
// its vertex by the whole length.
bool SpreadsTooFar(Tag edge, double tolerance) {
  PrecisionBall sphere;
  return BehaviourVersion() >= Release(31, 0) &&
         EdgeSampleSphere(edge, sphere.centre, sphere.radius, kSphereSamples) &&
         sphere.radius > kLargestShortRadius * tolerance;
}

// None when the edge cannot be sampled.
std::optional<bool> LiesInside(Tag edge, const PrecisionBall& ball, double chord_tolerance) {
  std::vector<Vector3> samples;
  if (!SampleEdgePoints(edge, chord_tolerance, samples)) return std::nullopt;
  return std::ranges::all_of(samples, [&](const Vector3& sample) { return ball.Holds(sample); });
}

// The other edges that are at both vertices. None when the kernel cannot say.
std::optional<std::vector<Tag>> TwinsOf(Tag edge, const Tag vertices[2]) {
  std::vector<Tag> twins, at_end;
  if (ToQKApi::Vertex::AskOrientedEdges(vertices[0], twins) ||
      ToQKApi::Vertex::AskOrientedEdges(vertices[1], at_end))
    return std::nullopt;
  std::erase_if(twins, [&](Tag other) {
    return other == edge || std::ranges::find(at_end, other) == at_end.end();
  });
  return twins;
}

bool MergeAndOptimise(Tag edge, Tag kept, Tag doomed, double precision, double tolerance) {
  ScopedMark mark({.clear_exclusion = true});
  if (!mark.made() ||
      ToQKApi::Edge::MergeVertices(edge, doomed, /*adjust=*/false, /*optimise=*/false, 0))
    return false;
  ToQKApi::Vertex::SetPrecisionOnly(kept, precision);
  return mark.KeepIf(
      !ToQKApi::Vertex::OptimisePrecisionTo(kept, tolerance, /*widen=*/false, /*allow_set=*/false));
}

bool VerticesTouch(Tag edge, double gap) {
  return ToQKApi::Edge::CheckVertexSeparation(edge, gap) == QK_check_vertices_touch;
}

bool MergeIfInside(Tag edge, Tag vertex, const PrecisionBall& wanted, int version) {
  Tag other;
  if (!VerticesTouch(edge, wanted.radius) || ToQKApi::Edge::AskOtherVertex(edge, vertex, other))
    return false;
  const auto other_ball = PrecisionBall::Of(other);
  if (!other_ball) return false;
  const PrecisionBall reach =
      VersionAtLeast(version, Release(26, 0)) ? wanted.With(*other_ball).value_or(wanted) : wanted;
  return LiesInside(edge, reach, kInsideChord * wanted.radius).value_or(false) &&
         !ToQKApi::Edge::MergeVertices(edge, other, /*adjust=*/true, /*optimise=*/false, 0);
}

}  // namespace

bool CollapseShortEdgeIntoVertex(int keep_index, Tag edge, double tolerance,
                                 bool test_twin_samples) {
  Tag vertices[2];
  if (WouldFlattenFace(edge, tolerance) || ToQKApi::Edge::AskVertices(edge, vertices) ||
      SpreadsTooFar(edge, tolerance))
    return false;
  const auto start = PrecisionBall::Of(vertices[0]), end = PrecisionBall::Of(vertices[1]);
  const auto twins = TwinsOf(edge, vertices);
  if (!start || !end || !twins) return false;

  PrecisionBall twin_reach = start->With(*end).value_or(PrecisionBall{});
  twin_reach.radius *= kTwinReach;
  const auto is_short = [&](Tag twin) {
    return !test_twin_samples ||
           LiesInside(twin, twin_reach, std::max(kTwinChord * tolerance, kLinearResolution))
               .value_or(true);
  };
  if (std::ranges::any_of(*twins, is_short)) return true;

  bool open;
  if (ToQKApi::Edge::HasFirstTypeToken3650(edge, open) || !open) return false;
  const double precision =
      std::max(start->radius, end->radius) + VectorDistance(start->centre, end->centre);
  return MergeAndOptimise(edge, vertices[keep_index], vertices[1 - keep_index], precision,
                          tolerance);
}

int RepairSingleVertex(Tag edge) {
  return CollapseShortEdgeIntoVertex(kKeepEndVertex, edge, kSingleVertexTolerance) ? 0 : kFailed;
}

bool CollapseShortEdgesAtVertex(Tag vertex, double tolerance, Tag skip_edge, bool use_edge_length) {
  std::vector<Tag> edges;
  double precision = 0;
  if (ToQKApi::Vertex::AskOrientedEdges(vertex, edges) ||
      ToQKApi::Vertex::AskPrecision(vertex, precision))
    return false;
  // Only the first edge whose vertices touch is tried.
  for (Tag edge : edges) {
    Tag start, end;
    if (edge == skip_edge || ToQKApi::Edge::AskVertexPair(edge, start, end)) continue;
    // An edge whose far vertex does not answer is no candidate.
    const Tag other = start == vertex ? end : end == vertex ? start : kNullTag;
    if (double other_precision; ToQKApi::Vertex::AskPrecision(other, other_precision)) continue;
    const bool within_tolerance = use_edge_length && tolerance > GetEdgeLength(edge) + precision;
    if (!VerticesTouch(edge, within_tolerance ? tolerance - precision : kLinearResolution))
      continue;
    return CollapseShortEdgeIntoVertex(start == vertex ? kKeepStartVertex : kKeepEndVertex, edge,
                                       tolerance);
  }
  return false;
}

bool RepairEdgeVertices(Tag edge, double tolerance, bool use_edge_length, bool include_edge) {
  Tag vertices[2];
  if (ToQKApi::Edge::AskVertices(edge, vertices)) return false;
  bool collapsed = false;
  for (Tag vertex : vertices) {
    if (vertex == kNullTag ||
        !CollapseShortEdgesAtVertex(vertex, tolerance, include_edge ? kNullTag : edge,
                                    use_edge_length))
      continue;
    RepairEntityGeometry(vertex, tolerance);
    collapsed = true;
  }
  return collapsed;
}

bool MergeShortEdgeVertices(Tag vertex, const Vector3& centre, double tolerance, int version) {
  const PrecisionBall wanted{centre, tolerance};
  ScopedMark mark({.clear_exclusion = true});
  if (!mark.made()) return false;
  if (mark.KeepIf(!wanted.GiveTo(vertex))) return true;
  mark.RollBack();

  std::vector<Tag> edges;
  ToQKApi::Vertex::AskOrientedEdges(vertex, edges);
  bool merged = false;
  for (Tag edge : edges) merged |= MergeIfInside(edge, vertex, wanted, version);
  return mark.KeepIf(merged && !wanted.GiveTo(vertex));
}

}  // namespace qmr
