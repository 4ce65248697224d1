// Sorting entities into groups that match.
#pragma once

#include <set>

#include "core/kernel/topol.h"
#include "core/math/containers/tag_graph.h"

namespace qmr::ToQKApi::Topol {

// A test of two entities.
class Matcher {
 public:
  virtual ~Matcher() = default;
  virtual bool Match(Tag, Tag) { return false; }
};

// The relation that joins, in a graph of the entities, each pair that its matcher accepts.
class EquivalenceGrouper : public Relation {
 public:
  // The matcher must outlive it.
  EquivalenceGrouper(const std::set<Tag>& entities, Matcher* matcher);

  int Relate(Tag later, Tag earlier) override;

  // Every edge runs both ways.
  const TagGraph& graph() const { return graph_; }

 private:
  TagGraph graph_;
  Matcher* matcher_;
};

}  // namespace qmr::ToQKApi::Topol
