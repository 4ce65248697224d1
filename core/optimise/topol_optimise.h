// The optimisation of a body, or of some faces of one: consistent analytic surfaces, simpler
// surfaces and edge curves, exact blends and fewer faces. The work is done in place.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "core/frame/operation.h"
#include "core/math/box.h"
#include "core/math/tag.h"
#include "core/optimise/blend/blend_merge_set.h"
#include "qk/track.h"
#include "qmr/optimise.h"

namespace qmr {

// What a step of the pipeline answers. The first two let the run go on; the others stop it.
inline constexpr int kStepDone = 0;
inline constexpr int kStepPartlyFailed = 1;  // Something failed that the run tolerates.
inline constexpr int kStepFailed = 2;
inline constexpr int kStepKernelFailure = 3;  // A kernel error the run does not tolerate.

// The run's status after a step: the worse of the two.
int CombineStepStatus(int run, int step);

// The options as the engine works by them.
struct OptimiseSettings {
  bool simplify_faces = false;
  bool improve_edge_accuracy = false;
  bool merge_geometry = false;
  bool merge_topology = false;
  int blend_mode = kBlendModeMerge;
  bool avoid_face_clashes = false;
  bool surface_sharing = false;
  int reparameterise_surfaces = 0;  // 0 or 1
  bool simplify_mesh = false;
  double surface_fit_tolerance = 0;
  double edge_tolerance = 0;
  double mesh_fit_tolerance = 0;

  static OptimiseSettings From(const QMR_TOPOL_optimise_o_t& options);
};

// The faces of one run, as the steps divide and change them. Each step sees what the earlier ones
// did: faces that the kernel reports gone are dropped from the working faces and the blend region.
struct OptimiseFaceSets {
  std::vector<Tag> candidate_faces;
  std::vector<Tag> working_faces;        // The candidates in no blend, in candidate order.
  std::set<Tag> blend_faces;             // Of the blends found.
  std::set<Tag> blend_neighbour_faces;   // Working faces next to a blend.
  std::set<Tag> blend_region_faces;      // Blend faces, and the neighbours accepted blends rest on.
  std::set<Tag> replaced_surface_edges;  // Of the faces whose surfaces were put in place.
};

// The exported operation's object. SetArguments, Execute and ReturnResults are its life.
class QIM_TopolOptimise : public QIM_API {
 public:
  explicit QIM_TopolOptimise(bool nested = false);
  ~QIM_TopolOptimise() override;

  // 0, or the code to return: QMR_ERROR_bad_value for an unknown layout of the options or faces
  // that cannot be collected, a version code. A fault of the entities is thrown.
  int SetArguments(int n_topols, const QK_TOPOL_t* topols, const QMR_TOPOL_optimise_o_t* options);
  // The pipeline: 0, or QMR_ERROR_internal_error when a step failed.
  int Run() override;
  Tag TargetEntity() const override { return target_body_; }
  QK_PMARK_t CallerMark() const override { return options_ ? options_->shared_pmark : 0; }
  // The optimised edges, then the optimised faces that are still there.
  void ReturnResults(QMR_TOPOL_optimise_r_t* results);

  // ---- The pipeline and its steps ----

  // The run status, kStepDone to kStepKernelFailure.
  int Optimise();

  // Records a simpler surface on each free-form working face, for ApplySolvedSurfaces. Removes
  // two-edge slivers from `working_faces`. kStepPartlyFailed when a record could not be written.
  int SimplifyFaceSurfaces(std::vector<Tag>& working_faces, double surface_fit_tolerance,
                           double edge_tolerance, const std::set<Tag>& blend_region_faces,
                           const std::set<Tag>& blend_neighbour_faces,
                           const std::set<Tag>& blend_faces);

  // Records an analytic surface fitted to each mesh face. kStepDone or kStepPartlyFailed.
  int SimplifyMeshFaces(const std::vector<Tag>& working_faces,
                        const std::set<Tag>& blend_region_faces,
                        const std::set<Tag>& blend_neighbour_faces,
                        const std::set<Tag>& blend_faces);

