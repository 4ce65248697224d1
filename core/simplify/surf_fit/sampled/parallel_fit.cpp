#include "core/simplify/surf_fit/sampled/parallel_fit.h"

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "core/frame/protected_frame.h"
#include "core/math/sorting.h"

namespace qmr {
namespace {

constexpr unsigned kMinWorkers = 4;
constexpr unsigned kMaxWorkers = 64;
constexpr int kRunSucceeded = 0;
constexpr int kRunFailed = 1;

// Radii that differ by less than this many errors may as well be equal.
constexpr double kEqualRadiiErrors = 2;

// Two fits of a class whose errors are within this ratio have found the same surface.
constexpr double kSameFitRatio = 1.001;

constexpr QK_CLASS_t kSimplestFirst[] = {QK_CLASS_plane, QK_CLASS_cyl, QK_CLASS_sphere,
                                         QK_CLASS_torus, QK_CLASS_cone};

using WorkerResults = std::optional<std::vector<analytic_su_t>>;

int CountWorkers(size_t tasks) {
  return std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), kMinWorkers, kMaxWorkers),
                          tasks);
}

// The whole life of a thread. An exception or a processor fault ends here, in its own frame. The
// results are held outside that frame: a processor fault leaves it without unwinding.
WorkerResults RunWorker(const std::vector<FitTask>& tasks, int first, int stride) {
  std::vector<analytic_su_t> results;
  if (!RunContainedTask([&] { FitTaskWorker(tasks, first, stride, results); })) return std::nullopt;
  return results;
}

// A result carries only what its fit determines: nothing else of its start comes with it.
analytic_su_t OnlyWhatWasFitted(const analytic_su_t& fit) {
  analytic_su_t result;
  if (fit.IsEmpty()) return result;
  result.error = fit.error;
  result.surf_class = fit.surf_class;
  result.point = fit.point;
  if (fit.surf_class != QK_CLASS_sphere) result.axis = fit.axis;
  if (fit.surf_class != QK_CLASS_plane && fit.surf_class != QK_CLASS_cone)
    result.radius = fit.radius;
  if (fit.surf_class == QK_CLASS_torus) result.major_radius = fit.major_radius;
  if (fit.surf_class == QK_CLASS_cone) result.half_angle = fit.half_angle;
  return result;
}

double RankKey(const analytic_su_t& fit) {
  const auto place = std::ranges::find(kSimplestFirst, fit.surf_class);
  const double penalty = place == std::end(kSimplestFirst) ? kUnfitted : place - kSimplestFirst;
  return penalty + fit.error.max_error;
}

// Failed fits rank last; `stop_at_failed` ends the walk at the first of them.
std::vector<analytic_su_t> AcceptInRankOrder(std::span<const analytic_su_t> results,
                                             double tolerance, bool stop_at_failed) {
  std::vector<double> keys;
  for (const analytic_su_t& fit : results) keys.push_back(RankKey(fit));
  std::vector<int> order = IndexRange(results.size());
  SortValuesWithTags(keys, order);

  std::vector<analytic_su_t> accepted;
  for (int index : order) {
    const analytic_su_t& fit = results[index];
    if (stop_at_failed && fit.IsEmpty()) break;
    const bool repeats_last =
        !accepted.empty() && fit.surf_class == accepted.back().surf_class &&
        fit.error.max_error <= kSameFitRatio * accepted.back().error.max_error;
    if (fit.IsWithin(tolerance) && !repeats_last) accepted.push_back(fit);
  }
  return accepted;
}

}  // namespace

analytic_su_t FitTaskToAnalytic(const FitTask& task) {
  const analytic_su_t refined = RefineFit(*task.points, task.initial);
  const analytic_su_t horn = RefitWithEqualRadii(*task.points, refined, kEqualRadiiErrors);
  return OnlyWhatWasFitted(horn.IsEmpty() ? refined : horn);
}

void FitTaskWorker(const std::vector<FitTask>& tasks, int first, int stride,
                   std::vector<analytic_su_t>& results) {
  results.clear();
  results.reserve((tasks.size() + stride - 1) / stride);
  for (size_t i = first; i < tasks.size(); i += stride)
    results.push_back(FitTaskToAnalytic(tasks[i]));
}

int RunFitTasksParallel(const std::vector<FitTask>& tasks, std::vector<analytic_su_t>& results) {
  // A future waits for its thread when it is destroyed, so no way out leaves one running.
  const int n_workers = CountWorkers(tasks.size());
  std::vector<std::future<WorkerResults>> workers;
  workers.reserve(n_workers);
  for (int i = 0; i < n_workers; ++i)
    workers.push_back(std::async(std::launch::async, RunWorker, tasks, i, n_workers));

  results.clear();
  results.reserve(tasks.size());
  try {
    std::vector<std::vector<analytic_su_t>> shares;
    for (auto& worker : workers) {
      WorkerResults share = worker.get();
      if (!share) return kRunFailed;
      shares.push_back(std::move(*share));
    }
    for (size_t task = 0; task < tasks.size(); ++task)
      results.push_back(shares[task % n_workers][task / n_workers]);
  } catch (...) {
    RethrowIfJump();
    return kRunFailed;
  }
  return kRunSucceeded;
}

namespace {

bool FitAndRank(const SurfFitOptions& options, std::span<const PointSet* const> sets,
                std::span<std::vector<analytic_su_t>> candidates, bool stop_at_failed,
                bool& any_accepted) {
  std::vector<FitTask> tasks;
  for (size_t i = 0; i < sets.size(); ++i) {
    for (const analytic_su_t& candidate : candidates[i]) tasks.push_back({sets[i], candidate});
  }
  any_accepted = false;
  std::vector<analytic_su_t> results;
  if (RunFitTasksParallel(tasks, results) != kRunSucceeded) return false;

  std::span<const analytic_su_t> rest = results;
  for (std::vector<analytic_su_t>& list : candidates) {
    const size_t count = list.size();
    list = AcceptInRankOrder(rest.first(count), options.tolerance, stop_at_failed);
    rest = rest.subspan(count);
    any_accepted |= !list.empty();
  }
  return true;
}

}  // namespace

bool FitAndRankCandidateSets(const SurfFitOptions& options, std::span<const PointSet* const> sets,
                             std::span<std::vector<analytic_su_t>> candidates, bool& any_accepted) {
  return FitAndRank(options, sets, candidates, true, any_accepted);
}

bool FitAndRankCandidates(const SurfFitOptions& options, const PointSet* set,
                          std::vector<analytic_su_t>& candidates) {
  bool any_accepted = false;
  return FitAndRank(options, {&set, 1}, {&candidates, 1}, false, any_accepted);
}

}  // namespace qmr
