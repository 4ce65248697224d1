// Analytic surfaces through points of which nothing is known but their oriented box. The box
// suggests some thirty estimates; those that fit the sparsest set of points go on to the next, and
// so on.
#pragma once

#include <span>
#include <vector>

#include "core/math/geometry/oriented_box.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/sampled/sampler.h"
#include "core/simplify/surf_fit/surface_form.h"

namespace qmr {

// The fits that are within the tolerance of the densest set and pass the final checks, simplest
// class first; there may be none. False when the box is a line, or the sampler or a fitting thread
// fails.
bool FitSamplerCoarseToFine(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                            const OrientedBox& box, std::vector<analytic_su_t>& results);

// The same for many samplers at once, with a box and a list of results for each, and as many levels
// as the first has sets. A flat box gives its own plane unsampled. False only when a fitting thread
// fails.
bool FitSamplersCoarseToFine(const SurfFitOptions& options,
                             std::span<QIM_SurfSampler* const> samplers,
                             std::span<const OrientedBox> boxes,
                             std::vector<std::vector<analytic_su_t>>& results);

// The fits of one sampler as forms, with their largest errors, by ascending error. `best_index` is
// the place of the one that SelectBestFit prefers. False when there is none.
bool FitSamplerToForms(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                       const OrientedBox& box, int& best_index,
                       std::vector<AnalyticSurfForm>& forms, std::vector<double>& errors);

}  // namespace qmr
