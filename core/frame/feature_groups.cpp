/*
 * Turns the kernel's tracking results into the library's records and gathers them while a flag is
 * set. Records are kept in the order they were added, and TraceEntity depends on that order, since
 * it replays them one after another to follow an entity through its successors.
 */
#include "core/frame/feature_groups.h"

#include <algorithm>

#include "core/kernel/general.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// Copies the values, so a record does not depend on the kernel's arrays staying allocated.
std::vector<int> ToVector(int count, const int* values) {
  const std::span array = ArrayOf(count, values);
  return {array.begin(), array.end()};
}

// Kinds 1030 to 1036 except 1032 count; 1037 lies outside, so a trace does not follow it.
bool ConsumesOriginals(int kind) {
  return kKindDeleted <= kind && kind <= kKindNewGeometry && kind != kKindCreated;
}

}  // namespace

// The kind is found by offset, which relies on the track types running in the same order as the
// kinds: the type two after QK_track_deleted becomes 1032.
FeatureGroupRecord FeatureGroupRecord::FromTrackRecord(const QKTrackRecord& track) {
  const bool has_kind = QK_track_deleted <= track.track && track.track <= QK_track_derived;
  return {has_kind ? kKindDeleted + (track.track - QK_track_deleted) : track.track,
          ToVector(track.n_original_topols, track.original_topols),
          ToVector(track.n_original_topols, track.original_classes),
          ToVector(track.n_product_topols, track.product_topols)};
}

FeatureGroupRecords FeatureGroupRecordsFromTrackResult(const QKTrackResult& tracking) {
  FeatureGroupRecords records;
  for (const QKTrackRecord& track : ArrayOf(tracking.n_track_records, tracking.track_records)) {
    records.push_back(FeatureGroupRecord::FromTrackRecord(track));
  }
  return records;
}

bool FeatureGroupCollector::AddRecords(std::span<const FeatureGroupRecord> records) {
  if (flags_ == 0) return false;
  records_.insert(records_.end(), records.begin(), records.end());
  return true;
}

bool FeatureGroupCollector::AddKernelTrackRecords(const QKTrackResult& tracking) {
  return flags_ != 0 && AddRecords(FeatureGroupRecordsFromTrackResult(tracking));
}

bool FeatureGroupCollector::AddFaceRecords(QK_PMARK_t mark) {
  std::vector<Tag> made, gone;
  // Both lists are asked for before anything is added, so a failure leaves the records as they
  // were.
  if (flags_ == 0 || ToQKApi::AskPmarkEntities(mark, QK_CLASS_face, &made, nullptr, &gone))
    return false;
  for (Tag face : made) Add({.kind = kKindCreated, .products = {face}});
  for (Tag face : gone)
    Add({.kind = kKindDeleted, .originals = {face}, .original_classes = {QK_CLASS_face}});
  return true;
}

bool FeatureGroupCollector::TraceEntity(Tag entity) const {
  if (records_.empty() || entity == kNullTag) return false;
  std::vector<Tag> successors = {entity};
  for (const FeatureGroupRecord& record : records_) {
    if (!ConsumesOriginals(record.kind)) continue;
    const size_t count_before = successors.size();
    for (Tag original : record.originals) {
      if (const auto found = std::ranges::find(successors, original); found != successors.end())
        successors.erase(found);
    }
    // Products join once per record, however many originals matched. Tracing 5 through a split
    // into 6 and 7 leaves {6, 7}; deleting 6 leaves {7}, and deleting 7 as well gives false.
    if (successors.size() < count_before)
      successors.insert(successors.end(), record.products.begin(), record.products.end());
  }
  return !successors.empty();
}

}  // namespace qmr
