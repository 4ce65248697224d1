/*
 * Judges fits by their shape as well as by their error. To choose among several, SelectBestFit
 * weights each by the plausibility of its radii and angle, and goes once through the list with a
 * holder that later fits may displace. PassesFinalChecks is a separate test of a single fit, which
 * compares radii with the fit's own error. It also gives a cone its reference point and radius, so
 * it should come before the selection, which reads that radius.
 */
#include "core/simplify/surf_fit/sampled/fit_selection.h"

#include <algorithm>

#include "core/simplify/surf_fit/cone_reference.h"

namespace qmr {
namespace {

constexpr double kMinSizeLimit = 0.01;
// Major radius over tube radius. A tube of 10 with a major radius of 0.4 gives 0.04 and is
// refused; a major radius of 1 gives 0.1 and is kept.
constexpr double kMinTorusRadiusRatio = 0.05;
// 0.09 degrees, so the final checks let through much narrower cones than the limits below.
constexpr double kMinConeAngle = kPi / 2000;

// Limits on the radii, in diagonals of the points' box, and on the angle of a cone.
struct Limits {
  double diagonals, min_angle;
};
constexpr Limits kStrictLimits{20, 0.0436332313};   // 2.5 degrees
constexpr Limits kLooseLimits{200, 0.01745329252};  // 1 degree

// What a mean error is multiplied by, for a fit within those limits, within neither, and for none.
constexpr double kStrictWeight = 1;
constexpr double kLooseWeight = 10;
constexpr double kImplausibleWeight = 100;
constexpr double kNoFitWeight = 1000;

// By how much a challenger must win: as a length within a class, else as a share of the holder's
// error.
constexpr double kSameClassMargin = 0.01;
constexpr double kPlausibleMarginShare = 0.1;
constexpr double kDoubtfulMarginShare = 0.01;

struct WeightedFit {
  analytic_su_t fit;
  double weight = kNoFitWeight;
};

// The strict limits lie inside the loose ones, so they are tried first. For a diagonal of 0.5,
// they allow radii below 10 and the loose ones radii below 100, if the model's size is no smaller.
WeightedFit Weighted(const analytic_su_t& fit, double diagonal) {
  const auto within = [&](const Limits& limits) {
    return IsFitPlausible(fit, limits.diagonals * diagonal, limits.min_angle);
  };
  return {fit, within(kStrictLimits)  ? kStrictWeight
               : within(kLooseLimits) ? kLooseWeight
                                      : kImplausibleWeight};
}

bool Displaces(const SurfFitOptions& options, const WeightedFit& challenger,
               const WeightedFit& holder) {
  const bool plausible = challenger.weight == kStrictWeight;
  const double held_error = holder.fit.error.mean_error;
  // Before 32.1.1 a plausible challenger met the holder's bare error. Take a holder of weight 10
  // and error 1e-4, and a plausible challenger of another class with error 5e-4: it now wins, as
  // 1e-3 exceeds 5e-4 by more than the margin, but then it lost.
  const double held_weight = plausible && !options.From(32, 1, 1) ? kStrictWeight : holder.weight;
  const double share = plausible ? kPlausibleMarginShare : kDoubtfulMarginShare;
  // Within a class the margin is a length, so a plausible cylinder with a mean error of 0.001
  // keeps its place against any later plausible one that is not exact.
  const double margin = plausible && challenger.fit.surf_class == holder.fit.surf_class
                            ? kSameClassMargin
                            : std::max(kLinearResolution, share * held_error);
  return held_weight * held_error - challenger.weight * challenger.fit.error.mean_error > margin;
}

bool IsProperCone(double half_angle, double min_angle) {
  return min_angle < half_angle && half_angle < kHalfPi - min_angle;
}

bool PlaceAndCheckCone(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                       analytic_su_t& cone) {
  const PointSet* densest = nullptr;
  double far_radius = 0;
  // The order matters: the angle is checked before any points are fetched, and ConeReference must
  // have set both radii before they are compared. It overwrites the point it is given, so the cone
  // must still be at its apex here.
  return IsProperCone(cone.half_angle, kMinConeAngle) &&
         sampler.GetSampleSet(sampler.CountSampleSets() - 1, densest) &&
         ConeReference(*densest, cone.point, cone.axis, cone.half_angle, options.version,
                       cone.point, cone.radius, &far_radius) &&
         cone.radius < kModelSize &&
         (cone.radius + far_radius) / 2 > kRadiusPerError * cone.error.max_error;
}

}  // namespace

bool IsFitPlausible(const analytic_su_t& fit, double size_limit, double min_angle) {
  const double limit = std::clamp(size_limit, kMinSizeLimit, kModelSize);
  // A torus may have a negative major radius, so its size is what counts.
  const double major_radius = std::abs(fit.major_radius);
  switch (fit.surf_class) {
    case QK_CLASS_plane:
      return true;
    case QK_CLASS_cyl:
    case QK_CLASS_sphere:
      return fit.radius < limit;
    case QK_CLASS_cone:
      return fit.radius < limit && IsProperCone(fit.half_angle, min_angle);
    case QK_CLASS_torus:
      return fit.radius < limit && major_radius < limit &&
             major_radius / fit.radius > kMinTorusRadiusRatio;
    default:
      return false;
  }
}

bool SelectBestFit(const SurfFitOptions& options, std::span<const analytic_su_t> results,
                   double diagonal, analytic_su_t& best, int* best_index) {
  // Starts with an empty fit, which is what the caller gets if nothing displaces it.
  WeightedFit holder;
  int index = 0;
  for (int i = 0; i < std::ssize(results); ++i) {
    const WeightedFit challenger = Weighted(results[i], diagonal);
    // An exact and plausible fit wins without a margin and ends the search, so the first such fit
    // in ranking order is taken even if a later one is closer.
    const bool exact =
        challenger.weight == kStrictWeight && challenger.fit.error.max_error < kExactFitError;
    if (!exact && !Displaces(options, challenger, holder)) continue;
    holder = challenger;
    index = i;
    if (exact) break;
  }
  best = holder.fit;
  if (best_index) *best_index = index;
  return !best.IsEmpty();
}

bool PassesFinalChecks(const SurfFitOptions& options, QIM_SurfSampler& sampler,
                       analytic_su_t& fit) {
  // With a largest error of 0.001, a radius must be more than 0.02.
  const auto is_sound = [&](double radius) {
    return kRadiusPerError * fit.error.max_error < radius && radius < kModelSize;
  };
  switch (fit.surf_class) {
    case QK_CLASS_plane:
      return true;
    case QK_CLASS_cyl:
    case QK_CLASS_sphere:
      return is_sound(fit.radius);
    case QK_CLASS_torus:
      return is_sound(fit.radius) && is_sound(std::abs(fit.major_radius));
    case QK_CLASS_cone:
      return PlaceAndCheckCone(options, sampler, fit);
    default:
      return false;
  }
}

}  // namespace qmr
