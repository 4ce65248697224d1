#include "core/kernel/group.h"

#include "core/frame/attrib_snapshot.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "qk/entity.h"
#include "qk/group.h"

namespace qmr::ToQKApi::Group {

namespace {

using Change = int (*)(Tag group, std::span<const Tag> entities);

int Add(Tag group, std::span<const Tag> entities) {
  return CallOn(QK_GROUP_add_entities, group, Count(entities), entities.data());
}

int Merge(Tag group, std::span<const Tag> entities) {
  int n_added = 0;
  return CallOn(QK_GROUP_merge_entities, group, Count(entities), entities.data(), &n_added);
}

int Remove(Tag group, std::span<const Tag> entities) {
  int n_removed = 0;
  return CallOn(QK_GROUP_remove_entities, group, Count(entities), entities.data(), &n_removed);
}

// Attributes that have been taken off their owner, and go back on when the scope ends. They go
// back even when an exception leaves the retried change: left off, they would be lost wherever
// no mark undoes the change.
struct LiftedAttribs {
  ~LiftedAttribs() {
    DropExceptions([&] { RestoreAttribsFromVector(owner, attribs); });
  }

  Tag owner;
  SavedAttribs attribs = {};
};

// Whether attributes bar changes to the group, without asking which.
int AskIsClosed(Tag group, bool& is_closed) {
  const QK_GROUP_ask_closure_o_t options = QK_GROUP_ask_closure_o_default();
  int closure = QK_GROUP_open;
  const int code = CallOn(QK_GROUP_ask_closure, group, &options, &closure, nullptr, nullptr);
  is_closed = closure == QK_GROUP_closed;
  return code;
}

int ChangeWithRetry(Change change, Tag group, std::span<const Tag> entities) {
  if (entities.empty()) return QK_ERROR_none;
  const int code = change(group, entities);
  bool is_closed;
  if (code != QK_ERROR_group_closed || AskIsClosed(group, is_closed)) return code;

  if (is_closed) {
    LiftedAttribs lifted{group};
    SaveAndDeleteGroupClosureAttribs(group, lifted.attribs);
    return change(group, entities);
  }
  if (change == Remove) return code;

  // The group is open, so it is the attributes of some new member that stand in the way.
  if (entities.size() == 1) {
    LiftedAttribs lifted{entities[0]};
    std::vector<Tag> attribs;
    AskAttribs(lifted.owner, kNullTag, attribs);
    SaveAndDeleteAttribs(attribs, lifted.attribs);
    return change(group, entities);
  }
  // The first refusal is the answer: the code of the last entity alone would call the change a
  // success when an earlier entity stayed out of the group.
  int first_failure = QK_ERROR_none;
  for (const Tag& entity : entities) {
    const int failure = ChangeWithRetry(change, group, {&entity, 1});
    if (first_failure == QK_ERROR_none) first_failure = failure;
  }
  return first_failure;
}

}  // namespace

int IsGroup(Tag entity, bool& is_group) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  QK_LOGICAL_t alive = QK_LOGICAL_false;
  int code = AskValue(alive, QK_ENTITY_is, entity);
  // Any logical but false says that the entity lives.
  if (alive != QK_LOGICAL_false) code = AskClass(entity, entity_class);
  is_group = entity_class == QK_CLASS_group;
  return code;
}

int AskPart(Tag group, Tag& part) { return AskValue(part, QK_GROUP_ask_part, group); }

int ContainsEntity(Tag group, Tag entity, bool& contains) {
  return AskFlag(contains, QK_GROUP_contains_entity, group, entity);
}

int AskEntities(Tag group, std::vector<Tag>& entities) {
  return AskList(entities, QK_GROUP_ask_entities, group);
}

int AskEntitiesRaw(Tag group, KernelArray<Tag>& entities) {
  return CallOn(QK_GROUP_ask_entities, group, entities.count_out(), entities.out());
}

int AskEntitiesOfGroups(const std::set<Tag>& groups, std::set<Tag>& entities, bool append) {
  if (!append) entities.clear();
  return ForEachUntilError(
      groups, [&](Tag group) { return AppendList(entities, QK_GROUP_ask_entities, group); });
}

int AskClosureEntities(Tag group, bool& is_closed, std::vector<Tag>& attribs) {
  QK_GROUP_ask_closure_o_t options = QK_GROUP_ask_closure_o_default();
  options.want_attribs = QK_LOGICAL_true;
  int closure = QK_GROUP_open;
  const int code = AskList(attribs, QK_GROUP_ask_closure, group, &options, &closure);
  is_closed = closure == QK_GROUP_closed;
  if (!is_closed) attribs.clear();
  return code;
}

int CreateFromEntity(Tag entity, Tag& group) {
  group = kNullTag;
  Tag part;
  if (ToQKApi::AskPart(entity, part) || part == kNullTag) return QK_ERROR_bad_value;
  return CreateFromEntities(part, {&entity, 1}, group);
}

int CreateFromEntities(Tag part, std::span<const Tag> entities, Tag& group) {
  return AskValue(group, QK_GROUP_create_from_entities, part, QK_CLASS_entity, Count(entities),
                  entities.data());
}

int AddEntities(Tag group, std::span<const Tag> entities) {
  return ChangeWithRetry(Add, group, entities);
}

void AddEntity(Tag group, Tag entity) { AddEntities(group, {&entity, 1}); }

int MergeEntities(Tag group, std::span<const Tag> entities) {
  return ChangeWithRetry(Merge, group, entities);
}

int RemoveEntities(Tag group, std::span<const Tag> entities) {
  return ChangeWithRetry(Remove, group, entities);
}

}  // namespace qmr::ToQKApi::Group
