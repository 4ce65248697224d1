/*
 * Repairs a B-curve through two forms: the working curve in the kernel and an optional cached copy
 * of its data. Corner cuts edit the data, while trims and replacements swap the working curve.
 * Held data stands for the curve, so a trim or a corner search first makes a temporary curve of
 * it. A successful trim reads the data afresh from the new piece.
 */
#include "core/qd/curve/qd_bcurve.h"

#include <algorithm>

#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/values.h"

namespace qmr {

using namespace ToQKApi;

QD_BCurve::~QD_BCurve() {
  DropExceptions([&] { ReplaceWorkingGeom(kNullTag); });
}

bool QD_BCurve::EnsureData() {
  if (data_) return false;
  data_.emplace(working_tag_);
  return true;
}

bool QD_BCurve::LoadData() {
  if (working_tag_ == kNullTag) return false;
  // Overwrites data that is already held, edits included, where EnsureData would keep it.
  data_.emplace(working_tag_);
  return true;
}

Tag QD_BCurve::CreateBCurve() const { return data_ ? data_->CreateKernelBCurve() : kNullTag; }

Tag QD_BCurve::CurrentCurve(GeomTagGuard& made) const {
  made.Reset(CreateBCurve());
  // Data that the kernel refuses gives a null tag here, not the working curve, which would lack
  // the edits.
  return data_ ? made.tag() : working_tag_;
}

int QD_BCurve::FindCorners(std::vector<double>& corners) const {
  GeomTagGuard made;
  return FindBCurveG1Discontinuities(CurrentCurve(made), corners);
}

bool QD_BCurve::SmoothG1Discontinuities(double max_angle) {
  const auto cut_all = [&](const std::vector<double>& corners) {
    for (const double t : corners) {
      if (data_->KinkAngleAt(t) <= max_angle) data_->CutCorner(t);
    }
  };
  std::vector<double> corners;
  if (FindCorners(corners)) return false;
  // The lambda dereferences the data unchecked, so this must come first. A failed search above
  // returns before any data is read.
  EnsureData();
  cut_all(corners);

  // A knot of more than full multiplicity is still a corner after one cut.
  const GeomTagGuard once_cut(CreateBCurve());
  if (!once_cut) return true;
  // False here still leaves the first round of cuts in the data.
  if (FindBCurveG1Discontinuities(once_cut.tag(), corners)) return false;
  cut_all(corners);
  return true;
}

bool QD_BCurve::ReplaceWorkingCurve(Tag curve, bool reload) {
  ReplaceWorkingGeom(curve);
  Interval range;
  Curve::AskInterval(curve, range);
  SetInterval(range);
  // EnsureData keeps what it finds, so without this the old curve's data would stand for the new
  // curve.
  data_.reset();
  if (reload) EnsureData();
  return true;
}

bool QD_BCurve::ReplaceByExactPiece(Tag source, const Interval& interval) {
  GeomTagGuard piece;
  bool exact;
  const int code = Curve::MakeBCurveReportExact(source, interval, /*force_cubic=*/false,
                                                /*force_non_rational=*/false, /*tolerance=*/0,
                                                piece.out(), exact);
  return code == QK_ERROR_none && exact && ReplaceWorkingCurve(piece.Release(), /*reload=*/true);
}

bool QD_BCurve::TrimAt(double t, bool at_end) {
  GeomTagGuard made;
  const Tag source = CurrentCurve(made);
  Interval range;
  if (Curve::AskInterval(source, range)) return false;
  // Written as a negation so that a t that is not a number is refused as well.
  if (!((at_end ? range.high - t : t - range.low) > kLinearResolution)) return false;
  // The flag serves as an index, 0 for low and 1 for high: on [0, 10] with t = 8, true leaves [0,
  // 8] and false leaves [8, 10].
  range[at_end] = t;
  return ReplaceByExactPiece(source, range);
}

bool QD_BCurve::TrimToInterval(Interval& interval) {
  GeomTagGuard made;
  const Tag source = CurrentCurve(made);
  Interval range;
  if (Curve::AskInterval(source, range)) return false;
  // The caller sees the limited interval even when the trim is then refused. Against [0, 10], [-1,
  // 4] becomes [0, 4], while [12, 15] becomes [12, 10], whose negative length fails the test
  // below.
  interval = {std::max(interval.low, range.low), std::min(interval.high, range.high)};
  return interval.Length() - kParamResolution > kLinearResolution &&
         ReplaceByExactPiece(source, interval);
}

GeomTagGuard MakeSmoothedBCurveCopy(Tag bcurve) {
  GeomTagGuard copy = QKOrThrow::CopyEntity(bcurve);
  SmoothBCurveCorners(copy);
  return copy;
}

void SmoothBCurveCorners(GeomTagGuard& bcurve) {
  QD_BCurve smoothed(bcurve.tag());
  if (!smoothed.SmoothG1Discontinuities(kTwoPi)) return;
  // Cut data that the kernel will not make into a curve leaves the curve as it was, not a null one.
  if (const Tag made = smoothed.CreateBCurve()) bcurve.Reset(made);
}

}  // namespace qmr
