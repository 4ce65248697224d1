// A fit can match its points and be useless in a model: a huge cylinder through a flat patch, a
// cone that is nearly a cylinder, a torus that is nearly a sphere. These tests tell such fits
// apart.
#pragma once

#include <span>

#include "core/simplify/surf_fit/analytic_fit.h"
#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/sampled/sampler.h"

namespace qmr {

// Whether the radii are below the limit (which is held between 0.01 and the model's size), a cone
// keeps `min_angle` from a cylinder and from a plane, and a torus is not nearly a sphere.
bool IsFitPlausible(const analytic_su_t& fit, double size_limit, double min_angle);

// Chooses among fits in ranking order, for points in a box of that diagonal. A later fit must have
// a clearly better mean error than an earlier, and far better if it is less plausible. False, with
// an empty fit and the index 0, when none will do.
bool SelectBestFit(const SurfFitOptions& options, std::span<const analytic_su_t> results,
                   double diagonal, analytic_su_t& best, int* best_index = nullptr);

// Whether the radii fit in the model and stand out from the error. A cone is first moved from its
// apex to the densest set of the sampler, by ConeReference, and stays so whatever the answer.
bool PassesFinalChecks(const SurfFitOptions& options, QIM_SurfSampler& sampler, analytic_su_t& fit);

}  // namespace qmr
