// The solve pass of topology optimisation: the surfaces that agree with several others are kept,
// the rest are fitted, each to those chosen before it, and what they are solved into is recorded on
// their faces.
#include <algorithm>

#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/math/solver_tolerances.h"
#include "core/solver/graph/solver_graph.h"
#include "core/solver/properties/surface_properties.h"
#include "core/solver/relations/surface_relation.h"

namespace qmr {
namespace {

// The edge's faces are fixed on one side, and from release 16.0 it may touch a second face.
enum Mode { kFree, kFirstFixed, kSecondFixed, kSecondFace };
constexpr int kWidestAngleGain = 10;
// The flag of a surface that this pass recorded.
constexpr int kSolvedFlag = 1;

}  // namespace

// Once a box has been found it is served from the cache, so faces recorded for the surface later
// would not widen it; BuildFitGraphs records its faces before it compares any sizes. A surface
// without recorded faces, or whose box cannot be found, gets the default box, which is not cached.
Box3 AnalyticSolver::SurfaceBox(Tag surface) {
  if (const auto cached = box_cache_.find(surface); cached != box_cache_.end())
    return cached->second;
  Box3 box;
  const auto faces = surface_faces_.find(surface);
  if (faces != surface_faces_.end() && ToQKApi::Topol::FindBoxOfSet(faces->second, box) == 0)
    box_cache_[surface] = box;
  return box;
}

// The ratio caps the raise, so a large surface gains less than a small one. With linear 0.01 and a
// size of 5 the ratio is 0.002: an angular tolerance of 0.0001 becomes 0.001 by the tenfold gain,
// 0.001 becomes 0.002 by the ratio, and 0.003 is returned unchanged.
double AnalyticSolver::ClampAngularTolerance(Tag surface, double linear, double angular) {
  const double ratio = linear / SurfaceSize(surface);
  if (angular > ratio) return angular;
  return std::min({kWidestAngleGain * angular, std::max(kMostRaisedAngle, angular), ratio});
}

RelationCode AnalyticSolver::Relate(Tag surface, std::vector<Tag> others, SurfaceFrame& frame) {
  SurfaceRelation relation(surface, std::move(others), version_);
  relation.centre = BoxCentre(SurfaceBox(surface));
  if (!VersionAtLeast(version_, Release(16, 0)))
    return DispatchSurfacePairRelation(relation, frame);
  SolverToleranceSet& tolerances = SolverTolerances();
  const double angular = tolerances.angular;
  // The reference writes into the set that SolverTolerances hands out, so the widened angle must
  // last for this one test only. Without the restore below, the next surface would start from an
  // angle already widened.
  tolerances.angular = ClampAngularTolerance(surface, tolerances.linear, angular);
  const RelationCode code = DispatchSurfacePairRelation(relation, frame);
  tolerances.angular = angular;
  return code;
}

bool AnalyticSolver::BuildFitGraphs(FitGraphs& graphs) {
  const bool second_rule = VersionAtLeast(version_, Release(16, 0));
  std::vector<Tag> faces = work_faces_, edges;
  const bool whole_body = faces.empty() && body_ != kNullTag;
  if (whole_body) {
    ToQKApi::Body::AskFaces(body_, faces);
    ToQKApi::Body::AskEdges(body_, edges);
  } else {
    ToQKApi::Face::AskEdgesOfFaceList(faces, edges);
  }
  for (const Tag face : faces) {
    Tag surface = kNullTag;
    bool sense = true, analytic = false;
    int state = 0;
    if (!AskFaceSolverSurface(face, surface, sense, &state) ||
        ToQKApi::Surf::IsAnalytic(surface, analytic) != 0 || !analytic) {
      continue;
    }
    surface_faces_[surface].insert(face);
    if (state == kOwnSurface) graphs.own_surfaces.insert(surface);
  }
  // Empty means that no face is ruled out. With a list of work faces, a face outside it counts as
  // fixed, just like one in fixed_faces_.
  const std::set<Tag> work =
      whole_body ? std::set<Tag>{} : std::set<Tag>(faces.begin(), faces.end());
  for (const Tag edge : edges) {
    std::vector<Tag> pair;
    if (ToQKApi::Edge::AskFaces(edge, pair) != 0 || pair.size() != 2) continue;
    bool fixed[2];
    for (int side = 0; side < 2; ++side)
      fixed[side] =
          fixed_faces_.contains(pair[side]) || (!work.empty() && !work.contains(pair[side]));
    if (fixed[0] && fixed[1]) continue;
    int mode = fixed[0] ? kFirstFixed : fixed[1] ? kSecondFixed : kFree;
    // The sum keeps both facts in one number: kSecondFixed with a second face gives 5, from which
    // AddFitEdges gets the side back as 5 % 3 = 2.
    if (second_rule && (second_faces_.contains(pair[0]) || second_faces_.contains(pair[1])))
      mode += kSecondFace;
    Tag surfaces[2];
    bool analytic[2];
    for (int side = 0; side < 2; ++side) {
      bool sense = true;
      // A failed query ends the whole pass here, while a surface that is merely not analytic only
      // leaves its edge out.
      if (!AskFaceSolverSurface(pair[side], surfaces[side], sense, nullptr) ||
          ToQKApi::Surf::IsAnalytic(surfaces[side], analytic[side]) != 0) {
        return false;
      }
    }
    if (analytic[0] && analytic[1]) AddFitEdges(surfaces[0], surfaces[1], mode, graphs);
  }
  return true;
}

// An edge a -> b lets b be fitted to a, so it is entered only when b is free. Once a pair has a
// fit edge in either direction, further edges between the two surfaces are passed over.
void AnalyticSolver::AddFitEdges(Tag a, Tag b, int mode, FitGraphs& graphs) {
  if (a == b || graphs.fit.HasEdge(a, b) || graphs.fit.HasEdge(b, a)) return;
  const int side = mode % kSecondFace;
  const bool a_free = side != kFirstFixed, b_free = side != kSecondFixed;
  // A fixed surface is never the one tested for a move; between two free ones the smaller is
  // fitted to the larger, and on equal sizes b is fitted to a.
  const bool fit_a = side == kSecondFixed || (side == kFree && SurfaceSize(a) < SurfaceSize(b));
  SurfaceFrame frame;
  const RelationCode code = fit_a ? Relate(a, {b}, frame) : Relate(b, {a}, frame);
  if (code == RelationCode::kExact) {
    graphs.equal.AddEdgeAndNodes(a, b);
    graphs.equal.AddEdgeAndNodes(b, a);
  }
  // Pairs that touch a second face may still count as equal above, which bears on the keep set,
  // but never allow a fit.
  if ((code != RelationCode::kExact && code != RelationCode::kCorrected) || mode >= kSecondFace)
    return;
  if (b_free) graphs.fit.AddEdgeAndNodes(a, b);
  if (a_free) graphs.fit.AddEdgeAndNodes(b, a);
}

bool AnalyticSolver::FindKeepSet(FitGraphs& graphs) const {
  graphs.keep.clear();
  std::map<int, TagGraph::TagSet> by_degree;
  int max_degree = -1;
  if (!graphs.equal.NodesByDegree(by_degree, max_degree, false)) return false;
  if (max_degree == 1) return true;
  for (const auto& [degree, nodes] : by_degree) {
    if (degree >= 2) graphs.keep.insert(nodes.begin(), nodes.end());
  }
  const bool own_only = VersionAtLeast(version_, Release(16, 0));
  // The loop runs over a copy because it inserts into the set: neighbours of the first kept
  // surfaces are added, but not the neighbours of those neighbours.
  for (const Tag kept : std::set<Tag>(graphs.keep)) {
    for (const Tag equal : graphs.equal.SuccessorsOf(kept)) {
      if (!own_only || graphs.own_surfaces.contains(equal)) graphs.keep.insert(equal);
    }
  }
  return true;
}

// Leaves a graph without cycles. Nodes are chosen one by one, most outgoing edges first and then
// fewest incoming, and a chosen node keeps only the edges from nodes chosen before it. With A and
// B linked both ways, and B and C too, B is chosen first and loses its incoming edges, so A and C
// are fitted to B.
void AnalyticSolver::ReduceFitGraph(FitGraphs& graphs) const {
  TagGraph& fit = graphs.fit;
  for (const Tag kept : graphs.keep) fit.RemoveInEdges(kept);
  TagGraph::TagSet isolated;
  fit.IsolatedNodeSet(isolated);
  for (const Tag node : isolated) fit.RemoveNode(node);

  const bool own_first = VersionAtLeast(version_, Release(16, 1));
  TagGraph::TagList nodes;
  fit.NodeList(nodes);
  std::set<Tag> chosen;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::size_t best = i;
    int best_out = -1, best_in = 0;
    for (std::size_t j = i; j < nodes.size(); ++j) {
      int out = 0, in = 0;
      fit.OutDegree(nodes[j], out);
      fit.InDegree(nodes[j], in);
      const bool better =
          out > best_out || (out == best_out && in < best_in) ||
          (out == best_out && in == best_in && own_first &&
           graphs.own_surfaces.contains(nodes[j]) && !graphs.own_surfaces.contains(nodes[best]));
      if (better) {
        best = j;
        best_out = out;
        best_in = in;
      }
    }
    // The nodes left have no outgoing edges, so none can constrain another and no cycle can remain
    // among them.
    if (best_out < 1) break;
    std::swap(nodes[i], nodes[best]);
    TagGraph::TagSet before;
    fit.Predecessors(nodes[i], before);
    for (const Tag from : before) {
      if (!chosen.contains(from)) fit.RemoveEdge(from, nodes[i]);
    }
    chosen.insert(nodes[i]);
  }
}

