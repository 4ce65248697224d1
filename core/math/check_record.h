#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/check.h"

namespace qmr {

// A fault that the kernel's checker found. qk/tokens.h says, for each state, what the entities and
// the position are.
struct CheckRecord {
  using KernelRecord = QK_check_fault_t;

  int state = 0;
  Tag entity_1 = kNullTag, entity_2 = kNullTag;
  Vector3 position;

  constexpr CheckRecord() = default;
  constexpr CheckRecord(int state, Tag entity_1, Tag entity_2, const Vector3& position = {})
      : state(state), entity_1(entity_1), entity_2(entity_2), position(position) {}
  constexpr CheckRecord(const QK_check_fault_t& fault)
      : CheckRecord(fault.state, fault.entity_1, fault.entity_2, fault.position) {}
  constexpr operator QK_check_fault_t() const { return {state, entity_1, entity_2, position}; }
};

// Whether two checks, one before a repair and one after, have found the same fault at the same
// place. Fins that touch count as their face, and from 27.0.0 two entities that clash may come in
// either order. Before that version only faults of the geometry and of touching fins ever match.
bool CheckRecordsEqual(const CheckRecord& a, const CheckRecord& b);

// Whether the records have the same state and entities and, for a fault that can occur more than
// once on those, the same position.
bool CheckRecordsSame(const CheckRecord& a, const CheckRecord& b);

}  // namespace qmr
