/*
 * Narrows a list of estimated surfaces level by level: the survivors of one set of points are
 * fitted to the next and ranked again, and those left at the end face the final checks. The
 * version for many samplers takes them through the levels together, and entry i of its lists
 * belongs to sampler i throughout. FitSamplerToForms builds on the single version and adds the
 * choice of a best fit.
 */
#include "core/simplify/surf_fit/sampled/coarse_to_fine.h"

#include <algorithm>

#include "core/math/sorting.h"
#include "core/simplify/surf_fit/sampled/fit_selection.h"
#include "core/simplify/surf_fit/sampled/initial_candidates.h"
#include "core/simplify/surf_fit/sampled/parallel_fit.h"

namespace qmr {
namespace {

using Fits = std::vector<analytic_su_t>;

Fits ThatPassFinalChecks(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                         const Fits& candidates) {
  Fits passed;
  // A copy, because the check moves a cone's point and sets its radius. The moved cone is what
  // goes into the list.
  for (analytic_su_t fit : candidates) {
    if (PassesFinalChecks(options, sampler, fit)) passed.push_back(fit);
  }
  return passed;
}

// The error is the full thickness of the box, twice the farthest that a point in it can lie from
// the middle plane. The sign of the normal follows the order of the box's axes and says nothing of
// the sense of a face.
analytic_su_t PlaneOf(const BoxShape& flat) {
  return {.error = {flat.sizes[2], flat.sizes[2]},
          .surf_class = QK_CLASS_plane,
          .point = flat.centre,
          .axis = VectorUnit(VectorCross(flat.axes[0], flat.axes[1]))};
}

// The sets of one level, for the samplers that still have candidates. One that fails loses them.
std::vector<const PointSet*> SampleLevel(std::span<QIM_SurfSampler* const> samplers, int level,
                                         std::vector<Fits>& candidates) {
  std::vector<const PointSet*> sets(samplers.size());
  for (size_t i = 0; i < samplers.size(); ++i) {
    // A sampler without candidates is not asked, and its set stays null.
    if (!candidates[i].empty() && !samplers[i]->GetSampleSet(level, sets[i])) candidates[i].clear();
  }
  return sets;
}

}  // namespace

bool FitSamplerCoarseToFine(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                            const OrientedBox& box, Fits& results) {
  results.clear();
  const BoxShape shape(box);
  // A flat box that is not a line goes on, with the plane as its one candidate, and so is sampled
  // here.
  if (shape.IsLine()) return false;
  Fits candidates = MakeInitialCandidates(options, shape);
  // Running out of candidates is no failure: the loop ends, and the answer is true with no
  // results.
  for (int level = 0; level < sampler.CountSampleSets() && !candidates.empty(); ++level) {
    const PointSet* set = nullptr;
    if (!sampler.GetSampleSet(level, set) || !FitAndRankCandidates(options, set, candidates))
      return false;
  }
  results = ThatPassFinalChecks(options, sampler, candidates);
  return true;
}

bool FitSamplersCoarseToFine(const SurfFitOptions& options,
                             std::span<QIM_SurfSampler* const> samplers,
                             std::span<const OrientedBox> boxes, std::vector<Fits>& results) {
  results.clear();
  const std::vector<BoxShape> shapes(boxes.begin(), boxes.end());
  std::vector<Fits> candidates;
  candidates.reserve(shapes.size());
  for (const BoxShape& shape : shapes) {
    // The empty list keeps the indices in step with the samplers.
    candidates.push_back(shape.IsLine() || shape.IsFlat() ? Fits{}
                                                          : MakeInitialCandidates(options, shape));
  }

  const int levels = samplers.empty() ? 0 : samplers.front()->CountSampleSets();
  // Starts true so that the first level is run. Once a level accepts nothing for any sampler, the
  // denser ones are skipped.
  bool any_accepted = true;
  for (int level = 0; level < levels && any_accepted; ++level) {
    const std::vector<const PointSet*> sets = SampleLevel(samplers, level, candidates);
    if (!FitAndRankCandidateSets(options, sets, candidates, any_accepted)) return false;
  }

  for (size_t i = 0; i < samplers.size(); ++i) {
    // A line is flat too, but has no plane of its own, so it ends with an empty list.
    const bool is_plane = shapes[i].IsFlat() && !shapes[i].IsLine();
    results.push_back(is_plane ? Fits{PlaneOf(shapes[i])}
                               : ThatPassFinalChecks(options, *samplers[i], candidates[i]));
  }
  return true;
}

bool FitSamplerToForms(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                       const OrientedBox& box, int& best_index,
                       std::vector<AnalyticSurfForm>& forms, std::vector<double>& errors) {
  best_index = 0;
  forms.clear();
  errors.clear();
  Fits results;
  analytic_su_t best;
  // An index into `results`, which stay in ranking order while the errors are sorted.
  int chosen = 0;
  if (!FitSamplerCoarseToFine(options, sampler, box, results) ||
      !SelectBestFit(options, results, BoxDiagonal(box), best, &chosen)) {
    return false;
  }

  for (const analytic_su_t& fit : results) errors.push_back(fit.error.max_error);
  std::vector<int> order = IndexRange(results.size());
  SortValuesWithTags(errors, order);
  // Only analytic classes pass the final checks, so each has a form.
  for (int index : order) MakeSurfaceForm(results[index], forms.emplace_back(), &box.centre);
  // Finds where the chosen fit went. Errors of 3e-6, 1e-6 and 2e-6 give the order 1, 2, 0, so a
  // choice of 0 becomes a `best_index` of 2.
  best_index = std::ranges::find(order, chosen) - order.begin();
  return true;
}

}  // namespace qmr
