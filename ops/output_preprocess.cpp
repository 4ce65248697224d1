/*
 * Exports QIM_BodyOutputPreprocess as a C call that takes a body and options and has no outputs.
 */
#include "core/frame/exported_call.h"
#include "core/preprocess/body_output_preprocess.h"

QMR_ERROR_code_t QMR_BODY_output_preprocess(QK_BODY_t body,
                                            const QMR_BODY_output_preprocess_o_t* options) {
  return qmr::ExportedOperation<qmr::QIM_BodyOutputPreprocess>(__func__, std::tuple(body, options));
}
