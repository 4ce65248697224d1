/*
 * Searches bodies, or faces of one body, for small features and returns one record for each
 * feature found. SetArguments sorts the input into bodies_ or faces_, never both, and Run searches
 * under a mark, so that the model is unchanged afterwards. The features thus outlive the model
 * state in which they were found, and ReturnResults drops the entities that are gone before it
 * builds the records. Some records carry several lists of entities packed into shared blocks,
 * which the release function at the end frees record by record.
 */
#include <optional>
#include <vector>

#include "core/features/entities/small_feature_finder.h"
#include "core/frame/exported_call.h"
#include "core/frame/finite_tolerances.h"
#include "core/frame/option_layouts.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/math/model/entities.h"
#include "core/report/argument_list.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// The operation exists from this release, and finds chains of small edges from the next.
constexpr int kFirstRelease = Release(26, 0);
constexpr int kChainsRelease = Release(27, 0);

// Gives the options in their latest layout, or nothing when the call must be refused. A null
// pointer stands for the defaults.
std::optional<QMR_TOPOL_find_small_ents_o_t> UpgradeFindOptions(
    const QMR_TOPOL_find_small_ents_o_t* given) {
  std::optional options = given ? UpgradeOptions(given) : QMR_TOPOL_find_small_ents_o_default();
  // A version below 1 names no release, so the two release rules below do not apply to it.
  if (!options || options->qmr_version < 1) return options;
  if (options->qmr_version < kFirstRelease) return std::nullopt;
  // At 26.0 the edge search is switched off whatever the caller asked for; from 27.0 on the
  // caller's choice stands. A version before 26.0 has already been refused.
  if (options->qmr_version < kChainsRelease) options->identify_small_edges = QMR_find_small_edge_no;
  return options;
}

QMR_small_entity_type_t TypeOf(SmallFeature::Kind kind) {
  switch (kind) {
    case SmallFeature::kSliverFace:
      return QMR_small_entity_sliver_face;
    case SmallFeature::kSpike:
      return QMR_small_entity_spike;
    case SmallFeature::kCompactFace:
      return QMR_small_entity_compact_face;
    case SmallFeature::kEdgeChain:
      return QMR_small_entity_edge_chain;
    // Any kind without a case of its own is reported as a small face.
    default:
      return QMR_small_entity_small_face;
  }
}

// The lists of a feature in one block, with their lengths and where each starts.
void HandListsToCaller(const std::vector<const std::vector<Tag>*>& lists,
                       QMR_small_feature_r_t& record) {
  std::vector<Tag> storage;
  std::vector<int> lengths;
  for (const auto* list : lists) {
    storage.insert(storage.end(), list->begin(), list->end());
    lengths.push_back(Count(*list));
  }
  record.n_sub_topol_arrays = Count(lists);
  // Copied before the starts are worked out, because these must point into the caller's block and
  // not into the local vector, which is gone on return.
  record.sub_topol_storage = CopyForCaller<QK_TOPOL_t>(storage);
  record.n_sub_topol_array = CopyForCaller<int>(lengths);
  std::vector<QK_TOPOL_t*> starts;
  int offset = 0;
  for (int length : lengths) {
    // An empty list gets a null start and does not move the offset. Lengths 0, 2, 3, 0 give the
    // starts null, storage + 0, storage + 2 and null, with five entities in the block.
    starts.push_back(length > 0 ? record.sub_topol_storage + offset : nullptr);
    offset += length;
  }
  record.sub_topol_array = CopyForCaller<QK_TOPOL_t*>(starts);
}

class QIM_TopolFindSmallEntity : public QIM_API {
 public:
  QIM_TopolFindSmallEntity() : QIM_API(false, false) {}

  int SetArguments(int n_topols, const QK_TOPOL_t* topols,
                   const QMR_TOPOL_find_small_ents_o_t* given) {
    options_ = UpgradeFindOptions(given);
    // Refused before the journal is written, since there are no options to record.
    if (!options_) return QMR_ERROR_bad_value;
    const std::span tags = ArrayOf(n_topols, topols);
    JournalArguments(
        [&](ArgumentList& in) { in.Topols("TOPOL", "topols", tags).Record(*options_); });
    // Must come before AcceptTopols and the class query, which both read the first entity. The
    // empty list is already in the journal by then.
    if (tags.empty()) RefuseIfError(QMR_ERROR_bad_value);
    AcceptTopols(tags);
    RefuseUnlessFinite({options_->tolerance});
    if (int code = ApplyRequestedVersion(options_->qmr_version)) return code;
    QK_CLASS_t first_class = QK_CLASS_null;
    // The class of the first entity speaks for the whole list, because AcceptTopols has refused
    // lists that mix bodies and faces.
    const int class_code = AskClass(tags.front(), first_class);
    if (first_class == QK_CLASS_body) {
      bodies_.assign(tags.begin(), tags.end());
      // With several bodies, the first one alone serves as the target entity of the operation,
      // though Run searches them all.
      body_ = tags.front();
    } else {
      faces_.assign(tags.begin(), tags.end());
      if (first_class == QK_CLASS_face) Face::AskBody(tags.front(), body_);
    }
    version_ = BehaviourVersion();
    return class_code != 0 ? QMR_ERROR_bad_value : QMR_ERROR_no_errors;
  }

