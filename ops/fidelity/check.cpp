/*
 * Runs FidelityCheck over a body, or over a single vertex, edge or face, and hands the
 * infidelities to the caller. Both exported checks go through ExportedCheck, which takes the
 * arguments, clears the outputs, executes and returns the results, in that order. The entity
 * operation turns its options into the body's form, so both use the same checker type and the same
 * result step. The release function resets a single result record.
 */
#include "core/fidelity/fidelity_check.h"
#include "core/fidelity/fidelity_operation.h"
#include "core/frame/exported_call.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

class QIM_BodyCheckFidelity : public FidelityOperation {
 public:
  int SetArguments(Tag body, const QMR_BODY_check_fidelity_o_t* given) {
    const auto options = UpgradeOptions(given);
    if (!options) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { in.BodyIfItIsOne("body", body).Record(*options); });
    AcceptBody(body);
    // Tested before Prepare, so that no FidelityCheck is built on a tolerance that is not finite.
    RefuseUnlessFinite({options->tolerance});
    return Prepare(*options);
  }

  int Run() override { return check().CheckBodyFidelity(TargetEntity()); }

  void ReturnResults(int& n_infidelities, QMR_BODY_check_fidelity_r_t*& infidelities) {
    // The caller's copy is made first, because the journal reads the records back through the
    // outputs.
    HandToCaller(check().infidelities(), n_infidelities, infidelities);
    JournalResults([&](ArgumentList& out) {
      out.Value("n_infidelities", n_infidelities)
          .Records("infidelities", ArrayOf(n_infidelities, infidelities));
    });
  }

 protected:
  int Prepare(const QMR_BODY_check_fidelity_o_t& options) {
    check_.emplace(options);
    return ApplyRequestedVersion(options.qmr_version);
  }
  // Valid only after Prepare has filled check_; before that it would dereference an empty
  // optional.
  FidelityCheck& check() { return *check_; }

 private:
  std::optional<FidelityCheck> check_;
};

// Inherits the result step and replaces the other two. SetArguments is not virtual: it hides the
// base's, and the right one is found because ExportedCheck is given the concrete type.
class QIM_TopolCheckFidelity : public QIM_BodyCheckFidelity {
 public:
  int SetArguments(Tag topol, const QMR_TOPOL_check_fidelity_o_t* given) {
    const auto options = UpgradeOptions(given);
    if (!options) return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { JournalTopol(in, topol).Record(*options); });
    AcceptVertexEdgeOrFace(topol);
    RefuseUnlessFinite({options->tolerance});
    // Starting from the defaults gives a body option without a counterpart here a defined value.
    // The journal above shows the entity's own options, not this translation.
    QMR_BODY_check_fidelity_o_t as_for_body = QMR_BODY_check_fidelity_o_default();
    as_for_body.qmr_version = options->qmr_version;
    as_for_body.tolerance = options->tolerance;
    as_for_body.find_infidelity = options->find_infidelity;
    as_for_body.ignore_missing_info = options->ignore_missing_info;
    as_for_body.check_geometrically_only = options->check_geometrically_only;
    return Prepare(as_for_body);
  }

  int Run() override { return check().CheckEntityFidelity(TargetEntity()); }
};

// Refused arguments leave the outputs alone; any later failure leaves them empty.
template <class Operation>
int ExportedCheck(const char* name, Tag entity, const auto* options, int* n_infidelities,
                  QMR_BODY_check_fidelity_r_t** infidelities) {
  return ExportedOperation<Operation>(name, [&](Operation& operation) {
    if (!AllGiven(n_infidelities, infidelities)) return QMR_ERROR_bad_value;
    // The outputs are cleared between this step and Execute; clearing them earlier would wipe them
    // for refused arguments too.
    if (int code = operation.SetArguments(entity, options)) return code;
    *n_infidelities = 0;
    *infidelities = nullptr;
    if (int code = operation.Execute()) return code;
    operation.ReturnResults(*n_infidelities, *infidelities);
    return QMR_ERROR_no_errors;
  });
}

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_check_fidelity(QK_BODY_t body, const QMR_BODY_check_fidelity_o_t* options,
                                         int* n_infidelities,
                                         QMR_BODY_check_fidelity_r_t** infidelities) {
  return qmr::ExportedCheck<qmr::QIM_BodyCheckFidelity>(__func__, body, options, n_infidelities,
                                                        infidelities);
}

QMR_ERROR_code_t QMR_TOPOL_check_fidelity(QK_TOPOL_t topol,
                                          const QMR_TOPOL_check_fidelity_o_t* options,
                                          int* n_infidelities,
                                          QMR_BODY_check_fidelity_r_t** infidelities) {
  return qmr::ExportedCheck<qmr::QIM_TopolCheckFidelity>(__func__, topol, options, n_infidelities,
                                                         infidelities);
}

QMR_ERROR_code_t QMR_BODY_check_fidelity_r_f(QMR_BODY_check_fidelity_r_t* infidelity) {
  return qmr::ExportedRelease(__func__, infidelity, [](QMR_BODY_check_fidelity_r_t& record) {
    // Nothing is freed, as the record is only reset. Its type is then 0, so a second release
    // changes nothing.
    if (record.type > 0) record = {};
    return QMR_ERROR_no_errors;
  });
}
