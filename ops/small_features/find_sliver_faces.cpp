/*
 * Exports the search for sliver faces: the entry point packs its inputs and its output pointers
 * into two tuples and passes both to ExportedOperation with the operation class to run.
 */
#include "core/features/slivers/find_sliver_faces.h"
#include "core/frame/exported_call.h"

QMR_ERROR_code_t QMR_BODY_find_sliver_faces(QK_BODY_t body,
                                            const QMR_BODY_find_sliver_faces_o_t* options,
                                            int* n_returned_faces, QK_FACE_t** returned_faces,
                                            double** sliver_widths) {
  return qmr::ExportedOperation<qmr::QIM_BodyFindSliverFaces>(
      __func__, std::tuple(body, options),
      std::tuple(n_returned_faces, returned_faces, sliver_widths));
}
