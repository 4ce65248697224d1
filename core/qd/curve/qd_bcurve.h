// The wrapper that repairs a B-curve.
#pragma once

#include <optional>

#include "core/kernel/geom_guard.h"
#include "core/qd/curve/qd_curve.h"
#include "core/qd/spline/bcurve_data.h"

namespace qmr {

// The original curve is never changed. A repair either replaces the working curve, or edits the
// cached data and leaves its caller to make a curve of that. Every working curve but the original
// is deleted when it is replaced, and the last with the wrapper.
class QD_BCurve : public QD_Curve {
 public:
  using QD_Curve::QD_Curve;
  ~QD_BCurve() override;

  // ---- The cached data ----

  // Reads the working curve unless data is held already. Returns whether it did.
  bool EnsureData();
  bool LoadData() override;
  bool HasData() const { return data_.has_value(); }
  BCurveData& data() { return EnsureData(), *data_; }

  // A new curve of the data, which is the caller's. Null without data, or when it is refused.
  Tag CreateBCurve() const;
  Tag MakeGeom() override { return CreateBCurve(); }

  bool SeparateControlPointsAt(const Vector3& point) {
    return data().SeparateControlPointsAt(point);
  }

  // Cuts, in the data, the inner corners that turn by no more than the angle. False when the kernel
  // cannot search for them.
  bool SmoothG1Discontinuities(double max_angle);

  // ---- The working curve ----

  // Takes over the curve and its range, and drops the data.
  bool ReplaceWorkingCurve(Tag curve, bool reload);

  // Keep the part before t when `at_end`, else the part after it; or the part within the interval,
  // which is limited to the curve's. False, with nothing changed, for a cut or a part that is too
  // short, or that the kernel cannot make exactly.
  bool TrimAt(double t, bool at_end);
  bool TrimToInterval(Interval& interval);

  // ---- Heal passes ----

  // From 34.0.0, makes the weights positive.
  HealResult HealKnots(double tolerance) override;
  bool RepairWeights(bool& changed);

  // Refits a curve whose derivative vanishes somewhere.
  HealResult HealByApproximation(double tolerance) override;

  // Brings the closed and periodic flags and the ends of the curve into agreement.
  HealResult HealClosure(double angular_tolerance, double tolerance);
  HealResult HealPeriodicSeam(double angular_tolerance, double tolerance);
  // Moves the end of a non-rational curve to its start.
  HealResult CloseEnds();
  // Makes a closed, clamped curve periodic, if that keeps within the tolerance.
  HealResult MakePeriodic(double tolerance);

  // Cuts, in the data, the corners that turn by no more than the angle.
  HealResult RemoveSmallKinks(double angular_tolerance, double tolerance);

  // Answers "changed" whenever there was a self-intersection, whether or not it is gone.
  HealResult HealSelfIntersection(double tolerance) override;
  // Cuts off an end, shorter than the tolerance, beyond a very sharp point. True when it tried to.
  bool TrimSharpEnd(double tolerance);
  // That, or a refit, or the removal of a spike.
  bool RefitSelfIntersecting(double tolerance);
  // Cuts out the loop that crosses itself at t, and rounds off the corner that is left.
  bool CutSelfIntersectionLoop(double t, double tolerance);

 private:
  // The curve that the wrapper stands for: one made of the data, which `made` then holds, or else
  // the working curve.
  Tag CurrentCurve(GeomTagGuard& made) const;
  // Those of that curve. Returns a kernel code.
  int FindCorners(std::vector<double>& corners) const;
  bool ReplaceByExactPiece(Tag source, const Interval& interval);
  bool TrimEndLoop(const Interval& crossings, double tolerance);
  bool CutLoopFrom(double t);

  std::optional<BCurveData> data_;
};

// A copy with all its inner corners cut, or a plain one when that fails. Throws qmr_unexpected when
// the curve cannot be copied.
GeomTagGuard MakeSmoothedBCurveCopy(Tag bcurve);

// Puts in place of the held curve one with all its inner corners cut, and keeps the held one when
// no such curve can be made. The kernel is asked for no copy.
void SmoothBCurveCorners(GeomTagGuard& bcurve);

}  // namespace qmr
