/*
 * Runs the kernel's fault check on geometry, and switches the session's continuity and
 * self-intersection checks off for a scope.
 */
#include "core/algo/replace/geometry_checks.h"

#include "core/kernel/general.h"
#include "core/kernel/geom.h"

namespace qmr {

bool GeomPassesCheck(Tag geom) {
  constexpr int kMaxFaults = 20;
  int faults;
  return ToQKApi::Geom::CountCheckFaults(geom, faults, kMaxFaults) == 0 && faults == 0;
}

void DisableGeometryChecks(GeometryCheckFlags& saved) {
  if (ToQKApi::AskCheckContinuity(saved.continuity) == 0 &&
      ToQKApi::AskCheckSelfInt(saved.self_intersection) == 0 &&
      ToQKApi::SetCheckContinuity(QK_LOGICAL_false) == 0)
    ToQKApi::SetCheckSelfInt(QK_LOGICAL_false);
}

void RestoreGeometryChecks(const GeometryCheckFlags& saved) {
  if (ToQKApi::SetCheckContinuity(saved.continuity) == 0)
    ToQKApi::SetCheckSelfInt(saved.self_intersection);
}

ScopedGeometryChecksOff::ScopedGeometryChecksOff() {
  GeometryCheckFlags saved;
  DisableGeometryChecks(saved);
  // The flags are captured by value, as `saved` is gone when the cleanup runs. A nested scope
  // finds the checks off and leaves them off for the outer one.
  restore_.emplace([saved] { RestoreGeometryChecks(saved); });
}

}  // namespace qmr
