// The operation that finds the sliver faces of a body. Sewing runs it nested, to count them.
#pragma once

#include <optional>
#include <vector>

#include "core/frame/operation.h"
#include "qmr/small_features.h"

namespace qmr {

class QIM_BodyFindSliverFaces : public QIM_API {
 public:
  explicit QIM_BodyFindSliverFaces(bool nested = false) : QIM_API(nested, false) {}

  int SetArguments(Tag body, const QMR_BODY_find_sliver_faces_o_t* given);
  // Leaves the model as it was.
  int Run() override;
  Tag TargetEntity() const override { return body_; }
  void ReturnResults(int* n, QK_FACE_t** faces, double** widths);

  // After Run.
  int AskSliverFaceCount() const { return static_cast<int>(faces_.size()); }

 private:
  Tag body_ = kNullTag;
  std::optional<QMR_BODY_find_sliver_faces_o_t> options_;
  std::vector<Tag> faces_;
  std::vector<double> widths_;
  int version_ = 0;
};

}  // namespace qmr
