#include "core/optimise/topol_optimise.h"
#include "core/frame/exported_call.h"
#include "core/frame/feature_groups.h"
#include "core/frame/report_writers.h"
#include "core/kernel/memory.h"
#include "core/solver/attributes/solver_attributes.h"
#include "qmr.h"

QMR_ERROR_code_t QMR_TOPOL_optimise(int n_topols, const QK_TOPOL_t topols[],
                                    const QMR_TOPOL_optimise_o_t* options,
                                    QMR_TOPOL_optimise_r_t* results) {
  using namespace qmr;
  return ExportedOperation<QIM_TopolOptimise>(__func__, [&](QIM_TopolOptimise& operation) {
    // A null result record could not take the result, and the body would be changed for nothing:
    // the call is refused before any work is done.
    if (!results) return QMR_ERROR_bad_value;
    // Faces may have changed since an earlier call checked them, so no verdict is carried over.
    EdgeFaceCheckCache().clear();
    if (int code = operation.SetArguments(n_topols, topols, options)) return code;
    if (int code = operation.Execute()) return code;
    operation.ReturnResults(results);
    WriteFeatureGroupsToReport(CurrentFeatureGroupCollector().records());
    return QMR_ERROR_no_errors;
  });
}

QMR_ERROR_code_t QMR_TOPOL_optimise_r_f(QMR_TOPOL_optimise_r_t* results) {
  return qmr::ExportedRelease(__func__, results, [](QMR_TOPOL_optimise_r_t& r) {
    int code = QMR_ERROR_no_errors;
    if (r.n_optimised_entities > 0) {
      r.n_optimised_entities = 0;
      code = qmr::ToQKApi::FreeMemory(r.optimised_entities);
      code = qmr::ToQKApi::FreeMemory(r.entity_classes);
      code = qmr::ToQKApi::FreeMemory(r.optimisation_statuses);
    }
    r.optimised_entities = nullptr;
    r.entity_classes = nullptr;
    r.optimisation_statuses = nullptr;
    return code;
  });
}
