// The kernel's repair of edges.
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/protected_call.h"

namespace qmr::ToQKApi::Edge {

namespace {

// The kernel fills `tracking`, which belongs to the caller. The callers here that do not hand it
// on hold it in a ScopedTrackResult.
int RepairEdges(std::span<const Tag> edges, bool may_discard_curve, bool reserved, double tolerance,
                QK_TOPOL_track_r_t& tracking) {
  QK_EDGE_repair_o_t options = QK_EDGE_repair_o_default();
  options.may_discard_curve = may_discard_curve;
  options.reserved_1 = reserved;
  options.tolerance = tolerance;
  return QK_EDGE_repair(Count(edges), edges.data(), &options, &tracking);
}

}  // namespace

// An empty list succeeds without a call to the kernel. `tracking` is declared outside the lambda,
// so it outlives the protected call.
int ProtectedRepair(std::span<const Tag> edges, bool may_discard_curve, bool reserved,
                    double tolerance) {
  ScopedTrackResult tracking;
  return ProtectedCall([&] {
    return edges.empty() ? QK_ERROR_none
                         : RepairEdges(edges, may_discard_curve, reserved, tolerance, tracking);
  });
}

int ProtectedRepairOne(Tag edge, bool may_discard_curve, bool reserved, double tolerance,
                       QK_TOPOL_track_r_t& tracking) {
  // Cleared first, so that a refusal below leaves the caller an empty record and not an old one.
  tracking = {};
  return ProtectedCall([&] {
    bool no_curve;
    // From 33.0 an edge without a curve, or whose curve cannot be asked, is refused here; earlier
    // behaviour hands it to the kernel.
    if (BehaviourFrom(33, 0) && (HasNoCurve(edge, no_curve) || no_curve))
      return QK_ERROR_missing_geometry;
    return RepairEdges({&edge, 1}, may_discard_curve, reserved, tolerance, tracking);
  });
}

int RepairTracked(Tag edge, bool may_discard_curve, bool reserved, double tolerance) {
  ScopedTrackResult tracking;
  return ProtectedRepairOne(edge, may_discard_curve, reserved, tolerance, tracking);
}

// Unlike RepairTracked, it runs without ProtectedCall and without the test for a missing curve.
int Repair(Tag edge, bool may_discard_curve, bool reserved, double tolerance) {
  ScopedTrackResult tracking;
  return RepairEdges({&edge, 1}, may_discard_curve, reserved, tolerance, tracking);
}

}  // namespace qmr::ToQKApi::Edge
