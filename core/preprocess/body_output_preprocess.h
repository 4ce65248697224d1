// The operation behind QMR_BODY_output_preprocess: it prepares one body, in place, for systems that
// accept less than the kernel does.
#pragma once

#include <memory>

#include "core/frame/operation.h"
#include "core/preprocess/preprocess_operations.h"
#include "core/preprocess/preprocess_options.h"

namespace qmr {

class QIM_BodyOutputPreprocess : public QIM_API {
 public:
  QIM_BodyOutputPreprocess() : QIM_API(false, false) {}

  // Upgrades and checks the options, journals the call and checks the body. QMR_ERROR_bad_value for
  // missing or unknown options, QMR_ERROR_invalid_version or QMR_ERROR_unsupported_version for the
  // version asked for; the errors of the body and of inconsistent options are thrown.
  int SetArguments(Tag body, const QMR_BODY_output_preprocess_o_t* given);

  // The stages, in their fixed order. Returns 0, or QMR_ERROR_failed_to_facet.
  int Run() override;

  Tag TargetEntity() const override { return body_; }
  QK_PMARK_t CallerMark() const override {
    return options_ ? options_->fields().shared_pmark : QMR_PMARK_none;
  }

 private:
  // Faceting stands in for every other stage. Returns whether it worked.
  bool RunStages();

  // The operations hold on to the options, so they go first.
  std::unique_ptr<PreprocessOptions> options_;
  std::unique_ptr<QIM_PreProcessOperations> operations_;
  Tag body_ = kNullTag;
  int version_ = 0;
};

}  // namespace qmr
