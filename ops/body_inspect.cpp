#include <optional>

#include "core/clean/inspect/body_inspector.h"
#include "core/frame/errors.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

using namespace ToQKApi;

int CheckEntity(Tag entity, int (*is_of_class)(Tag, bool&)) {
  bool suits, in_compound;
  if (is_of_class(entity, suits) || !suits || Topol::IsInCompoundBody(entity, in_compound))
    return QMR_ERROR_wrong_entity;
  return in_compound ? QMR_ERROR_compound_body : QMR_ERROR_no_errors;
}

int CheckBody(Tag body) {
  if (int code = CheckEntity(body, IsBody)) return code;
  int type;
  if (Body::AskType(body, type) || type == QK_BODY_type_wire || type == QK_BODY_type_general)
    return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

class QIM_BodyInspect : public QIM_API {
 public:
  QIM_BodyInspect() : QIM_API(false, false) {}

  int SetArguments(Tag body, const QMR_BODY_inspect_o_t* given) {
    const auto options = UpgradeOptions(given);
    if (!options || !IsArray(options->n_edges, options->edges) ||
        !IsArray(options->n_faces, options->faces))
      return QMR_ERROR_bad_value;
    JournalArguments([&](ArgumentList& in) { in.BodyIfItIsOne("body", body).Record(*options); });
    // A refusal ends the call journalled above with its error. Journalling the call afresh, with
    // the body alone, would open a second call in the report that nothing closes.
    RefuseIfError(CheckBody(body));
    for (const Tag edge : ArrayOf(options->n_edges, options->edges))
      RefuseIfError(CheckEntity(edge, Edge::IsEdge));
    for (const Tag face : ArrayOf(options->n_faces, options->faces))
      RefuseIfError(CheckEntity(face, Face::IsFace));
    if (int code = ApplyRequestedVersion(options->qmr_version)) return code;
    body_ = body;
    inspector_.emplace(body, *options);
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    bool is_corrupt;
    if (int code = inspector_->CheckBodyFirst(is_corrupt)) return code;
    if (!is_corrupt) return inspector_->CheckEntities();
    // The journal notes that the inspection was cut short, though that is no failure. The entry
    // stays open for the faults that are handed back.
    NoteError(QMR_ERROR_no_errors, QMR_ERROR_mild);
    return QMR_ERROR_no_errors;
  }

  Tag TargetEntity() const override { return body_; }

  void ReturnResults(int* n_faults, QMR_inspect_fault_t** faults) {
    const auto journal = [&] {
      JournalResults([&](ArgumentList& out) {
        out.Value("n_faults", *n_faults).Records("faults", ArrayOf(*n_faults, *faults));
      });
    };
    try {
      HandToCaller(inspector_->Faults(), *n_faults, *faults);
    } catch (const CQDErrorException&) {
      // No room for the faults: the caller gets none, and the journal says so.
      *n_faults = 0;
      *faults = nullptr;
      journal();
      throw;
    }
    journal();
  }

 private:
  Tag body_ = kNullTag;
  std::optional<BodyInspector> inspector_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_inspect(QK_BODY_t body, const QMR_BODY_inspect_o_t* options,
                                  int* n_faults, QMR_inspect_fault_t** faults) {
  if (n_faults) *n_faults = 0;
  if (faults) *faults = nullptr;
  return qmr::ExportedOperation<qmr::QIM_BodyInspect>(__func__, std::tuple(body, options),
                                                      std::tuple(n_faults, faults));
}
