/*
 * Exports QIM_GeomSimplify as a C call: a geometry and options go in, the simplified geometry and
 * a sense come out.
 */
#include "core/simplify/geom_simplify.h"

#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_GEOM_simplify(QK_GEOM_t geom, const QMR_GEOM_simplify_o_t* options,
                                   QK_GEOM_t* simplified_geom, QK_LOGICAL_t* sense) {
  return qmr::ExportedOperation<qmr::QIM_GeomSimplify>(__func__, std::tuple(geom, options),
                                                       std::tuple(simplified_geom, sense));
}
