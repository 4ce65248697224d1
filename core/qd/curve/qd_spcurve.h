// The wrapper that repairs an SP-curve.
#pragma once

#include <optional>

#include "core/kernel/geom_guard.h"
#include "core/qd/curve/qd_curve.h"
#include "core/qd/spline/spcurve_data.h"

namespace qmr {

// A repair either replaces the working curve by another on the same surface, or edits the cached
// data of the 2-D curve and leaves its caller to make a curve of that. A replaced curve that
// nothing uses is deleted, THE ORIGINAL INCLUDED; the last working curve outlives the wrapper.
class QD_SPCurve : public QD_Curve {
 public:
  using QD_Curve::QD_Curve;

  // From now on the original survives being replaced.
  void PreserveOriginal() { preserve_original_ = true; }

  // ---- The cached data ----

  // Reads the working curve unless data is held already. Returns whether it did.
  bool ReadData();
  bool LoadData() override;
  bool HasData() const { return data_.has_value(); }
  SPCurveData& data() { return ReadData(), *data_; }

  // New curves of the data, which are the caller's. Null without data, or when it is refused.
  Tag CreateBCurve2D() const;
  Tag CreateSPCurve() const;
  Tag MakeGeom() override { return CreateSPCurve(); }

  // Always false.
  bool RemoveControlPointAt(const Vector2& uv) { return data().RemoveControlPointAt(uv), false; }
  bool SeparateDegeneratePoint(const Vector2& uv) { return data().SeparateDegeneratePoint(uv); }

  // Gives data that is closed the periodic form. Always true.
  bool MakeDataPeriodic();

  // Cuts, in the data, the inner corners that turn by no more than the angle. Answers "changed"
  // unless the kernel cannot search for them.
  HealResult SmoothG1Corners(double max_angle);

  // Makes the data of a curve whose ends nearly meet periodic and smooth. False, with the data read
  // afresh, when that strays by more than the tolerance, which is here one of parameters.
  bool CloseAndSmooth(double tolerance);

  // ---- The working curve ----

  // Takes over the curve and its range, and drops the data. Always true.
  virtual bool ReplaceWorkingCurve(Tag spcurve, bool reload);

  // Replaces it by the SP-curve of this 2-D curve. False unless both pass the kernel's check; a
  // faulty 2-D curve is deleted.
  bool AdoptBCurve2D(Tag uv_curve);

  // Keep the part before t when `keep_start`, else the part after it; or the part within the
  // interval, which is limited to the curve's. False, with nothing changed, for a cut or a part
  // that is too short, or that the kernel cannot make exactly.
  bool TrimAt(double t, bool keep_start);
  bool TrimAfter(double t) { return TrimAt(t, true); }
  bool TrimBefore(double t) { return TrimAt(t, false); }
  bool TrimToInterval(Interval& interval);

  // By a straight piece of the parameter plane, with the corner rounded off.
  void ExtendEndTo(const Vector2& uv) { Extend(uv, true); }
  void ExtendStartFrom(const Vector2& uv) { Extend(uv, false); }

  // Cuts off a hook, about as short as the tolerance, beyond a very sharp point. True when it
  // tried.
  bool TrimSharpEnd(double tolerance);

  // ---- Heal passes ----

  // Parts, in the data, the control points at the first place where the curve stands still.
  HealResult HealByApproximation(double tolerance) override;

  // By trimming, closing, refitting or removing a spike. "Changed" does not promise a sound curve.
  HealResult HealSelfIntersection(double tolerance) override;

 protected:
  Tag WorkingSurf() const;
  Tag WorkingUVCurve() const;

  // Replaces the working curve by an SP-curve of this 2-D curve, which is deleted on failure.
  bool ReplaceUVCurve(Tag uv_curve, bool reload);

 private:
  // The 2-D curve that the wrapper stands for: one made of the data, which `made` then holds, or
  // else that of the working curve.
  Tag CurrentUVCurve(GeomTagGuard& made) const;
  bool ReplaceByExactPiece(Tag uv_curve, const Interval& interval);
  void Extend(const Vector2& uv, bool at_end);
  bool CutCorners(Tag uv_curve, double max_angle);

  bool CloseIfEndsMeet(double tolerance);
  bool TrimShortEndAt(double t, double tolerance);
  bool IsOpenOrPeriodicInUV() const;
  bool Refit(double tolerance);
  bool RemoveSpike(double tolerance);

  std::optional<SPCurveData> data_;
  bool preserve_original_ = false;
};

}  // namespace qmr
