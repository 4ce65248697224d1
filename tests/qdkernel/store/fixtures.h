/*
 * Small helpers for the store tests that wrap C calls of the kernel and hand back a tag, a count
 * or a list. They report failures with EXPECT and not ASSERT, since ASSERT cannot be used in a
 * function that returns a value. After a failed call the caller therefore goes on, usually with a
 * zero tag.
 */
#pragma once

#include <vector>

#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"

namespace support {

inline QK_PARTITION_t CurrentPartition() {
  QK_PARTITION_t partition = 0;
  EXPECT_OK(QK_SESSION_ask_curr_partition(&partition));
  return partition;
}

inline QK_PMARK_t MakeMark() { return Ask(QK_PARTITION_make_pmark, CurrentPartition()); }

inline QK_ERROR_code_t Delete(Tag entity) { return QK_ENTITY_delete(1, &entity); }

inline QK_DEBUG_counts_t SessionCounts() {
  QK_DEBUG_counts_t counts{};
  EXPECT_OK(QK_DEBUG_ask_counts(&counts));
  return counts;
}

// A definition with one integer field, for owners of any class.
inline Tag DefineLabel(const char* name, int attdef_class) {
  const QK_CLASS_t owner = QK_CLASS_entity;
  const int field = QK_ATTRIB_field_integer;
  const QK_ATTDEF_sf_t form{name, attdef_class, 1, &owner, 1, &field};
  Tag attdef = 0;
  EXPECT_OK(QK_ATTDEF_create(&form, &attdef));
  return attdef;
}

// Fits definitions made by DefineLabel, whose field 0 holds the integer.
inline Tag Label(Tag owner, Tag attdef, int value) {
  Tag attrib = 0;
  EXPECT_OK(QK_ATTRIB_create_empty(owner, attdef, &attrib));
  EXPECT_OK(QK_ATTRIB_set_ints(attrib, 0, 1, &value));
  return attrib;
}

inline std::vector<int> LabelsOf(Tag owner) {
  int count = 0;
  Tag* attribs = nullptr;
  // Passing 0 for the definition asks for attributes of all definitions, so an owner with several
  // labels gives them in one list.
  EXPECT_OK(QK_ENTITY_ask_attribs(owner, 0, &count, &attribs));
  std::vector<int> values;
  for (const Tag attrib : Take(count, attribs)) {
    // Appends a zero and lets the kernel write the value over it in place.
    EXPECT_OK(QK_ATTRIB_ask_nth_int(attrib, 0, 0, &values.emplace_back()));
  }
  return values;
}

inline Tag MakeGroup(Tag body, const Tags& members) {
  Tag group = 0;
  // The class `entity` lets edges, faces and other groups share one group. Repeated members are
  // passed on as they are.
  EXPECT_OK(QK_GROUP_create_from_entities(body, QK_CLASS_entity, std::ssize(members),
                                          members.data(), &group));
  return group;
}

// Returns the new edge.
inline Tag EulerSplit(Tag edge) {
  Tag vertex = 0, new_edge = 0;
  EXPECT_OK(QK_EDGE_euler_split(edge, QK_LOGICAL_true, &vertex, &new_edge));
  return new_edge;
}

}  // namespace support
