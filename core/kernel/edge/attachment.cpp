// Putting curves on edges.
#include "qk/attachment.h"

#include "core/frame/versioned_options.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/math/model/entities.h"

namespace qmr::ToQKApi::Edge {

namespace {

using QKAttachCurvesOptions = QK_EDGE_attach_curves_o_t;

// The two flags become the vertex check and either a full geometry check or none. Interval and
// sense fields keep the kernel's defaults here; callers that need them fill them in on the
// returned copy.
QKAttachCurvesOptions AttachOptions(bool check_vertices, bool check_geometry) {
  QKAttachCurvesOptions options = QK_EDGE_attach_curves_o_default();
  SetVersionedAttachCurvesOptions(options);
  options.vertices_check =
      check_vertices ? QK_EDGE_attach_vertices_check_yes : QK_EDGE_attach_vertices_check_no;
  options.geom_check = check_geometry ? QK_check_geom_full : QK_check_geom_no;
  return options;
}

int AttachWithOptions(Tag edge, Tag curve, const QKAttachCurvesOptions& options) {
  KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
  return QK_EDGE_attach_curves_2(1, &edge, &curve, &options, &tracking);
}

// Without force, or when no body is found for the edge, body stays null and the guard is built
// switched off. The guard has to be a named local, so that it lives until the attach in the return
// statement has finished.
int AttachNominal(Tag edge, Tag curve, const QK_EDGE_attach_curve_nmnl_o_t& options, bool force) {
  Tag body = kNullTag;
  if (force) AskBody(edge, body);
  const CurveNominalStateGuard accepting(body, body != kNullTag);
  return CallOn(QK_EDGE_attach_curve_nmnl, edge, curve, &options);
}

}  // namespace

int AttachCurve(Tag edge, Tag curve, bool check_vertices, bool check_geometry) {
  const int code = AttachWithOptions(edge, curve, AttachOptions(check_vertices, check_geometry));
  // The older call takes no options, so it is tried only when the caller wanted neither check.
  // With check_geometry set, for instance, a failure is returned as it stands.
  if (code == QK_ERROR_none || check_vertices || check_geometry) return code;
  return QK_EDGE_attach_curves(1, &edge, &curve);
}

int AttachCurveWithSense(Tag edge, Tag curve, bool same_sense) {
  if (!same_sense) {
    if (int code = Reverse(edge)) return code;
  }
  // Once the edge is turned the curve runs with it, as the older attach below takes it to; a sense
  // of false here would turn the curve against the edge a second time.
  const QK_LOGICAL_t runs_with_edge = QK_LOGICAL_true;
  QKAttachCurvesOptions options =
      AttachOptions(/*check_vertices=*/true, !VersionAtLeast330101(BehaviourVersion()));
  options.have_senses = QK_LOGICAL_true;
  // The options hold only the address of the sense, so the variable must outlive both the options
  // and the kernel call.
  options.senses = &runs_with_edge;
  if (BehaviourFrom(32, 0)) {
    KernelResult<QK_ENTITY_track_r_t, QK_ENTITY_track_r_f> tracking;
    // A failure here is not returned: control drops to the older attach, whose code then decides.
    // On success the tracking record is taken out of its holder and freed by hand, and the code of
    // that free is the result.
    if (!QK_EDGE_attach_curves_2(1, &edge, &curve, &options, &tracking)) {
      QK_ENTITY_track_r_t answer = tracking.Release();
      return QK_ENTITY_track_r_f(&answer);
    }
  }
  return QK_EDGE_attach_curves(1, &edge, &curve);
}

int AttachCurveWithRecord(Tag edge, Tag curve, bool same_sense, const Interval& interval,
                          bool check_vertices, bool check_geometry) {
  // One edge is passed, so the interval belongs to index 0. Unlike AttachCurveWithSense, this
  // leaves the edge's direction alone and hands the sense to the kernel.
  const int edge_index = 0;
  const QK_LOGICAL_t sense = same_sense;
  QKAttachCurvesOptions options = AttachOptions(check_vertices, check_geometry);
  options.n_intervals = 1;
  options.intervals = AsKernel(&interval);
  options.interval_edges = &edge_index;
  options.have_senses = QK_LOGICAL_true;
  options.senses = &sense;
  return AttachWithOptions(edge, curve, options);
}

int AttachNmnlCurve(Tag edge, Tag curve, bool force) {
  return AttachNominal(edge, curve, QK_EDGE_attach_curve_nmnl_o_default(), force);
}

int AttachNmnlCurveOnInterval(Tag edge, Tag curve, const Interval& interval, bool force) {
  QK_EDGE_attach_curve_nmnl_o_t options = QK_EDGE_attach_curve_nmnl_o_default();
  options.have_interval = QK_LOGICAL_true;
  options.interval = interval;
  return AttachNominal(edge, curve, options, force);
}

int DetachNmnlCurve(Tag edge, bool delete_curve) {
  Tag curve = kNullTag;
  if (delete_curve) {
    // The curve must be looked up before the detach, while the edge still refers to it.
    // AskNmnlCurve filters out the edge's own curve, so that one is never deleted here; with no
    // nominal curve there is nothing to do and success is returned.
    if (int code = AskNmnlCurve(edge, curve); code || curve == kNullTag) return code;
  }
  if (int code = CallOn(QK_EDGE_detach_curve_nmnl, edge)) return code;
  DeleteEntity(curve);
  return QK_ERROR_none;
}

}  // namespace qmr::ToQKApi::Edge
