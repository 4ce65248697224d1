#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "qdkernel/store/record.h"

namespace qk {

// The difference between two states of a partition: for each entity in which they differ, its
// record in the state that the store is farther from, or null where it does not exist there.
class Delta {
 public:
  bool empty() const { return size() == 0; }
  bool Has(Tag tag) const;
  // The entity's record in the far state. Null also when the delta does not have it.
  const Record* Find(Tag tag) const;
  // In tag order.
  std::vector<Tag> tags() const;

  // Notes the record, unless the delta has the entity already.
  void Offer(Tag tag, std::unique_ptr<Record> record);

  // Extends the delta by one that lies between it and the store. Costs the size of the smaller.
  void Absorb(Delta nearer);

  // Takes the partition to the far state; the delta then leads back.
  void Cross(QK_PARTITION_t partition);

 private:
  // The first and last tag of a run of entities that did not exist.
  struct Run {
    Tag first, last;
  };

  std::size_t size() const { return records_.size() + n_absent_; }
  void NoteAbsent(Tag tag);
  template <class Visit>
  void ForEachAbsent(Visit visit) const {
    for (const Run& run : absent_) {
      for (Tag tag = run.first; tag <= run.last; ++tag) visit(tag);
    }
  }

  std::unordered_map<Tag, std::unique_ptr<Record>> records_;
  // Most entries say only that an entity did not exist yet. These come in rising order, mostly one
  // after another, and are kept apart as runs; `records_` overrides them.
  std::vector<Run> absent_;
  std::size_t n_absent_ = 0;
};

// The entity's record if it lives in the partition. To every other partition it does not exist.
const Record* RecordIn(QK_PARTITION_t partition, Tag tag);

}  // namespace qk
