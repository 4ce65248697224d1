/*
 * Turns a flat list of parent and child indices into a tree of shells, faces and loops, makes the
 * directions of the loops agree and writes the relations back. BuildTree has to run first, and
 * once, as it adds to shells_ and fills the edge records; OrientShells and WriteRelations work
 * from these. The edge records are shared by all loops, which is how the direction chosen in one
 * face reaches its neighbours.
 */
#include "core/clean/description/topol_description.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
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
      // An edge in a loop needs a direction. Any other child falls through to the rule for edges,
      // so a loop may also hold a vertex, without a sense.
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
  // Each parent and child must already be a valid index into classes_; the classes are looked up
  // without a range test.
  return std::ranges::all_of(relations_, [&](const TopolRelation& relation) {
    return CanHold(classes_[relation.parent], classes_[relation.child], relation.sense);
  });
}

void TopolDescription::BuildTree() {
  // Only the first relation is asked for the body, so a relation of the body has to lead the list.
  if (!relations_.empty() && classes_[relations_.front().parent] == QK_CLASS_body)
    body_ = relations_.front().parent;

  RelationsByParent below(classes_.size());
  edges_.resize(classes_.size());
  for (const TopolRelation& relation : relations_) {
    const int parent = relation.parent;
    // A shell is entered at its first relation as a parent. The test works because the relation is
    // stored in below only at the end of the pass. A shell that holds nothing is not entered.
    if (classes_[parent] == QK_CLASS_shell && below[parent].empty())
      shells_.push_back({parent, {}});
    if (classes_[parent] == QK_CLASS_edge) {
      // Vertices are taken in input order: 7 and then 8 gives vertex_a 7 and vertex_b 8. An edge
      // with a single vertex leaves vertex_b unset.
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

void TopolDescription::OrientShells() {
  for (ShellNode& shell : shells_) {
    for (FaceNode* face : OrientationOrder(shell)) {
      for (LoopNode& loop : face->loops) {
        if (loop.uses.empty()) continue;
        // The first use fixes a direction, chaining follows it from edge to edge, and senses can
        // then be passed between uses that stand next to each other. Another order would compare
        // edges that do not meet.
        OrientFirstUse(loop);
        ChainUses(loop.uses);
        PropagateSense(loop.uses);
      }
    }
  }
}

// Breadth first, so that each face comes after a neighbour whose orientation it can take. Each
// face in turn draws the neighbours that stand after it and after the faces placed so far, in the
// order they stand, to the end of those placed. A face that no placed face reached is placed by
// the first face it draws, which then draws the rest in its stead.
std::vector<TopolDescription::FaceNode*> TopolDescription::OrientationOrder(ShellNode& shell) {
  const size_t n_faces = shell.faces.size();
  std::unordered_map<int, std::vector<size_t>> faces_on_edge;
  for (size_t face = 0; face < n_faces; ++face) {
    for (const int edge : shell.faces[face].edges) faces_on_edge[edge].push_back(face);
  }
  std::vector<size_t> face_at(n_faces), place_of(n_faces), drawn;
  std::iota(face_at.begin(), face_at.end(), 0);
  std::iota(place_of.begin(), place_of.end(), 0);
  // The places from `first` on of the faces that share an edge with `face`, in order.
  const auto draw = [&](size_t face, size_t first) {
    drawn.clear();
    for (const int edge : shell.faces[face].edges) {
      for (const size_t other : faces_on_edge[edge]) {
        if (place_of[other] >= first) drawn.push_back(place_of[other]);
      }
    }
    // In rising order, a swap touches only the place at hand and one not after it, so the places
    // still to come in the list stay right. Faces that share several edges are drawn once.
    std::ranges::sort(drawn);
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  };
  size_t placed = 1;
  for (size_t i = 0; i < n_faces; ++i) {
    // With faces 0 to 3 joined as 0-2, 2-3 and 3-1, face 0 draws place 2, giving 0, 2, 1, 3; face
    // 2 then draws place 3, giving 0, 2, 3, 1. The bound i + 1 keeps a face from drawing itself.
    draw(face_at[i], std::max(placed, i + 1));
    size_t k = 0;
    while (k < drawn.size()) {
      const size_t place = drawn[k];
      // The drawing face itself stands at the place to be filled, so the swap moves it away. If
      // face 0 has no neighbour and 1 and 2 share an edge, face 1 draws 2, they change places, and
      // the list is drawn again for face 2.
      const bool drawer_moves = placed == i;
      std::swap(face_at[placed], face_at[place]);
      place_of[face_at[placed]] = placed;
      place_of[face_at[place]] = place;
      ++placed;
      if (drawer_moves) {
        draw(face_at[i], place + 1);
        k = 0;
      } else {
        ++k;
      }
    }
  }
  std::vector<FaceNode*> order;
  order.reserve(face_at.size());
  for (const size_t face : face_at) order.push_back(&shell.faces[face]);
  return order;
}

// The loop starts at an edge that an earlier loop has used, and runs along it the other way.
void TopolDescription::OrientFirstUse(LoopNode& loop) {
  EdgeUse& first = loop.uses.front();
  const auto shared = std::ranges::find_if(
      loop.uses, [&](const EdgeUse& use) { return edges_[use.edge].oriented; });
  if (shared != loop.uses.end()) {
    std::swap(first, *shared);
    // Two loops run along a shared edge in opposite ways, so an edge recorded as positive is used
    // negatively here.
    first.positive = !edges_[first.edge].orientation;
  } else if (loop.vertex == kNone) {
    MarkOriented(first);
  }
}

void TopolDescription::ChainUses(std::vector<EdgeUse>& uses) const {
  const EdgeRecord& first = edges_[uses.front().edge];
  // This is the vertex where the first use ends. Edges (1,2), (3,1), (2,3), starting forward,
  // arrive at 2, so the third is swapped into second place and the run goes on from 3. Where no
  // remaining edge meets the vertex, the use stays where it is.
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
    // Edges laid end to start run the same way: (1,2) then (2,3) keeps the sense, (1,2) then (3,2)
    // reverses it. The senses read from the input are overwritten for all uses but the first.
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
  // From here the tree is the only source, so relations that BuildTree did not take into it are
  // dropped.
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
    // Loops may share an edge, but its vertices are written once, by the first loop that uses it.
    // The mark stays in edges_, so a second call would leave them out.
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
