/*
 * Exports QIM_GeomHeal as a C call, with split always true, returning a count and new geometries.
 */
#include "core/qd/heal/geom_heal.h"

#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_GEOM_heal(QK_GEOM_t geom, const QMR_GEOM_heal_o_t* options, int* n_new_geoms,
                               QK_GEOM_t** new_geoms) {
  return qmr::ExportedOperation<qmr::QIM_GeomHeal>(
      __func__, std::tuple(geom, options, /*split=*/true), std::tuple(n_new_geoms, new_geoms));
}
