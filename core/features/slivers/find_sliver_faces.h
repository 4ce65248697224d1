// The operation that finds the sliver faces of a body. Sewing runs it nested, to count them.
#pragma once

#include <vector>

#include "core/features/body_operation.h"
#include "qmr/small_features.h"

namespace qmr {

class QIM_BodyFindSliverFaces : public QIM_BodyFeatureOperation<QMR_BODY_find_sliver_faces_o_t> {
 public:
  explicit QIM_BodyFindSliverFaces(bool nested = false) : QIM_BodyFeatureOperation(nested) {}

  int SetArguments(Tag body, const QMR_BODY_find_sliver_faces_o_t* given);
  // Leaves the model as it was.
  int Run() override;
  void ReturnResults(int* n, QK_FACE_t** faces, double** widths);

  // After Run.
  int AskSliverFaceCount() const { return static_cast<int>(faces_.size()); }

 private:
  std::vector<Tag> faces_;
  std::vector<double> widths_;
};

}  // namespace qmr
