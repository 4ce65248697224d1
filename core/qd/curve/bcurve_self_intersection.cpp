// The repair of a B-curve that crosses itself: at a hook on an end, along a spike, or round a loop.
#include <algorithm>
#include <array>

#include "core/algo/curve/curve_fitting.h"
#include "core/algo/replace/geometry_checks.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/spikes.h"
#include "qk/geom_faults.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// A parameter of the first self-intersection that the check reports.
std::optional<double> FindFaultParameter(const QD_BCurve& curve) {
  const ScopedSwitch unchecked(kCheckSelfInt, false);
  std::vector<CheckRecord> faults;
  curve.CheckSelfInt(faults);
  if (faults.empty()) return std::nullopt;
  double t = 0;  // The start, when the point cannot be put on the curve.
  Curve::ParameteriseVector(curve.working_tag(), faults.front().position, t);
  return t;
}

// From the first parameter at which the curve meets itself to the last.
std::optional<Interval> ExtentOf(const QK_CURVE_self_ints_t& found) {
  std::optional<Interval> extent;
  for (const QK_CURVE_self_int_t& crossing : ArrayOf(found.n_self_ints, found.self_ints)) {
    for (const Interval pair : ArrayOf(crossing.n_pairs, crossing.pairs)) {
      extent = extent ? Interval(std::min(extent->low, pair.low), std::max(extent->high, pair.high))
                      : pair;
    }
  }
  return extent;
}

// A faultless curve within the tolerance, or none.
GeomTagGuard Refit(Tag curve, double tolerance) {
  GeomTagGuard fit;
  if (BehaviourFrom(27, 0) &&
      FitBCurveToWholeCurve(curve, tolerance, fit.out(), BehaviourVersion()) &&
      GeomPassesCheck(fit.tag()))
    return fit;
  if (Curve::MakeApprox(curve, tolerance, fit.out()) == QK_ERROR_none && GeomPassesCheck(fit.tag()))
    return fit;
  return {};
}

// One of the two parts that a curve is parted into, so that they can be intersected.
class Part {
 public:
  Part(Tag curve, double t, bool at_end) : curve_(Trimmed(curve, t, at_end)) {
    Curve::AskInterval(tag(), range_);
  }

  Tag tag() const { return curve_.tag(); }
  const Interval& range() const { return range_; }

  // Keeps what is before t when `at_end`, else what is after it, unless next to nothing would go.
  void Trim(double t, bool at_end) {
    double precision;
    if (QK_SESSION_ask_precision(&precision)) precision = kLinearResolution;
    if (!((at_end ? range_.high - t : t - range_.low) > precision)) return;
    // A part that cannot be trimmed is lost, rather than joined up with its loop still on it.
    curve_.Reset(Trimmed(tag(), t, at_end));
  }

 private:
  static Tag Trimmed(Tag curve, double t, bool at_end) {
    QD_BCurve wrapper(curve);
    wrapper.TrimAt(t, at_end);
    return wrapper.CreateBCurve();
  }

  GeomTagGuard curve_;
  Interval range_;
};

}  // namespace

HealResult QD_BCurve::HealSelfIntersection(double tolerance) {
  const std::optional<double> fault = FindFaultParameter(*this);
  if (!fault) return kNothingToHeal;
  if (RefitSelfIntersecting(tolerance)) return kHealChanged;

  const QK_CURVE_find_self_int_o_t options = QK_CURVE_find_self_int_o_default();
  KernelResult<QK_CURVE_self_ints_t, ToQKApi::Curve::FreeSelfInts> found;
  if (QK_CURVE_find_self_int(working_tag_, &options, &found) == QK_ERROR_none) {
    if (found.n_self_ints == 0) return kHealChanged;
    const std::optional<Interval> crossings = ExtentOf(found);
    if (crossings && TrimEndLoop(*crossings, tolerance)) return kHealChanged;
  }
  CutSelfIntersectionLoop(*fault, tolerance);
  return kHealChanged;
}

