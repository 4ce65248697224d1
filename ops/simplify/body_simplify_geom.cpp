/*
 * Exports the simplification of a body's geometry, spelling out the steps of the call in a lambda
 * instead of passing tuples.
 */
#include "core/simplify/body_simplify_geom.h"

#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_BODY_simplify_geom(QK_BODY_t body, const QMR_BODY_simplify_geom_o_t* options,
                                        int* n_new_geoms, QK_GEOM_t** new_geoms) {
  return qmr::ExportedOperation<qmr::QIM_BodySimplifyGeom>(
      __func__, [&](qmr::QIM_BodySimplifyGeom& operation) {
        // Tested before the arguments are taken, so a missing count ends the call early.
        if (!n_new_geoms) return QMR_ERROR_bad_value;
        if (int code = operation.SetArguments(body, options)) return code;
        if (int code = operation.Execute()) return code;
        operation.ReturnResults(n_new_geoms, new_geoms);
        return QMR_ERROR_no_errors;
      });
}
