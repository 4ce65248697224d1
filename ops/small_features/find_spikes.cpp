/*
 * Finds the spikes of a body and returns each with its edges and its width. Two searches stand
 * behind the one entry point, each with a result list of its own. Run fills one of the lists
 * according to the version, and ReturnResults puts the same question again to read the list that
 * was filled.
 */
#include <optional>
#include <vector>

#include "core/features/body_operation.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/features/spikes/spike.h"
#include "core/frame/exported_call.h"
#include "core/frame/option_layouts.h"
#include "core/frame/version.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

// What a failed search answers.
constexpr int kSearchFailed = 1;

class QIM_BodyFindSpikes : public QIM_BodyFeatureOperation<QMR_BODY_find_spikes_o_t> {
 public:
  int SetArguments(Tag body, const QMR_BODY_find_spikes_o_t* given) {
    return TakeArguments(body, given, nullptr);
  }

  int Run() override {
    const int code = IsCurrent() ? FindSpikeFeatures() : FindLegacySpikes();
    if (code != QMR_ERROR_no_errors) ReportError(code, QMR_ERROR_mild);
    return code;
  }

  void ReturnResults(int* n, QMR_BODY_spikes_r_t** spikes) {
    std::vector<QMR_BODY_spikes_r_t> records;
    if (IsCurrent()) {
      for (const NarrowFeature& spike : spikes_) {
        const std::vector<Tag> edges = spike.BoundaryEdges();
        records.push_back({Count(edges), CopyEvenIfEmpty(edges), spike.Width()});
      }
    } else {
      for (const Spike& spike : legacy_spikes_)
        records.push_back({Count(spike.edges), CopyForCaller<QK_EDGE_t>(spike.edges), spike.width});
    }
    HandToCaller(records, *n, *spikes);
    JournalResults([&](ArgumentList& out) {
      out.Value("n_returned_spikes", *n).Records("returned_spikes", ArrayOf(*n, *spikes));
    });
  }

 private:
  // Run and ReturnResults both rely on this answer, so version_ must not change between them, or
  // the empty list would be returned. Version 16.0 gives false, 16.1 and later give true.
  bool IsCurrent() const { return VersionAtLeast(version_, Release(16, 1)); }

  int FindSpikeFeatures() {
    FaceNarrowFeatureManager manager(body_, options_->tolerance, kNarrowAspectBound, version_);
    manager.all_faces = true;
    manager.narrow_faces_only = false;
    // No other outcome counts as a failure: whatever else the manager answers, its spike features
    // are taken.
    if (manager.FindFeatures() == NarrowFeatureManager::kPassFailed) return kSearchFailed;
    spikes_ = manager.SpikeFeatures();
    return QMR_ERROR_no_errors;
  }

  int FindLegacySpikes() {
    // The remover wants these two lists, but nothing reads them afterwards: the width that the
    // caller gets is the one kept in each Spike.
    std::vector<double> widths;
    std::vector<bool> removed;
    return SpikeRemover(body_, options_->tolerance, legacy_spikes_, widths, removed, version_)
        .IdentifySpikes();
  }

  std::vector<Spike> legacy_spikes_;
  std::vector<NarrowFeature> spikes_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_BODY_find_spikes(QK_BODY_t body, const QMR_BODY_find_spikes_o_t* options,
                                      int* n_returned_spikes,
                                      QMR_BODY_spikes_r_t** returned_spikes) {
  return qmr::ExportedOperation<qmr::QIM_BodyFindSpikes>(
      __func__, std::tuple(body, options), std::tuple(n_returned_spikes, returned_spikes));
}

QMR_ERROR_code_t QMR_BODY_spikes_r_f(QMR_BODY_spikes_r_t* spike) {
  return qmr::ExportedRelease(__func__, spike, [](QMR_BODY_spikes_r_t& record) {
    if (record.n_edges <= 0) return QMR_ERROR_no_errors;
    // With the count at zero, a second release of the same record returns at the test above.
    record.n_edges = 0;
    record.width = 0;
    return qmr::FreeAndClear(record.edges);
  });
}
