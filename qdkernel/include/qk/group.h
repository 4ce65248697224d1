/* Groups. A group belongs to one body and holds its topology, geometry or other groups. A deleted
   member drops out, new entities join nothing, and an emptied group stays. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* `member_class` is the class or superclass that members must have: QK_CLASS_entity admits any
   mix. An entity of another body is QK_ERROR_not_in_same_part, here and below. */
QK_ERROR_code_t QK_GROUP_create_from_entities(QK_PART_t part, QK_CLASS_t member_class,
                                              int n_entities, const QK_ENTITY_t* entities,
                                              QK_GROUP_t* group);

/* Both add members, and pass over entities that are members already. A group cannot come to hold
   itself, directly or not: QK_ERROR_unsuitable_entity. `n_added` may be null. */
QK_ERROR_code_t QK_GROUP_add_entities(QK_GROUP_t group, int n_entities,
                                      const QK_ENTITY_t* entities);
QK_ERROR_code_t QK_GROUP_merge_entities(QK_GROUP_t group, int n_entities,
                                        const QK_ENTITY_t* entities, int* n_added);

/* Passes over entities that are not members. `n_removed` may be null. */
QK_ERROR_code_t QK_GROUP_remove_entities(QK_GROUP_t group, int n_entities,
                                         const QK_ENTITY_t* entities, int* n_removed);

/* The members, in the order in which they joined. */
QK_ERROR_code_t QK_GROUP_ask_entities(QK_GROUP_t group, int* n_entities, QK_ENTITY_t** entities);
QK_ERROR_code_t QK_GROUP_contains_entity(QK_GROUP_t group, QK_ENTITY_t entity,
                                         QK_LOGICAL_t* contains);
QK_ERROR_code_t QK_GROUP_ask_part(QK_GROUP_t group, QK_PART_t* part);

#define QK_GROUP_closed 26390
#define QK_GROUP_open 26391

typedef struct {
  int o_t_version;
  QK_LOGICAL_t want_attribs;
} QK_GROUP_ask_closure_o_t;

static inline QK_GROUP_ask_closure_o_t QK_GROUP_ask_closure_o_default(void) {
  QK_GROUP_ask_closure_o_t options = {1, QK_LOGICAL_false};
  return options;
}

/* Whether attributes bar changes to the group, and which. In this kernel none does. The last two
   outputs may be null. */
QK_ERROR_code_t QK_GROUP_ask_closure(QK_GROUP_t group, const QK_GROUP_ask_closure_o_t* options,
                                     int* closure, int* n_attribs, QK_ATTRIB_t** attribs);

/* The groups that hold the entity directly. */
QK_ERROR_code_t QK_ENTITY_ask_owning_groups(QK_ENTITY_t entity, int* n_groups, QK_GROUP_t** groups);
QK_ERROR_code_t QK_PART_ask_groups(QK_PART_t part, int* n_groups, QK_GROUP_t** groups);

QK_END_DECLS
