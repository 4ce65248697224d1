/*
 * Exports QIM_TopolAskFidelity as a C call, with the entity going in and a pointer to the fidelity
 * record coming out.
 */
#include "core/fidelity/ask_fidelity.h"
#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_TOPOL_ask_fidelity_info(QK_TOPOL_t topol,
                                             QMR_TOPOL_fidelity_info_t** fidelity_info) {
  return qmr::ExportedOperation<qmr::QIM_TopolAskFidelity>(__func__, std::tuple(topol),
                                                           std::tuple(fidelity_info));
}
