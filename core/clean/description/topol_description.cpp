#include "core/clean/description/topol_description.h"

#include <algorithm>
#include <utility>

#include "qk/classes.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

bool CanHold(QK_CLASS_t parent, QK_CLASS_t child, int sense) {
  const bool has_no_sense = sense == QK_sense_none;
  switch (parent) {
    case QK_CLASS_body:
      return child == QK_CLASS_shell && has_no_sense;
    case QK_CLASS_shell:
      return child == QK_CLASS_face && has_no_sense;
    case QK_CLASS_face:
      return child == QK_CLASS_loop && has_no_sense;
    case QK_CLASS_loop:
      if (child == QK_CLASS_edge) return sense == QK_sense_positive || sense == QK_sense_negative;
      [[fallthrough]];
    case QK_CLASS_edge:
      return child == QK_CLASS_vertex && has_no_sense;
    default:
      return true;
  }
}

}  // namespace

TopolDescription::TopolDescription(std::vector<QK_CLASS_t> classes,
                                   std::vector<TopolRelation> relations)
    : classes_(std::move(classes)), relations_(std::move(relations)) {}

bool TopolDescription::CheckRelations() const {
  return std::ranges::all_of(relations_, [&](const TopolRelation& relation) {
    return CanHold(classes_[relation.parent], classes_[relation.child], relation.sense);
  });
}

void TopolDescription::BuildTree() {
  if (!relations_.empty() && classes_[relations_.front().parent] == QK_CLASS_body)
    body_ = relations_.front().parent;

  RelationsByParent below(classes_.size());
  edges_.resize(classes_.size());
  for (const TopolRelation& relation : relations_) {
    const int parent = relation.parent;
    if (classes_[parent] == QK_CLASS_shell && below[parent].empty())
      shells_.push_back({parent, {}});
    if (classes_[parent] == QK_CLASS_edge) {
      EdgeRecord& edge = edges_[parent];
      (edge.vertex_a == kNone ? edge.vertex_a : edge.vertex_b) = relation.child;
    }
    below[parent].push_back(relation);
  }
  for (ShellNode& shell : shells_) {
    for (const TopolRelation& to_face : below[shell.shell])
      shell.faces.push_back(BuildFace(to_face.child, below));
  }
}

TopolDescription::FaceNode TopolDescription::BuildFace(int face,
                                                       const RelationsByParent& below) const {
  FaceNode node{face, {}, {}};
  for (const TopolRelation& to_loop : below[face]) {
    LoopNode& loop = node.loops.emplace_back(LoopNode{to_loop.child, {}});
    for (const TopolRelation& use : below[loop.loop]) {
      if (classes_[use.child] == QK_CLASS_vertex) {
        loop.vertex = use.child;
      } else {
        loop.uses.push_back({use.child, use.sense == QK_sense_positive});
        node.edges.push_back(use.child);
      }
    }
  }
  return node;
}

bool TopolDescription::OrientShells() {
  for (ShellNode& shell : shells_) {
    for (FaceNode* face : OrientationOrder(shell)) {
      for (LoopNode& loop : face->loops) {
        if (loop.uses.empty()) {
          if (loop.vertex == kNone) return false;
          continue;
        }
        OrientFirstUse(loop);
        ChainUses(loop.uses);
        PropagateSense(loop.uses);
      }
    }
  }
  return true;
}

bool TopolDescription::FacesShareEdge(const FaceNode& a, const FaceNode& b) {
  return std::ranges::find_first_of(a.edges, b.edges) != a.edges.end();
}

// Breadth first, so that each face comes after a neighbour whose orientation it can take.
std::vector<TopolDescription::FaceNode*> TopolDescription::OrientationOrder(ShellNode& shell) {
  std::vector<FaceNode*> order;
  for (FaceNode& face : shell.faces) order.push_back(&face);
  size_t placed = 1;
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = std::max(placed, i + 1); j < order.size(); ++j) {
      if (FacesShareEdge(*order[i], *order[j])) std::swap(order[placed++], order[j]);
    }
  }
  return order;
}

// The loop starts at an edge that an earlier loop has used, and runs along it the other way.
void TopolDescription::OrientFirstUse(LoopNode& loop) {
  EdgeUse& first = loop.uses.front();
  const auto shared = std::ranges::find_if(
      loop.uses, [&](const EdgeUse& use) { return edges_[use.edge].oriented; });
  if (shared != loop.uses.end()) {
    std::swap(first, *shared);
    first.positive = !edges_[first.edge].orientation;
  } else if (loop.vertex == kNone) {
    MarkOriented(first);
  }
}

void TopolDescription::ChainUses(std::vector<EdgeUse>& uses) const {
  const EdgeRecord& first = edges_[uses.front().edge];
  int vertex = uses.front().positive ? first.vertex_b : first.vertex_a;
  for (auto place = uses.begin() + 1; place != uses.end(); ++place) {
    const auto next = std::find_if(
        place, uses.end(), [&](const EdgeUse& use) { return edges_[use.edge].HasVertex(vertex); });
    if (next == uses.end()) continue;
    std::iter_swap(place, next);
    vertex = edges_[place->edge].OtherVertex(vertex);
  }
}

void TopolDescription::PropagateSense(std::vector<EdgeUse>& uses) {
  for (size_t i = 1; i < uses.size(); ++i) {
    const EdgeRecord& previous = edges_[uses[i - 1].edge];
    const EdgeRecord& current = edges_[uses[i].edge];
    const bool same_way =
        previous.vertex_b == current.vertex_a || previous.vertex_a == current.vertex_b;
    uses[i].positive = uses[i - 1].positive == same_way;
    MarkOriented(uses[i]);
  }
}

void TopolDescription::MarkOriented(const EdgeUse& use) {
  edges_[use.edge].oriented = true;
  edges_[use.edge].orientation = use.positive;
}

void TopolDescription::WriteRelations() {
  relations_.clear();
  for (const ShellNode& shell : shells_) {
    Relate(body_, shell.shell);
    for (const FaceNode& face : shell.faces) Relate(shell.shell, face.face);
    for (const FaceNode& face : shell.faces) {
      for (const LoopNode& loop : face.loops) {
        Relate(face.face, loop.loop);
        WriteLoop(loop);
      }
    }
  }
}

void TopolDescription::WriteLoop(const LoopNode& loop) {
  for (const EdgeUse& use : loop.uses)
    relations_.push_back(
        {loop.loop, use.edge, use.positive ? QK_sense_positive : QK_sense_negative});
  for (const EdgeUse& use : loop.uses) {
    EdgeRecord& edge = edges_[use.edge];
    if (std::exchange(edge.written, true)) continue;
    Relate(use.edge, edge.vertex_a);
    Relate(use.edge, edge.vertex_b);
  }
  Relate(loop.loop, loop.vertex);
}

// Writes a relation without a sense, if both entities are there.
void TopolDescription::Relate(int parent, int child) {
  if (parent != kNone && child != kNone) relations_.push_back({parent, child, QK_sense_none});
}

}  // namespace qmr
