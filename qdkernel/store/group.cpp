/*
 * Keeps groups and their members as records in the store, tied together by links. A membership
 * record links to one group and one entity, so members are found by asking for the referrers of
 * the group, and holding groups by asking for those of the entity. Add checks the class, then
 * cycles, then duplicates before it creates anything, so a refusal leaves the store as it was.
 */
#include "qdkernel/store/group.h"

#include <algorithm>
#include <set>

#include "qk/errors.h"

namespace qk {
namespace {

Group GroupOf(Tag membership) {
  return Group(store.Get<MembershipRecord>(membership).link<Role::kMembershipGroup>());
}

// Looks from the member's side, whose list is the short one.
Tag FindMembership(Group group, Entity entity) {
  for (const Tag membership : store.Referrers(entity.tag(), Role::kMembershipEntity)) {
    if (GroupOf(membership) == group) return membership;
  }
  return kNullTag;
}

// Climbs from `inner` through the groups that hold it, and counts a group as within itself. If A
// holds B and B holds C, adding A to C climbs C, B, A and is refused.
bool IsWithin(Group inner, Entity outer) {
  std::set<Group> seen{inner};
  for (std::vector<Group> open{inner}; !open.empty();) {
    const Group group = open.back();
    open.pop_back();
    if (group == outer) return true;
    for (const Group holder : GroupsHolding(group)) {
      // A group reached by two paths is visited once.
      if (seen.insert(holder).second) open.push_back(holder);
    }
  }
  return false;
}

}  // namespace

Group Group::Create(Entity body, QK_CLASS_t member_class) {
  auto record = std::make_unique<GroupRecord>(QK_CLASS_group);
  // The record is moved into the store, so its fields are set first; the link to the body has to
  // wait for the tag.
  record->partition = body.partition();
  record->member_class = member_class;
  const Group group(store.Create(std::move(record)));
  group.set_body(body);
  return group;
}

std::vector<Entity> Group::members() const {
  std::vector<Entity> members;
  for (const Tag membership : store.Referrers(tag(), Role::kMembershipGroup)) {
    members.emplace_back(store.Get<MembershipRecord>(membership).link<Role::kMembershipEntity>());
  }
  return members;
}

bool Group::Contains(Entity entity) const { return FindMembership(*this, entity) != kNullTag; }

bool Group::Add(Entity entity) const {
  const QK_CLASS_t kind = entity.kind();
  // The default member class admits every kind, so this is what limits members to topology,
  // geometry and other groups.
  const bool can_join = IsTopolClass(kind) || IsGeomClass(kind) || Accepts(kind);
  Require(can_join && IsOfClass(kind, member_class()), QK_ERROR_wrong_class, entity.tag());
  Require(!Accepts(kind) || !IsWithin(*this, entity), QK_ERROR_unsuitable_entity, entity.tag());
  // A second membership would list the entity twice and outlast one Remove.
  if (Contains(entity)) return false;

  auto record = std::make_unique<MembershipRecord>(kMembershipClass);
  record->partition = partition();
  const Tag membership = store.Create(std::move(record));
  store.Link(membership, Role::kMembershipGroup, tag());
  store.Link(membership, Role::kMembershipEntity, entity.tag());
  return true;
}

bool Group::Remove(Entity entity) const {
  const Tag membership = FindMembership(*this, entity);
  if (membership) store.Destroy(membership);
  return membership != kNullTag;
}

std::vector<Group> GroupsHolding(Entity entity) {
  std::vector<Group> groups;
  for (const Tag membership : store.Referrers(entity.tag(), Role::kMembershipEntity)) {
    groups.push_back(GroupOf(membership));
  }
  // Referrers follow the order of joining: an entity that joined group 9 before group 4 gives 9, 4
  // until sorted.
  std::sort(groups.begin(), groups.end());
  return groups;
}

std::vector<Group> GroupsOfBody(Entity body) { return body.Referrers<Group>(Role::kGroupBody); }

}  // namespace qk
