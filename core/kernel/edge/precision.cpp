// Asking, tightening, setting and resetting the precision of an edge.
#include "core/frame/repair_report.h"
#include "core/frame/rollback.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/group.h"
#include "core/kernel/vertex.h"
#include "qk/report.h"

namespace qmr::ToQKApi::Edge {

namespace {

// The retries rise geometrically from this share of the way to the ceiling. The growth is such that
// the last one falls just short of it.
constexpr int kMaxRetries = 32;
constexpr double kRetrySeed = 0.05;
constexpr double kRetryGrowth = 1.09981425;

// Has the kernel optimise an edge whose precision is `change.before`. The precision may rise only
// if the ceiling is above that.
int RunOptimiser(Tag edge, double ceiling, PrecisionChange& change) {
  QK_EDGE_optimise_o_t options = QK_EDGE_optimise_o_default();
  SetVersionedEdgeOptimiseOptions(options);
  // OptimisePrecision passes the present precision as the ceiling, so this branch is not taken
  // there and the default options decide.
  if (ceiling - change.before > kLinearResolution) {
    options.max_precision = ceiling;
    options.ceiling = QK_EDGE_optimise_within_given;
  }
  // Starts as a failure, so that only a status the kernel sets to success is taken as one.
  int status = QK_EDGE_optimise_failure;
  if (int code = QK_EDGE_optimise(edge, &options, &status, &change.reported)) return code;
  return status == QK_EDGE_optimise_success ? QK_ERROR_none : kFailed;
}

// The kernel's call alone. Success replaces `new_edges`.
int TrySetPrecision(Tag edge, double precision, bool smooth_curves, bool report_blockers,
                    std::set<Tag>* new_edges) {
  QK_EDGE_set_precision_o_t options = QK_EDGE_set_precision_o_default();
  if (smooth_curves) options.fin_curves = QK_precision_curves_smooth;
  if (report_blockers) options.report = QK_precision_report_blockers;
  std::set<Tag> made;
  if (int code = AskList(made, QK_EDGE_set_precision_2, edge, precision, &options)) return code;
  if (new_edges) *new_edges = std::move(made);
  return QK_ERROR_none;
}

// A kernel may name the blockers by a group in its error record instead of in its report.
void CollectFromLastError(std::set<Tag>& blockers) {
  int code, severity;
  Tag group;
  KernelArray<Tag> members;
  if (AskLastError(code, severity, &group) || group == kNullTag ||
      Group::AskEntitiesRaw(group, members))
    return;
  blockers.insert(members.begin(), members.end());
  // The group only carried the names of the blockers, so it is removed once its members have been
  // copied.
  DeleteEntity(group);
}

}  // namespace

int AskPrecision(Tag edge, double& precision) {
  return AskValue(precision, QK_EDGE_ask_precision, edge);
}

int AskPrecisions(Tag edge, double& precision, double vertex_precisions[2]) {
  precision = vertex_precisions[0] = vertex_precisions[1] = 0;
  VertexPair ends;
  if (int code = AskVertices(edge, ends.data())) return code;
  if (int code = AskPrecision(edge, precision)) return code;
  for (int end : {0, 1}) {
    // An end without a vertex takes the edge's own precision. When both ends share one vertex, the
    // value found for the first end is copied instead of asked for again.
    if (ends[end] == kNullTag) {
      vertex_precisions[end] = precision;
    } else if (end == 1 && ends[1] == ends[0]) {
      vertex_precisions[1] = vertex_precisions[0];
    } else if (int code = Vertex::AskPrecision(ends[end], vertex_precisions[end])) {
      return code;
    }
  }
  return QK_ERROR_none;
}

int AskPrecisionAtPosition(Tag edge, const Vector3& position, double& precision) {
  precision = QK_EXACT_PRECISION;
  std::vector<Tag> vertices;
  if (int code = AskVertexList(edge, vertices)) return code;
  for (Tag vertex : vertices) {
    bool near;
    if (int code = Vertex::IsNearPosition(vertex, position, near, QK_EXACT_PRECISION)) return code;
    // The first vertex found near the position answers in place of the edge. The edge's own
    // precision applies only when no vertex is near.
    if (near) return Vertex::AskPrecision(vertex, precision);
  }
  return AskPrecision(edge, precision);
}

int IsTolerant(Tag edge, bool& tolerant) {
  double precision;
  const int code = AskPrecision(edge, precision);
  if (code == QK_ERROR_none) tolerant = precision > QK_EXACT_PRECISION;
  return code;
}

// IsTolerant leaves its output unwritten when the precision cannot be asked, so the flag is given
// a value first.
int IsTolerantOrFalse(Tag edge, bool& tolerant) {
  tolerant = false;
  return IsTolerant(edge, tolerant);
}

int OptimisePrecision(Tag edge, bool* improved) {
  if (improved) *improved = false;
  bool is_edge;
  if (int code = IsEdge(edge, is_edge)) return code;
  if (!is_edge) return QK_ERROR_wrong_class;
  PrecisionChange change;
  if (int code = AskPrecision(edge, change.before)) return code;

  ScopedMark mark;
  if (int code = RunOptimiser(edge, change.before, change)) return code;
  if (int code = AskPrecision(edge, change.after)) return code;
  // The mark is kept before the gain is judged, so the kFailed below leaves the optimiser's
  // changes in place. The earlier returns leave the mark unkept.
  mark.Keep();
  if (change.GainNotApplied()) return kFailed;
  if (improved) *improved = change.Improved();
  return QK_ERROR_none;
}

int Optimise(Tag edge, double tolerance, bool enforce) {
  return BehaviourFrom(26, 0) ? OptimiseToTolerance(edge, tolerance, enforce)
                              : OptimiseToToleranceLegacy(edge, tolerance);
}

int OptimiseToTolerance(Tag edge, double tolerance, bool enforce) {
  bool is_edge;
  // Something that is not an edge is passed over without an error here, whereas OptimisePrecision
  // returns QK_ERROR_wrong_class for it.
  if (int code = IsEdge(edge, is_edge); code || !is_edge) return code;
  PrecisionChange change;
  if (int code = AskPrecision(edge, change.before)) return code;

  ScopedMark mark;
  if (int code = RunOptimiser(edge, tolerance, change)) return code;
  if (int code = AskPrecision(edge, change.after)) return code;
  if (!change.GainNotApplied()) {
    const bool too_wide = enforce && change.reported - tolerance > kLinearResolution;
    const bool as_reported = std::abs(change.after - change.reported) < QK_EXACT_PRECISION;
    // Without `enforce` the result is kept as it is. With it, a reported 0.05 against a tolerance
    // of 0.01 is kept too but returns kFailed, and one within tolerance is accepted if the edge
    // really has the reported precision. What is left, like a gain that was not applied, goes on
    // to have the reported precision set directly.
    if (mark.KeepIf(!enforce || too_wide || as_reported)) return too_wide ? kFailed : QK_ERROR_none;
  }
  return mark.KeepIf(!SetPrecision(edge, change.reported, /*smooth_curves=*/false)) ? QK_ERROR_none
                                                                                    : kFailed;
}

int OptimiseToToleranceLegacy(Tag edge, double tolerance) {
  bool is_edge;
  if (int code = IsEdge(edge, is_edge); code || !is_edge) return code;
  PrecisionChange change;
  if (int code = AskPrecision(edge, change.before)) return code;

  ScopedMark mark;
  if (int code = RunOptimiser(edge, tolerance, change)) return code;
  // The mark is given up before the result is judged, unlike in OptimiseToTolerance, where the
  // judgement decides whether it is kept.
  mark.Release();
  const int code = AskPrecision(edge, change.after);
  return change.GainNotApplied() ? kFailed : code;
}

int SetPrecision(Tag edge, double precision, bool smooth_curves) {
  // A ceiling equal to the precision leaves no room for retries, so the value is tried once.
  return SetPrecisionWithRetry(edge, precision, precision, nullptr, nullptr, smooth_curves);
}

int SetPrecisionRecorded(Tag edge, double precision, std::set<Tag>& blockers, bool smooth_curves) {
  return SetPrecisionWithRetry(edge, precision, precision, nullptr, &blockers, smooth_curves);
}

int SetPrecisionKeepingClear(Tag edge, double precision, std::set<Tag>& blockers,
                             bool smooth_curves) {
  QK_EDGE_set_precision_o_t options = QK_EDGE_set_precision_o_default();
  if (smooth_curves) options.fin_curves = QK_precision_curves_smooth;
  options.report = QK_precision_report_blockers;
  options.reach = QK_precision_reach_clear;
  std::set<Tag> made;
  const int code = AskList(made, QK_EDGE_set_precision_2, edge, precision, &options);
  // Adds to `blockers` without clearing it, as SetPrecisionRecorded does. SetPrecisionCollect is
  // the one that empties both sets first.
  if (code == QK_ERROR_blocked_by_short_edges) CollectFailedEntities(blockers);
  return code;
}

int SetPrecisionCollect(Tag edge, double precision, std::set<Tag>* new_edges,
                        std::set<Tag>* blockers, bool smooth_curves) {
  if (blockers) blockers->clear();
  if (new_edges) new_edges->clear();
  return SetPrecisionWithRetry(edge, precision, precision, new_edges, blockers, smooth_curves);
}

int SetPrecisionWithRetry(Tag edge, double precision, double ceiling, std::set<Tag>* new_edges,
                          std::set<Tag>* blockers, bool smooth_curves) {
  const auto set = [&](double value) {
    return TrySetPrecision(edge, value, smooth_curves, blockers != nullptr, new_edges);
  };
  const auto has_blockers = [&](int code) {
    return blockers && code == QK_ERROR_blocked_by_short_edges;
  };

  int code = set(precision);
  if (code != QK_ERROR_none && ceiling > precision + kLinearResolution) {
    // From a precision of 1 with a ceiling of 2, the step starts at 0.05 and the base is 0.95. The
    // first retry is at about 1.005 and the last just under 2, so the tries lie closest together
    // near the wanted value.
    double step = kRetrySeed * (ceiling - precision);
    const double base = precision - step;
    for (int retry = 0; retry < kMaxRetries; ++retry) {
      step *= kRetryGrowth;
      code = set(base + step);
      // Being blocked by short edges also ends the retries, but only if the caller wants the
      // blockers. The code is then still that of the last try, so what is collected below belongs
      // to it.
      if (code == QK_ERROR_none || has_blockers(code)) break;
    }
  }
  if (has_blockers(code)) CollectFailedEntities(*blockers);
  return code;
}

void CollectFailedEntities(std::set<Tag>& blockers) {
  QK_REPORT_t report;
  std::vector<RepairFaultRecord> records;
  FindKernelRepairReport(report);
  ReadRepairReportFaultRecords(report, QK_REPORT_fault_blockers, records);
  // The report is cleared only after its records have been copied out. The kernel's last error is
  // consulted just when the report held none.
  ClearReport(report);
  if (records.empty()) CollectFromLastError(blockers);
  for (const RepairFaultRecord& record : records) {
    for (const std::vector<Tag>& tags : record.tag_lists) blockers.insert(tags.begin(), tags.end());
  }
}

int ResetPrecision(Tag edge) {
  int status;
  if (int code =
          ResetPrecisionWithMethod(edge, status, QK_reset_method_ordinary, /*require_reset=*/false))
    return code;
  // A reset can run without an error and still not be done, and the status alone shows that.
  return status == QK_reset_done ? QK_ERROR_none : kFailed;
}

int ResetPrecisionWithMethod(Tag edge, int& status, int method, bool require_reset) {
  QK_EDGE_reset_precision_o_t options = QK_EDGE_reset_precision_o_default();
  options.method = method;
  ScopedMark mark({.clear_exclusion = true});
  const int code =
      AskValueOr(status, QK_reset_out_of_reach, QK_EDGE_reset_precision_2, edge, &options);
  // Without `require_reset`, any outcome that is not an error is kept. With it, only a finished
  // reset is. The returned code does not tell these apart, so callers have to read `status`.
  mark.KeepIf(code == QK_ERROR_none && (!require_reset || status == QK_reset_done));
  return code;
}

int SetEndVertexPrecision(Tag edge, bool at_end, const Vector3& position, double precision) {
  Tag vertex;
  if (int code = AskEndVertex(edge, at_end, vertex)) return code;
  // An edge may have no vertex at that end, and then there is nothing to set the precision on.
  return vertex == kNullTag ? QMR_ERROR_unsuitable_entity
                            : Vertex::SetPrecision(vertex, position, precision);
}

}  // namespace qmr::ToQKApi::Edge
