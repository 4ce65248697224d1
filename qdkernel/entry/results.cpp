#include "qdkernel/entry/results.h"

#include "qdkernel/entry/entry.h"

namespace qk {
namespace {

QK_TOPOL_track_record_r_t RecordForCaller(const TrackRecord& record) {
  std::vector<QK_CLASS_t> classes;
  for (const Entity original : record.originals) classes.push_back(store.LastKind(original.tag()));
  QK_TOPOL_track_record_r_t out{.track = record.type};
  HandBack(record.originals, &out.n_original_topols, &out.original_topols);
  HandBackParallel(classes, &out.original_classes);
  HandBack(record.products, &out.n_product_topols, &out.product_topols);
  return out;
}

QK_ERROR_code_t ReleaseTracking(const char* name, QK_TOPOL_track_r_t* tracking) {
  return SessionlessEntry(name, [&] {
    RequirePointers(tracking);
    for (const auto& record : ArrayArg(tracking->n_track_records, tracking->track_records)) {
      FreeBlock(record.original_topols);
      FreeBlock(record.original_classes);
      FreeBlock(record.product_topols);
    }
    tracking->n_track_records = 0;
    Release(tracking->track_records);
    Release(tracking->internal_origs);
    Release(tracking->internal_classes);
    Release(tracking->internal_prods);
  });
}

}  // namespace

void HandBack(const Tracking& tracking, QK_TOPOL_track_r_t* out) {
  if (!out) return;
  std::vector<QK_TOPOL_track_record_r_t> records;
  for (const TrackRecord& record : tracking.records()) records.push_back(RecordForCaller(record));
  const std::vector<int> unused(records.size());
  *out = {static_cast<int>(records.size()), ArrayForCaller<QK_TOPOL_track_record_r_t>(records),
          ArrayForCaller<int>(unused), ArrayForCaller<int>(unused), ArrayForCaller<int>(unused)};
}

void HandBack(const LocalResult& result, QK_TOPOL_local_r_t* out) {
  if (!out) return;
  HandBack(result.entities, &out->n_topols, &out->topols);
  out->status = result.status;
}

}  // namespace qk

using namespace qk;

QK_ERROR_code_t QK_TOPOL_track_r_f(QK_TOPOL_track_r_t* tracking) {
  return ReleaseTracking(__func__, tracking);
}

QK_ERROR_code_t QK_ENTITY_track_r_f(QK_ENTITY_track_r_t* tracking) {
  return ReleaseTracking(__func__, tracking);
}

QK_ERROR_code_t QK_TOPOL_local_r_f(QK_TOPOL_local_r_t* result) {
  return SessionlessEntry(__func__, [&] {
    Release(Pointee(result).topols);
    result->n_topols = 0;
  });
}
