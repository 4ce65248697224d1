// The heal passes of a B-curve, but for that of self-intersections.
#include <algorithm>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/spline/periodic_levels.h"
#include "core/qd/spline/positive_weights.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// How the two ends of a curve meet.
struct Seam {
  bool periodic, closed;
  Interval range;
  Vector3 start, start_derivative, end, end_derivative;

  // The order matters: AskEnds evaluates at the limits of the range that AskFlags fills in. The
  // members are not set until these calls succeed.
  bool Ask(Tag curve) { return AskFlags(curve) && AskEnds(curve); }
  bool AskFlags(Tag curve) {
    return Curve::AskParamFlags(curve, range, periodic, closed) == QK_ERROR_none;
  }
  // Of the range that AskFlags found.
  bool AskEnds(Tag curve) {
    return Curve::EvalWithDerivative(curve, range.low, start, start_derivative) == QK_ERROR_none &&
           Curve::EvalWithDerivative(curve, range.high, end, end_derivative) == QK_ERROR_none;
  }
};

// The kernel's approximation, or else a fit, or else the curve itself. It may still be faulty.
GeomTagGuard Approximate(GeomTagGuard curve, double tolerance) {
  constexpr double kFitShare = 0.33, kTightestFit = 5e-8;
  const int version = BehaviourVersion();
  GeomTagGuard other;
  // From release 33.0.4 the kernel's approximation must pass the check to be taken; before that it
  // is returned unchecked.
  if (Curve::MakeApprox(curve.tag(), tolerance, other.out()) == QK_ERROR_none) {
    // The request is compared as it stands, so here kLatestVersion is the oldest.
    if (GeomPassesCheck(other.tag()) || RequestedBehaviourVersion() < Release(33, 0, 4))
      return other;
  }
  // A third of the tolerance, but not below the floor. A tolerance of 1e-5 gives 3.3e-6, while
  // 1e-8 would give 3.3e-9 and is raised to 5e-8.
  const double fit_tolerance = std::max(kFitShare * tolerance, kTightestFit);
  if (BehaviourFrom(31, 0, 4) &&
      FitBCurveToWholeCurve(curve.tag(), fit_tolerance, other.out(), version))
    return other;
  return curve;
}

// Takes the widest cut that moves the corner by less than the tolerance, if there is one.
void CutCornerWithin(BCurveData& curve, double t, double tolerance) {
  constexpr int kLevelStep = 2, kLevelLimit = 100;
  for (int level = 1; level < kLevelLimit; level += kLevelStep) {
    // Cuts a copy, so the curve is untouched when a level fails or moves the corner too far. With
    // a tolerance of 0.01 and shifts of 0.05, 0.02 and 0.008 at levels 1, 3 and 5, the cut of
    // level 5 is kept and the search ends.
    BCurveData cut = curve;
    if (!cut.CutCorner(t, level)) return;
    const double shift = VectorDistance(curve.PointAt(t), cut.PointAt(t));
    if (shift < tolerance) curve = std::move(cut);
    if (!(shift > tolerance)) return;
  }
}

// Weights are compared as well as positions, since MakePeriodic needs the first and last control
// points to be the same weighted point.
bool EndPointsCoincide(const BCurveData& curve) {
  const WeightedPoint &first = curve.points.front(), &last = curve.points.back();
  return VectorDistanceSquared(first.position, last.position) <= kLinearResolutionSquared &&
         std::abs(first.weight - last.weight) < kLinearResolution;
}

}  // namespace

HealResult QD_BCurve::HealKnots(double /*tolerance*/) {
  bool changed;
  // `changed` has no value until RepairWeights sets it, so it has to be tested last.
  return BehaviourFrom(34, 0) && RepairWeights(changed) && changed ? kHealChanged : kNothingToHeal;
}

// The result tells whether the weights could be read; whether the curve was replaced is told by
// `changed` alone.
bool QD_BCurve::RepairWeights(bool& changed) {
  if (working_tag_ == kNullTag) working_tag_ = original_tag_;
  GeomTagGuard repaired;
  const bool was_read = MakeBCurveWeightsPositive(working_tag_, repaired);
  changed = repaired && ReplaceWorkingCurve(repaired.Release(), /*reload=*/true);
  return was_read;
}

HealResult QD_BCurve::HealByApproximation(double tolerance) {
  std::vector<CheckRecord> faults;
  CheckDegen(faults);
  if (faults.empty()) return kNothingToHeal;
  // Only the first fault is used: the control points are separated at its position, and the
  // approximation starts from the curve made of them.
  SeparateControlPointsAt(faults.front().position);
  GeomTagGuard candidate = Approximate(GeomTagGuard(CreateBCurve()), tolerance);
  // Checked again because Approximate may return an unchecked curve, or the one it was given.
  if (!GeomPassesCheck(candidate.tag())) return kNotHealed;
  ReplaceWorkingCurve(candidate.Release(), /*reload=*/true);
  return kHealChanged;
}

