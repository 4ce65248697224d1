// Many least-squares fits at once. These are the library's only threads. They never call the kernel
// and share only the points, which they read; so the results do not depend on how many there are.
#pragma once

#include <span>
#include <vector>

#include "core/simplify/surf_fit/analytic_fit.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/sampled/sampler.h"

namespace qmr {

namespace QIM_SurfSimplifier {

struct FitTask {
  const PointSet* points;  // Not owned, and not to change until the run is over.
  analytic_su_t initial;
};

}  // namespace QIM_SurfSimplifier

using QIM_SurfSimplifier::FitTask;

// RefineFit, but a torus whose radii cannot be told apart gets equal ones.
analytic_su_t FitTaskToAnalytic(const FitTask& task);

// The results of every `stride`-th task from `first`, in place of what `results` held.
void FitTaskWorker(const std::vector<FitTask>& tasks, int first, int stride,
                   std::vector<analytic_su_t>& results);

// One result for each task, in their order. Returns 0, or 1 when a task threw or faulted; either
// way every thread has ended. Throws when a thread cannot be started.
int RunFitTasksParallel(const std::vector<FitTask>& tasks, std::vector<analytic_su_t>& results);

// Fits each list of candidates to its set, which may be null if the list is empty. The list becomes
// the results that are within the tolerance: planes, cylinders, spheres, tori and cones in that
// order, each best first and without near-duplicates. False, with the lists unchanged, when the run
// fails.
bool FitAndRankCandidateSets(const SurfFitOptions& options, std::span<const PointSet* const> sets,
                             std::span<std::vector<analytic_su_t>> candidates, bool& any_accepted);
bool FitAndRankCandidates(const SurfFitOptions& options, const PointSet* set,
                          std::vector<analytic_su_t>& candidates);

}  // namespace qmr
