// Descriptions of a topology as the topology cleaner takes them: a class for each entity, and
// relations of parent, child and sense.
#pragma once

#include <array>
#include <vector>

#include "tests/support/inquiries.h"

namespace support {

using Relation = std::array<int, 3>;  // Parent, child, sense.
using Relations = std::vector<Relation>;

struct Description {
  // The index of a new entity of that class, with no relations.
  int Add(QK_CLASS_t kind) {
    classes.push_back(kind);
    return static_cast<int>(classes.size()) - 1;
  }
  // The index of a new child of `parent`.
  int AddBelow(int parent, QK_CLASS_t kind, int sense = QK_sense_none) {
    relations.push_back({parent, Add(kind), sense});
    return relations.back()[1];
  }

  std::vector<QK_CLASS_t> classes;
  Relations relations;
};

// The topology of a body in one shell, with the edges of each loop shuffled by the seed and their
// senses at random.
Description Scrambled(Tag body, unsigned seed);

}  // namespace support
