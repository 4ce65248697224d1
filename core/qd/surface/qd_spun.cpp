/*
 * Rebuilds a faulty spun surface from the part of its profile that stops at the spin axis.
 * HealKnots asks for the form of the spin, FindProfileBesideAxis chooses the stretch of profile to
 * keep, and SpinProfilePiece spins that stretch about the same axis. The new surface is checked
 * for faults before the wrapper takes it over.
 */
#include "core/qd/surface/qd_spun.h"

#include <algorithm>
#include <cmath>

#include "core/algo/surface/surface_queries.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom_guard.h"

namespace qmr {

using namespace ToQKApi;

HealResult QD_Spun::HealKnots(double /*tolerance*/) {
  constexpr double kProfileTolerance = 1e-6;
  QK_SPUN_sf_t form;
  Interval kept;
  if (!HasFaultyData() || QK_SPUN_ask(working_tag_, &form) != 0 ||
      !FindProfileBesideAxis(form, kept))
    return kNotHealed;

  // Cleared first, so that a failure below leaves null here and not the surface of an earlier
  // call.
  result_surf_ = kNullTag;
  GeomTagGuard respun(SpinProfilePiece(form, kept, kProfileTolerance));
  if (!respun) return kNotHealed;
  const int n_faults = CountGeomCheckFaults(respun.tag());
  if (n_faults > 0) return kNotHealed;
  result_surf_ = respun.Release();
  // A count below zero gets this far too: the new surface is then reported, but the working one
  // stays as it was.
  if (n_faults == 0) working_tag_ = result_surf_;
  return kHealChanged;
}

bool FindProfileBesideAxis(const QK_SPUN_sf_t& form, Interval& kept) {
  constexpr double kLeastShareBetween = 0.8;
  GeomTagGuard axis;
  Interval range;
  std::vector<double> meetings, on_axis;
  if (CreateLine(form.axis.location, form.axis.axis, axis.out()) != 0 ||
      Curve::AskInterval(form.curve, range) != 0 ||
      Curve::IntersectCurveParams(form.curve, axis.tag(), meetings, on_axis) != 0)
    return false;

  // Over 0 to 10 with a meeting at 3, the distances to the ends are 7 and 3, so 3 to 10 is kept.
  if (meetings.size() == 1) {
    const double t = meetings.front();
    kept = std::abs(t - range.high) <= std::abs(t - range.low) ? Interval(range.low, t)
                                                                : Interval(t, range.high);
    return true;
  }
  if (meetings.size() != 2) return false;
  // Over 0 to 10, meetings at 0.5 and 9 leave a share of 0.85, which is enough. Meetings at 2 and
  // 9 leave 0.7 and answer false, with `kept` already written.
  kept = {std::ranges::min(meetings), std::ranges::max(meetings)};
  return kept.Length() / range.Length() >= kLeastShareBetween;
}

Tag SpinProfilePiece(const QK_SPUN_sf_t& form, const Interval& kept, double tolerance) {
  // The piece of profile is made for this spin alone: when the spin is refused nothing holds it,
  // and it goes rather than lie in the session.
  GeomTagGuard profile;
  Tag surf;
  if (Curve::MakeBCurve(form.curve, kept, tolerance, profile.out()) != 0 || !profile ||
      QK_CURVE_spin(profile.tag(), &form.axis, &surf) != 0)
    return kNullTag;
  // The new surface is built on this curve, so the guard has to let go of it before it goes out of
  // scope.
  profile.Release();
  return surf;
}

}  // namespace qmr
