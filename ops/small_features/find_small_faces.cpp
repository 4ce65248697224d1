#include <optional>
#include <vector>

#include "core/features/faces/small_face_finder.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/report/argument_list.h"
#include "ops/small_features/body_argument.h"

namespace qmr {
namespace {

class QIM_BodyFindSmallFaces : public QIM_API {
 public:
  QIM_BodyFindSmallFaces() : QIM_API(false, false) {}

  int SetArguments(Tag body, const QMR_BODY_find_small_faces_o_t* given) {
    options_ = UpgradeOptions(given);
    if (!options_) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { in.Body("body", body).Record(*options_); });
    AcceptBody(body, ToQKApi::Body::IsSolidOrSheet);
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
    body_ = body;
    version_ = BehaviourVersion();
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    SmallFaceFinder(body_, options_->face_size, version_).FindSmallFaces(faces_, sizes_);
    return QMR_ERROR_no_errors;
  }

  Tag TargetEntity() const override { return body_; }

  void ReturnResults(int* n, QK_FACE_t** faces, double** sizes) {
    HandToCaller(faces_, *n, *faces);
    HandToCaller(sizes_, *n, *sizes);
    JournalResults([&](ArgumentList& out) {
      out.Faces("returned_faces", ArrayOf(*n, *faces)).Values("face_sizes", ArrayOf(*n, *sizes));
    });
  }

 private:
  Tag body_ = kNullTag;
  std::optional<QMR_BODY_find_small_faces_o_t> options_;
  std::vector<Tag> faces_;
  std::vector<double> sizes_;
  int version_ = kLatestVersion;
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
