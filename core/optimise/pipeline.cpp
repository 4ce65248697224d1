// The order of the optimisation's steps, and the steps that are the pipeline's own.
#include <algorithm>
#include <numbers>

#include "core/frame/feature_groups.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/surf.h"
#include "core/kernel/topol.h"
#include "core/optimise/analysis/face_analysis.h"
#include "core/optimise/blend/blend_merge_set.h"
#include "core/optimise/blend/merge_drivers.h"
#include "core/optimise/topol_optimise.h"
#include "core/solver/application/simplified_surfaces.h"
#include "qk/classes.h"
#include "qk/errors.h"
#include "qk/tokens.h"
#include "qk/topology_edit.h"

namespace qmr {

using namespace ToQKApi;

namespace {

constexpr int kShareGeomRelease = Release(16, 1);
constexpr int kEdgeCheckRelease = Release(15, 1);
constexpr int kBlendGroupRelease = Release(15, 0);
constexpr int kEdgeRebuildRelease = Release(27, 0);
constexpr int kMeshRelease = Release(33, 1);

// Faces next to a blend are refitted within this part of the mesh tolerance.
constexpr double kMeshNeighbourFactor = 0.15;

// The kernel refuses to merge these faces; the run goes on without.
bool IsMergeRefusal(int code) {
  return code == QK_ERROR_wrong_class || code == QK_ERROR_bad_option;
}

QK_TOPOL_delete_redundant_o_t RedundantTopologyOptions() {
  QK_TOPOL_delete_redundant_o_t options{};
  options.o_t_version = 2;
  options.max_dimension = QK_redundant_vertices_all;
  options.scope = QK_redundant_scope_on;
  options.continuity = QK_continuity_g1;
  options.have_angle = QK_LOGICAL_true;
  options.angle = std::numbers::pi / 4;
  return options;
}

// Mesh faces to `mesh`, the others to `other`; a face that cannot be asked goes nowhere.
void DivideByMesh(Tag face, std::vector<Tag>* mesh, std::vector<Tag>* other) {
  bool is_mesh = false;
  if (Face::HasSurfClass100001(face, is_mesh)) return;
  std::vector<Tag>* to = is_mesh ? mesh : other;
  if (to) to->push_back(face);
}

}  // namespace

// Runs the steps in an order that they depend on: the analysis fills the face sets, the
// simplifying steps and the solver prepare new surfaces, and only then are these put in place.
// Edges are rebuilt after that, because their curves must fit the new surfaces, and redundant
// topology is merged near the end. The sets are passed by reference, so a face dropped by one step
// is gone for the later ones.
int QIM_TopolOptimise::Optimise() {
  OptimiseFaceSets sets;
  BlendMergeSet merge_set(requested_version_);
  // The names bind by position, so they must follow the order of the members of OptimiseFaceSets.
  auto& [candidates, working, blend, neighbours, region, replaced_edges] = sets;

  // The result can be ignored: the candidates are filled even when the blends could not be
  // identified.
  if (settings_.blend_mode == kBlendModeMerge && VersionFrom(kMeshRelease))
    ExcludeMeshBlendFaces(target_faces_, candidates);
  else
    candidates = target_faces_;
  if (candidates.empty()) return kStepDone;

  int status = kStepDone;
  // Each step runs only while the run may go on.
  const auto step = [&](auto&& run) {
    // After a failure the remaining calls still come here, but their work is not started.
    if (status >= kStepFailed) return;
    status = CombineStepStatus(status, run());
  };

  step([&] {
    const FaceAnalysisSettings analysis{
        settings_.blend_mode,         settings_.surface_fit_tolerance, settings_.edge_tolerance,
        settings_.mesh_fit_tolerance, settings_.avoid_face_clashes,    requested_version_};
    FaceDivision division;
    // The analysis is also given the merge set, which the blend merging further down works on;
    // both must use the same object.
    const int result = AnalyseFaces(analysis, candidates, merge_set, division);
    working = std::move(division.working_faces);
    blend = std::move(division.blend_faces);
    neighbours = std::move(division.blend_neighbours);
    region = std::move(division.blend_region_faces);
    return result;
  });
  step([&] {
    if (!VersionFrom(kShareGeomRelease) || !settings_.merge_geometry) return kStepDone;
    return Body::ShareGeom(target_body_, false) ? kStepPartlyFailed : kStepDone;
  });
  step([&] {
    if (!settings_.simplify_faces) return kStepDone;
    return SimplifyFaceSurfaces(working, settings_.surface_fit_tolerance, settings_.edge_tolerance,
                                region, neighbours, blend);
  });
  step([&] { return SimplifyMeshFaces(working, region, neighbours, blend); });
  // The solver's failures are tolerated, and only those count.
  step([&] {
    const int result = SolveAnalyticSurfaces(working, region, neighbours, blend);
    return result == kStepPartlyFailed ? kStepPartlyFailed : kStepDone;
  });
  // Fills `replaced_edges`, which the edge step after it reads, so these two cannot change places.
  step([&] { return ApplySolvedSurfaces(working, region, replaced_edges); });
  step([&] { return ImproveEdgeAccuracy(working, region, replaced_edges); });
  step([&] {
    const BlendMergeResults results{optimised_faces_, changed_surface_faces_};
    // The newest release is tested first, since a later version passes every test: 16.0 stops
    // here, 15.0 at the next one, and 14.0 falls through to the last form.
    if (VersionFrom(kEdgeCheckRelease))
      return MergeBlendGroups(merge_set, settings_.blend_mode, results);
    if (VersionFrom(kBlendGroupRelease))
      return MergeBlendGroupsWithoutEdgeCheck(merge_set, settings_.blend_mode, results);
    return MergeBlendGroupsBefore150(merge_set, settings_.blend_mode, results);
  });
  step([&] {
    return VersionFrom(kEdgeRebuildRelease) ? RebuildAndSimplifyEdges(working, region) : kStepDone;
  });
  // The only merge that takes in mesh faces; the calls made while rebuilding the edges leave them
  // out.
  step([&] { return MergeRedundantTopology(working, region, true); });
  step([&] { return ReparameteriseSurfaces(working, region); });

  if (status < kStepFailed) RecordChangedSurfaces();
  return status;
}

// Reports each changed face as itself with new geometry, so its tag is both original and product.
void QIM_TopolOptimise::RecordChangedSurfaces() {
  FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
  for (Tag face : changed_surface_faces_) {
    bool is_face = false;
    // Merging after the change may have removed the face, so its tag is checked before it is
    // reported.
    if (Face::IsFace(face, is_face) || !is_face) continue;
    collector.Add(FeatureGroupRecord::OneToOne(kKindNewGeometry, face, QK_CLASS_face, face));
  }
}

// Splits the working faces by whether they touch a blend and refits both groups, even if the first
// fails. With a mesh tolerance of 0.1, faces beside a blend are fitted within 0.015.
int QIM_TopolOptimise::SimplifyMeshFaces(const std::vector<Tag>& working_faces,
                                         const std::set<Tag>& /*blend_region_faces*/,
                                         const std::set<Tag>& blend_neighbour_faces,
                                         const std::set<Tag>& blend_faces) {
  if (!VersionFrom(kMeshRelease) || !settings_.simplify_mesh) return kStepDone;
  std::vector<Tag> away, beside;
  for (Tag face : working_faces) {
    if (blend_faces.contains(face)) continue;
    (blend_neighbour_faces.contains(face) ? beside : away).push_back(face);
  }
  std::set<Tag> refit;
  const bool away_fitted = RefitMeshFaces(away, refit, settings_.mesh_fit_tolerance);
  const bool beside_fitted =
      RefitMeshFaces(beside, refit, kMeshNeighbourFactor * settings_.mesh_fit_tolerance);
  return away_fitted && beside_fitted ? kStepDone : kStepPartlyFailed;
}

// Puts the recorded surfaces in place and notes which faces changed. Before 33.1 all faces go
// through one call with the surface tolerance; from then on meshes go separately, with their own
// tolerance.
int QIM_TopolOptimise::ApplySolvedSurfaces(std::vector<Tag>& working_faces,
                                           std::set<Tag>& blend_region_faces,
                                           std::set<Tag>& replaced_surface_edges) {
  std::vector<Tag> others, meshes;
  if (!VersionFrom(kMeshRelease)) {
    others = working_faces;
    others.insert(others.end(), blend_region_faces.begin(), blend_region_faces.end());
  } else {
    for (Tag face : working_faces) DivideByMesh(face, &meshes, &others);
    for (Tag face : blend_region_faces) DivideByMesh(face, &meshes, &others);
  }

  std::set<Tag> changed_others, changed_meshes, mesh_edges;
  const bool avoid = settings_.avoid_face_clashes;
  bool applied = ApplySimplifiedSurfaces(requested_version_, others,
                                         settings_.surface_fit_tolerance, settings_.edge_tolerance,
                                         changed_others, replaced_surface_edges, avoid);
  // The meshes are not tried when the other faces have failed.
  applied = applied &&
            ApplySimplifiedSurfaces(requested_version_, meshes, settings_.mesh_fit_tolerance,
                                    settings_.edge_tolerance, changed_meshes, mesh_edges, avoid);
  // Done before the result is looked at, because a call that fails may still have retired faces,
  // and later steps would go on using their tags.
  DropRetiredFaces(working_faces, blend_region_faces);
  if (!applied) return kStepPartlyFailed;

  // The edges between meshes are left to the meshes.
  for (Tag edge : mesh_edges) {
    // The categories are asked after the new surfaces are in place. An edge is left out when
    // either its geometry or its faces are facet or mixed, and otherwise joins the edges of
    // replaced surfaces.
    int own = QK_geom_category_none, category = QK_geom_category_none;
    Topol::CategoriseGeom(edge, own, category);
    const int faces = Edge::ClassifyFaceCategories(edge);
    if (category == QK_geom_category_facet || category == QK_geom_category_mixed ||
        faces == kCategoryFacet || faces == kCategoryMixed)
      continue;
    replaced_surface_edges.insert(edge);
  }
  for (const std::set<Tag>* changed : {&changed_others, &changed_meshes}) {
    changed_surface_faces_.insert(changed->begin(), changed->end());
    optimised_faces_.insert(changed->begin(), changed->end());
  }
  return kStepDone;
}

// Shares equal geometry and removes redundant topology, as the settings allow. It can be called
// several times in a run, and each call first drops the faces that earlier work retired, so that
// no dead tag reaches the kernel.
int QIM_TopolOptimise::MergeRedundantTopology(std::vector<Tag>& working_faces,
                                              std::set<Tag>& blend_region_faces,
                                              bool include_mesh_faces) {
  if (working_faces.empty() && blend_region_faces.empty()) return kStepDone;
  if (!settings_.merge_geometry && !settings_.merge_topology) return kStepDone;
  DropRetiredFaces(working_faces, blend_region_faces);

  std::vector<Tag> meshes, others;
  for (Tag face : working_faces) DivideByMesh(face, &meshes, &others);
  const bool region_meshes_merge = settings_.blend_mode == kBlendModeIgnore;
  // Outside the ignoring blend mode, mesh faces of the region have no list to go to and are left
  // out of the merge.
  for (Tag face : blend_region_faces)
    DivideByMesh(face, region_meshes_merge ? &meshes : nullptr, &others);
  if (meshes.empty() && others.empty()) return kStepDone;

  int result = kStepDone;
  if (settings_.merge_geometry && Body::ShareGeom(target_body_, false)) result = kStepPartlyFailed;

  const auto merge = [&](const std::vector<Tag>& faces) {
    QK_TOPOL_track_r_t tracking{};
    const int code =
        Topol::DeleteRedundantWithOptions(faces, RedundantTopologyOptions(), &tracking);
    if (code == QK_ERROR_none) return HandOverTracking(tracking);
    // A refusal still lets the mesh merge run, and the maximum keeps a worse result from being
    // lowered. Any other error is a kernel failure and stops that second merge.
    result = IsMergeRefusal(code) ? std::max(result, kStepPartlyFailed) : kStepKernelFailure;
  };
  if (settings_.merge_topology && !others.empty()) merge(others);
  if (settings_.merge_topology && result != kStepKernelFailure && include_mesh_faces &&
      !meshes.empty())
    merge(meshes);
  return result;
}

// Removes from both containers the faces that were deleted or merged away since the last call.
// Each record is examined once, so every face collection that must stay current has to be passed
// in the same call; one left out misses those faces for good.
void QIM_TopolOptimise::DropRetiredFaces(std::vector<Tag>& faces, std::set<Tag>& face_set) {
  const FeatureGroupRecords& records = CurrentFeatureGroupCollector().records();
  std::set<Tag> retired;
  // With 10 records and 7 examined, only those at indices 7 to 9 are read.
  for (size_t i = records_examined_; i < records.size(); ++i) {
    const FeatureGroupRecord& record = records[i];
    if (record.kind != kKindDeleted && record.kind != kKindMerged) continue;
    for (size_t j = 0; j < record.originals.size(); ++j) {
      const Tag original = record.originals[j];
      if (record.original_classes[j] != QK_CLASS_face) continue;
      // A merge may keep one of its originals. When faces 1 and 2 merge into 1, only 2 is retired.
      if (record.kind == kKindMerged &&
          std::ranges::find(record.products, original) != record.products.end())
        continue;
      retired.insert(original);
    }
  }
  records_examined_ = records.size();
  std::erase_if(faces, [&](Tag face) { return retired.contains(face); });
  for (Tag face : retired) face_set.erase(face);
}

// Passes the kernel's track records to the collector and then frees them, in that order, since the
// collector reads them. The structure ends up zeroed, so the caller can use it for another call
// and a second hand-over does nothing.
void HandOverTracking(QK_TOPOL_track_r_t& tracking) {
  if (tracking.n_track_records > 0) {
    CurrentFeatureGroupCollector().AddKernelTrackRecords(tracking);
    QK_TOPOL_track_r_f(&tracking);
  }
  tracking = {};
}

// A surface whose faces cannot be asked gives false. One with no faces gives true, which
// GroupOffsetFamilies relies on for underlying surfaces that no face uses.
bool AllSurfFacesInSet(Tag surface, const std::set<Tag>& faces) {
  std::vector<Tag> on_surface;
  if (Surf::AskFaces(surface, on_surface)) return false;
  return std::ranges::all_of(on_surface, [&](Tag face) { return faces.contains(face); });
}

}  // namespace qmr
