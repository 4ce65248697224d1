// Records of what became of entities, and the collector that gathers an operation's records.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "core/frame/library_report.h"
#include "core/math/tag.h"

namespace qmr {

// The library's kinds of record. One read from the kernel's repair report has its track type.
inline constexpr int kKindDeleted = 1030;  // Originals only.
inline constexpr int kKindMerged = 1031;   // Several originals, of which the product survives.
inline constexpr int kKindCreated = 1032;  // Products only.
inline constexpr int kKindSplit = 1033;    // One original and its pieces, or what replaces it.
inline constexpr int kKindDerived = 1034;  // Any other change of many to many.
inline constexpr int kKindTransferred = 1035;
inline constexpr int kKindNewGeometry = 1036;  // A face whose surface was replaced.
inline constexpr int kKindReplaced =
    1037;  // A body and its cleaned copy; a face and its successors.

struct FeatureGroupRecord {
  int kind = 0;
  std::vector<Tag> originals = {};
  std::vector<QK_CLASS_t> original_classes = {};  // Parallel to the originals, which may be dead.
  std::vector<Tag> products = {};

  static FeatureGroupRecord OneToOne(int kind, Tag original, QK_CLASS_t original_class,
                                     Tag product) {
    return {kind, {original}, {original_class}, {product}};
  }
  // A track type that has no kind of the library's is kept as it is.
  static FeatureGroupRecord FromTrackRecord(const QKTrackRecord& track);

  void AddOriginal(Tag original, QK_CLASS_t original_class) {
    originals.push_back(original);
    original_classes.push_back(original_class);
  }
  void AddProduct(Tag product) { products.push_back(product); }

  bool operator==(const FeatureGroupRecord&) const = default;
};

using FeatureGroupRecords = std::vector<FeatureGroupRecord>;

FeatureGroupRecords FeatureGroupRecordsFromTrackResult(const QKTrackResult& tracking);

// Gathers records while any of its flags is set. The add functions return false when none is; it is
// for their callers to test the flag that applies.
class FeatureGroupCollector {
 public:
  static constexpr int kTopologyChanges = 1;
  static constexpr int kGeometryChanges = 2;

  int SetFlags(int flags) { return std::exchange(flags_, flags); }  // Returns the former ones.
  int flags() const { return flags_; }
  bool CollectsTopology() const { return flags_ & kTopologyChanges; }
  bool CollectsGeometry() const { return flags_ & kGeometryChanges; }

  const FeatureGroupRecords& records() const { return records_; }

  bool Add(const FeatureGroupRecord& record) { return AddRecords({&record, 1}); }
  bool AddRecords(std::span<const FeatureGroupRecord> records);
  bool AddKernelTrackRecords(const QKTrackResult& tracking);
  // A record for each face made, then for each face deleted, since the mark.
  bool AddFaceRecords(QK_PMARK_t mark);

  // Whether the records leave the entity, or any successor of it, in being. False without records.
  bool TraceEntity(Tag entity) const;

 private:
  FeatureGroupRecords records_;
  int flags_ = 0;
};

// That of the innermost running operation.
FeatureGroupCollector& CurrentFeatureGroupCollector();

}  // namespace qmr
