// Groups. conventions.h says what all wrappers do alike.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/kernel/memory.h"
#include "core/math/tag.h"

namespace qmr::ToQKApi::Group {

// A dead tag is no group, and no error.
int IsGroup(Tag entity, bool& is_group);
int AskPart(Tag group, Tag& part);
int ContainsEntity(Tag group, Tag entity, bool& contains);

int AskEntities(Tag group, std::vector<Tag>& entities);
int AskEntitiesRaw(Tag group, KernelArray<Tag>& entities);
// The members of all the groups, up to the first failure.
int AskEntitiesOfGroups(const std::set<Tag>& groups, std::set<Tag>& entities, bool append);

// Whether attributes bar changes to the group, and those attributes.
int AskClosureEntities(Tag group, bool& is_closed, std::vector<Tag>& attribs);

// New groups that admit any class. An entity outside any part gives QK_ERROR_bad_value.
int CreateFromEntity(Tag entity, Tag& group);
int CreateFromEntities(Tag part, std::span<const Tag> entities, Tag& group);

// When attributes bar one of these changes, they are lifted off for a second try and then put back.
// Entities that have to be added singly are all tried, and the first failure is returned.
int AddEntities(Tag group, std::span<const Tag> entities);
void AddEntity(Tag group, Tag entity);
int MergeEntities(Tag group, std::span<const Tag> entities);
int RemoveEntities(Tag group, std::span<const Tag> entities);
inline int MergeEntitiesArray(Tag group, int count, const Tag* entities) {
  return MergeEntities(group, ArrayOf(count, entities));
}
inline int RemoveEntitiesArray(Tag group, int count, const Tag* entities) {
  return RemoveEntities(group, ArrayOf(count, entities));
}

}  // namespace qmr::ToQKApi::Group
