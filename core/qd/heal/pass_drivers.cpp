#include "core/qd/heal/pass_drivers.h"

#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/surface/qd_bsurf.h"
#include "qmr/error.h"

namespace qmr {
namespace {

// Runs the passes over one wrapper, and keeps count of what they answer.
class PassDriver {
 public:
  PassDriver(QD_Geom& geom, const HealChoices& choices) : geom_(geom), choices_(choices) {}

  // The arguments are the three passes that differ from class to class.
  int Run(const auto& heal_closure, const auto& remove_kinks, const auto& make_periodic) {
    Note(Rebuilt(heal_closure()));
    if (choices_.remove_discontinuity && !data_lost_) {
      // A second run that finds nothing more to do leaves the change of the first standing.
      const HealResult first = Rebuilt(remove_kinks());
      Note(first);
      if (first == kHealChanged && geom_.HasFaults()) Note(Rebuilt(remove_kinks()));
    }
    // A pass may have edited the data without saying so.
    geom_.Rebuild();
    if (choices_.remove_self_intersections && !data_lost_)
      Note(Rebuilt(geom_.HealSelfIntersection(choices_.tolerance)));
    if (!data_lost_) {
      if (choices_.make_periodic) Note(make_periodic());
      Note(geom_.HealByApproximation(choices_.tolerance));
      Note(geom_.HealKnots(choices_.tolerance));
    }
    if (any_healed_ && !data_lost_) return QMR_ERROR_no_errors;
    return any_failed_ ? QMR_ERROR_geom_heal_failure : QMR_ERROR_valid_geom;
  }

 private:
  // A change that the kernel will not make geometry of is undone.
  HealResult Rebuilt(HealResult result) {
    if (result != kHealChanged || geom_.Rebuild()) return result;
    data_lost_ = !geom_.LoadData();
    return kNotHealed;
  }

  void Note(HealResult result) {
    any_healed_ |= result == kHealChanged || result == kDiscontinuitiesLeft;
    any_failed_ |= result == kNotHealed;
  }

  QD_Geom& geom_;
  const HealChoices& choices_;
  bool any_healed_ = false, any_failed_ = false, data_lost_ = false;
};

}  // namespace

int HealBCurveGeom(QD_BCurve& curve, const HealChoices& choices) {
  const double angle = choices.angular_tolerance, tolerance = choices.tolerance;
  return PassDriver(curve, choices)
      .Run([&] { return curve.HealClosure(angle, tolerance); },
           [&] { return curve.RemoveSmallKinks(angle, tolerance); },
           [&] { return curve.MakePeriodic(tolerance); });
}

int HealSPCurveGeom(QD_SPCurve& curve, const HealChoices& choices) {
  return PassDriver(curve, choices)
      .Run([] { return kNothingToHeal; },
           [&] { return curve.SmoothG1Corners(choices.angular_tolerance); },
           [&] { return curve.MakeDataPeriodic(), kNothingToHeal; });
}

int HealBSurfGeom(QD_BSurf& surf, const HealChoices& choices) {
  const double angle = choices.angular_tolerance, tolerance = choices.tolerance;
  return PassDriver(surf, choices)
      .Run([&] { return surf.HealBSurfData(angle, tolerance, /*force=*/false); },
           [&] { return surf.RemoveSmallKinks(angle, tolerance); },
           [&] { return surf.MakePeriodic(tolerance); });
}

}  // namespace qmr
