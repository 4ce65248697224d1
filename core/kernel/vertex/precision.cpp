// Asking, tightening and setting the precision of a vertex.
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/vertex.h"
#include "qk/curve.h"

namespace qmr::ToQKApi::Vertex {

namespace {

int RequirePoint(Tag vertex) {
  Tag point = kNullTag;
  if (int code = AskPoint(vertex, point)) return code;
  return point != kNullTag ? QK_ERROR_none : QK_ERROR_missing_geometry;
}

int RequireCurveAndFarPoint(Tag edge, Tag vertex) {
  bool tolerant = true;
  Tag curve, far_vertex;
  if (int code = Edge::IsTolerant(edge, tolerant)) return code;
  if (int code =
          tolerant ? Edge::AskCurveOrFinCurve(edge, curve) : Edge::AskNmnlCurveRaw(edge, curve))
    return code;
  if (curve == kNullTag) return QK_ERROR_missing_geometry;
  if (int code = Edge::AskOtherVertex(edge, vertex, far_vertex); code || far_vertex == kNullTag)
    return code;
  return RequirePoint(far_vertex);
}

// Only a closed edge on a curve that is not closed can lack one.
int RequireExtent(Tag edge) {
  Tag curve;
  QK_PARAM_sf_t param;
  bool open;
  Interval interval;
  if (int code = Edge::AskCurveOrFinCurve(edge, curve)) return code;
  if (int code = AskValue(param, QK_CURVE_ask_param, curve)) return code;
  if (param.low_bound == QK_bound_closed && param.high_bound == QK_bound_closed)
    return QK_ERROR_none;
  if (int code = Edge::HasFirstTypeToken3650(edge, open); code || open) return code;
  // An edge whose interval cannot be had gives the kernel's reason, as every failed inquiry does;
  // only an interval too short to hold the ball is refused as empty.
  if (int code = Edge::FindInterval(edge, interval)) return code;
  return std::abs(interval.Length()) < kParamResolution ? QK_ERROR_empty_interval : QK_ERROR_none;
}

// Has the kernel optimise a vertex whose precision is `change.before`, or leaves it as it was. The
// precision may rise only if the ceiling is above that.
int RunOptimiser(Tag vertex, double ceiling, PrecisionChange& change) {
  QK_VERTEX_optimise_o_t options = QK_VERTEX_optimise_o_default();
  if (ceiling - change.before > kLinearResolution) {
    options.max_precision = ceiling;
    options.ceiling = QK_VERTEX_optimise_within_given;
  }
  SetVersionedVertexOptimiseOptions(options);
  ScopedMark mark({.clear_exclusion = true});
  int status = QK_VERTEX_optimise_failure;
  const int code = QK_VERTEX_optimise(vertex, &options, &status, &change.reported);
  if (!mark.KeepIf(code == QK_ERROR_none && status == QK_VERTEX_optimise_success)) {
    // The attempt is rolled back; giving up the mark must not then clear an exclusion or tidy the
    // thread as well.
    mark.KeepExclusion();
    return code != QK_ERROR_none ? code : kFailed;
  }
  return AskValueOr(change.after, QK_EXACT_PRECISION, QK_VERTEX_ask_precision, vertex);
}

int SetPrecisionOrFitEdges(Tag vertex, double precision) {
  if (precision >= QK_EXACT_PRECISION && !SetPrecisionOnly(vertex, precision)) return QK_ERROR_none;
  PrecisionFromEdges(vertex, precision);
  return SetPrecisionOnly(vertex, precision);
}

// The edges at the vertex whose far ends a ball about the position would reach.
std::vector<Tag> FindBlockingEdges(Tag vertex, const Vector3& position, double precision) {
  std::vector<Tag> edges, blocking;
  std::vector<bool> ends_here;
  AskOrientedEdges(vertex, edges, &ends_here);
  for (size_t i = 0; i < edges.size(); ++i) {
    Tag far_vertex;
    Vector3 far_position;
    double far_precision;
    if (Edge::AskEndVertex(edges[i], !ends_here[i], far_vertex)) continue;
    if (far_vertex == vertex && BehaviourFrom(33, 1, 4)) continue;
    if (AskPositionAndPrecision(far_vertex, far_position, far_precision)) continue;
    if (VectorDistance(position, far_position) < precision + far_precision + kLinearResolution)
      blocking.push_back(edges[i]);
  }
  return blocking;
}

}  // namespace

int AskPrecision(Tag vertex, double& precision) {
  return CallOn(QK_VERTEX_ask_precision, vertex, &precision);
}

int MaxEdgePrecision(Tag vertex, double& precision) {
  precision = 0;
  std::vector<Tag> edges;
  if (int code = AskOrientedEdges(vertex, edges)) return code;
  return ForEachUntilError(edges, [&](Tag edge) {
    double edge_precision;
    const int code = Edge::AskPrecision(edge, edge_precision);
    precision = std::max(precision, edge_precision);
    return code;
  });
}

int PrecisionFromEdges(Tag vertex, double& precision) {
  double widest;
  const int code = MaxEdgePrecision(vertex, widest);
  precision = QK_EXACT_PRECISION + (widest >= kLinearResolution ? widest : 0);
  return code;
}

int CheckPrecisionChange(Tag vertex, bool widen) {
  std::vector<Tag> edges;
  if (int code = RequirePoint(vertex)) return code;
  if (int code = AskOrientedEdges(vertex, edges)) return code;
  if (int code =
          ForEachUntilError(edges, [&](Tag edge) { return RequireCurveAndFarPoint(edge, vertex); }))
    return code;
  if (!widen) return QK_ERROR_none;
  double precision = kLinearResolution;
  if (int code = AskPrecision(vertex, precision); code || precision < kLinearResolution)
    return code;
  return ForEachUntilError(edges, RequireExtent);
}

int PassesPrecisionCheck(Tag entity, bool& passes, bool widen) {
  if (int code = IsLiveOfClass(entity, QK_CLASS_vertex, passes); code || !passes) return code;
  const int code = CheckPrecisionChange(entity, widen);
  passes = code == QK_ERROR_none;
  return code;
}

int OptimisePrecision(Tag vertex, bool widen, bool allow_set, bool* optimised) {
  if (optimised) *optimised = false;
  bool passes;
  if (int code = PassesPrecisionCheck(vertex, passes, widen)) return code;
  if (!passes) return QK_ERROR_wrong_class;
  PrecisionChange change{.before = QK_EXACT_PRECISION};
  AskPrecision(vertex, change.before);
  if (int code = RunOptimiser(vertex, change.before, change)) return code;
  if (change.GainNotApplied()) {
    if (int code = allow_set ? SetPrecisionOrFitEdges(vertex, change.reported) : kFailed)
      return code;
  }
  if (optimised) *optimised = change.Improved();
  return QK_ERROR_none;
}

int OptimisePrecisionTo(Tag vertex, double target, bool widen, bool allow_set) {
  bool passes;
  if (int code = PassesPrecisionCheck(vertex, passes, widen); code || !passes) return code;
  PrecisionChange change;
  if (int code = AskPrecision(vertex, change.before)) return code;
  if (change.before <= QK_EXACT_PRECISION && BehaviourVersion() >= Release(27, 0))
    return QK_ERROR_none;
  if (int code = RunOptimiser(vertex, target, change); code || !change.GainNotApplied())
    return code;
  return allow_set ? SetPrecisionOnly(vertex, change.reported) : kFailed;
}

int SetPrecision(Tag vertex, const Vector3& position, double precision,
                 std::vector<Tag>* blocking_edges) {
  const int refusal = SetPrecisionOnly(vertex, precision);
  if (refusal == QK_ERROR_none) return MovePoint(vertex, position);
  if (!BehaviourFrom(16, 1)) return refusal;

  // The ball may be clear of the neighbours where it is going, though not where it is.
  ScopedMark mark;
  if (MovePoint(vertex, position)) return refusal;
  const int code = SetPrecisionOnly(vertex, precision);
  if (code == QK_ERROR_bad_tolerance && blocking_edges)
    *blocking_edges = FindBlockingEdges(vertex, position, precision);
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

int SetPrecisionOnly(Tag vertex, double precision) {
  return CallOn(QK_VERTEX_set_precision, vertex, precision);
}

}  // namespace qmr::ToQKApi::Vertex
