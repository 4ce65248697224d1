/*
 * Deletes fidelity information from a whole body, or from a chosen entity with an option that says
 * whether only that entity is meant. Both operations journal their arguments, refuse an unsuitable
 * entity and leave the deletion to Run, which works on TargetEntity.
 */
#include "core/fidelity/fidelity_operation.h"
#include "core/fidelity/fidelity_record.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

class QIM_BodyDeleteFidelity : public FidelityOperation {
 public:
  int SetArguments(Tag body) {
    JournalArguments([&](ArgumentList& in) { in.BodyIfItIsOne("body", body); });
    AcceptBody(body);
    return QMR_ERROR_no_errors;
  }

  int Run() override { return DeleteBodyFidelity(TargetEntity()); }
};

class QIM_TopolDeleteFidelity : public FidelityOperation {
 public:
  int SetArguments(Tag topol, const QMR_TOPOL_delete_fidelity_o_t* given) {
    const auto options = UpgradeOptions(given);
    if (!options) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { JournalTopol(in, topol).Record(*options); });
    // Bodies are let in here as well, though attaching and checking by entity ask for a vertex,
    // edge or face.
    AcceptVertexEdgeOrFace(topol, /*or_body=*/true);
    specified_topol_only_ = IsTrue(options->specified_topol_only);
    return ApplyRequestedVersion(options->qmr_version);
  }

  int Run() override { return DeleteTopolFidelity(TargetEntity(), specified_topol_only_); }

 private:
  // SetArguments overwrites this with the caller's choice before Run reads it.
  bool specified_topol_only_ = true;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_delete_fidelity_info(QK_BODY_t body) {
  return qmr::ExportedOperation<qmr::QIM_BodyDeleteFidelity>(__func__, std::tuple(body));
}

QMR_ERROR_code_t QMR_TOPOL_delete_fidelity_info(QK_TOPOL_t topol,
                                                const QMR_TOPOL_delete_fidelity_o_t* options) {
  return qmr::ExportedOperation<qmr::QIM_TopolDeleteFidelity>(__func__, std::tuple(topol, options));
}