bool AnalyticSolver::CreateSolvedSurfaces(const FitGraphs& graphs) {
  TagGraph::TagList order;
  if (graphs.fit.NodeCount() < 2) return true;
  // An order that leaves nodes out would mean a surface could be fitted to one not yet solved.
  if (!graphs.fit.TopologicalOrder(order) ||
      static_cast<int>(order.size()) != graphs.fit.NodeCount()) {
    return false;
  }
  std::map<Tag, Tag> remap;
  // The first node of a topological order has no predecessors, so there is nothing to fit it to.
  for (std::size_t i = 1; i < order.size(); ++i) {
    TagGraph::TagList constraints;
    graphs.fit.PredecessorList(order[i], constraints);
    if (constraints.empty()) continue;
    // Kept surfaces first, and then those that constrain the most.
    const auto rank = [&](Tag tag) {
      int out = 0;
      graphs.fit.OutDegree(tag, out);
      return std::pair{graphs.keep.contains(tag), out};
    };
    std::stable_sort(constraints.begin(), constraints.end(),
                     [&](Tag a, Tag b) { return rank(a) > rank(b); });
    // Swapping in the solved surfaces has to wait until after the sort, since the graph and the
    // keep set know only the original tags. The topological order ensures that each constraint has
    // had its turn already.
    for (Tag& tag : constraints) {
      if (const auto solved = remap.find(tag); solved != remap.end()) tag = solved->second;
    }
    SurfaceFrame frame;
    if (Relate(order[i], constraints, frame) != RelationCode::kCorrected) continue;
    if (const Tag solved = RecordSolvedSurface(order[i], frame, kSolvedFlag))
      remap[order[i]] = solved;
  }
  return true;
}

// The keep set must be known before the reduction, which removes the edges that would move a kept
// surface. When this returns false no surface has been recorded, as every failure comes before the
// first one is made.
bool AnalyticSolver::Solve() {
  FitGraphs graphs;
  if (!BuildFitGraphs(graphs) || !FindKeepSet(graphs)) return false;
  ReduceFitGraph(graphs);
  return CreateSolvedSurfaces(graphs);
}

}  // namespace qmr
