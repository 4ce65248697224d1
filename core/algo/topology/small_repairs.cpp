/*
 * Holds independent repairs, each of which gathers the topology it concerns and hands the work to
 * the kernel or to a merge engine. They share no state, but treat failure differently: the guarded
 * merge is undone, the loop walk turns codes and exceptions into its results, and the precision
 * pass carries on whatever becomes of single edges.
 */
#include "core/algo/topology/small_repairs.h"

#include <set>

#include "core/features/faces/loop_chain_walker.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/loop.h"
#include "core/kernel/vertex.h"
#include "core/sew/merge/merge_edges.h"
#include "qk/regions.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Before 31.0.0 only the starts, and those with their repeats.
std::vector<Tag> VerticesToOptimise(std::span<const Tag> edges, int version) {
  const bool both_ends = VersionAtLeast(version, Release(31, 0));
  std::vector<Tag> vertices;
  std::set<Tag> seen;
  // An edge without a start vertex, such as a closed ring, is skipped. For edges A to B and A to C
  // the list is A, B, C from 31.0.0, and A, A before.
  for (Tag edge : edges) {
    Tag start, end;
    if (Edge::AskVertexPair(edge, start, end) != 0 || start == kNullTag) continue;
    if (!both_ends || seen.insert(start).second) vertices.push_back(start);
    if (both_ends && seen.insert(end).second) vertices.push_back(end);
  }
  return vertices;
}

}  // namespace

bool MergeEdgesOfTwoEdgeFace(Tag face, double tolerance, bool guarded) {
  std::vector<Tag> edges;
  if (Face::AskEdges(face, edges) != 0 || edges.size() != 2) return false;
  ScopedMark mark({.wanted = guarded});
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  // Unguarded, a merge with code 0 counts as done whatever faults it lists; guarded, a single
  // fault is enough to fail it.
  return mark.KeepIf(MergeEdges(edges[0], edges[1], tolerance, groups, faults,
                                {.match_geometry = true, .check_faces = guarded}) == 0 &&
                     (!guarded || faults.empty()));
}

int RemoveFaceByLoopWalk(Tag face, double tolerance, std::vector<Tag>& touched_edges) try {
  std::vector<Tag> loops, fins;
  if (Face::AskLoops(face, loops) != 0) return kLoopWalkFailed;
  if (loops.size() != 1 || loops.front() == kNullTag) return kFaceHasNotOneLoop;
  if (Loop::AskFins(loops.front(), fins) != 0) return kLoopWalkFailed;
  LoopChainWalker walker(face, tolerance);
  // Each fin is visited before the status is read. A status other than 0 is returned as it stands,
  // and no merge is tried.
  for (Tag fin : fins) walker.VisitFin(fin);
  return walker.status() != 0 ? walker.status() : walker.MergeFaceAlongChain(touched_edges);
} catch (...) {
  RethrowIfJumpOrClientException();
  return kLoopWalkFailed;
}

bool RepairCategory3EdgesAtVertex(Tag vertex, double tolerance) {
  std::vector<Tag> edges;
  Vertex::AskOrientedEdges(vertex, edges);
  std::erase_if(edges,
                [](Tag edge) { return Edge::ClassifyFaceCategories(edge) != kCategoryMixed; });
  // False also covers a repair that the kernel could not do.
  return !edges.empty() && Edge::ProtectedRepair(edges, /*may_discard_curve=*/true,
                                                 /*reserved=*/true, tolerance) == 0;
}

bool OptimiseLaminarPrecisions(Tag body, double tolerance, int version) {
  std::vector<Tag> edges;
  if (Body::AskLaminarEdges(body, edges) != 0) return false;
  for (Tag edge : edges) Edge::Optimise(edge, tolerance, /*enforce=*/false);
  for (Tag vertex : VerticesToOptimise(edges, version))
    Vertex::OptimisePrecisionTo(vertex, tolerance, /*widen=*/false, /*allow_set=*/false);
  return true;
}

bool MakeClosedSheetSolid(Tag body) {
  int type;
  // A tag whose type cannot be asked is no solid, nor can it become one: saying so is the only
  // answer that the callers can trust, though nothing is done either way.
  if (Body::AskType(body, type) != 0) return false;
  if (type == QK_BODY_type_solid) return true;
  std::vector<Tag> regions;
  Body::AskRegions(body, regions);
  // A sheet that encloses nothing has one region and one with two enclosed spaces has three; both
  // give false unfilled. The type is asked again after the fill, so true rests on the body itself
  // and not on the call's code alone.
  return regions.size() == 2 && QK_REGION_make_solid(regions[1]) == 0 &&
         Body::AskType(body, type) == 0 && type == QK_BODY_type_solid;
}

}  // namespace qmr
