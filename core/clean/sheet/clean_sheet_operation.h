// The operation that cleans one sheet body: it prepares the sheet or its copy, and runs the
// geometry simplifier, the removers of boundary features and the body cleaner on it. Heal-and-sew
// runs it nested on each sheet it sews.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/frame/library_report.h"
#include "core/frame/operation.h"
#include "qmr/clean.h"

namespace qmr {

class FaceBoundaryFeatureRemover;
class QIM_GeomSimplifier;

// Nested use: construct with `nested`, SetArguments, Execute, then take WorkBody() as the cleaned
// sheet. At the top level the entry point also hands the body to the caller and reports faults.
class QIM_BodyCleanSheet : public QIM_API {
 public:
  explicit QIM_BodyCleanSheet(bool nested = false);
  // A copy that a run left behind, by failing, is deleted; the caller's sheet never is.
  ~QIM_BodyCleanSheet() override;

  // 0, QMR_ERROR_bad_value for options that cannot be read, or a version's refusal; an entity that
  // is no sheet throws.
  int SetArguments(Tag sheet, const QMR_BODY_clean_sheet_o_t* options);
  // 0, or QMR_ERROR_cant_clean_body for a sheet whose faults cleaning cannot treat.
  int Run() override;
  bool MoveBodiesToWorkPartition() override;
  Tag TargetEntity() const override { return work_body_; }
  QK_PMARK_t CallerMark() const override { return options_ ? options_->shared_pmark : 0; }

  // Journals the body that is handed back; nothing when nested.
  void ReturnResults(Tag body);
  // Writes the faults that cleaning left into the library report, when the options ask for it.
  void ReportFaults() const;

  // The body that was cleaned: the sheet itself with `clean_copy` QMR_ENTITY_copy_input_no, else
  // its copy; null after a failed run.
  Tag WorkBody() const { return work_body_; }
  Tag sheet() const { return sheet_; }
  // A run can complete and the call still fail; then the copy goes with the operation.
  void DiscardWorkCopy() { delete_work_copy_ = true; }

 protected:
  // The copy is back as it was made, and goes with the operation.
  void WorkUndone() override {
    work_body_ = prepared_body_;
    delete_work_copy_ = true;
  }

 private:
  void SetUpSimplifier(const QMR_BODY_simplify_geom_o_t& simplify);
  void CleanWithBodyCleaner(std::vector<QKTrackResult>& tracks);

  std::unique_ptr<QIM_GeomSimplifier> simplifier_;
  std::unique_ptr<FaceBoundaryFeatureRemover> remover_;
  std::optional<QMR_BODY_clean_sheet_o_t> options_;
  std::optional<QMR_BODY_simplify_geom_o_t> simplify_options_;
  Tag sheet_ = kNullTag;
  Tag work_body_ = kNullTag;
  Tag prepared_body_ = kNullTag;  // The work body as the run began with it.
  bool delete_work_copy_ = true;  // Until a run has completed.
  int version_ = 0;
};

}  // namespace qmr