// True when all the crossings are within the tolerance of one end, whether or not it comes off.
bool QD_BCurve::TrimEndLoop(const Interval& crossings, double tolerance) {
  const double tail = LengthFromParam(crossings.low), head = LengthToParam(crossings.high);
  if (0 < tail && tail < tolerance && head > tolerance)
    return TrimAt(crossings.low, /*at_end=*/true), true;
  if (0 < head && head < tolerance && tail > tolerance)
    return TrimAt(crossings.high, /*at_end=*/false), true;
  return false;
}

bool QD_BCurve::TrimSharpEnd(double tolerance) {
  constexpr double kSharpRadius = 1e-4;
  constexpr double kAsSharp = 1.1;  // A radius within this factor of the least counts as the least.
  double least_radius;
  Curve::FindMinRadiusValueInInterval(working_tag_, GetInterval(), least_radius);
  if (!(least_radius < kSharpRadius)) return false;

  std::vector<double> knots;
  std::vector<int> multiplicities;
  AskBCurveKnots(working_tag_, knots, multiplicities);
  for (int i = 1; i < Count(knots); ++i) {
    const Interval span(knots[i - 1], knots[i]);
    int count;
    double radius, t;
    Curve::FindMinRadiusInInterval(working_tag_, span, count, radius, t);
    if (count == 0 || !(kAsSharp * least_radius > radius)) continue;
    const double head = LengthToParam(t), tail = LengthFromParam(t);
    if (!(std::min(head, tail) < tolerance)) continue;
    if (!IsStrictlyInside(t, span) || !(std::max(head, tail) > tolerance)) return false;
    TrimAt(t, /*at_end=*/tail < tolerance);
    return true;
  }
  return false;
}

bool QD_BCurve::RefitSelfIntersecting(double tolerance) {
  constexpr double kSpikeJointAngle = 0.1;
  if (TrimSharpEnd(tolerance)) return true;
  GeomTagGuard made;
  if (GeomTagGuard fit = Refit(CurrentCurve(made), tolerance))
    return ReplaceWorkingCurve(fit.Release(), /*reload=*/true);

  Tag repaired;
  if (!RepairSpikeAtSharpPoint(working_tag_, GetInterval(), tolerance, repaired) ||
      repaired == kNullTag)
    return false;
  ReplaceWorkingCurve(repaired, /*reload=*/true);
  SmoothG1Discontinuities(kSpikeJointAngle);
  return true;
}

bool QD_BCurve::CutSelfIntersectionLoop(double t, double tolerance) {
  // The crossing has two parameters, and t may be either. The loop is on one side of it.
  Interval range;
  bool periodic;
  Curve::AskParamPeriodic(working_tag_, range, periodic);
  const bool cut = (periodic || t - tolerance > range.low) && CutLoopFrom(t - tolerance);
  if (!cut && (periodic || t + tolerance < range.high)) CutLoopFrom(t + tolerance);
  SmoothG1Discontinuities(kPi);
  return true;
}

// Parts the curve at t. True when the parts cross once besides meeting there, so that t is on the
// loop; the curve is then joined up again at the crossing, if it can be.
bool QD_BCurve::CutLoopFrom(double t) {
  Part head(working_tag_, t, /*at_end=*/true), tail(working_tag_, t, /*at_end=*/false);
  std::vector<double> on_head, on_tail;
  if (Curve::IntersectCurveParamsInIntervals(head.tag(), head.range(), tail.tag(), tail.range(),
                                             on_head, on_tail) ||
      on_head.size() != 2 || !head.range().Contains(on_head[0], kLinearResolution) ||
      !tail.range().Contains(on_tail[0], kLinearResolution)) {
    return false;
  }
  const bool loop_is_shorter = ArcLength(head.tag(), {head.range().low, on_head[0]}) >
                               ArcLength(head.tag(), {on_head[0], head.range().high});
  head.Trim(on_head[0], /*at_end=*/loop_is_shorter);
  tail.Trim(on_tail[0], /*at_end=*/!loop_is_shorter);

  Tag joined;
  if (head.tag() != kNullTag && tail.tag() != kNullTag &&
      JoinBCurvesKeepingThem(std::array{head.tag(), tail.tag()}, joined) == QK_ERROR_none)
    ReplaceWorkingCurve(joined, /*reload=*/true);
  return true;
}

}  // namespace qmr
