/*
 * Finds the small faces of a solid or sheet body and returns them with their sizes as two parallel
 * arrays. Run has the finder fill faces_ and sizes_, and ReturnResults copies both out under one
 * count.
 */
#include <optional>
#include <vector>

#include "core/features/body_operation.h"
#include "core/features/faces/small_face_finder.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

class QIM_BodyFindSmallFaces : public QIM_BodyFeatureOperation<QMR_BODY_find_small_faces_o_t> {
 public:
  int SetArguments(Tag body, const QMR_BODY_find_small_faces_o_t* given) {
    return TakeArguments(body, given, ToQKApi::Body::IsSolidOrSheet);
  }

  int Run() override {
    SmallFaceFinder(body_, options_->face_size, version_).FindSmallFaces(faces_, sizes_);
    return QMR_ERROR_no_errors;
  }

  void ReturnResults(int* n, QK_FACE_t** faces, double** sizes) {
    // Both calls write the same count and the second has the last word, so the finder has to give
    // exactly one size for each face. Entry k of one array belongs to entry k of the other.
    HandToCaller(faces_, *n, *faces);
    HandToCaller(sizes_, *n, *sizes);
    JournalResults([&](ArgumentList& out) {
      out.Faces("returned_faces", ArrayOf(*n, *faces)).Values("face_sizes", ArrayOf(*n, *sizes));
    });
  }

 private:
  std::vector<Tag> faces_;
  std::vector<double> sizes_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_find_small_faces(QK_BODY_t body,
                                           const QMR_BODY_find_small_faces_o_t* options,
                                           int* n_returned_faces, QK_FACE_t** returned_faces,
                                           double** face_sizes) {
  return qmr::ExportedOperation<qmr::QIM_BodyFindSmallFaces>(
      __func__, std::tuple(body, options),
      std::tuple(n_returned_faces, returned_faces, face_sizes));
}
