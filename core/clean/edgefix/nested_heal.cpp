// The geometry heal that several edge fixers run, nested, on a curve.
#include "core/clean/edgefix/remove_edge_errors.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/qd/heal/geom_heal.h"
#include "qk/debug.h"

namespace qmr {

// Heals a curve by running the geometry heal as a nested operation under this fixer's own
// tolerances and switches. A failing step or a breakdown gives an empty list, while
// CQDErrorException and the application's exceptions pass through. FirstHealedCurve reduces the
// list to one curve, or to null when it is empty.
std::vector<Tag> RemoveEdgeErrors::HealCurveByNestedOperation(Tag curve) const {
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.o_t_version = 2;
  options.qmr_version = kLatestVersion;
  options.tolerance = options_->tolerance;
  options.remove_self_intersections = options_->remove_self_intersections;
  options.remove_discontinuity = options_->remove_discontinuity;
  options.angular_tolerance = options_->angular_tolerance;

  KernelArray<Tag> healed;
  try {
    QIM_GeomHeal operation(/*nested=*/true);
    if (operation.CheckGeom(curve) != 0 ||
        operation.SetArguments(curve, &options, /*split=*/false) != 0 || operation.Execute() != 0)
      return {};
    operation.ReturnResults(healed.count_out(), healed.out());
  } catch (const CQDErrorException&) {
    throw;
  } catch (...) {
    // A heal that broke down gives nothing; the application's own exceptions go on.
    RethrowIfJumpOrClientException();
    QK_THREAD_tidy();
    return {};
  }
  // The tags are copied into a vector because the kernel array that holds them ends with this
  // function.
  const std::span<Tag> results = healed.First(healed.size());
  return {results.begin(), results.end()};
}

Tag RemoveEdgeErrors::FirstHealedCurve(Tag curve) const {
  const std::vector<Tag> healed = HealCurveByNestedOperation(curve);
  if (healed.empty()) return kNullTag;
  // Callers can put only one curve in place, so the other results are deleted; the check above
  // ensures that subspan(1) is valid.
  ToQKApi::DeleteEntities(std::span(healed).subspan(1));
  return healed.front();
}

}  // namespace qmr
