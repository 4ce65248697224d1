#include "qk/group.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/store/group.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

int AddMembers(Group group, int n_entities, const Tag* entities) {
  int n_added = 0;
  for (const Entity entity : Args<Entity>(n_entities, entities)) {
    Require(BodyOf(entity) == group.body(), QK_ERROR_not_in_same_part, entity.tag());
    n_added += group.Add(entity);
  }
  return n_added;
}

}  // namespace

QK_ERROR_code_t QK_GROUP_create_from_entities(QK_PART_t part, QK_CLASS_t member_class,
                                              int n_entities, const QK_ENTITY_t* entities,
                                              QK_GROUP_t* group) {
  return Entry(__func__, [&] {
    const Group made = Group::Create(Arg<Body>(part), member_class);
    AddMembers(made, n_entities, entities);
    HandBack(made, group);
  });
}

QK_ERROR_code_t QK_GROUP_add_entities(QK_GROUP_t group, int n_entities,
                                      const QK_ENTITY_t* entities) {
  return Entry(__func__, [&] { AddMembers(Arg<Group>(group), n_entities, entities); });
}

QK_ERROR_code_t QK_GROUP_merge_entities(QK_GROUP_t group, int n_entities,
                                        const QK_ENTITY_t* entities, int* n_added) {
  return Entry(__func__, [&] {
    HandBackIfWanted(AddMembers(Arg<Group>(group), n_entities, entities), n_added);
  });
}

QK_ERROR_code_t QK_GROUP_remove_entities(QK_GROUP_t group, int n_entities,
                                         const QK_ENTITY_t* entities, int* n_removed) {
  return Entry(__func__, [&] {
    const auto holder = Arg<Group>(group);
    int count = 0;
    for (const Entity entity : Args<Entity>(n_entities, entities)) count += holder.Remove(entity);
    HandBackIfWanted(count, n_removed);
  });
}

QK_ERROR_code_t QK_GROUP_ask_entities(QK_GROUP_t group, int* n_entities, QK_ENTITY_t** entities) {
  return Entry(__func__, [&] { HandBack(Arg<Group>(group).members(), n_entities, entities); });
}

QK_ERROR_code_t QK_GROUP_contains_entity(QK_GROUP_t group, QK_ENTITY_t entity,
                                         QK_LOGICAL_t* contains) {
  return Entry(__func__,
               [&] { HandBack(Arg<Group>(group).Contains(Arg<Entity>(entity)), contains); });
}

QK_ERROR_code_t QK_GROUP_ask_part(QK_GROUP_t group, QK_PART_t* part) {
  return Entry(__func__, [&] { HandBack(Arg<Group>(group).body(), part); });
}

QK_ERROR_code_t QK_GROUP_ask_closure(QK_GROUP_t group, const QK_GROUP_ask_closure_o_t*,
                                     int* closure, int* n_attribs, QK_ATTRIB_t** attribs) {
  return Entry(__func__, [&] {
    Arg<Group>(group);
    HandBack(QK_GROUP_open, closure);
    HandBackIfWanted(0, n_attribs);
    HandBackIfWanted(nullptr, attribs);
  });
}

QK_ERROR_code_t QK_ENTITY_ask_owning_groups(QK_ENTITY_t entity, int* n_groups,
                                            QK_GROUP_t** groups) {
  return Entry(__func__, [&] { HandBack(GroupsHolding(Arg<Entity>(entity)), n_groups, groups); });
}

QK_ERROR_code_t QK_PART_ask_groups(QK_PART_t part, int* n_groups, QK_GROUP_t** groups) {
  return Entry(__func__, [&] { HandBack(GroupsOfBody(Arg<Body>(part)), n_groups, groups); });
}
