#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// What the removal of narrow features has made of edges and vertices, so that the features found
// before it can follow. A rollback does not take entries back.
class EntityHistory {
 public:
  // Both do nothing when the two are the same. An entity has one replacement: the latest.
  void NoteSplit(Tag entity, Tag piece);
  void NoteReplacement(Tag entity, Tag replacement);

  // The vertices that an edge had when it was first noted; nulls and false if it never was.
  void NoteVertexPair(Tag edge, Tag first, Tag second);
  bool FindVertexPair(Tag edge, Tag& first, Tag& second) const;

  // The live entities that the entity has become, ascending. It may be one of them.
  std::vector<Tag> CurrentDescendants(Tag entity) const;

 private:
  struct Replacement {
    Tag entity;
    int sequence;
  };

  std::map<Tag, std::map<Tag, int>> split_history_;  // The pieces, itself too, and their sequence.
  std::map<Tag, Replacement> replacement_history_;
  std::map<Tag, std::pair<Tag, Tag>> vertex_pairs_;
  int sequence_ = 0;  // Of the next event.
};

}  // namespace qmr
