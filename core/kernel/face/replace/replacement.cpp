/*
 * Makes one surface replacement in the kernel and settles what becomes of it. The constructor sets
 * versioned options, fits the boundary data to mesh borders and calls the kernel under a mark;
 * Finish then keeps or rolls back the change, and the destructor puts the caller's sections back.
 * The two free functions build the options, and take curves out again before another try.
 */
#include "core/kernel/face/replace/replacement.h"

#include "core/frame/feature_groups.h"
#include "core/frame/versioned_options.h"
#include "qk/classes.h"

namespace qmr::ToQKApi::Face {

Replacement::Replacement(std::span<const Tag> faces, std::span<const Tag> surfs,
                         std::span<const QK_LOGICAL_t> senses, double tolerance,
                         QKReplaceSurfsOptions& options)
    : faces_(faces),
      options_(options),
      given_edges_(options.edge_data),
      given_vertices_(options.vertex_data) {
  // The sections were saved in the initialiser list, before this or the adjustment can change
  // them.
  SetVersionedReplaceSurfsOptions(options);
  const QKReplaceSurfsOptions adjusted = AdjustedToMeshBorder(surfs, tolerance);
  code_ = QK_FACE_replace_surfs_3(Count(faces), faces.data(), surfs.data(), senses.data(),
                                  tolerance, &adjusted, &tracking_, &result_);
  // Only now, since a constructor that throws has no destructor to put them back.
  options = adjusted;
}

Replacement::~Replacement() {
  options_.edge_data = given_edges_;
  options_.vertex_data = given_vertices_;
}

QKReplaceSurfsOptions Replacement::AdjustedToMeshBorder(std::span<const Tag> surfs,
                                                        double tolerance) {
  QKReplaceSurfsOptions adjusted = options_;
  if (!AdjustMeshBorderTolerances(faces_, surfs, options_, tolerance, border_edges_,
                                  border_vertices_))
    return adjusted;
  // From behaviour 33.1 an empty border section replaces the one that came in; before that, the
  // one that came in stays.
  const bool empty_clears = BehaviourFrom(33, 1);
  const bool has_edges = !border_edges_.edges.empty();
  if (has_edges || empty_clears)
    adjusted.edge_data =
        border_edges_.View(has_edges ? QK_edge_curves_guide : QK_edge_curves_as_given);
  if (!border_vertices_.vertices.empty() || empty_clears)
    adjusted.vertex_data = border_vertices_.View();
  return adjusted;
}

bool Replacement::MayRetryLeniently() const {
  // ReplaceSurfs sets `rebuild` to lenient for its retry, so the test for normal also keeps that
  // retry from asking for another.
  return LeftFaultyFaces() && options_.rebuild == QK_replace_edges_normal && !BehaviourFrom(32, 0);
}

int Replacement::Finish(int outcome, bool accept_partial) {
  // The roll-back needs the mark, so it comes before the release.
  if (!ChangeStays(outcome, accept_partial)) RollBack();
  mark_.Release();
  if (outcome == QK_ERROR_none) TellCollector();
  return outcome;
}

void Replacement::TellCollector() const {
  FeatureGroupCollector& collector = CurrentFeatureGroupCollector();
  if (collector.CollectsTopology() && tracking_.n_track_records > 0)
    collector.AddKernelTrackRecords(tracking_);
  if (!collector.CollectsGeometry()) return;
  for (Tag face : faces_)
    collector.Add(FeatureGroupRecord::OneToOne(kKindNewGeometry, face, QK_CLASS_face, face));
}

QKReplaceSurfsOptions OptionsFor(const EdgeSection& edges, const VertexSection& vertices,
                                 bool merge_faces, bool check_face_face) {
  QKReplaceSurfsOptions options = QK_FACE_replace_surfs_o_default();
  options.edge_data = edges.View(QK_edge_curves_guide);
  options.vertex_data = vertices.View();
  if (merge_faces) options.merge = QK_replace_merge_yes;
  if (check_face_face) options.check_face_face = QK_check_face_face_yes;
  return options;
}

bool WithdrawCurves(int outcome, EdgeSection& edges, QKReplaceSurfsOptions& options) {
  // Only positive codes count, so success and kFaultyFaces (-2) leave the curves in.
  if (!IsKernelCode(outcome) || outcome == QK_ERROR_internal || edges.edges.empty()) return false;
  // The edges and their tolerances stay listed; only the curves become null, in step with the
  // other arrays.
  std::ranges::fill(edges.curves, kNullTag);
  options.edge_data = edges.View(QK_edge_curves_as_given);
  return true;
}

}  // namespace qmr::ToQKApi::Face
