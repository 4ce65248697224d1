/*
 * Moves parameters across the seam of a periodic range, and works out which end conditions survive
 * when a range is cut.
 */
#include "qdkernel/geom/parameter.h"

namespace qk {

double ParameterRange::Wrap(double t, Side side) const {
  if (!periodic) return t;
  t = interval.Wrap(t);
  // On [0, 2 pi], a t of 0 with kBelow becomes 2 pi, where the last piece ends.
  if (side == Side::kBelow && t <= interval.low + SideSlack(interval)) return t + period();
  if (side == Side::kAbove && t >= interval.high - SideSlack(interval)) return t - period();
  return t;
}

ParameterRange ParameterRange::Restricted(Interval part) const {
  ParameterRange result = *this;
  result.interval = part;
  const auto same = [](double a, double b) { return std::abs(a - b) <= kParameterResolution; };
  if (periodic && same(part.length(), period())) return result;
  const bool low_kept = same(part.low, interval.low), high_kept = same(part.high, interval.high);
  if (low_kept && high_kept) return result;
  result.periodic = false;
  // Cutting either end of a closed range parts the joint, so the end that stayed is no longer
  // joined either.
  if (!low_kept || closed()) result.low = Bound::kExtendable;
  if (!high_kept || closed()) result.high = Bound::kExtendable;
  return result;
}

}  // namespace qk
