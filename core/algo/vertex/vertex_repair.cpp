/*
 * Brings a vertex back to its surrounding geometry by tightening its precision, by moving its
 * point to the centre of a new ball or, for faceted geometry, by handing it to the polyline
 * repairs. RepairEntityGeometry picks the route, and the face-level repair applies it to one
 * vertex after another as the face check reports them, collapsing short edges between rounds when
 * that fails. Kernel calls return zero on success, so a plain `if` on one tests for failure. In
 * this code only the optimising route sets a mark of its own.
 */
#include "core/algo/vertex/vertex_repair.h"

#include <algorithm>

#include "core/algo/vertex/collapse.h"
#include "core/algo/vertex/polyline_ends.h"
#include "core/algo/vertex/precision_ball.h"
#include "core/algo/vertex/vertex_ball.h"
#include "core/algo/vertex/vertex_precision.h"
#include "core/algo/vertex/very_short_edges.h"
#include "core/frame/errors.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

constexpr double kEndPointMargin = 0.05;       // Of the radius.
constexpr double kLargestRecentredBall = 5.0;  // In tolerances.

constexpr int kMaxFacePasses = 10;
constexpr int kMaxCollapseDepth = 2;
constexpr double kCollapseReach = 1.2;  // In tolerances.

// For a vertex that the optimiser left wider than it said it need be.
void ShrinkToEndPoints(Tag vertex, double precision) {
  PrecisionBall ball;
  // A request for the latest behaviour counts as older than every release here.
  if (!VertexEndPointsBall(vertex, kNullTag, ball.centre, ball.radius, /*use_nominal=*/false) ||
      ball.radius >= precision || RequestedBehaviourVersion() < Release(33, 1, 1))
    return;
  // A radius of 0.2 becomes 0.21. For a very small ball kLinearResolution is added instead, so the
  // vertex gets a little more than the bare radius in either case.
  ball.radius += std::max(kEndPointMargin * ball.radius, kLinearResolution);
  ball.GiveTo(vertex);
}

std::optional<PrecisionBall> FindRecentredBall(Tag vertex, double tolerance) {
  PrecisionBall ball{.centre = {}, .radius = QK_EXACT_PRECISION};
  if (!VertexBallAll(vertex, ball.centre, ball.radius, /*stop_at_first=*/false))
    return std::nullopt;
  // Evaluated afresh at each use, since the curve fit below may change the radius. With a
  // tolerance of 0.001 a radius of 0.006 is too large and 0.004 is not; a tolerance no greater
  // than kLinearResolution sets no limit.
  const auto too_large = [&] {
    return tolerance > kLinearResolution && ball.radius > kLargestRecentredBall * tolerance;
  };
  // From 33.1 a ball that is too large gets a second chance through the curve pairs and is then
  // measured again. From 31.0 up to 33.1 it is refused at once, and before 31.0 it is accepted
  // whatever its size.
  if (too_large() && BehaviourFrom(33, 1) &&
      !FitVertexBallToCurvePairs(vertex, ball.centre, ball.radius, /*use_edge_precisions=*/true))
    return std::nullopt;
  if (too_large() && BehaviourFrom(31, 0)) return std::nullopt;
  return ball;
}

// The boundary against the surface, and no other stage.
QKFaceCheckOptions FitCheckOptions() {
  QKFaceCheckOptions options = ToQKApi::Face::DefaultCheckOptions();
  options.geom = QK_check_geom_no;
  options.continuity = QK_check_continuity_no;
  options.size_box = QK_check_size_box_no;
  options.self_contact = QK_check_self_contact_no;
  options.loops = QK_check_loops_no;
  return options;
}

// Returns whether the face ends clean or the last repair succeeded.
bool RepairVerticesOffFace(Tag face, Tag vertex, double tolerance) {
  bool repaired = RepairEntityGeometry(vertex, tolerance);
  int n_vertices;
  // Counted after the first repair, because that can merge vertices away. A face with four
  // vertices gets three passes; one with a single vertex gets none, so the first repair alone
  // decides the result.
  const int passes = ToQKApi::Face::CountVertices(face, n_vertices)
                         ? kMaxFacePasses
                         : std::min(n_vertices - 1, kMaxFacePasses);

  Tag previous = kNullTag;
  for (int pass = 0; pass < passes; ++pass) {
    std::vector<CheckRecord> faults;
    if (ToQKApi::Face::CheckWithOptions(face, FitCheckOptions(), faults)) break;
    if (faults.empty()) return true;
    const Tag stray = faults.front().entity_2;
    // The same vertex twice running means that its repair did not clear the fault, and another
    // kind of fault is not for this loop. Either way the result of the last repair stands.
    if (stray == previous || faults.front().state != QK_check_vertex_off_face) break;
    // The given vertex was repaired before the loop. If it is still off the face, false lets the
    // caller collapse an edge instead.
    if (stray == vertex) return false;
    repaired = RepairEntityGeometry(stray, tolerance);
    previous = stray;
  }
  return repaired;
}

}  // namespace

