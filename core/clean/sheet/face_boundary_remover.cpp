/*
 * Closes the gaps in the boundary loops of one body, then optimises the precision of the vertices
 * that the closing moved. The constructors only store the body's tag and the tolerances.
 * CloseLoopGaps passes the loops one by one to the kernel and, when faces are to be collected,
 * enters theirs in the set that CleanReportEntitySet gives, so that news of the change travels
 * through shared state and not through the return value.
 */
#include "core/clean/sheet/face_boundary_remover.h"

#include "core/clean/cleaner/clean_report.h"
#include "core/frame/not_built_yet.h"
#include "core/kernel/body.h"
#include "core/kernel/loop.h"
#include "core/kernel/memory.h"
#include "core/kernel/vertex.h"
#include "qk/refit.h"

namespace qmr {

namespace {

constexpr double kAngularToleranceOfHairPins = 1e-5;
constexpr double kLeftGap = 1e-6;

}  // namespace

FaceBoundaryFeatureRemover::FaceBoundaryFeatureRemover(Tag body, double tolerance,
                                                       bool use_repair_tolerance,
                                                       double repair_tolerance,
                                                       double angular_tolerance, double min_length,
                                                       double spike_tolerance, bool collect_faces)
    : collect_faces_(collect_faces),
      body_(body),
      tolerance_(tolerance),
      use_repair_tolerance_(use_repair_tolerance),
      repair_tolerance_(repair_tolerance),
      angular_tolerance_(angular_tolerance),
      min_length_(min_length),
      spike_tolerance_(spike_tolerance) {}

// One tolerance serves for four here: 0.001 becomes the general tolerance, the repair tolerance,
// the least length and the spike tolerance, with use of the repair tolerance switched off.
FaceBoundaryFeatureRemover::FaceBoundaryFeatureRemover(Tag body, double tolerance,
                                                       bool collect_faces)
    : FaceBoundaryFeatureRemover(body, tolerance, false, tolerance, kAngularToleranceOfHairPins,
                                 tolerance, tolerance, collect_faces) {}

bool FaceBoundaryFeatureRemover::CloseLoopGaps() {
  std::vector<Tag> loops;
  ToQKApi::Body::AskLoops(body_, loops);
  QK_LOOP_close_gaps_o_t options = QK_LOOP_close_gaps_o_default();
  options.vertices = QK_close_gaps_move_vertices;
  options.method = QK_close_gaps_trim;
  // The kernel works to this fixed gap; tolerance_ comes in later, for the vertices that were
  // moved.
  options.tolerance = kLeftGap;
  options.update = QK_close_gaps_update_default;
  for (Tag loop : loops) {
    KernelArray<Tag> moved;
    // A loop the kernel refuses is passed over and the rest still get their turn, so the result is
    // true either way.
    if (QK_LOOP_close_gaps(loop, &options, moved.count_out(), moved.out()) != QK_ERROR_none)
      continue;
    int fins = 0;
    // A loop of one or two fins keeps what the kernel did to it, but its vertices and its face get
    // no further treatment.
    if (ToQKApi::Loop::CountFins(loop, fins) != 0 || fins <= 2) continue;
    for (Tag vertex : moved) ToQKApi::Vertex::OptimisePrecisionTo(vertex, tolerance_, false, false);
    Tag face = kNullTag;
    if (collect_faces_ && ToQKApi::Loop::AskFace(loop, face) == 0 && face != kNullTag)
      CleanReportEntitySet().insert(face);
  }
  return true;
}

bool FaceBoundaryFeatureRemover::RemoveSmallFeatures() {
  NotBuiltYet("FaceBoundaryFeatureRemover::RemoveSmallFeatures");
}
bool FaceBoundaryFeatureRemover::RemoveLoopSpikes() {
  NotBuiltYet("FaceBoundaryFeatureRemover::RemoveLoopSpikes");
}
void FaceBoundaryFeatureRemover::RemoveEdgeSpikes() {
  NotBuiltYet("FaceBoundaryFeatureRemover::RemoveEdgeSpikes");
}
bool FaceBoundaryFeatureRemover::RemoveHairPin(Tag) {
  NotBuiltYet("FaceBoundaryFeatureRemover::RemoveHairPin");
}

}  // namespace qmr
