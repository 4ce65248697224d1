/*
 * Classifies two parameter ranges as equal, nested or neither, settling the periodic cases before
 * any ends are compared.
 */
#include "core/math/interval.h"

namespace qmr {

IntervalRelation CompareParamIntervals(const ParamInterval& a, const ParamInterval& b,
                                       double tolerance) {
  using enum IntervalRelation;
  if (a.IsPeriodic() && b.IsPeriodic()) return kEqual;
  if (b.IsPeriodic()) return b.Length() - a.Length() > tolerance ? kFirstInside : kEqual;
  if (a.IsPeriodic()) return a.Length() - b.Length() > tolerance ? kSecondInside : kEqual;

  const auto inside = [tolerance](const ParamInterval& inner, const ParamInterval& outer) {
    return inner.high - outer.high < tolerance && outer.low - inner.low < tolerance;
  };
  // With a tolerance of 0.01, [0, 1] and [0, 2] give kFirstInside, while [0, 2] and [1, 3] give
  // kOther.
  if (inside(a, b)) return inside(b, a) ? kEqual : kFirstInside;
  return inside(b, a) ? kSecondInside : kOther;
}

}  // namespace qmr