  int Run() override {
    // The search may imprint vertices; the model comes back as it was.
    const ScopedMark mark;
    // Without a mark there would be nothing to return to, so the search does not start.
    if (!mark.made()) return QMR_ERROR_internal_error;
    // The results of the bodies are appended below, so leftovers of an earlier run would show up
    // twice.
    features_.clear();
    bool found = true;
    if (!faces_.empty()) {
      // Faces are searched together in one run, while each body gets a run of its own.
      SmallEntityRemover run(faces_, &*options_, version_);
      found = FindSmallFeatures(run);
      if (found) features_ = run.AskSmallFeatures();
    } else {
      for (Tag body : bodies_) {
        SmallEntityRemover run(body, &*options_, version_);
        found = FindSmallFeatures(run);
        // The first body that fails ends the search, and the whole call then answers with an error
        // even if earlier bodies gave features.
        if (!found) break;
        const std::vector<SmallFeature> features = run.AskSmallFeatures();
        features_.insert(features_.end(), features.begin(), features.end());
      }
    }
    return found ? QMR_ERROR_no_errors : QMR_ERROR_internal_error;
  }

  Tag TargetEntity() const override { return body_; }
  QK_PMARK_t CallerMark() const override { return options_->shared_pmark; }

  void ReturnResults(QMR_TOPOL_find_small_ents_r_t* results) {
    *results = {};
    std::vector<QMR_small_feature_r_t> records;
    for (SmallFeature& feature : features_) {
      // Members not named here start as zero, so a feature without lists has no arrays to count,
      // and the release function passes over it. The reference holds only until the next record is
      // added, so it must not be kept beyond this round of the loop.
      QMR_small_feature_r_t& record = records.emplace_back(QMR_small_feature_r_t{
          TypeOf(feature.kind), feature.topol, feature.scale, feature.tolerance});
      // Entities that the search itself made went with the rollback, so their tags are dropped.
      // This has to happen before the tests for empty lists below.
      for (auto& list : feature.topols)
        std::erase_if(list, [](Tag t) { return !IsEntityAlive(t); });
      const auto& [tip, inward, outward, tail] = feature.topols;
      // A sliver face gets its lists only if both long sides still have entities; the tip and the
      // tail may be empty and then appear with length 0.
      if (feature.kind == SmallFeature::kSliverFace && !inward.empty() && !outward.empty())
        HandListsToCaller({&tip, &inward, &outward, &tail}, record);
      // An edge chain uses just the second of the four lists and hands it over as a single array.
      if (feature.kind == SmallFeature::kEdgeChain && !inward.empty())
        HandListsToCaller({&inward}, record);
    }
    HandToCaller(records, results->n_faults, results->small_features);
    JournalResults([&](ArgumentList& out) { out.Record(*results); });
  }

 private:
  // Bodies of their own, or faces of one body.
  void AcceptTopols(std::span<const Tag> tags) {
    Tag body = kNullTag;
    bool compound = false;
    if (Topol::AskBody(tags.front(), body) != 0 || Body::IsCompound(body, compound) != 0)
      RefuseIfError(QMR_ERROR_wrong_entity);
    if (compound) RefuseIfError(QMR_ERROR_compound_body);
    for (Tag tag : tags) {
      bool suits = false, in_compound = false, supported = false;
      // The owning body equals the first entity only when that entity is itself a body. This
      // decides for the whole list: each entity must then be a body outside any compound, or else
      // a face of this one owner. A list that starts with a face of one body and goes on with a
      // face of another is refused as a wrong entity.
      if (tags.front() == body) {
        if (IsBody(tag, suits) != 0 || !suits || Topol::IsInCompoundBody(tag, in_compound) != 0)
          RefuseIfError(QMR_ERROR_wrong_entity);
        if (in_compound) RefuseIfError(QMR_ERROR_compound_body);
        if (Body::HasSupportedType(tag, supported) != 0 || !supported)
          RefuseIfError(QMR_ERROR_wrong_entity);
      } else {
        Tag owner = kNullTag;
        if (Face::IsFace(tag, suits) != 0 || !suits || Face::AskBody(tag, owner) != 0 ||
            owner != body)
          RefuseIfError(QMR_ERROR_wrong_entity);
      }
    }
  }

  std::vector<SmallFeature> features_;
  std::vector<Tag> faces_;
  Tag body_ = kNullTag;
  std::vector<Tag> bodies_;
  std::optional<QMR_TOPOL_find_small_ents_o_t> options_;
  int version_ = kLatestVersion;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_TOPOL_find_small_ents(int n_topols, const QK_TOPOL_t topols[],
                                           const QMR_TOPOL_find_small_ents_o_t* options,
                                           QMR_TOPOL_find_small_ents_r_t* results) {
  return qmr::ExportedOperation<qmr::QIM_TopolFindSmallEntity>(
      __func__, std::tuple(n_topols, topols, options), std::tuple(results));
}

QMR_ERROR_code_t QMR_TOPOL_find_small_ents_r_f(QMR_TOPOL_find_small_ents_r_t* results) {
  return qmr::ExportedRelease(__func__, results, [](QMR_TOPOL_find_small_ents_r_t& record) {
    // Every block is tried, and one that cannot be freed is reported even when those after it are.
    int code = QMR_ERROR_no_errors;
    if (record.n_faults < 1) return code;
    for (auto& feature : qmr::ArrayOf(record.n_faults, record.small_features)) {
      if (feature.n_sub_topol_arrays <= 0) continue;
      // The braces make all three calls before the loop looks at the first result, so one failure
      // does not keep the other blocks from being freed.
      for (int failed : {qmr::FreeAndClear(feature.sub_topol_storage),
                         qmr::FreeAndClear(feature.n_sub_topol_array),
                         qmr::FreeAndClear(feature.sub_topol_array)})
        if (failed) code = failed;
    }
    // Cleared after the loop, which needs the count to walk the features.
    record.n_faults = 0;
    if (int failed = qmr::FreeAndClear(record.small_features)) code = failed;
    if (int failed = qmr::FreeAndClear(record.feature_cluster)) code = failed;
    return code;
  });
}