bool RepairEntityGeometry(Tag vertex, double tolerance, bool recentre, bool merge_short_edges,
                          bool use_end_point_ball) {
  const int category = ToQKApi::Edge::CategoriseGeom(vertex);
  bool passes;
  if (ToQKApi::Vertex::PassesPrecisionCheck(vertex, passes, /*widen=*/false)) return false;
  if (category == kCategoryMixed) {
    return RepairPolylineCurvesAtVertex(vertex, tolerance,
                                        {.set_edge_precisions = merge_short_edges,
                                         .set_vertex_precision = true,
                                         .use_other_fin_ends = true});
  }
  if (category == kCategoryFacet)
    return RepairPolylineEdgeCurvesAtVertex(vertex, /*reset_precision=*/true);
  // A vertex that fails the precision check is still moved, but not optimised afterwards.
  if (recentre) return RecentreVertexPoint(vertex, tolerance, /*optimise=*/passes);

  const bool optimised = OptimiseVertexToTolerance(vertex, tolerance);
  if (!merge_short_edges || !MergeVeryShortEdgesAtVertex(vertex, tolerance, 0, use_end_point_ball))
    return optimised;
  // Merging changes which edges meet at the vertex, so it is optimised once more. With merging
  // switched off, this call cannot recurse again.
  return RepairEntityGeometry(vertex, tolerance, /*recentre=*/false, /*merge_short_edges=*/false);
}

bool OptimiseVertexToTolerance(Tag vertex, double tolerance) {
  bool passes;
  double precision = QK_EXACT_PRECISION;
  if (ToQKApi::Vertex::PassesPrecisionCheck(vertex, passes, /*widen=*/false) || !passes ||
      ToQKApi::Vertex::AskPrecision(vertex, precision))
    return false;

  ScopedMark mark({.clear_exclusion = true});
  // Raising the precision to the tolerance first gives the optimiser room: 0.001 goes up to 0.01
  // for a tolerance of 0.01. Without such room 0 is passed, which means no limit rather than a
  // ball of no size.
  const bool may_grow = tolerance - precision > kLinearResolution;
  if (may_grow && !ToQKApi::Vertex::SetPrecisionOnly(vertex, tolerance)) precision = tolerance;
  double needed;
  if (RunVertexOptimiser(vertex, may_grow ? tolerance : 0, needed)) {
    mark.KeepExclusion();
    return false;
  }

  double now = 0;
  // The kernel reported a smaller need, yet the vertex still has the precision it started with, so
  // the end points are used to shrink it.
  if (!ToQKApi::Vertex::AskPrecision(vertex, now) && now > needed &&
      std::abs(now - precision) < kLinearResolution) {
    ShrinkToEndPoints(vertex, precision);
  }
  mark.Keep();
  return true;
}

bool RecentreVertexPoint(Tag vertex, double tolerance, bool optimise) {
  const auto old_ball = PrecisionBall::Of(vertex);
  const auto ball = old_ball ? FindRecentredBall(vertex, tolerance) : std::nullopt;
  if (!ball) return false;
  // For these releases the new ball must still hold the old point: with a radius of 0.01 a move of
  // 0.02 is refused, before anything has changed.
  const bool must_hold_old_point = BehaviourFrom(28, 1) && !BehaviourFrom(33, 1);
  if (must_hold_old_point && VectorDistance(old_ball->centre, ball->centre) > ball->radius)
    return false;
  if (!ReplaceVertexPoint(vertex, ball->centre)) return false;

  const double precision = ball->radius + QK_EXACT_PRECISION;
  ToQKApi::Vertex::SetPrecisionOnly(vertex, precision);
  if (optimise) {
    const int code =
        ToQKApi::Vertex::OptimisePrecision(vertex, /*widen=*/false, /*allow_set=*/false);
    // With kFailed the vertex simply keeps its unoptimised ball. After other codes the precision
    // is set once more, and that call gives the answer.
    if (code == QK_ERROR_none || code == kFailed) return true;
  }
  return !ToQKApi::Vertex::SetPrecisionOnly(vertex, precision);
}

bool RecentreVertexOnEdgeEnds(Tag vertex, bool optimise) {
  PrecisionBall ball{.centre = {}, .radius = QK_EXACT_PRECISION};
  // The old point is given up only once the new one is attached: attaching in place would
  // delete it first and leave the vertex without a point when the attach fails.
  if (!VertexBallAll(vertex, ball.centre, ball.radius, /*stop_at_first=*/true) ||
      !ReplaceVertexPoint(vertex, ball.centre))
    return false;
  const bool set = !ToQKApi::Vertex::SetPrecisionOnly(vertex, ball.radius + QK_EXACT_PRECISION);
  return (optimise && !OptimiseVertexToTolerance(vertex, 0)) || set;
}

bool RepairFaceVertexFaults(Tag face, Tag vertex, double tolerance, int depth) {
  if (RepairVerticesOffFace(face, vertex, tolerance)) return true;
  // This makes at most three rounds of repair, with a collapse between them. A tolerance of 0.01
  // gives the collapse a reach of 0.012. If the collapse fails the recursion stops.
  return depth < kMaxCollapseDepth &&
         CollapseShortEdgesAtVertex(vertex, kCollapseReach * tolerance, kNullTag,
                                    /*use_edge_length=*/true) &&
         RepairFaceVertexFaults(face, vertex, tolerance, depth + 1);
}

}  // namespace qmr
