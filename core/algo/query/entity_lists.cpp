/*
 * Compares lists of faults, and tests or filters lists of tags, which are changed in place without
 * reordering.
 */
#include "core/algo/query/entity_lists.h"

#include <algorithm>
#include <set>

#include "core/kernel/general.h"
#include "core/math/model/entities.h"

namespace qmr {

bool HasNewCheckFaults(std::span<const CheckRecord> before, std::span<const CheckRecord> after,
                       bool& has_new) {
  const auto is_new = [&](const CheckRecord& fault) {
    return std::ranges::none_of(
        before, [&](const CheckRecord& old) { return CheckRecordsEqual(fault, old); });
  };
  // The count catches a repeated fault: A before and A, A after is new, though each has a match.
  // With A, B before and A, A after, nothing is new.
  has_new = after.size() > before.size() || std::ranges::any_of(after, is_new);
  return true;
}

bool AnyEntityOfClass(std::span<const Tag> entities, QK_CLASS_t entity_class) {
  std::vector<QK_CLASS_t> classes;
  return ToQKApi::AskClasses(entities, classes) == 0 &&
         std::ranges::count(classes, entity_class) > 0;
}

void RemoveDeadTags(std::vector<Tag>& tags) {
  std::erase_if(tags, [](Tag tag) { return !IsEntity(tag); });
}

void RemoveDuplicateTags(std::vector<Tag>& tags) {
  std::set<Tag> seen;
  std::erase_if(tags, [&](Tag tag) { return !seen.insert(tag).second; });
}

}  // namespace qmr
