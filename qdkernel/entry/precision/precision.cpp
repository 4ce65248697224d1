#include "qk/precision.h"

#include "qdkernel/edit/precision/edge_repair.h"
#include "qdkernel/edit/precision/exact_edge.h"
#include "qdkernel/edit/precision/vertex_precision.h"
#include "qdkernel/entry/choices.h"
#include "qdkernel/entry/entry.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/store/report.h"

using namespace qk;

namespace {

using Outcome = PrecisionChange::Outcome;

double PrecisionArg(double precision) {
  Require(FromApi(precision) >= 0 && precision < kSizeLimit, QK_ERROR_bad_value);
  return precision;
}

// An exact precision is no mere number: an edge that has fin curves needs a curve of its own for
// it.
void SetExactPrecision(Edge edge) {
  if (!edge.is_tolerant()) return;
  if (std::ranges::none_of(edge.fins(), [](Fin fin) { return static_cast<bool>(fin.curve()); })) {
    edge.set_precision(kExactPrecision);
    return;
  }
  Require(MakeEdgeExact(edge, {edge.precision()}) == ResetOutcome::kDone, QK_ERROR_bad_tolerance,
          edge.tag());
}

void SetPrecision(QK_EDGE_t tag, double precision, const QK_EDGE_set_precision_o_t& options,
                  int* n_new_edges, QK_EDGE_t** new_edges) {
  const Edge edge = Arg<Edge>(tag);
  const bool smooth =
      Chooses(options.fin_curves, QK_precision_curves_plain, QK_precision_curves_smooth);
  const bool report = Chooses(options.report, QK_precision_report_no, QK_precision_report_blockers);
  const bool clear = Chooses(options.reach, QK_precision_reach_free, QK_precision_reach_clear);
  RequirePointers(n_new_edges);

  if (PrecisionArg(precision) <= kExactPrecision) {
    SetExactPrecision(edge);
  } else {
    const Continuity level = smooth ? Continuity::kC2 : Continuity::kG1;
    const PrecisionChange change = clear ? SetClearEdgePrecision(edge, precision, level)
                                         : SetEdgePrecision(edge, precision, level);
    if (change.outcome == Outcome::kBlocked) {
      if (report) ReportFault(QK_REPORT_fault_blockers, change.blockers);
      Refuse(QK_ERROR_blocked_by_short_edges);
    }
    Require(static_cast<bool>(change), QK_ERROR_bad_tolerance, tag);
  }
  HandBack(std::vector<Edge>(), n_new_edges, new_edges);
}

int ResetStatus(Edge edge, int method) {
  if (method != QK_reset_method_recompute && IsSoundExactEdge(edge)) return QK_reset_no_gain;
  switch (MakeEdgeExact(edge, {DefaultResetReach(edge), method == QK_reset_method_ordinary})) {
    case ResetOutcome::kDone:
      return QK_reset_done;
    case ResetOutcome::kTangent:
      return QK_reset_no_gain;
    case ResetOutcome::kNoSurface:
      return QK_reset_no_surface;
    case ResetOutcome::kOutOfReach:
      break;
  }
  return QK_reset_out_of_reach;
}

}  // namespace

QK_ERROR_code_t QK_EDGE_set_precision_2(QK_EDGE_t edge, double precision,
                                        const QK_EDGE_set_precision_o_t* options, int* n_new_edges,
                                        QK_EDGE_t** new_edges) {
  return Entry(__func__, [&] {
    SetPrecision(edge, precision, OptionsOr(options, QK_EDGE_set_precision_o_default()),
                 n_new_edges, new_edges);
  });
}

QK_ERROR_code_t QK_EDGE_set_precision(QK_EDGE_t edge, double precision, int* n_new_edges,
                                      QK_EDGE_t** new_edges) {
  return Entry(__func__, [&] {
    SetPrecision(edge, precision, QK_EDGE_set_precision_o_default(), n_new_edges, new_edges);
  });
}

QK_ERROR_code_t QK_EDGE_optimise(QK_EDGE_t edge, const QK_EDGE_optimise_o_t* options, int* status,
                                 double* precision) {
  return Entry(__func__, [&] {
    const Edge target = Arg<Edge>(edge);
    const QK_EDGE_optimise_o_t o = OptionsOr(options, QK_EDGE_optimise_o_default());
    RequirePointers(status, precision);
    const bool given =
        Chooses(o.ceiling, QK_EDGE_optimise_within_present, QK_EDGE_optimise_within_given);
    const double ceiling = std::max(target.precision(), given ? PrecisionArg(o.max_precision) : 0);
    const EdgeOptimum optimum = OptimiseEdge(target, ceiling);
    *status = optimum.applied ? QK_EDGE_optimise_success : QK_EDGE_optimise_failure;
    *precision = optimum.precision;
  });
}

QK_ERROR_code_t QK_EDGE_reset_precision_2(QK_EDGE_t edge,
                                          const QK_EDGE_reset_precision_o_t* options, int* status) {
  return Entry(__func__, [&] {
    const Edge target = Arg<Edge>(edge);
    const int method = OptionsOr(options, QK_EDGE_reset_precision_o_default()).method;
    Require(method >= QK_reset_method_ordinary && method <= QK_reset_method_recompute,
            QK_ERROR_bad_option);
    RequirePointers(status);
    *status = ResetStatus(target, method);
  });
}

QK_ERROR_code_t QK_EDGE_repair(int n_edges, const QK_EDGE_t edges[],
                               const QK_EDGE_repair_o_t* options, QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    std::vector<Edge> targets = Args<Edge>(n_edges, edges);
    SortUnique(targets);
    const QK_EDGE_repair_o_t o = OptionsOr(options, QK_EDGE_repair_o_default());
    const double tolerance = PrecisionArg(o.tolerance);
    Tracking changes;
    for (const Edge edge : targets) {
      // Only a body that keeps nominal curves could preserve the old curve at all.
      const bool may_discard = o.may_discard_curve || !edge.body().keeps_nominal_curves();
      const EdgeRepair repair = RepairEdge(edge, tolerance, may_discard);
      Require(repair.result.outcome != Outcome::kVertexTooFar, QK_ERROR_failed_at_vertices,
              edge.tag());
      Require(static_cast<bool>(repair.result), QK_ERROR_bad_tolerance, edge.tag());
      if (repair.changed) changes.Derived(edge, edge);
    }
    HandBack(changes, tracking);
  });
}

QK_ERROR_code_t QK_VERTEX_set_precision(QK_VERTEX_t vertex, double precision) {
  return Entry(__func__, [&] {
    const Vertex target = Arg<Vertex>(vertex);
    Require(SetVertexPrecision(target, PrecisionArg(precision)), QK_ERROR_bad_tolerance, vertex);
  });
}

QK_ERROR_code_t QK_VERTEX_optimise(QK_VERTEX_t vertex, const QK_VERTEX_optimise_o_t* options,
                                   int* status, double* precision) {
  return Entry(__func__, [&] {
    const Vertex target = Arg<Vertex>(vertex);
    const QK_VERTEX_optimise_o_t o = OptionsOr(options, QK_VERTEX_optimise_o_default());
    RequirePointers(status, precision);
    const bool given =
        Chooses(o.ceiling, QK_VERTEX_optimise_within_present, QK_VERTEX_optimise_within_given);
    const double ceiling = std::max(target.precision(), given ? PrecisionArg(o.max_precision) : 0);
    const bool done = OptimiseVertex(target, ceiling);
    *precision = done ? target.precision() : SmallestBall(target).radius;
    *status = done ? QK_VERTEX_optimise_success : QK_VERTEX_optimise_failure;
  });
}
