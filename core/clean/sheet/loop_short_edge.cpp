#include "core/clean/sheet/loop_short_edge.h"

#include <vector>

#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/memory.h"
#include "qk/check.h"

namespace qmr {

namespace {

// The edge fault fixer's own working tolerance here; the repair tolerance is the caller's.
constexpr double kWorkingTolerance = 1e-5;

QMR_BODY_clean_o_t CloseVertexOptions(double repair_tolerance) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.qmr_version = QMR_version_latest;
  options.remove_small_edges = QK_LOGICAL_false;
  options.min_length = 0.0;
  options.tolerance = kWorkingTolerance;
  options.use_repair_tolerance = QK_LOGICAL_false;
  options.repair_tolerance = repair_tolerance;
  options.clean_copy = QMR_ENTITY_copy_input_yes;
  options.tracking_type = QMR_clean_tracking_basic;
  options.clean_report = QMR_clean_report_no;
  options.shared_pmark = QMR_PMARK_none;
  return options;
}

}  // namespace

void FixCloseVerticesOfEdge(Tag edge, const Vector3& point, double tolerance, int version) {
  const QMR_BODY_clean_o_t options = CloseVertexOptions(tolerance);
  std::vector<QKTrackResult> tracks;
  RemoveEdgeErrors fixer(edge, &options, version, &tracks);
  fixer.InitCheckOptions();
  fixer.SetCurrentFault({QK_check_vertices_touch, edge, kNullTag, point});
  fixer.FixVertexSeparation(false);
  for (QKTrackResult& track : tracks) ToQKApi::ReleaseTrackResult(track);
}

}  // namespace qmr
