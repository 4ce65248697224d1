#include <algorithm>
#include <optional>
#include <vector>

#include "core/frame/exported_call.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/topol.h"
#include "core/report/argument_list.h"
#include "core/sew/sew_faults.h"
#include "core/sew/sheet_sewer.h"
#include "qk/entity.h"
#include "qk/partition.h"
#include "qmr/sew.h"

namespace qmr {
namespace {

using namespace ToQKApi;

int CheckBodyArgument(Tag body) {
  bool is_body = false, in_compound = false, facets = false, is_sheet = false;
  if (IsBody(body, is_body) || !is_body || Topol::IsInCompoundBody(body, in_compound))
    return QMR_ERROR_wrong_entity;
  if (in_compound) return QMR_ERROR_compound_body;
  if (Body::IsGeomCategory2Or3(body, facets)) return QMR_ERROR_wrong_entity;
  if (facets) return kRestrictedGeometry;
  if (Body::IsSheet(body, is_sheet) || !is_sheet) return QMR_ERROR_wrong_entity;
  return QMR_ERROR_no_errors;
}

// All the bodies must be sheets of one partition. The first that is not refuses the call.
void CheckBodies(std::span<const Tag> bodies) {
  QK_PARTITION_t first_partition = 0;
  for (const Tag body : bodies) {
    QK_PARTITION_t partition = 0;
    if (QK_ENTITY_ask_partition(body, &partition) || partition == 0 ||
        (first_partition != 0 && partition != first_partition))
      RefuseIfError(QMR_ERROR_not_in_same_partition);
    first_partition = partition;
    RefuseIfError(CheckBodyArgument(body));
  }
}

bool AnyInstanced(std::span<const Tag> bodies) {
  return std::ranges::any_of(bodies, [](Tag body) {
    bool instanced = false;
    return Body::HasRefInstances(body, instanced) == 0 && instanced;
  });
}

class QIM_BodyHealAndSew : public QIM_API {
 public:
  QIM_BodyHealAndSew() : QIM_API(false, true) {}

  // The copies are made before the operation's rollback begins, and the results before its end:
  // a call that fails after either would leave them behind.
  ~QIM_BodyHealAndSew() override {
    DropExceptions([&] {
      ReleaseFaultLists();
      if (!own_copies_) return;
      std::vector<Tag> alive;
      for (const Tag copy : work_) {
        bool is_entity = false;
        if (IsEntityBool(copy, is_entity) == 0 && is_entity) alive.push_back(copy);
      }
      if (!alive.empty()) Insist([&] { return DeleteEntities(alive); });
    });
  }

  int SetArguments(int n_bodies, const QK_BODY_t* bodies, double tolerance,
                   const QMR_BODY_heal_and_sew_o_t* given) {
    options_ = UpgradeOptions(given);
    if (!options_ || !IsArray(n_bodies, bodies)) return QMR_ERROR_bad_value;
    const std::span caller = ArrayOf(n_bodies, bodies);
    JournalArguments([&](ArgumentList& in) {
      in.Bodies("bodies", caller).Value("tolerance", tolerance).Record(*options_);
    });
    CheckBodies(caller);
    RefuseUnlessFinite({tolerance, options_->angular_tolerance});
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
    if (options_->heal_and_sew_copies == QMR_ENTITY_copy_input_no) {
      work_.assign(caller.begin(), caller.end());
    } else {
      own_copies_ = true;
      CopyBodies(caller);
    }
    tolerance_ = tolerance;
    version_ = BehaviourVersion();
    return QMR_ERROR_no_errors;
  }

  int Run() override {
    if (VersionAtLeast(version_, Release(32, 1, 1)) && AnyInstanced(work_))
      throw CQDMildErrorException(QMR_ERROR_instanced_body);
    SheetSewer sewer(tolerance_, options_->angular_tolerance, version_);
    if (int code = sewer.CleanAndSew(work_, options_->replace_missing_geometry)) return code;
    BuildResults(sewer.Results(), sewer.Problems());
    return QMR_ERROR_no_errors;
  }

  bool MoveBodiesToWorkPartition() override {
    return GetRollbackHandler().MoveBodiesToWorkPartition(work_);
  }
  // The first body worked on, which is a copy unless the caller's own are sewn: copies are made in
  // the current partition, and the marks of the work must be made where the bodies are.
  Tag TargetEntity() const override { return work_.empty() ? kNullTag : work_.front(); }
  QK_PMARK_t CallerMark() const override { return options_ ? options_->shared_pmark : 0; }

  void ReturnResults(int* n_returned_bodies, QK_BODY_t** returned_bodies,
                     QMR_BODY_fault_list_r_t** faults_list) {
    HandToCaller(results_, *n_returned_bodies, *returned_bodies);
    *faults_list = std::exchange(fault_lists_, nullptr);
    own_copies_ = false;
    JournalResults([&](ArgumentList& out) {
      out.Bodies("returned_bodies", results_)
          .Records("faults_list", ArrayOf(*n_returned_bodies, *faults_list));
    });
  }

 private:
  // A copy that fails ends the call, and takes the copies made before it along: a null tag among
  // the sheets would fail every sewing of them all and come back to the caller as a body.
  void CopyBodies(std::span<const Tag> bodies) {
    for (const Tag body : bodies) {
      Tag copy = kNullTag;
      if (int code = CopyEntity(body, copy); code != QK_ERROR_none || copy == kNullTag) {
        DeleteEntities(work_);
        work_.clear();
        throw CQDErrorException(code != QK_ERROR_none ? code : kFailed, QMR_ERROR_serious);
      }
      work_.push_back(copy);
    }
  }

  void ReleaseFaultLists() {
    if (!fault_lists_) return;
    for (QMR_BODY_fault_list_r_t& list : ArrayOf(Count(results_), fault_lists_)) {
      for (QMR_BODY_fault_r_t& fault : ArrayOf(list.n_faults, list.faults))
        FreeAndClear(fault.entities);
      FreeAndClear(list.faults);
    }
    FreeAndClear(fault_lists_);
  }

  void BuildResults(std::span<const Tag> bodies, const SewProblems& problems) {
    results_.assign(bodies.begin(), bodies.end());
    fault_lists_ = MakeFaultLists(results_, problems);
  }

  std::optional<QMR_BODY_heal_and_sew_o_t> options_;
  std::vector<Tag> work_;
  bool own_copies_ = false;  // until the results are handed back
  double tolerance_ = 1e-6;
  int version_ = kLatestVersion;
  std::vector<Tag> results_;
  QMR_BODY_fault_list_r_t* fault_lists_ = nullptr;  // Kernel memory, for the caller.
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_heal_and_sew(int n_bodies, const QK_BODY_t bodies[], double tolerance,
                                       const QMR_BODY_heal_and_sew_o_t* options,
                                       int* n_returned_bodies, QK_BODY_t** returned_bodies,
                                       QMR_BODY_fault_list_r_t** faults_list) {
  return qmr::ExportedOperation<qmr::QIM_BodyHealAndSew>(
      __func__, std::tuple(n_bodies, bodies, tolerance, options),
      std::tuple(n_returned_bodies, returned_bodies, faults_list));
}
