#include "core/clean/sheet/loop_short_edge.h"

#include <vector>

#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/kernel/memory.h"
#include "qk/check.h"

namespace qmr {

void FixCloseVerticesOfEdge(Tag edge, const Vector3& point, double tolerance, int version) {
  // The defaults are what the repair asks, a working tolerance of 1e-5 among them, but for the
  // repair tolerance.
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.repair_tolerance = tolerance;
  std::vector<QKTrackResult> tracks;
  RemoveEdgeErrors fixer(edge, &options, version, &tracks);
  fixer.InitCheckOptions();
  fixer.SetCurrentFault({QK_check_vertices_touch, edge, kNullTag, point});
  fixer.FixVertexSeparation(false);
  for (QKTrackResult& track : tracks) ToQKApi::ReleaseTrackResult(track);
}

}  // namespace qmr
