// Questions about lists of entities and of their faults.
#pragma once

#include <span>
#include <vector>

#include "core/math/check_record.h"
#include "core/math/tag.h"
#include "qk/classes.h"

namespace qmr {

// Whether there are more faults than before, or one that CheckRecordsEqual matches with none of
// those. The answer is `has_new`; the result is always true.
bool HasNewCheckFaults(std::span<const CheckRecord> before, std::span<const CheckRecord> after,
                       bool& has_new);

// False too when the class of any of them cannot be asked.
bool AnyEntityOfClass(std::span<const Tag> entities, QK_CLASS_t entity_class);

// Keeps the order of the rest.
void RemoveDeadTags(std::vector<Tag>& tags);

// Keeps each tag where it first comes.
void RemoveDuplicateTags(std::vector<Tag>& tags);

}  // namespace qmr