HealResult QD_BCurve::HealClosure(double angular_tolerance, double tolerance) {
  Seam seam;
  if (!seam.Ask(working_tag_)) return kNothingToHeal;
  const bool ends_meet = PointsCoincide(seam.start, seam.end);
  if (ends_meet && seam.periodic) return HealPeriodicSeam(angular_tolerance, tolerance);
  if (ends_meet) {
    data().closed = true;
    const HealResult result = HealPeriodicSeam(angular_tolerance, tolerance);
    // Set after HealPeriodicSeam, which clears the flag for a working curve that is not periodic
    // and would undo this.
    data().periodic =
        std::abs(VectorDot(seam.start_derivative, seam.end_derivative) - 1) < kLinearResolution;
    return result;
  }
  if (!seam.periodic) return kNothingToHeal;
  // The curve is flagged periodic but its ends are apart. With a tolerance of 0.01, a gap of 0.004
  // is closed, while one of 0.02 makes the curve open and clears both flags.
  if (VectorDistanceSquared(seam.start, seam.end) < Square(tolerance)) {
    // Only kNotHealed stops here. A rational curve, which CloseEnds leaves alone, still goes on to
    // the seam.
    return CloseEnds() == kNotHealed ? kNotHealed : HealPeriodicSeam(angular_tolerance, tolerance);
  }
  data().closed = data().periodic = false;
  return kHealChanged;
}

HealResult QD_BCurve::HealPeriodicSeam(double angular_tolerance, double tolerance) {
  Seam seam;
  if (!seam.AskFlags(working_tag_)) return kNothingToHeal;
  if (!seam.periodic) {
    data().periodic = false;
    return kNothingToHeal;
  }
  if (!seam.AskEnds(working_tag_)) return kNothingToHeal;
  // It is the ends' position vectors that are compared: ends that meet pass, whatever the tangents.
  bool parallel;
  if (AreVectorsParallel(seam.start, seam.end, parallel) || parallel == seam.closed)
    return kNothingToHeal;
  if (!parallel) {
    bool nearly_parallel;
    IsParallelWithin(seam.start, seam.end, angular_tolerance, nearly_parallel);
    if (nearly_parallel) return MakePeriodic(tolerance);
  }
  data().periodic = parallel;
  return kHealChanged;
}

HealResult QD_BCurve::CloseEnds() {
  bool rational;
  if (working_tag_ == kNullTag || IsBCurveRational(working_tag_, rational) || rational)
    return kNothingToHeal;

  // Clamping is done in place, and the working curve may be the original.
  GeomTagGuard clamped;
  if (CopyEntity(working_tag_, clamped.out()) || ClampBCurveKnots(clamped.tag())) return kNotHealed;
  BCurveData curve(clamped.tag());
  // A clamped curve ends at its last control point, so moving that point onto the first closes the
  // gap. HealClosure has already made sure that the gap is below the tolerance.
  if (!curve.points.empty()) curve.points.back() = curve.points.front();
  curve.closed = true;

  const Tag closed = curve.CreateKernelBCurve();
  if (closed == kNullTag) return LoadData(), kNotHealed;
  ReplaceWorkingCurve(closed, /*reload=*/true);
  return kHealChanged;
}

HealResult QD_BCurve::MakePeriodic(double tolerance) {
  constexpr int kSamples = 50;
  // With clamped knots the end control points are the ends of the curve, which is what makes
  // comparing them enough.
  if (!data().closed || data().periodic || !data().knots.IsClamped() || !EndPointsCoincide(data()))
    return kNothingToHeal;

  const auto make = [&](int level) {
    // Making the data periodic changes them in place, so a further level must start again from
    // loaded data. Level 1 uses them as they stand.
    if (level > 1) LoadData();
    data().MakePeriodic(level);
    return MakeGeom();
  };
  const auto deviation = [&](Tag candidate) {
    Interval range;
    if (Curve::AskInterval(working_tag_, range)) return kDeviationUnknown;
    return SampledDeviationFromGeom(working_tag_, range, candidate, kSamples);
  };
  GeomTagGuard periodic = FindPeriodicForm(working_tag_, tolerance, make, deviation);
  // Loads the data again so that they do not keep the last failed attempt. The working curve has
  // not been replaced.
  if (!periodic) return LoadData(), kNotHealed;
  ReplaceWorkingCurve(periodic.Release(), /*reload=*/true);
  return kHealChanged;
}

HealResult QD_BCurve::RemoveSmallKinks(double angular_tolerance, double tolerance) {
  std::vector<double> corners;
  if (FindCorners(corners) || corners.empty()) return kNothingToHeal;
  // Measures the data at the time of the call, so the second round sees the angles that the first
  // round of cuts left.
  const auto is_small = [&](double t) { return data().KinkAngleAt(t) <= angular_tolerance; };
  for (const double t : corners) {
    if (is_small(t)) CutCornerWithin(data(), t, tolerance);
  }

  // The small kinks that remain are cut whatever that costs. A sharp corner is meant to stay.
  const GeomTagGuard smoothed(CreateBCurve());
  if (!smoothed) return kHealChanged;
  if (FindBCurveG1Discontinuities(smoothed.tag(), corners)) return kNothingToHeal;
  int n_handled = 0;
  // A sharp corner counts as handled without being cut, because the test stops before CutCorner.
  for (const double t : corners) n_handled += !is_small(t) || data().CutCorner(t);
  // Must come before the test for zero: when no corners remain, 0 equals 0 and the first round's
  // work is reported as a change.
  if (n_handled == Count(corners)) return kHealChanged;
  return n_handled == 0 ? kNotHealed : kNothingToHeal;
}

}  // namespace qmr
