#include "core/qd/self_heal/corrupt_faults.h"

#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/math/model/entities.h"
#include "core/qd/heal/geom_heal.h"
#include "core/qd/self_heal/self_healer.h"
#include "core/qd/surface/qd_offset.h"
#include "core/qd/surface/qd_spun.h"

namespace qmr {

using namespace ToQKApi;

// ---- B-curves ----

bool Self_Heal_state_corrupt_bcurve::CheckCurveClosure() {
  Interval range;
  bool periodic, closed;
  Vector3 start, end, start_tangent, end_tangent;
  if (Curve::AskParamFlags(geom(), range, periodic, closed) != 0 ||
      Curve::EvalWithDerivative(geom(), range.low, start, start_tangent) != 0 ||
      Curve::EvalWithDerivative(geom(), range.high, end, end_tangent) != 0)
    return false;
  // The ends join smoothly when their tangents agree in direction; how fast the parameter runs
  // there says nothing about that, so the derivatives are compared as unit vectors.
  VectorNormalise(start_tangent);
  VectorNormalise(end_tangent);

  const bool ends_meet = PointsCoincide(start, end);
  if (!closed) {
    if (!ends_meet) return true;
    data_.closed = true;
    data_.periodic = false;
    // Whether the ends meet smoothly is asked as for a curve flagged closed; only a refusal of the
    // kernel tells here, for the periodic flag is then set from the tangents themselves.
    if (bool parallel; AreVectorsParallel(start_tangent, end_tangent, parallel) != 0) return false;
    data_.periodic = std::abs(VectorDot(start_tangent, end_tangent) - 1) < kLinearResolution;
    return true;
  }
  if (!ends_meet) {
    if (!(VectorDistanceSquared(start, end) < spec_.tolerance * spec_.tolerance)) {
      data_.closed = data_.periodic = false;
      return true;
    }
    if (!CloseBCurveData()) return false;
  }
  return SettlePeriodicFlag(periodic, start_tangent, end_tangent);
}

bool Self_Heal_state_corrupt_bcurve::SettlePeriodicFlag(bool flagged_periodic,
                                                        const Vector3& start_tangent,
                                                        const Vector3& end_tangent) {
  const bool same_way = VectorDot(start_tangent, end_tangent) > 0;
  bool parallel;
  if (AreVectorsParallel(start_tangent, end_tangent, parallel) != 0) return false;
  const bool smooth = same_way && parallel;
  if (smooth == flagged_periodic) return true;
  if (!smooth && same_way &&
      IsParallelWithin(start_tangent, end_tangent, spec_.angular_tolerance, parallel) == 0 &&
      parallel)
    return MakeBCurveDataPeriodic();
  data_.periodic = smooth;
  return true;
}

// Moves the end of a non-rational curve to its start.
bool Self_Heal_state_corrupt_bcurve::CloseBCurveData() {
  const GeomTagGuard curve(data_.CreateKernelBCurve());
  if (bool rational; !curve || IsBCurveRational(curve.tag(), rational) != 0 || rational)
    return true;
  if (ClampBCurveKnots(curve.tag()) != 0) return false;
  BCurveData clamped(curve.tag());
  if (clamped.points.empty()) return false;
  data_ = std::move(clamped);
  data_.points.back() = data_.points.front();
  data_.closed = true;
  return true;
}

// Confines the change of shape ever more closely to the seam, until it is within the tolerance.
bool Self_Heal_state_corrupt_bcurve::MakeBCurveDataPeriodic() {
  constexpr int kLevelStep = 10, kLevelLimit = 100;
  constexpr int kSamples = 50;
  if (!data_.closed || data_.periodic) return false;
  if (!data_.knots.IsClamped()) return true;
  const WeightedPoint first = data_.points.front(), last = data_.points.back();
  if (VectorDistanceSquared(first.position, last.position) > kLinearResolutionSquared ||
      std::abs(first.weight - last.weight) >= kLinearResolution)
    return true;

  const int n_faults = CountGeomCheckFaults(geom());
  // Each placement starts again from the data as it was corrected so far, not as read from the
  // curve: a curve that was closed above has its closure only in the data. A conversion that
  // misses the tolerance, or that adds check faults, is not kept.
  for (int level = 1; level < kLevelLimit; level += kLevelStep) {
    BCurveData periodic = data_;
    periodic.MakePeriodic(level);
    const GeomTagGuard trial(periodic.CreateKernelBCurve());
    if (!trial) return false;
    const int n_trial_faults = CountGeomCheckFaults(trial.tag());
    if (n_trial_faults < 0 || n_trial_faults > n_faults) continue;
    const double deviation = SampledDeviationFromGeom(geom(), {}, trial.tag(), kSamples);
    if (deviation > spec_.tolerance) continue;
    if (deviation == spec_.tolerance) return false;
    data_ = std::move(periodic);
    return true;
  }
  return false;
}

// ---- Surfaces ----

bool Self_Heal_state_corrupt_bsurf::Detect() {
  for (int direction : kBothDirections) {
    if (BSurfData::Parameter& parameter = data_[direction]; parameter.closed)
      parameter.closed = parameter.periodic = false;
  }
  return true;
}

bool Self_Heal_fault_state_corrupt_offset_surf::Detect() {
  Tag underlying;
  return AskOffsetUnderlyingSurf(geom(), underlying) && IsBSurf(underlying);
}

bool Self_Heal_fault_state_corrupt_offset_surf::Fix() {
  const Tag remade = MakeOffsetOfRefit(geom(), spec_.tolerance);
  return remade != kNullTag && Output({remade});
}

bool Self_Heal_state_corrupt_spun_surf::Fix() {
  Interval kept;
  if (!FindProfileBesideAxis(form_, kept)) return false;
  const Tag respun = SpinProfilePiece(form_, kept, spec_.tolerance);
  return respun != kNullTag && Output({respun});
}

// ---- SP-curves ----

bool self_heal_state_corrupt_spcurve::Detect() {
  Tag uv_curve;
  if (AskSPCurve(geom(), uv_curve, surf_) != 0) return false;
  healed_uv_curve_.Reset(HealByNestedHealer(uv_curve));
  if (healed_uv_curve_) return true;

  int n_corners;
  if (CountBCurveG1Discontinuities(uv_curve, n_corners) != 0 || n_corners == 0) return false;
  healed_uv_curve_.Reset(HealByNestedOperation(uv_curve));
  return true;
}

// The fin needs an SP-curve, not its 2-D curve alone: the healed 2-D curve goes back on the same
// surface, and a heal that gave no 2-D curve is no repair.
bool self_heal_state_corrupt_spcurve::Fix() {
  Tag spcurve;
  if (!healed_uv_curve_ ||
      CreateSpcurveOnSurf(healed_uv_curve_.tag(), surf_, spcurve, /*allow_kinks=*/true) != 0)
    return false;
  healed_uv_curve_.Release();
  return Output({spcurve});
}

// One new 2-D curve, or null.
Tag self_heal_state_corrupt_spcurve::HealByNestedHealer(Tag uv_curve) const {
  const auto healer = CreateSelfHealer({.geometry = uv_curve,
                                        .heal_discontinuity = true,
                                        .heal_self_int = true,
                                        .heal_degenerate = true,
                                        .heal_corrupt = true,
                                        .extended_self_int_repair = spec_.extended_self_int_repair,
                                        .angular_tolerance = spec_.angular_tolerance,
                                        .tolerance = spec_.tolerance,
                                        .version = spec_.version});
  if (!healer || !healer->FindAndHealFaults(/*final_pass=*/false) || healer->healed().size() != 1)
    return kNullTag;
  const Tag healed = healer->healed().front().geom;
  // A 2-D curve that needed no repair is no heal: put back on its surface, it would only make the
  // same SP-curve again.
  bool flat;
  if (healed == uv_curve || Curve::IsTwoDimensionalBCurve(healed, flat) != 0 || !flat)
    return kNullTag;
  healer->ReleaseHealed();
  return healed;
}

Tag self_heal_state_corrupt_spcurve::HealByNestedOperation(Tag uv_curve) const {
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.tolerance = spec_.tolerance;
  options.angular_tolerance = spec_.angular_tolerance;

  QIM_GeomHeal operation(/*nested=*/true);
  if (operation.SetArguments(uv_curve, &options, /*split=*/false) != 0 || operation.Execute() != 0)
    return kNullTag;
  KernelArray<Tag> healed;
  operation.ReturnResults(healed.count_out(), healed.out());
  if (healed.size() == 1) return healed[0];
  DeleteEntities(healed.First(healed.size()));
  return kNullTag;
}

}  // namespace qmr
