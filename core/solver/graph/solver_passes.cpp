// How the analytic solver builds its graph and solves it, for healing edges and, in its legacy
// form, for topology optimisation.
#include <algorithm>

#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/model/edges.h"
#include "core/solver/attributes/solver_attributes.h"
#include "core/solver/graph/solver_graph.h"
#include "core/solver/grouping/surface_grouping.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/surface_relation.h"

namespace qmr {
namespace {

// The values match the modes 1 and 2 that AddRelatedPair takes.
enum FixedSide { kNeitherFixed, kFirstFixed, kSecondFixed };

// Relies on the class codes from plane to torus forming one range; a surface whose class cannot be
// asked counts as not analytic.
bool IsAnalytic(Tag surface) {
  QK_CLASS_t kind = QK_CLASS_null;
  return ToQKApi::AskClass(surface, kind) == 0 && kind >= QK_CLASS_plane && kind <= QK_CLASS_torus;
}

}  // namespace

ASolverNode* AnalyticSolver::NodeOf(Tag surface) const {
  const auto found = node_of_.find(surface);
  return found == node_of_.end() ? nullptr : found->second;
}

void AnalyticSolver::AddRelatedPair(Tag a, Tag b, int mode) {
  // A surface has nothing to be fitted to in itself, and stands for one node only.
  if (a == b) return;
  ASolverNode *first = NodeOf(a), *second = NodeOf(b);
  // A pair already linked returns before the mode is looked at, and without repeating the relation
  // test.
  if (first && second && first->FindNeighbour(b)) return;
  SurfaceFrame frame;
  const RelationCode code = DispatchSurfacePairRelation(SurfaceRelation(a, {b}, version_), frame);
  if (code != RelationCode::kExact && code != RelationCode::kCorrected) return;
  // Nodes are made only after the relation is accepted, so every node in a graph built this way
  // has at least one link.
  if (!first) first = CreateNode(a);
  if (!second) second = CreateNode(b);
  if (!first->FindNeighbour(b)) Link(first, second);
  // Fixing is never undone here: a surface fixed through one pair stays fixed for its other pairs,
  // and OrderComponent sorts it behind the free ones.
  if (mode == kFirstFixed) first->set_fixed(true);
  if (mode == kSecondFixed) second->set_fixed(true);
}

void AnalyticSolver::BuildEdgeGraph() {
  std::vector<Tag> edges;
  ToQKApi::Body::AskEdges(body_, edges);
  for (const Tag edge : edges) {
    if (!ASolverEdgeAttrib(edge).IsAllFacesAnalytic()) continue;
    Tag a = kNullTag, b = kNullTag;
    AskEdgeFaceSurfs(edge, a, b);
    if (a == kNullTag || b == kNullTag || a == b) continue;
    AddRelatedPair(a, b, kNeitherFixed);
  }
}

void AnalyticSolver::BuildLegacyGraph() {
  std::vector<Tag> edges;
  if (work_faces_.empty()) {
    ToQKApi::Body::AskEdges(body_, edges);
  } else {
    ToQKApi::Face::AskEdgesOfFaceList(work_faces_, edges);
  }
  surface_faces_.clear();
  const std::set<Tag> work(work_faces_.begin(), work_faces_.end());
  for (const Tag edge : edges) {
    std::vector<Tag> faces;
    if (ToQKApi::Edge::AskFaces(edge, faces) != 0 || faces.size() != 2) continue;
    bool fixed[2], analytic[2];
    Tag surfaces[2];
    for (int side = 0; side < 2; ++side) {
      fixed[side] =
          fixed_faces_.contains(faces[side]) || (!work.empty() && !work.contains(faces[side]));
    }
    // Neither surface may change across such an edge, so a relation would serve nothing.
    if (fixed[0] && fixed[1]) continue;
    const int mode = fixed[0] ? kFirstFixed : fixed[1] ? kSecondFixed : kNeitherFixed;
    for (int side = 0; side < 2; ++side) {
      bool sense = true;
      analytic[side] = AskFaceSolverSurface(faces[side], surfaces[side], sense, nullptr) &&
                       IsAnalytic(surfaces[side]);
      // Only faces that may change are entered. RecordSolvedSurface writes to the entered faces
      // alone, so a fixed face keeps its surface even where it shares it with a free one.
      if (analytic[side] && !fixed[side]) surface_faces_[surfaces[side]].insert(faces[side]);
    }
    if (analytic[0] && analytic[1]) AddRelatedPair(surfaces[0], surfaces[1], mode);
  }
}

std::vector<ASolverNode*> AnalyticSolver::OrderForSolving() {
  std::vector<ASolverNode*> order;
  if (BuildComponents() != 0) return order;
  for (const auto& component : components_) OrderComponent(*component);
  for (const auto& component : components_) {
    std::vector<ASolverNode*> nodes = SolveOrder(*component);
    // SolveOrder lists a node before those it is fitted to, so the list is turned round: A, B with
    // A fitted to B becomes B, A.
    order.insert(order.end(), nodes.rbegin(), nodes.rend());
  }
  return order;
}

int AnalyticSolver::SolveForEdgeHealing() {
  BuildEdgeGraph();
  for (ASolverNode* node : OrderForSolving()) {
    SurfaceFrame frame;
    // Applying at once moves the node to its new surface, which later nodes are then fitted to.
    // The answer is not needed: a node that could not be fitted keeps its surface, and the rest go
    // on.
    node->Solve(frame, true);
  }
  return 0;
}

int AnalyticSolver::SolveLegacy() {
  BuildLegacyGraph();
  for (ASolverNode* node : OrderForSolving()) {
    SurfaceFrame frame;
    if (node->Solve(frame, false) != RelationCode::kCorrected) continue;
    // Recording comes first because the faces are looked up by the node's old tag; the new tag is
    // then what later nodes are fitted to.
    if (const Tag solved = RecordSolvedSurface(node->tag(), frame, 0)) node->set_tag(solved);
  }
  return 0;
}

// Without recorded faces the new surface is still returned, but is neither added to a body nor put
// on a face.
Tag AnalyticSolver::RecordSolvedSurface(Tag surface, const SurfaceFrame& frame, int flag) {
  Tag solved = kNullTag;
  if (!CreateAnalyticSurface(frame, surface, solved)) return kNullTag;
  const auto recorded = surface_faces_.find(surface);
  if (recorded != surface_faces_.end() && !recorded->second.empty()) {
    Tag body = kNullTag;
    if (ToQKApi::Face::AskBody(*recorded->second.begin(), body) == 0)
      ToQKApi::Body::AddGeom(body, solved);
    for (const Tag face : recorded->second) {
      Tag present = kNullTag;
      bool sense = true, replaced = false;
      // The surface in force is read before Set overwrites it, for its sense, which is carried
      // over, and to know whether an earlier replacement is being displaced.
      AskFaceSolverSurface(face, present, sense, replaced, nullptr);
      ASolverFaceSimpSurfAttrib(face).Set(solved, sense, flag);
      int owners = 0;
      // Owners are counted per face, so a surface recorded on three faces gains three. A displaced
      // replacement loses one for each face and may be deleted only when its count reaches 0; a
      // face's own surface is not counted down.
      AddSurfOwnersCount(owners, solved, 1);
      if (replaced && SubtractSurfOwnersCount(owners, present, 1) && owners == 0)
        ToQKApi::Geom::DeleteIfOrphan(present);
    }
  }
  return solved;
}

}  // namespace qmr
