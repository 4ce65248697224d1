/*
 * Builds the graph of related surfaces, splits it into connected components, and works out in
 * which order the surfaces can be fitted to one another. The solver owns nodes, links and
 * components, while these refer to each other by plain pointers. Links start undirected;
 * OrderComponent directs them and then fills each node's successors, the surfaces it is fitted to,
 * and its predecessors. SolveOrder reads those lists, so it must come after, and its result is
 * solved from the back so that a node finds its successors' final surfaces.
 */
#include "core/solver/graph/solver_graph.h"

#include <algorithm>
#include <deque>

#include "core/algo/replace/face_surface.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/solver/relations/surface_relation.h"

namespace qmr {
namespace {

// A relation is tested against one to three others.
constexpr std::size_t kMostRelated = 3;

bool IsCurved(Tag surface) {
  QK_CLASS_t kind = QK_CLASS_null;
  return ToQKApi::AskClass(surface, kind) == 0 && kind >= QK_CLASS_cyl && kind <= QK_CLASS_torus;
}

// Free nodes first, and among them those with fewer undirected links.
void SortForOrdering(std::vector<ASolverNode*>::iterator from,
                     std::vector<ASolverNode*>::iterator to) {
  std::stable_sort(from, to, [](const ASolverNode* a, const ASolverNode* b) {
    if (a->fixed() != b->fixed()) return !a->fixed();
    return a->unassigned() < b->unassigned();
  });
}

}  // namespace

// Both nodes store this link's address, so a link must not move once made; AnalyticSolver::Link
// allocates each one separately for as long as the solver lives.
ASolverLink::ASolverLink(ASolverNode& first, ASolverNode& second) : first(&first), second(&second) {
  first.links_.push_back(this);
  second.links_.push_back(this);
  first.neighbours_.push_back(&second);
  second.neighbours_.push_back(&first);
}

// Compares the surfaces the nodes stand for now, so a neighbour that has taken a solved surface is
// no longer found under its old tag.
ASolverNode* ASolverNode::FindNeighbour(Tag tag) const {
  const auto found = std::ranges::find(neighbours_, tag, &ASolverNode::tag);
  return found == neighbours_.end() ? nullptr : *found;
}

// The count is stored, not kept up to date: it goes stale as soon as this node or a neighbour
// directs a link, and has to be taken again.
void ASolverNode::CountUnassignedLinks() {
  unassigned_ =
      static_cast<int>(std::ranges::count(links_, ASolverLink::kNone, &ASolverLink::direction));
}

void ASolverNode::AssignLinks() {
  for (ASolverLink* link : links_) {
    if (link->direction != ASolverLink::kNone) continue;
    link->direction = link->first == this ? ASolverLink::kByFirst : ASolverLink::kBySecond;
  }
}

// Appends to both lists, so it is to be called once, after all links are directed; a link still
// undirected would be missed.
void ASolverNode::CollectSuccessors() {
  for (const ASolverLink* link : links_) {
    if (link->direction == ASolverLink::kNone) continue;
    const bool first = link->first == this;
    ASolverNode* other = first ? link->second : link->first;
    const bool mine = link->direction == (first ? ASolverLink::kByFirst : ASolverLink::kBySecond);
    (mine ? successors_ : predecessors_).push_back(other);
  }
}

RelationCode ASolverNode::Solve(SurfaceFrame& frame, bool apply) {
  const RelationCode code = SolveAgainst(frame, apply);
  return code == RelationCode::kExact || code == RelationCode::kCorrected ? code
                                                                          : RelationCode::kViolated;
}

// Reads the successors' present tags, so they must have been solved before this node. One to three
// successors can be tested, and none or more count as violated.
RelationCode ASolverNode::SolveAgainst(SurfaceFrame& frame, bool apply) {
  std::vector<Tag> related;
  for (const ASolverNode* successor : successors_) related.push_back(successor->tag());
  if (related.empty() || related.size() > kMostRelated) return RelationCode::kViolated;
  const RelationCode code =
      DispatchSurfacePairRelation(SurfaceRelation(tag_, related, version_), frame);
  if (code != RelationCode::kCorrected || !apply) return code;

  Tag solved = kNullTag;
  if (!CreateAnalyticSurface(frame, tag_, solved)) return RelationCode::kViolated;
  std::vector<Tag> faces;
  ToQKApi::Surf::AskFaces(tag_, faces);
  bool taken = false;
  for (const Tag face : faces) {
    bool positive = true;
    ToQKApi::Face::AskSenseIsPositive(face, positive);
    int result = 0;
    // A solved surface that would make the face clash with another is refused: the fit to the
    // node's successors says nothing of faces that only touch it near a vertex.
    if (ReplaceFaceSurface(face, solved, kSolvedFaceTolerance, result, positive,
                           {.check_face_face = true}))
      taken = true;
  }
  // One face that accepts the surface is enough for the node to move to it; faces that refused
  // stay on the old one. If none took it, the new surface is given up and the node keeps its tag.
  if (taken) {
    tag_ = solved;
  } else {
    ToQKApi::Geom::DeleteIfOrphan(solved);
  }
  return RelationCode::kCorrected;
}

void ASolverComponent::Add(ASolverNode* node) {
  nodes.push_back(node);
  members_.insert(node);
  // A link comes in with the later of its ends.
  for (ASolverLink* link : node->links()) {
    const ASolverNode* other = link->first == node ? link->second : link->first;
    if (other != node && Holds(other)) links.push_back(link);
  }
}

// If a second node is made for the same surface, lookups by tag still give the first.
ASolverNode* AnalyticSolver::CreateNode(Tag tag) {
  ASolverNode* node = nodes_.emplace_back(std::make_unique<ASolverNode>(tag, version_)).get();
  node_of_.try_emplace(tag, node);
  return node;
}

ASolverLink* AnalyticSolver::Link(ASolverNode* first, ASolverNode* second) {
  return links_.emplace_back(std::make_unique<ASolverLink>(*first, *second)).get();
}

int AnalyticSolver::BuildComponents() {
  if (nodes_.empty()) return -1;
  std::vector<ASolverNode*> remaining;
  for (const auto& node : nodes_) remaining.push_back(node.get());
  while (!remaining.empty()) {
    WalkComponent(remaining, *components_.emplace_back(std::make_unique<ASolverComponent>()));
  }
  return 0;
}

// Walks breadth first, marking nodes as they are queued, so that one reached along several links
// is entered once. The front node is always among those erased, which is why the loop in
// BuildComponents ends.
void AnalyticSolver::WalkComponent(std::vector<ASolverNode*>& remaining,
                                   ASolverComponent& component) {
  std::deque<ASolverNode*> queue{remaining.front()};
  std::set<const ASolverNode*> queued{remaining.front()};
  while (!queue.empty()) {
    ASolverNode* node = queue.front();
    queue.pop_front();
    component.Add(node);
    for (ASolverNode* neighbour : node->neighbours()) {
      if (queued.insert(neighbour).second) queue.push_back(neighbour);
    }
  }
  std::erase_if(remaining, [&](const ASolverNode* node) { return queued.contains(node); });
}

void AnalyticSolver::OrderComponent(ASolverComponent& component) {
  std::vector<ASolverNode*>& nodes = component.nodes;
  for (ASolverNode* node : nodes) node->CountUnassignedLinks();
  SortForOrdering(nodes.begin(), nodes.end());
  if (!nodes.empty()) {
    // Of the nodes that lead with as few links, a curved surface goes first, but the last of them
    // never does.
    const auto run_end = std::ranges::find_if(nodes, [&](const ASolverNode* node) {
      return node->unassigned() != nodes.front()->unassigned();
    });
    const auto curved = std::find_if(nodes.begin(), run_end - 1,
                                     [](const ASolverNode* node) { return IsCurved(node->tag()); });
    if (curved != run_end - 1) std::iter_swap(nodes.begin(), curved);
  }
  // Each node takes all its undirected links, whose other ends stand later in the list, so no
  // cycle can arise. Counts change with every turn, hence the new sort of the rest. In a chain
  // A-B-C of planes, A goes first, then C, and both are fitted to B, which has no links left to
  // take.
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    if ((*node)->unassigned() == 0) continue;
    (*node)->AssignLinks();
    for (auto later = node + 1; later != nodes.end(); ++later) (*later)->CountUnassignedLinks();
    SortForOrdering(node + 1, nodes.end());
  }
  for (ASolverNode* node : nodes) node->CollectSuccessors();
}

std::vector<ASolverNode*> AnalyticSolver::SolveOrder(const ASolverComponent& component) {
  std::vector<ASolverNode*> order, set;
  std::set<const ASolverNode*> listed;
  for (ASolverNode* node : component.nodes) {
    if (node->predecessors().empty()) set.push_back(node);
  }
  while (!set.empty()) {
    std::vector<ASolverNode*> next;
    for (ASolverNode* node : set) {
      // A node reached before all its predecessors are listed is dropped here, and comes up again
      // through the last of them. If A is fitted to B and C, and B to C, the order is A, B.
      if (listed.contains(node) ||
          !std::ranges::all_of(node->predecessors(),
                               [&](ASolverNode* before) { return listed.contains(before); })) {
        continue;
      }
      // Nothing constrains such a node, so it stays as it is and others are fitted to it.
      if (node->successors().empty()) continue;
      order.push_back(node);
      listed.insert(node);
      next.insert(next.end(), node->successors().begin(), node->successors().end());
    }
    set = std::move(next);
  }
  return order;
}

}  // namespace qmr
