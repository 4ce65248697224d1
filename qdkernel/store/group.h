// Groups. Each membership is a record of its own, which dies with the member or the group.
#pragma once

#include <vector>

#include "qdkernel/store/classes.h"
#include "qdkernel/store/handle.h"

namespace qk {

struct GroupRecord : RecordWith<GroupRecord, Role::kGroupBody> {
  using RecordWith::RecordWith;
  QK_CLASS_t member_class = QK_CLASS_entity;
};

struct MembershipRecord
    : RecordWith<MembershipRecord, Role::kMembershipGroup, Role::kMembershipEntity> {
  using RecordWith::RecordWith;
};

class Group : public HandleOf<GroupRecord> {
 public:
  using HandleOf::HandleOf;
  static constexpr bool Accepts(QK_CLASS_t kind) { return kind == QK_CLASS_group; }

  static Group Create(Entity body, QK_CLASS_t member_class = QK_CLASS_entity);

  Entity body() const { return Follow<Entity, Role::kGroupBody>(); }
  QK_CLASS_t member_class() const { return record().member_class; }
  // In the order in which they joined.
  std::vector<Entity> members() const;
  bool Contains(Entity entity) const;

  // Both tell whether anything changed. Adding refuses a wrong class and a group that would hold
  // itself; that the entity is in the group's body is the caller's to see to.
  bool Add(Entity entity) const;
  bool Remove(Entity entity) const;

  void set_body(Entity body) const { Link(Role::kGroupBody, body); }
};

// The groups that hold the entity directly, and those of a body; in tag order.
std::vector<Group> GroupsHolding(Entity entity);
std::vector<Group> GroupsOfBody(Entity body);

}  // namespace qk
