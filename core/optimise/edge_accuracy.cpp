// Edge curves that fit the new surfaces again: rebuilt, simplified, and small ones merged.
#include <algorithm>

#include "core/features/chains/small_edge_chain_finder.h"
#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/optimise/surf_edge_simplifier.h"
#include "core/optimise/topol_optimise.h"
#include "core/solver/rebuild/edge_curve_rebuild.h"

namespace qmr {

using namespace ToQKApi;

namespace {

constexpr int kOldRebuildBelow = Release(26, 0);
constexpr int kBoundaryChainsRelease = Release(27, 1);
constexpr int kChainFitToleranceRelease = Release(28, 0);
constexpr int kSkipMeshEdgesRelease = Release(33, 1);
constexpr int kMergeableEdgesRelease = Release(34, 0);

// An edge shorter than this is small to the chain finder, and one no longer is a vertex.
constexpr double kSmallEdgeLength = 1000.0;
constexpr double kCollapseLength = 1e-8;

}  // namespace

// Rebuilds the edge curves of the working faces in two batches that differ in one flag of the
// rebuild: edges that also border the blend region, and the rest. The second batch runs even when
// the first fails, and one failure is enough to make the step partly failed.
int QIM_TopolOptimise::ImproveEdgeAccuracy(const std::vector<Tag>& working_faces,
                                           const std::set<Tag>& blend_region_faces,
                                           const std::set<Tag>& replaced_surface_edges) {
  if (!settings_.improve_edge_accuracy) return kStepDone;
  // The latest version is tested by itself, so it takes the new form whatever its number is; a
  // request for 25.0 takes the old one.
  const bool old_form =
      requested_version_ != kLatestVersion && requested_version_ < kOldRebuildBelow;
  const bool skip = VersionFrom(kSkipMeshEdgesRelease);

  std::vector<Tag> away, beside;
  if (!blend_region_faces.empty()) {
    std::vector<Tag> edges;
    std::set<Tag> region_edges;
    if (Face::AskEdgesOfFaceList(working_faces, edges, skip, skip))
      edges.clear();
    else
      Face::AskEdgesOfFaceSet(blend_region_faces, region_edges, skip, skip);
    // With working edges 1, 2, 3 and region edges 3, 4, edges 1 and 2 go to `away` and 3 to
    // `beside`. Edge 4 is in neither; RebuildAndSimplifyEdges handles it later.
    for (Tag edge : edges) (region_edges.contains(edge) ? beside : away).push_back(edge);
  } else if (Face::AskEdgesOfFaceList(working_faces, away, skip, skip)) {
    return kStepPartlyFailed;
  }

  QK_TOPOL_track_r_t tracking{};
  const int away_code =
      RebuildEdgeCurves(requested_version_, away, old_form, settings_.edge_tolerance, tracking,
                        true, true, &replaced_surface_edges);
  // The hand-over also empties the structure, so the next rebuild can fill it again without the
  // first batch being reported twice.
  HandOverTracking(tracking);
  const int beside_code =
      RebuildEdgeCurves(requested_version_, beside, old_form, settings_.edge_tolerance, tracking,
                        false, true, &replaced_surface_edges);
  HandOverTracking(tracking);
  return away_code == 0 && beside_code == 0 ? kStepDone : kStepPartlyFailed;
}

// Works on after a failure: each part only lowers `result` to partly failed. The redundant
// topology is merged before the faces are collected, because merging can remove faces that the
// simplifiers and the chain finder would otherwise be given.
int QIM_TopolOptimise::RebuildAndSimplifyEdges(std::vector<Tag>& working_faces,
                                               std::set<Tag>& blend_region_faces) {
  int result = kStepDone;
  const bool edges_on = settings_.improve_edge_accuracy;
  const bool skip = VersionFrom(kSkipMeshEdgesRelease);

  if (edges_on && !blend_region_faces.empty()) {
    std::set<Tag> region_edges, working_edges;
    Face::AskEdgesOfFaceSet(blend_region_faces, region_edges, skip, skip);
    Face::AskEdgeSetOfFaceList(working_faces, working_edges, skip, skip);
    std::vector<Tag> outer;
    // The difference needs both inputs in the same sorted order, which the sets give. Region edges
    // 3, 4, 5 less working edges 2, 3 leave 4 and 5; edge 3 had its turn in ImproveEdgeAccuracy.
    std::ranges::set_difference(region_edges, working_edges, std::back_inserter(outer));
    QK_TOPOL_track_r_t tracking{};
    if (RebuildEdgeCurves(requested_version_, outer, false, settings_.edge_tolerance, tracking,
                          false, false, nullptr))
      result = kStepPartlyFailed;
    HandOverTracking(tracking);
  }

  std::vector<Tag> live_faces;
  // Starts from all target faces, not only the working ones, and keeps those whose tags still name
  // an entity. Call it again after any step that may delete faces, or the list goes stale.
  const auto collect_live_faces = [&] {
    live_faces.clear();
    for (Tag face : target_faces_) {
      QK_LOGICAL_t is_entity = QK_LOGICAL_false;
      if (!IsEntity(face, is_entity) && is_entity == QK_LOGICAL_true) live_faces.push_back(face);
    }
  };
  const auto simplify_with = [&](QIM_SurfEdgeSimplifier&& simplifier) {
    std::set<Tag> changed;
    if (!simplifier.Simplify(changed)) {
      result = kStepPartlyFailed;
      return;
    }
    std::set<Tag> faces;
    // The simplifier reports edges, but the optimisation keeps faces, so the edges are turned into
    // the faces that they border. If that query fails the faces go unrecorded and the result stays
    // as it is.
    if (!changed.empty() && !Edge::AskFacesOfEdges(changed, faces, false))
      optimised_faces_.insert(faces.begin(), faces.end());
  };

  if (edges_on && settings_.simplify_faces) {
    MergeRedundantTopology(working_faces, blend_region_faces, false);
    collect_live_faces();
    const double fit = settings_.surface_fit_tolerance, edge = settings_.edge_tolerance;
    simplify_with(QIM_LaminarLoopSimplifier(live_faces, fit, edge, requested_version_));
    // This one and the boundary chains below exclude each other: it needs merge_topology off, they
    // need it on.
    if (!settings_.merge_topology && VersionFrom(kMergeableEdgesRelease))
      simplify_with(QIM_MergeableEdgesimplifier(live_faces, fit, edge, requested_version_));
  }

  if (settings_.merge_topology && edges_on && VersionFrom(kBoundaryChainsRelease)) {
    // The list is already filled when the simplifying above ran and found live faces. Otherwise
    // the merge and the collecting that it relies on are done here.
    if (live_faces.empty()) {
      MergeRedundantTopology(working_faces, blend_region_faces, false);
      collect_live_faces();
    }
    if (!MergeBoundaryEdgeChains(live_faces)) result = kStepPartlyFailed;
  }
  return result;
}

// Collapses chains of small edges along the laminar edges of the faces. False means only that the
// finder failed; a body whose laminar edges cannot be asked, or that has none, counts as done.
bool QIM_TopolOptimise::MergeBoundaryEdgeChains(const std::vector<Tag>& live_faces) {
  std::vector<Tag> laminar;
  if (Face::AskLaminarEdges(live_faces, laminar)) return true;
  std::set<Tag> vertices;
  for (Tag edge : laminar) {
    bool simple = false;
    Tag start = kNullTag, end = kNullTag;
    if (Edge::HasLineCircleOrEllipseCurve(edge, simple) || !simple) continue;
    // An edge without a start vertex, as a full circle may be, has no ends to keep.
    if (Edge::AskVertexPair(edge, start, end) || !start) continue;
    // The ends of lines, circles and ellipses are held fixed, so that no chain is merged across
    // them.
    vertices.insert(start);
    vertices.insert(end);
  }
  if (laminar.empty()) return true;

  const double tolerance = VersionFrom(kChainFitToleranceRelease) ? settings_.surface_fit_tolerance
                                                                  : settings_.edge_tolerance;
  SmallEdgeChainFinder finder(live_faces, kSmallEdgeLength, kCollapseLength, tolerance,
                              requested_version_);
  finder.kept_vertices = vertices;
  finder.drop_lone_edges = true;
  finder.check_shape_change = true;
  finder.laminar_only = true;
  finder.use_kept_vertices = !vertices.empty();
  // The chains must be found before they can be removed, and the result edges are read only after
  // both have succeeded.
  if (!finder.FindChains() || !finder.RemoveChains()) return false;
  for (Tag edge : finder.GetResultEdges()) {
    bool tolerant = false;
    // Only edges that came out tolerant are reset, and a failed reset does not fail the merge.
    if (!Edge::IsTolerant(edge, tolerant) && tolerant) Edge::ResetPrecision(edge);
  }
  return true;
}

}  // namespace qmr
