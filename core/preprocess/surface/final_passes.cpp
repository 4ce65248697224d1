// The last tries of the surface stage, for the faces that refused their new surfaces: small
// features round them are removed, discontinuous faces are split and each side refitted, and the
// fallback tolerance is tried.
#include <algorithm>
#include <cmath>

#include "core/features/entities/driver.h"
#include "core/features/entities/small_entity_remover.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/face.h"
#include "core/kernel/vertex.h"
#include "core/math/resolution.h"
#include "core/preprocess/surface/surface_stage.h"

namespace qmr {

namespace {

// From this release a fallback retry that fails undoes its feature removal too.
constexpr int kMarkedFallback = Release(33, 0, 8);
constexpr double kNoFallback = kLinearResolution;

// Everything small but gashes, at the one tolerance; the rest as the defaults have it.
QMR_BODY_remove_small_entity_o_t SmallFeatureOptions(double tolerance) {
  QMR_BODY_remove_small_entity_o_t options = QMR_BODY_remove_small_entity_o_default();
  options.spike_tolerance = options.min_length = options.face_size = options.sliver_tolerance =
      options.edge_pinch_tolerance = tolerance;
  options.remove_spikes = options.remove_small_edges = options.remove_small_faces =
      options.remove_sliver_faces = options.remove_edge_pinches = QK_LOGICAL_true;
  options.remove_gashes = QK_LOGICAL_false;
  options.heal_wound = QMR_EDGE_heal_wound_no;
  return options;
}

}  // namespace

bool QIM_PreProcessSurfaces::RemoveSmallFeatures(double tolerance, const QIM_SurfConversion* item) {
  if (!item && items_.empty()) return false;
  std::vector<Tag> faces;
  if (item) {
    faces = item->faces();
  } else {
    for (const auto& each : items_)
      faces.insert(faces.end(), each->faces().begin(), each->faces().end());
  }
  // What keeps a face from its new surface may lie on a neighbour, such as a short edge at one of
  // its corners, so the search takes in every face at the vertices of those concerned (and those
  // themselves, which may have none).
  std::set<Tag> vertices, around(faces.begin(), faces.end());
  ToQKApi::Face::AskVertexSetOfFaceList(faces, vertices);
  for (Tag vertex : vertices) {
    std::vector<Tag> at_vertex;
    if (ToQKApi::Vertex::AskFaces(vertex, at_vertex) == 0)
      around.insert(at_vertex.begin(), at_vertex.end());
  }
  if (around.empty()) return false;
  const QMR_BODY_remove_small_entity_o_t options = SmallFeatureOptions(tolerance);
  SmallEntityRemover remover(std::vector<Tag>(around.begin(), around.end()), &options, version_);
  RemoveSmallEntities(remover);
  return !remover.AskSpikeResults().empty() || !remover.AskEdgeChainResults().empty() ||
         !remover.AskSmallFaceResults().empty() || !remover.AskSliverFaceResults().empty();
}

int QIM_PreProcessSurfaces::FinalPasses() {
  if (items_.empty()) return 0;
  int answer = 0;
  const double cleanup = 2 * std::max(spline_conversion_ ? spline_conversion_->tolerance : 0.0,
                                      ensure_continuity_ ? ensure_continuity_->tolerance : 0.0);
  if (RemoveSmallFeatures(cleanup, nullptr)) answer = ReplaceEach();

  if (!items_.empty() && ensure_continuity_ && ensure_continuity_->split_last == QK_LOGICAL_true) {
    items_.remove_if([](const auto& item) {
      return item->SplitAtDiscontinuities() == 0 && item->faces().empty();
    });
  }

  const double fallback = fallback_tolerance_;
  if (std::abs(fallback) < kNoFallback || items_.empty()) return answer;
  const bool use_marks = VersionAtLeast(version_, kMarkedFallback);
  items_.remove_if([&](const auto& item) {
    item->SetTolerance((fallback + item->tolerance()) * 0.5);
    if (item->ReplaceOnFaces() == 0 && item->faces().empty()) return true;
    item->SetTolerance(0.0);
    return false;
  });
  if (items_.empty()) return 0;
  if (!use_marks) RemoveSmallFeatures(fallback, nullptr);
  return ReplaceEachWithCleanup(fallback, /*averaged=*/false, use_marks);
}

int QIM_PreProcessSurfaces::ReplaceEachWithCleanup(double tolerance, bool averaged,
                                                   bool use_marks) {
  items_.remove_if([&](const auto& item) {
    item->SetTolerance(averaged ? (tolerance + item->tolerance()) * 0.5 : tolerance);
    ScopedMark mark(ScopedMark::Options{.wanted = use_marks});
    QIM_SurfConversion::State before = item->SaveState();
    if (use_marks) RemoveSmallFeatures(item->tolerance(), item.get());
    if (item->ReplaceOnFaces() == 0 && item->faces().empty()) {
      mark.Keep();
      return true;
    }
    // The feature removal goes with the failed retry.
    if (use_marks && mark.RollBack()) item->RestoreState(std::move(before));
    mark.Keep();
    item->SetTolerance(0.0);
    return false;
  });
  return 0;
}

}  // namespace qmr
