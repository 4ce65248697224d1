/*
 * Turns the feature groups and preprocess failures that an operation has gathered into kernel
 * records and adds them to the current report. The records point at the vectors and arrays they
 * were built from instead of holding copies, so that storage has to live until the add call has
 * returned.
 */
#include "core/frame/report_writers.h"

#include <stdexcept>

#include "core/kernel/memory.h"
#include "qk/tokens.h"
#include "qmr/report.h"

namespace qmr {
namespace {

// The kernel only reads the lists, though its record does not say so.
int* ListOf(const std::vector<int>& values) {
  return values.empty() ? nullptr : const_cast<int*>(values.data());
}

QKTrackRecord AsTrackRecord(const FeatureGroupRecord& record) {
  // The class list goes to the kernel without a count of its own, so a shorter one would be read
  // past its end.
  if (record.original_classes.size() < record.originals.size())
    throw std::out_of_range("an original has no class");
  // A kind in this range is mapped by its offset, so kKindDeleted + 1 gives QMR_track_deleted + 1;
  // both enumerations must keep one order.
  const bool has_type = kKindDeleted <= record.kind && record.kind <= kKindReplaced;
  return {
      .track = has_type ? QMR_track_deleted + (record.kind - kKindDeleted) : QK_track_unclassified,
      .n_original_topols = Count(record.originals),
      .original_topols = ListOf(record.originals),
      .original_classes = record.originals.empty() ? nullptr : ListOf(record.original_classes),
      .n_product_topols = Count(record.products),
      .product_topols = ListOf(record.products)};
}

}  // namespace

void WriteFeatureGroupsToReport(std::span<const FeatureGroupRecord> records) {
  std::vector<QKTrackRecord> tracks;
  for (const FeatureGroupRecord& record : records) tracks.push_back(AsTrackRecord(record));
  AddTrackRecordsToReport(CurrentReportHandle(), tracks);
}

std::map<PreprocessFailure, std::set<Tag>>& PreprocessEntityCategories() {
  static std::map<PreprocessFailure, std::set<Tag>> categories;
  return categories;
}

void WriteOutputPreprocessReport() {
  if (PreprocessEntityCategories().empty()) return;
  constexpr int kCategories = static_cast<int>(PreprocessFailure::kConvertedCurve) + 1;
  // Indexed by failure; one without edges keeps its zeroed list entry, so positions stay fixed.
  std::vector<Tag> edges[kCategories];
  QK_REPORT_ints_t lists[kCategories] = {};
  for (const auto& [failure, tags] : PreprocessEntityCategories()) {
    const int category = static_cast<int>(failure);
    edges[category].assign(tags.begin(), tags.end());
    lists[category] = {ListOf(edges[category]), Count(tags)};
  }
  QK_REPORT_tag_lists_t data{};
  data.kind = QMR_report_preprocess_failures;
  data.n_lists = kCategories;
  data.lists = lists;
  const QKReportRecord record = MakeTagListReportRecord(data);
  QK_REPORT_add_records(CurrentReportHandle(), 1, &record);
}

}  // namespace qmr
