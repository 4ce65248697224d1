/*
 * Measures stretches of the working curve by arc and by chord. Each length asks the kernel for the
 * curve's range again, so setting the stored interval does not alter it. Failure travels as a
 * negative length, which callers must test before they compare or divide.
 */
#include "core/qd/curve/qd_curve.h"

#include "core/kernel/curve.h"

namespace qmr {
namespace {

using namespace ToQKApi;

Interval RangeOf(Tag curve) {
  Interval range;
  Curve::AskInterval(curve, range);
  return range;
}

double ArcAndChord(Tag curve, const Interval& interval, double& chord) {
  const double length = ArcLength(curve, interval);
  Vector3 start, end;
  const bool failed =
      Curve::Eval(curve, interval.low, start) || Curve::Eval(curve, interval.high, end);
  // When an end cannot be evaluated the chord equals the arc, so the stretch looks straight and
  // not curled up. A loop of length 6 that returns to its start has a chord of 0.
  chord = failed ? length : VectorDistance(start, end);
  return length;
}

}  // namespace

QD_Curve::QD_Curve(Tag curve) : QD_Geom(curve), interval_(RangeOf(curve)) {}

bool QD_Curve::IsPeriodic() const {
  bool periodic;
  // The flag is uninitialised until the call succeeds, so the code must be tested first.
  return Curve::IsPeriodic(working_tag_, periodic) == QK_ERROR_none && periodic;
}

double QD_Curve::Length() { return ArcLength(working_tag_, RangeOf(working_tag_)); }
double QD_Curve::LengthToParam(double t) const {
  return ArcLength(working_tag_, {RangeOf(working_tag_).low, t});
}
double QD_Curve::LengthFromParam(double t) const {
  return ArcLength(working_tag_, {t, RangeOf(working_tag_).high});
}
double QD_Curve::LengthToParamEx(double t, double& chord) const {
  return ArcAndChord(working_tag_, {RangeOf(working_tag_).low, t}, chord);
}
double QD_Curve::LengthFromParamEx(double t, double& chord) const {
  return ArcAndChord(working_tag_, {t, RangeOf(working_tag_).high}, chord);
}

double ArcLength(Tag curve, const Interval& interval) {
  double length;
  const int code = Curve::FindLength(curve, interval, length);
  if (code == QK_ERROR_empty_interval || code == QK_ERROR_zero_length) return 0;
  return code == QK_ERROR_none ? length : -1;
}

}  // namespace qmr
