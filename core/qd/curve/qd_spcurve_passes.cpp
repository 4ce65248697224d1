// The heal passes of the SP-curve wrapper.
#include "core/algo/curve/curve_fitting.h"
#include "core/algo/query/lengths.h"
#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/surf.h"
#include "core/math/model/bcurves.h"
#include "core/qd/curve/qd_bcurve.h"
#include "core/qd/curve/qd_spcurve.h"
#include "core/qd/curve/spikes.h"

namespace qmr {
namespace {

using namespace ToQKApi;

enum class End { kNeither, kStart, kFinish };

// The end that is shorter than the tolerance, when the other is longer.
End ShortEnd(double to_start, double to_finish, double tolerance) {
  if (to_start < tolerance && to_finish > tolerance) return End::kStart;
  if (to_finish < tolerance && to_start > tolerance) return End::kFinish;
  return End::kNeither;
}

struct Hook {
  End end = End::kNeither;
  double t = 0;
};

// Which end, if either, is a hook beyond the sharp point t of a knot span.
End HookedEnd(const QD_Curve& curve, const Interval& span, double t, double tolerance) {
  double start_chord, finish_chord;
  const double to_start = curve.LengthToParamEx(t, start_chord);
  const double to_finish = curve.LengthFromParamEx(t, finish_chord);
  if (const End end = ShortEnd(to_start, to_finish, tolerance); end != End::kNeither) return end;

  // A longer one counts if it curls up within the tolerance, or runs back along the curve.
  if (to_start == to_finish || std::min(to_start, to_finish) >= kPi * tolerance)
    return End::kNeither;
  const bool at_start = to_start < to_finish;
  const Interval before(span.low, t), after(t, span.high);
  const Tag tag = curve.working_tag();
  const bool is_hook = (at_start ? start_chord : finish_chord) < tolerance ||
                       IsCurveWithinCurvePiece(tag, at_start ? before : after, tag,
                                               at_start ? after : before, tolerance);
  return !is_hook ? End::kNeither : at_start ? End::kStart : End::kFinish;
}

Hook FindHookInSpans(const QD_Curve& curve, Tag uv_curve, double least_radius, double tolerance) {
  constexpr double kRadiusSlack = 1.1;
  std::vector<double> knots;
  std::vector<int> multiplicities;
  AskBCurveKnots(uv_curve, knots, multiplicities);
  for (size_t i = 1; i < knots.size(); ++i) {
    const Interval span(knots[i - 1], knots[i]);
    int count;
    double radius, t;
    // A straight span has no sharpest point: its radius of 0 and parameter say nothing, and no
    // more do those of a span whose radius the kernel cannot give.
    if (Curve::FindMinRadiusInInterval(curve.working_tag(), span, count, radius, t) != 0 ||
        count == 0 || radius >= kRadiusSlack * least_radius)
      continue;
    if (const End end = HookedEnd(curve, span, t, tolerance); end != End::kNeither) return {end, t};
  }
  return {};
}

// The sharpest point t makes a hook when it is near an end both by length and by parameter.
Hook HookAtSharpestPoint(const QD_Curve& curve, double t, double tolerance) {
  constexpr double kEndShare = 0.05;
  const Interval range = curve.GetInterval();
  const End end = ShortEnd(curve.LengthToParam(t), curve.LengthFromParam(t), tolerance);
  const double cut_off = end == End::kStart ? t - range.low : range.high - t;
  return cut_off / range.Length() < kEndShare ? Hook{end, t} : Hook{};
}

std::vector<CheckRecord> SelfIntersectionsOf(const QD_Geom& geom) {
  std::vector<CheckRecord> faults;
  geom.CheckSelfInt(faults);
  return faults;
}

}  // namespace

bool QD_SPCurve::TrimSharpEnd(double tolerance) {
  constexpr double kSharpRadius = 1e-4;
  int count;
  double radius, t;
  // A straight curve has no sharp end, though the kernel gives it a radius of 0. Nor is a radius
  // that the kernel cannot give taken for 0: the place it would cut at would be no place at all.
  if (Curve::FindMinRadiusInInterval(working_tag_, GetInterval(), count, radius, t) != 0 ||
      count == 0 || radius >= kSharpRadius)
    return false;
  Hook hook = FindHookInSpans(*this, WorkingUVCurve(), radius, tolerance);
  if (hook.end == End::kNeither) hook = HookAtSharpestPoint(*this, t, tolerance);
  if (hook.end == End::kNeither) return false;
  TrimAt(hook.t, /*keep_start=*/hook.end == End::kFinish);
  return true;
}

HealResult QD_SPCurve::HealByApproximation(double /*tolerance*/) {
  std::vector<CheckRecord> faults;
  CheckDegen(faults);
  Vector2 uv;
  if (faults.empty() || Surf::ParameteriseVector(WorkingSurf(), faults.front().position, uv) != 0)
    return kNothingToHeal;
  SeparateDegeneratePoint(uv);
  const GeomTagGuard trial(CreateSPCurve());
  return CountGeomCheckFaults(trial.tag()) == 0 ? kHealChanged : kNotHealed;
}

HealResult QD_SPCurve::HealSelfIntersection(double tolerance) {
  const ScopedSwitch unchecked(kCheckSelfInt, false);
  const std::vector<CheckRecord> faults = SelfIntersectionsOf(*this);
  if (faults.empty()) return kNothingToHeal;

  const bool trimmed = TrimSharpEnd(tolerance);
  if (trimmed && !ReplaceUVCurve(CreateBCurve2D(), /*reload=*/true)) LoadData();

  double t;
  if (Curve::ParameteriseVector(working_tag_, faults.front().position, t) != 0)
    return trimmed ? kHealChanged : kNotHealed;

  const bool closed = CloseIfEndsMeet(tolerance);
  bool cut = !closed && TrimShortEndAt(t, tolerance);
  if (BehaviourFrom(28, 1)) cut = SelfIntersectionsOf(*this).size() < faults.size();

  if (!cut && BehaviourFrom(27, 0) && IsOpenOrPeriodicInUV() && Refit(tolerance))
    return kHealChanged;
  return trimmed || closed || cut || RemoveSpike(tolerance) ? kHealChanged : kNotHealed;
}

bool QD_SPCurve::CloseIfEndsMeet(double tolerance) {
  constexpr double kGapShare = 0.001;
  const bool periodic = data().periodic;
  double gap;
  if (CurveEndGap(working_tag_, gap) != 0 || !(gap < tolerance) || periodic) return false;
  // A length that cannot be measured says nothing of how near the ends are.
  Interval range;
  if (Curve::AskInterval(working_tag_, range) != 0) return false;
  const double length = ArcLength(working_tag_, range);
  return length > 0 && gap / length < kGapShare && CloseAndSmooth(tolerance);
}

bool QD_SPCurve::TrimShortEndAt(double t, double tolerance) {
  const End end = ShortEnd(LengthToParam(t), LengthFromParam(t), tolerance);
  if (end == End::kNeither) return false;
  TrimAt(t, /*keep_start=*/end == End::kFinish);
  return true;
}

// A refit would open a curve that closes only because its surface does.
bool QD_SPCurve::IsOpenOrPeriodicInUV() const {
  if (!BehaviourFrom(28, 1)) return true;
  Interval range;
  bool periodic = false, closed = false, periodic_in_uv = false;
  Curve::AskParamFlags(working_tag_, range, periodic, closed);
  if (periodic && BehaviourFrom(31, 1, 3)) Curve::IsPeriodic(WorkingUVCurve(), periodic_in_uv);
  return periodic_in_uv || !(periodic || closed);
}

bool QD_SPCurve::Refit(double tolerance) {
  GeomTagGuard fitted, projected;
  Interval range;
  return FitBCurveToWholeCurve(working_tag_, tolerance, fitted.out(), BehaviourVersion()) &&
         Curve::AskInterval(fitted.tag(), range) == 0 &&
         Curve::ProjectOntoSurf(fitted.tag(), range, WorkingSurf(), /*exactly=*/false,
                                projected.out()) == 0 &&
         CountGeomCheckFaults(projected.tag()) == 0 &&
         ReplaceWorkingCurve(projected.Release(), /*reload=*/true);
}

bool QD_SPCurve::RemoveSpike(double tolerance) {
  constexpr double kSmallKink = 0.1;
  SmoothG1Corners(kSmallKink);
  const GeomTagGuard flat(CreateBCurve2D());
  const GeomTagGuard lifted(MakeBCurve3DFromBCurve2D(flat.tag()));
  GeomTagGuard repaired;
  if (!lifted || !RepairSpikeAtSharpPoint(lifted.tag(), GetInterval(), tolerance, repaired.out()) ||
      !repaired)
    return false;
  SmoothBCurveCorners(repaired);
  return AdoptBCurve2D(MakeBCurve2DFromBCurve(repaired.tag()));
}

}  // namespace qmr
