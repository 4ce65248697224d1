/*
 * Finds gashes in a body and returns each one as four edge lists and a width. The base class takes
 * the arguments, Run lets GashManager search and keeps the features it found, and ReturnResults
 * turns them into records for the caller. Each record has its own edge lists, which
 * QMR_BODY_gashes_r_f frees one record at a time.
 */
#include <cmath>
#include <optional>
#include <vector>

#include "core/features/body_operation.h"
#include "core/features/narrow/gash_manager.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

class QIM_BodyFindGashes : public QIM_BodyFeatureOperation<QMR_BODY_find_gashes_o_t> {
 public:
  int SetArguments(Tag body, const QMR_BODY_find_gashes_o_t* given) {
    return TakeArguments(body, given, ToQKApi::Body::HasSupportedType, WidenGashBound);
  }

  int Run() override {
    GashManager manager(body_, ArrayOf(options_->n_seed_edges, options_->seed_edges),
                        options_->gash_width_bound, options_->gash_aspect_bound, version_);
    // An outcome other than a finished pass fails the whole call, so gashes found up to then are
    // not returned.
    if (manager.FindFeatures() != NarrowFeatureManager::kPassDone) {
      ReportError(QMR_ERROR_find_gashes_failure, QMR_ERROR_mild);
      return QMR_ERROR_find_gashes_failure;
    }
    // Kept in the member because the manager is gone when ReturnResults runs.
    gashes_ = manager.Features();
    return QMR_ERROR_no_errors;
  }

  void ReturnResults(int* n, QMR_BODY_gashes_r_t** gashes) {
    std::vector<QMR_BODY_gashes_r_t> records;
    for (const NarrowFeature& gash : gashes_) {
      const auto& tip = gash.TipMiddleEdges();
      const auto& inward = gash.InwardEdges();
      const auto& outward = gash.OutwardEdges();
      const auto& tail = gash.TailMiddleEdges();
      // The initialiser is positional: its order must match the fields of QMR_BODY_gashes_r_t. Two
      // lists swapped here would still compile and reach the caller under the wrong names.
      records.push_back({Count(tip), CopyForCaller<QK_EDGE_t>(tip), Count(inward),
                         CopyForCaller<QK_EDGE_t>(inward), Count(outward),
                         CopyForCaller<QK_EDGE_t>(outward), Count(tail),
                         CopyForCaller<QK_EDGE_t>(tail), gash.Width()});
    }
    HandToCaller(records, *n, *gashes);
    JournalResults([&](ArgumentList& out) {
      out.Value("n_returned_gashes", *n).Records("returned_gashes", ArrayOf(*n, *gashes));
    });
  }

 private:
  std::vector<NarrowFeature> gashes_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_find_gashes(QK_BODY_t body, const QMR_BODY_find_gashes_o_t* options,
                                      int* n_returned_gashes,
                                      QMR_BODY_gashes_r_t** returned_gashes) {
  return qmr::ExportedOperation<qmr::QIM_BodyFindGashes>(
      __func__, std::tuple(body, options), std::tuple(n_returned_gashes, returned_gashes));
}

QMR_ERROR_code_t QMR_BODY_gashes_r_f(QMR_BODY_gashes_r_t* gash) {
  return qmr::ExportedRelease(__func__, gash, [](QMR_BODY_gashes_r_t& record) {
    record.width = 0;
    // A block that cannot be freed is reported even when the blocks after it are freed: the
    // caller must not take the release for a clean one.
    int code = QMR_ERROR_no_errors;
    // Each list is judged by its own count, so an empty one does not stop the rest. If two blocks
    // fail, the later code is the one returned.
    const auto release = [&](int& count, QK_EDGE_t*& edges) {
      if (count <= 0) return;
      count = 0;
      if (const int failed = qmr::FreeAndClear(edges)) code = failed;
    };
    release(record.n_tip_edges, record.tip_edges);
    release(record.n_tail_edges, record.tail_edges);
    release(record.n_edges_on_inward_side, record.edges_on_inward_side);
    release(record.n_edges_on_outward_side, record.edges_on_outward_side);
    return code;
  });
}