  // Lets the analytic solver make neighbouring surfaces consistent; it records the surfaces it
  // chooses. kStepDone, or kStepPartlyFailed when some call failed.
  int SolveAnalyticSurfaces(const std::vector<Tag>& working_faces,
                            const std::set<Tag>& blend_region_faces,
                            const std::set<Tag>& blend_neighbour_faces,
                            const std::set<Tag>& blend_faces);

  // Puts the recorded surfaces in place. kStepDone or kStepPartlyFailed.
  int ApplySolvedSurfaces(std::vector<Tag>& working_faces, std::set<Tag>& blend_region_faces,
                          std::set<Tag>& replaced_surface_edges);

  // Rebuilds the edge curves of the working faces within the edge tolerance.
  int ImproveEdgeAccuracy(const std::vector<Tag>& working_faces,
                          const std::set<Tag>& blend_region_faces,
                          const std::set<Tag>& replaced_surface_edges);

  // Rebuilds the edges round the blend region, simplifies edge curves on analytic faces, and merges
  // chains of small boundary edges. kStepDone or kStepPartlyFailed.
  int RebuildAndSimplifyEdges(std::vector<Tag>& working_faces, std::set<Tag>& blend_region_faces);

  // Shares geometry and deletes redundant topology among the faces. kStepDone, kStepPartlyFailed,
  // or kStepKernelFailure for a kernel error other than a refusal.
  int MergeRedundantTopology(std::vector<Tag>& working_faces, std::set<Tag>& blend_region_faces,
                             bool include_mesh_faces);

  // Has the kernel reparameterise the free-form surfaces of the faces, in groups. Always kStepDone.
  int ReparameteriseSurfaces(const std::vector<Tag>& working_faces,
                             const std::set<Tag>& blend_region_faces);

  // The target faces without the blends of mesh faces and the faces those rest on. False only when
  // the blends could not be identified; the candidates are then all the target faces.
  bool ExcludeMeshBlendFaces(const std::vector<Tag>& target_faces,
                             std::vector<Tag>& candidate_faces);
  // Records a fitted analytic surface on each mesh face of `faces`, within `tolerance`. False when
  // the fitting failed; nothing is recorded then.
  bool RefitMeshFaces(const std::vector<Tag>& faces, std::set<Tag>& refit_faces, double tolerance);

  // Removes from both the faces that the collected records say are gone since the last call.
  void DropRetiredFaces(std::vector<Tag>& faces, std::set<Tag>& face_set);

  // ---- What the steps read and add to ----

  const OptimiseSettings& settings() const { return settings_; }
  int version() const { return requested_version_; }
  bool VersionFrom(int release) const;
  Tag target_body() const { return target_body_; }
  const Box3& body_box() const { return body_box_; }
  const std::vector<Tag>& target_faces() const { return target_faces_; }
  std::set<Tag>& optimised_faces() { return optimised_faces_; }
  std::set<Tag>& changed_surface_faces() { return changed_surface_faces_; }

 private:
  bool UpgradeOptionsCopy(const QMR_TOPOL_optimise_o_t* options);
  int JournalCall(int n_topols, const QK_TOPOL_t* topols);
  int CheckArguments(int n_topols, const QK_TOPOL_t* topols) const;
  bool CollectTargetFaces(int n_topols, const QK_TOPOL_t* topols);
  void RecordChangedSurfaces();
  // Merges chains of small edges round the laminar loops of the faces. False when a step failed.
  bool MergeBoundaryEdgeChains(const std::vector<Tag>& live_faces);

  std::vector<Tag> target_faces_;
  std::set<Tag> optimised_faces_;
  std::set<Tag> changed_surface_faces_;
  std::set<Tag> optimised_edges_;
  Tag target_body_ = kNullTag;
  std::unique_ptr<QMR_TOPOL_optimise_o_t> options_;
  OptimiseSettings settings_;
  Box3 body_box_{};
  int requested_version_ = 0;
  size_t records_examined_ = 0;
};

// Gives the records of a kernel's tracking to the current operation's collector, and releases it.
void HandOverTracking(QK_TOPOL_track_r_t& tracking);

// Whether every face on the surface is in the set; true for a surface without faces, false when
// they cannot be asked.
bool AllSurfFacesInSet(Tag surface, const std::set<Tag>& faces);

}  // namespace qmr
