#include "operations.h"

#include <algorithm>

#include "faults.h"
#include "qmr.h"

namespace repair {
namespace {

// An operation that takes the bodies one at a time.
template <QK_BODY_t (*Run)(QK_BODY_t, Job&)>
Tags EachBody(const Tags& bodies, Job& job) {
  Tags results;
  for (const QK_BODY_t body : bodies) results.push_back(Run(body, job));
  return results;
}

QK_BODY_t Inspect(QK_BODY_t body, Job& job) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int count = 0;
  QMR_inspect_fault_t* faults = nullptr;
  job.Call(QMR_BODY_inspect, body, &options, &count, &faults);
  for (const QMR_inspect_fault_t& fault : Take(count, faults)) PrintFault(fault);
  return body;
}

QK_BODY_t Simplify(QK_BODY_t body, Job& job) {
  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.tolerance = job.ToleranceOr(options.tolerance);
  int n_new_geoms = 0;
  job.Call(QMR_BODY_simplify_geom, body, &options, &n_new_geoms, nullptr);
  return body;
}

// Repairs a copy, and deletes the original in its favour.
QK_BODY_t Clean(QK_BODY_t body, Job& job) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.tolerance = job.ToleranceOr(options.tolerance);
  options.repair_tolerance = std::max(options.repair_tolerance, options.tolerance);
  options.tracking_type = QMR_clean_tracking_no;
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  job.Call(QMR_BODY_clean, body, &options, &cleaned, &tracking);
  if (cleaned != body) QK_ENTITY_delete(1, &body);
  return cleaned;
}

constexpr Operation kOperations[] = {
    {"clean", "repair the faults of each body", EachBody<Clean>},
    {"inspect", "list the faults, and change nothing", EachBody<Inspect>},
    {"simplify", "replace splines by analytic geometry where that fits", EachBody<Simplify>},
};

}  // namespace

std::span<const Operation> Operations() { return kOperations; }

}  // namespace repair
