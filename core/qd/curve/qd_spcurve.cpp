// The SP-curve wrapper's data, and the edits of its working curve.
#include "core/qd/curve/qd_spcurve.h"

#include <algorithm>

#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/frame/version.h"
#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/math/model/bcurves.h"
#include "core/qd/curve/qd_bcurve.h"

namespace qmr {
namespace {

using namespace ToQKApi;

// Spares a curve that still has an owner and, from behaviour 31.1.3, one that has users.
void DeleteReplaced(Tag spcurve) {
  std::vector<Tag> owners;
  Geom::AskOwners(spcurve, owners);
  if (!owners.empty()) return;
  bool used;
  // If the query for users fails, the curve is deleted as though it had none.
  if (BehaviourFrom(31, 1, 3) && Geom::HasUsers(spcurve, used) == 0 && used) return;
  DeleteEntity(spcurve);
}

// Two 2-D curves that meet end to start, as one with its corners rounded off; null on failure.
Tag JoinSmoothly(Tag first, Tag second) {
  // The join and the corner cutting work on 3-D curves, so both pieces are lifted and the result
  // is flattened again at the end. The guards hold the lifted curves; the two arguments stay with
  // the caller.
  const GeomTagGuard lifted[] = {GeomTagGuard(MakeBCurve3DFromBCurve2D(first)),
                                 GeomTagGuard(MakeBCurve3DFromBCurve2D(second))};
  const Tag pieces[] = {lifted[0].tag(), lifted[1].tag()};
  GeomTagGuard joined;
  std::vector<double> joints;
  if (JoinBCurves(pieces, joined.out(), joints) != 0) return kNullTag;
  // A curve without corners is not rebuilt. A count that fails skips the smoothing but does not
  // fail the join.
  if (int corners; CountBCurveG1Discontinuities(joined.tag(), corners) == 0 && corners > 0)
    SmoothBCurveCorners(joined);
  return MakeBCurve2DFromBCurve(joined.tag());
}

void MakeCubicIfLinear(GeomTagGuard& bcurve) {
  constexpr double kTolerance = 1e-5;
  int degree;
  Interval range;
  Tag cubic;
  // Curves of degree 2 or more stay as they are, and so does a linear one when any of these calls
  // fails.
  if (AskBCurveDegree(bcurve.tag(), degree) == 0 && degree == 1 &&
      Curve::AskInterval(bcurve.tag(), range) == 0 &&
      Curve::MakeBCurveWithFlags(bcurve.tag(), range, /*force_cubic=*/true,
                                 /*force_non_rational=*/false, kTolerance, cubic) == 0)
    bcurve.Reset(cubic);
}

// Null, with the 2-D curve deleted, on failure.
Tag MakeSPCurveOf(Tag uv_curve, Tag surf) {
  // Takes over the 2-D curve whatever the outcome, so a caller must not use it as its own
  // afterwards. A null one passes straight through as a null result, which lets callers hand in
  // the outcome of CreateBCurve2D untested.
  GeomTagGuard held(uv_curve);
  Tag spcurve;
  if (!held || CreateSpcurveOnSurf(uv_curve, surf, spcurve, /*allow_kinks=*/true) != 0)
    return kNullTag;
  held.Release();
  return spcurve;
}

}  // namespace

Tag QD_SPCurve::WorkingSurf() const {
  Tag surf = kNullTag;
  AskSPCurveSurf(working_tag_, surf);
  return surf;
}

Tag QD_SPCurve::WorkingUVCurve() const {
  Tag uv_curve = kNullTag;
  AskSPCurveCurve(working_tag_, uv_curve);
  return uv_curve;
}

// ---- The cached data ----

bool QD_SPCurve::ReadData() {
  if (data_) return false;
  data_.emplace(WorkingUVCurve());
  return true;
}

bool QD_SPCurve::LoadData() {
  if (working_tag_ == kNullTag) return false;
  // ReadData does nothing while data is held, so the old data has to go first.
  data_.reset();
  return ReadData();
}

Tag QD_SPCurve::CreateBCurve2D() const { return data_ ? data_->CreateBCurve2D() : kNullTag; }

Tag QD_SPCurve::CreateSPCurve() const { return MakeSPCurveOf(CreateBCurve2D(), WorkingSurf()); }

bool QD_SPCurve::MakeDataPeriodic() {
  if (data().closed && !data().periodic) data().Unclamp();
  return true;
}

bool QD_SPCurve::CutCorners(Tag uv_curve, double max_angle) {
  std::vector<double> corners;
  // The corners are parameters on this curve but the cuts go into the data, so the two must share
  // one parameterisation. A failed search leaves before any data is read or changed.
  if (FindBCurveG1Discontinuities(uv_curve, corners) != 0) return false;
  SPCurveData& edited = data();
  for (double t : corners) {
    if (edited.KinkAngleAt(t) <= max_angle) edited.CutCorner(t);
  }
  return true;
}

HealResult QD_SPCurve::SmoothG1Corners(double max_angle) {
  // Searches the working curve even when edited data is held; the angles and the cuts are those of
  // the data.
  return CutCorners(WorkingUVCurve(), max_angle) ? kHealChanged : kNothingToHeal;
}

bool QD_SPCurve::CloseAndSmooth(double tolerance) {
  constexpr int kLevelStep = 10, kLevelLimit = 100;
  constexpr int kSamples = 4;
  const Tag uv_curve = WorkingUVCurve();
  Interval range;
  Curve::AskInterval(uv_curve, range);

  // The levels run 1, 11, 21 and so on to 91, which makes ten tries at most.
  for (int level = 1; level < kLevelLimit; level += kLevelStep) {
    // The last try moved the end point and changed the form, so each later level starts from data
    // read afresh. The first level uses the data as held, edits included.
    if (level > 1) data_.reset();
    SPCurveData& closing = data();
    if (closing.points.empty()) break;
    // Closes the gap exactly by moving the last control point onto the first, before the data is
    // made periodic.
    closing.points.back() = closing.points.front();
    closing.closed = true;
    closing.MakePeriodic(level);

    const GeomTagGuard trial(CreateBCurve2D());
    if (!trial) break;
    // Compares with the working 2-D curve over its own range, at samples only. Too great a
    // deviation leads to the next level, while missing points or a refused curve end the search.
    if (SampledDeviationFromGeom(uv_curve, range, trial.tag(), kSamples) > tolerance) continue;
    // The trial was made of the current data, so its corner parameters fit that data. The result
    // is not tested: a failed search leaves the corners but the closing still counts.
    CutCorners(trial.tag(), kPi);
    return true;
  }
  // Drops the last failed attempt, and with it any edits that were held on entry.
  LoadData();
  return false;
}

// ---- The working curve ----

bool QD_SPCurve::ReplaceWorkingCurve(Tag spcurve, bool reload) {
  // Going on would delete the very curve that is to be taken over. Held data is kept in this case
  // and nothing is reloaded.
  if (spcurve == working_tag_) return true;
  // Protects the original alone; a later working curve is still deleted on replacement if nothing
  // uses it.
  const bool preserved = preserve_original_ && working_tag_ == original_tag_;
  if (working_tag_ != kNullTag && !preserved) DeleteReplaced(working_tag_);
  working_tag_ = spcurve;

  Interval range;
  Curve::AskInterval(spcurve, range);
  SetInterval(range);
  data_.reset();
  if (reload) ReadData();
  return true;
}

bool QD_SPCurve::ReplaceUVCurve(Tag uv_curve, bool reload) {
  // The new curve is built while the old one still exists, since the surface is read from the old
  // one.
  const Tag spcurve = MakeSPCurveOf(uv_curve, WorkingSurf());
  return spcurve != kNullTag && ReplaceWorkingCurve(spcurve, reload);
}

bool QD_SPCurve::AdoptBCurve2D(Tag uv_curve) {
  GeomTagGuard held(uv_curve);
  if (!held || CountGeomCheckFaults(uv_curve) != 0) return false;
  // Ownership moves in steps: the first guard deletes a faulty 2-D curve, MakeSPCurveOf deletes
  // one that it cannot use, and this guard deletes a faulty SP-curve. The working curve is
  // replaced only after both checks.
  GeomTagGuard spcurve(MakeSPCurveOf(held.Release(), WorkingSurf()));
  return spcurve && CountGeomCheckFaults(spcurve.tag()) == 0 &&
         ReplaceWorkingCurve(spcurve.Release(), /*reload=*/true);
}

Tag QD_SPCurve::CurrentUVCurve(GeomTagGuard& made) const {
  // Once data is held there is no way back to the working curve: refused data gives null.
  if (!data_) return WorkingUVCurve();
  made.Reset(CreateBCurve2D());
  return made.tag();
}

bool QD_SPCurve::ReplaceByExactPiece(Tag uv_curve, const Interval& interval) {
  GeomTagGuard piece;
  bool exact;
  return Curve::MakeBCurveReportExact(uv_curve, interval, /*force_cubic=*/false,
                                      /*force_non_rational=*/false, 0, piece.out(), exact) == 0 &&
         exact && ReplaceUVCurve(piece.Release(), /*reload=*/true);
}

bool QD_SPCurve::TrimAt(double t, bool keep_start) {
  GeomTagGuard made;
  const Tag uv_curve = CurrentUVCurve(made);
  Interval range;
  if (Curve::AskInterval(uv_curve, range) != 0) return false;
  // Measures the part to be lost, in parameters. On [0, 10] with t = 9, keeping the start loses 1
  // and leaves [0, 9]; keeping the end loses 9 and leaves [9, 10].
  const double cut_off = keep_start ? range.high - t : t - range.low;
  if (cut_off <= kLinearResolution) return false;
  (keep_start ? range.high : range.low) = t;
  return ReplaceByExactPiece(uv_curve, range);
}

bool QD_SPCurve::TrimToInterval(Interval& interval) {
  GeomTagGuard made;
  const Tag uv_curve = CurrentUVCurve(made);
  Interval range;
  if (Curve::AskInterval(uv_curve, range) != 0) return false;
  interval = {std::max(interval.low, range.low), std::min(interval.high, range.high)};
  return interval.Length() - kParamResolution > kLinearResolution &&
         ReplaceByExactPiece(uv_curve, interval);
}

void QD_SPCurve::Extend(const Vector2& uv, bool at_end) {
  // Starts from the working curve and not from held data, so a successful extension loses edits
  // that were not yet made into a curve.
  const Tag uv_curve = WorkingUVCurve();
  Interval range;
  Vector3 position;
  if (Curve::AskInterval(uv_curve, range) != 0 ||
      Curve::Eval(uv_curve, range[at_end], position) != 0)
    return;
  const Vector2 end(position.x, position.y);
  // The join needs the first curve to end where the second starts. At the end the line therefore
  // runs from the curve to uv and comes second; at the start it runs from uv to the curve and
  // comes first.
  const GeomTagGuard line(at_end ? MakeLineBCurve2D(end, uv) : MakeLineBCurve2D(uv, end));
  GeomTagGuard extended(at_end ? JoinSmoothly(uv_curve, line.tag())
                               : JoinSmoothly(line.tag(), uv_curve));
  if (!extended) return;
  // A straight curve extended by a line can still be of degree 1, so this comes after the join.
  MakeCubicIfLinear(extended);
  ReplaceUVCurve(extended.Release(), /*reload=*/true);
}

}  // namespace qmr
