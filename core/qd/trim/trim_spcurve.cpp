#include "core/qd/trim/trim_spcurve.h"

#include "core/kernel/curve.h"

namespace qmr {

using namespace ToQKApi;

double QIM_TrimDataSPCurve::Length() {
  if (!length_) length_ = QD_SPCurve::Length();
  return *length_;
}

bool QIM_TrimDataSPCurve::ReplaceWorkingCurve(Tag spcurve, bool reload) {
  length_.reset();
  return QD_SPCurve::ReplaceWorkingCurve(spcurve, reload);
}

Vector3 QIM_TrimDataSPCurve::PointAt(double t) const {
  Vector3 point;
  return Curve::Eval(working_tag_, t, point) == 0 ? point : Vector3{};
}

bool QIM_TrimDataSPCurve::IsWhole() const {
  const Interval used = GetInterval();
  Interval whole;
  return Curve::AskInterval(working_tag_, whole) == 0 &&
         std::abs(used.low - whole.low) < kLinearResolution &&
         std::abs(used.high - whole.high) < kLinearResolution;
}

bool QIM_TrimDataSPCurve::TrimTo(const Interval& kept) {
  constexpr double kTolerance = 1e-6;
  Tag piece;
  return Curve::MakeBCurve(WorkingUVCurve(), kept, kTolerance, piece) == 0 &&
         ReplaceUVCurve(piece, /*reload=*/false);
}

bool QIM_TrimDataSPCurve::Reverse() {
  const Interval used = GetInterval();
  Interval whole;
  Tag reversed;
  if (Curve::AskInterval(working_tag_, whole) != 0 ||
      Curve::MakeReversed(working_tag_, reversed) != 0)
    return false;
  ReplaceWorkingCurve(reversed, /*reload=*/false);
  // The loop uses only the stored stretch of the curve. Taking the reversed curve's whole range
  // would give a trimmed SP-curve back the part that was cut off it, so the stretch is mapped over.
  const Interval reversed_whole = GetInterval();
  return SetInterval({reversed_whole.low + (whole.high - used.high),
                      reversed_whole.high - (used.low - whole.low)});
}

}  // namespace qmr
