// The analytic solver's part in the optimisation: when it runs, on which faces and in which order.
#include <algorithm>

#include "core/frame/version.h"
#include "core/math/box.h"
#include "core/optimise/topol_optimise.h"
#include "core/solver/evaluators/evaluator_runs.h"
#include "core/solver/graph/solver_graph.h"
#include "core/solver/grouping/surface_grouping.h"
#include "core/solver/relations/relation.h"
#include "core/solver/snapping/surface_snapping.h"

namespace qmr {

namespace {

// From 15.1 the groups, the three evaluators and Solve run; before it the legacy grouping, the two
// snapping passes and SolveLegacy do.
constexpr int kGraphSolverRelease = Release(15, 1);
constexpr int kWorkingFacesOnlyRelease = Release(16, 0);
// From 16.1 the groups of the working faces copy their representatives, but only while geometry is
// not being merged.
constexpr int kExactOnlyRelease = Release(16, 1);

// The solver's angular tolerance is the angle that the fit tolerance makes at this size at most.
constexpr double kLargestSolverSize = 1.0;

// The list keeps its order and the set follows in ascending tag order. Nothing is filtered, so a
// face in both comes out twice: {7, 3} with {3, 5} gives 7, 3, 3, 5.
std::vector<Tag> Joined(const std::vector<Tag>& list, const std::set<Tag>& set) {
  std::vector<Tag> joined = list;
  joined.insert(joined.end(), set.begin(), set.end());
  return joined;
}

}  // namespace

int QIM_TopolOptimise::SolveAnalyticSurfaces(const std::vector<Tag>& working_faces,
                                             const std::set<Tag>& blend_region_faces,
                                             const std::set<Tag>& blend_neighbour_faces,
                                             const std::set<Tag>& blend_faces) {
  const int version = requested_version_;
  const bool edges = settings_.improve_edge_accuracy;
  const bool merge_geometry = settings_.merge_geometry;
  std::set<Tag> changed;
  const std::set<Tag> nothing_left_out;
  const std::vector<Tag> region(blend_region_faces.begin(), blend_region_faces.end());
  bool succeeded = true;
  // The step is an argument, so it has already run when its result is counted: a failure is
  // remembered but does not stop the later steps.
  const auto count = [&](bool result) { succeeded = succeeded && result; };

  if (VersionFrom(kGraphSolverRelease)) {
    if (edges || merge_geometry) {
      // The size is capped, not scaled: a body with a diagonal of 0.2 passes 0.2, one of 50 passes
      // 1.0. The tolerances are set before the groups are built.
      SetSolverTolerances(settings_.surface_fit_tolerance,
                          std::min(kLargestSolverSize, BoxDiagonal(body_box_)));
      const bool copy_representatives = !merge_geometry && VersionFrom(kExactOnlyRelease);
      count(BuildAnalyticSurfaceGroups(version, working_faces, blend_faces, changed, &body_box_,
                                       false, copy_representatives));
      count(BuildAnalyticSurfaceGroups(version, region, nothing_left_out, changed, &body_box_, true,
                                       false));
    }
    // Without edge accuracy the step ends with the grouping. When merging is off too, no group was
    // built and the result is kStepDone.
    if (!edges) return succeeded ? kStepDone : kStepPartlyFailed;
    const std::vector<Tag> evaluated = VersionFrom(kWorkingFacesOnlyRelease)
                                           ? working_faces
                                           : Joined(working_faces, blend_region_faces);
    count(RunNormalEvaluator(version, evaluated, blend_neighbour_faces, blend_faces, changed));
    count(RunLocationEvaluator(version, evaluated, blend_neighbour_faces, blend_faces, changed));
    count(RunScaleEvaluator(version, evaluated, blend_neighbour_faces, blend_faces, changed));
    AnalyticSolver solver(working_faces, blend_faces, blend_region_faces, version);
    count(solver.Solve());
  } else {
    if (edges || merge_geometry) {
      SetSolverTolerances(settings_.surface_fit_tolerance, 0);
      count(BuildAnalyticSurfaceGroupsLegacy(version, working_faces, blend_faces, changed, !edges));
      count(BuildAnalyticSurfaceGroupsLegacy(version, region, nothing_left_out, changed, true));
    }
    if (!edges) return succeeded ? kStepDone : kStepPartlyFailed;
    count(SnapFaceDirections(version, working_faces, blend_faces, changed));
    count(SnapFaceSizes(version, working_faces, blend_faces, changed));
    AnalyticSolver solver(working_faces, blend_faces, blend_region_faces, version);
    // SolveLegacy answers with a code where zero is success, so it is turned into the bool that
    // count expects.
    count(solver.SolveLegacy() == 0);
  }
  return succeeded ? kStepDone : kStepPartlyFailed;
}

}  // namespace qmr
