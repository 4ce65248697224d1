#include "core/qd/trim/trim_loop.h"

#include <algorithm>
#include <cstdio>

#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using SPCurve = QIM_TrimLoop::SPCurve;

// How one curve runs along another.
struct Retrace {
  double width = 0;    // Their greatest distance.
  double far_end = 0;  // The parameter, on the other, of the place nearest to its far end.
};

// Walks the curve from the junction. Nothing when it strays by more than twice the tolerance.
std::optional<Retrace> FindRetrace(const SPCurve& curve, bool from_start, const SPCurve& other,
                                   double tolerance) {
  constexpr int kSteps = 10;
  const Interval range = curve.GetInterval();
  Retrace retrace;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = from_start ? range.low + k * range.Length() / kSteps
                                : range.high - k * range.Length() / kSteps;
    Vector3 point;
    QKRangeResult nearest;
    if (Curve::Eval(curve.working_tag(), t, point) != 0 ||
        Geom::RangeVector(other.working_tag(), point, &nearest) != 0 ||
        nearest.distance > 2 * tolerance + kLinearResolution)
      return std::nullopt;
    retrace = {std::max(retrace.width, nearest.distance), nearest.parameters.u};
  }
  return retrace;
}

// A stretch of a curve in the parameter plane.
struct Stretch {
  Tag curve = kNullTag;
  Interval range;
};

// One side of a gap, in the parameter plane: the 2-D curve, and the ray that continues it into the
// gap for half its length.
class GapSide {
 public:
  GapSide(const SPCurve& spcurve, bool at_end) {
    double length;
    Vector3 point, derivative;
    if (AskSPCurve(spcurve.working_tag(), own.curve, surf) != 0 ||
        Curve::AskInterval(own.curve, own.range) != 0 ||
        Curve::FindLength(own.curve, own.range, length) != 0 ||
        Curve::EvalWithDerivative(own.curve, spcurve.GetInterval()[at_end], point, derivative) != 0)
      return;
    const Vector3 direction = Vec3Normalised(at_end ? derivative : -derivative);
    CreateLine(point, direction, line_.out());
    double reach;
    if (Curve::ParameteriseVector(line_.tag(), point + direction * (length / 2), reach) != 0)
      reach = length / 2;
    ray = {line_.tag(), {0, reach}};
  }

  Tag surf = kNullTag;
  Stretch own, ray;

 private:
  GeomTagGuard line_;
};

struct Meeting {
  Vector2 uv;
  double t = 0;  // On the second stretch.
};

// The one place where they meet, if its point of the surface is within reach of the target.
std::optional<Meeting> FindMeeting(const Stretch& first, const Stretch& second, Tag surf,
                                   const Vector3& target, double reach) {
  std::vector<Vector3> places;
  std::vector<double> on_first, on_second;
  if (Curve::IntersectCurvesFull(first.curve, first.range, second.curve, second.range, places,
                                 on_first, on_second) != 0 ||
      places.size() != 1)
    return std::nullopt;
  const Vector2 uv(places.front().x, places.front().y);
  Vector3 point;
  if (Surf::Eval(surf, uv, point) != 0 || VectorDistanceSquared(point, target) >= Square(reach))
    return std::nullopt;
  return Meeting{uv, on_second.front()};
}

}  // namespace

bool QIM_TrimLoop::RemoveSPCurve(const SPCurve& curve) {
  if ((curves_.size() < 2 ? Geom::DeleteSingle : DeleteEntity)(curve.working_tag()) != 0)
    return false;
  return std::erase_if(curves_,
                       [doomed = &curve](const auto& held) { return held.get() == doomed; }) > 0;
}

void QIM_TrimLoop::RemoveShortSPCurves(double min_length) {
  for (size_t i = 0; i < curves_.size();) {
    const double length = At(i).Length();
    if (!(0 < length && length < min_length && RemoveSPCurve(At(i)))) ++i;
  }
}

bool QIM_TrimLoop::RemoveCoincidentSPCurves(double tolerance) {
  if (curves_.size() < 2) return false;
  // The last SP-curve left would be paired with itself, which it always coincides with: at a zero
  // tolerance it would be removed as its own neighbour and the loop lost.
  for (size_t i = 0; i < curves_.size() && curves_.size() > 1;) {
    SPCurve &prev = At(i), &next = At(i + 1);
    bool coincident;
    const bool removed =
        Geom::IsCoincident(prev.working_tag(), next.working_tag(), coincident) == 0 && coincident &&
        std::abs(prev.Length() - next.Length()) >= tolerance &&
        RemoveSPCurve(next.Length() >= prev.Length() ? prev : next);
    if (!removed) ++i;
  }
  return true;
}

bool QIM_TrimLoop::RemoveSpikes(double tolerance) {
  constexpr size_t kLeastCurves = 4;
  if (curves_.size() < kLeastCurves) return false;
  // A loop worn down to one SP-curve has no pair left: that curve would be paired with itself and
  // removed twice.
  for (size_t i = 0; i < curves_.size() && curves_.size() > 1;) {
    const Spike spike = RemoveSpike(At(i), At(i + 1), tolerance);
    if (spike == Spike::kFailed || spike == Spike::kNone) ++i;
    if (spike == Spike::kBothRemoved && i > 0) --i;  // Their neighbours now meet.
  }
  return true;
}

QIM_TrimLoop::Spike QIM_TrimLoop::RemoveSpike(SPCurve& a, SPCurve& b, double tolerance) {
  constexpr double kWidestShare = 0.97;
  DebugTrace(1, "Attempting spike removal\n");
  if (a.Length() == 0 || b.Length() == 0) return Spike::kFailed;

  const bool b_is_longer = b.Length() > a.Length();
  SPCurve &shorter = b_is_longer ? a : b, &longer = b_is_longer ? b : a;
  const std::optional<Retrace> retrace =
      FindRetrace(shorter, /*from_start=*/!b_is_longer, longer, tolerance);
  if (!retrace || retrace->width > kWidestShare * shorter.Length()) return Spike::kNone;

  if (longer.Length() - shorter.Length() < 2 * tolerance) {
    if (RemoveSPCurve(shorter))
      return RemoveSPCurve(longer) ? Spike::kBothRemoved : Spike::kSecondRemoved;
    std::fputs("shortSPCUREV couldnt be deleted", stdout);
    return Spike::kFailed;
  }

  // While the longer leg still runs out to the tip, removing the shorter one would open the loop
  // there: both stay unless the cut is made.
  if (!(b_is_longer ? b.TrimStart(retrace->far_end) : a.TrimEnd(retrace->far_end)))
    return Spike::kFailed;
  if (RemoveSPCurve(shorter)) return b_is_longer ? Spike::kFirstRemoved : Spike::kSecondRemoved;
  std::fputs("shortSPCUREV -0- couldnt be deleted", stdout);
  return Spike::kFailed;
}

void QIM_TrimLoop::FixOrientation(double tolerance) {
  for (size_t i = 0; i < curves_.size(); ++i) {
    SPCurve &cur = At(i), &next = At(i + 1), &after = At(i + 2);
    const double gap = VectorDistance(cur.End(), next.Start());
    if (gap <= tolerance) continue;

    const double turned_gap = VectorDistance(cur.End(), next.End());
    const double next_gap = VectorDistance(next.End(), after.Start());
    const bool pair_backwards = VectorDistance(cur.Start(), next.End()) < tolerance;
    if ((turned_gap < tolerance && next_gap > tolerance) ||
        (!pair_backwards && gap > turned_gap &&
         next_gap > VectorDistance(next.Start(), after.Start()))) {
      next.Reverse();
    } else if (pair_backwards) {
      const bool all_three = VectorDistance(next.Start(), after.End()) < tolerance;
      cur.Reverse();
      next.Reverse();
      if (all_three) after.Reverse();
    }
  }
}

void QIM_TrimLoop::RepairJunctions(double tolerance, int mask) {
  if (curves_.size() <= 2) return;
  FixOrientation(tolerance);
  for (size_t i = 0; i < curves_.size(); ++i) RepairJunction(At(i), At(i + 1), tolerance, mask);
}

bool QIM_TrimLoop::RepairJunction(SPCurve& prev, SPCurve& cur, double tolerance, int mask) {
  constexpr double kFarShare = 0.25;  // Of each, where the next junction is.
  const Interval before = prev.GetInterval(), after = cur.GetInterval();
  std::vector<double> on_prev, on_cur;
  if (Curve::IntersectCurveParamsInIntervals(
          prev.working_tag(), {before.At(kFarShare), before.high}, cur.working_tag(),
          {after.low, after.At(1 - kFarShare)}, on_prev, on_cur) != 0)
    return false;

  if (on_prev.empty()) {
    if (prev.IsWhole() && cur.IsWhole()) CloseGap(prev, cur, tolerance, mask);
  } else if ((mask & kRemoveIntersections) &&
             (on_prev.size() > 1 || VectorDistance(prev.End(), cur.Start()) > tolerance)) {
    prev.TrimEnd(on_prev.front());
    cur.TrimStart(on_cur.front());
  }
  return true;
}

bool QIM_TrimLoop::CloseGap(SPCurve& prev, SPCurve& cur, double tolerance, int mask) {
  constexpr double kReachInTolerances = 10, kWidestGapInReaches = 3;
  const double reach = kReachInTolerances * tolerance;
  if (!(mask & kCloseGaps) || VectorDistance(prev.End(), cur.Start()) > kWidestGapInReaches * reach)
    return false;
  const Vector3 middle = PointMidpoint(prev.End(), cur.Start());
  const GapSide from(prev, /*at_end=*/true), to(cur, /*at_end=*/false);

  if (const auto on_cur = FindMeeting(from.ray, to.own, to.surf, middle, reach)) {
    prev.ExtendEndTo(on_cur->uv);
    cur.TrimBefore(on_cur->t);
  } else if (const auto on_prev = FindMeeting(to.ray, from.own, from.surf, middle, reach)) {
    prev.TrimAfter(on_prev->t);
    cur.ExtendStartFrom(on_prev->uv);
  } else if (const auto beyond = FindMeeting(from.ray, to.ray, from.surf, middle, reach)) {
    prev.ExtendEndTo(beyond->uv);
    cur.ExtendStartFrom(beyond->uv);
  } else {
    return false;
  }
  return true;
}

bool QIM_TrimLoop::Reverse() {
  std::ranges::reverse(curves_);
  return std::ranges::all_of(curves_, &SPCurve::Reverse);
}

}  // namespace qmr
