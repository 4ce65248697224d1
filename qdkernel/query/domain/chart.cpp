/*
 * Carries places and boxes between a surface's own parameter range and an unrolled plane on which
 * closed directions repeat. Lookups wrap a place into the base range first, and a projection is
 * moved back to the period of its guess. Closed directions that the surface does not call periodic
 * need extra care at the seam.
 */
#include "qdkernel/query/domain/chart.h"

namespace qk {

Chart::Chart(SurfacePtr surface) : surface_(std::move(surface)) {
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface_->range(direction);
    // A period of 0 marks a direction that does not close, which Wrap leaves alone.
    periods_[direction] = range.closed() ? range.interval.length() : 0;
  }
}

Vec2 Chart::Wrap(Vec2 uv) const {
  for (const int direction : {kU, kV}) {
    if (periods_[direction] > 0) {
      uv[direction] = surface_->range(direction).interval.Wrap(uv[direction]);
    }
  }
  return uv;
}

Vec2 Chart::Near(Vec2 uv, Vec2 near) const {
  return {NearestImage(uv.u, near.u, periods_.u), NearestImage(uv.v, near.v, periods_.v)};
}

SurfacePoint Chart::Project(const Vec3& point, Vec2 guess) const {
  SurfacePoint found = NearestFrom(*surface_, point, Wrap(guess));
  for (const int direction : {kU, kV}) {
    // A seam that is not periodic stops the descent, which then goes on from the other side of it.
    const ParameterRange& range = surface_->range(direction);
    if (!range.closed() || range.periodic) continue;
    if (range.interval.Contains(found.uv[direction], -kParameterResolution)) continue;
    Vec2 across = found.uv;
    // Mirrors the place to the other end: on a range from 0 to 10, 10 becomes 0.
    across[direction] = range.interval.low + range.interval.high - across[direction];
    const SurfacePoint beyond = NearestFrom(*surface_, point, across);
    if (beyond.distance < found.distance) found = beyond;
  }
  found.uv = Near(found.uv, guess);
  return found;
}

std::vector<double> Chart::Pieces(int direction, Interval part) const {
  const ParameterRange& range = surface_->range(direction);
  return PiecesBetween(surface_->breaks(direction),
                       range.closed() ? ParameterRange::Periodic(range.interval) : range, part);
}

Box3 Chart::Bounds(const UvBox& part) const { return surface_->Bounds(OnSurface(part)); }

UvBox Chart::OnSurface(const UvBox& part) const {
  UvBox taken = part;
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface_->range(direction);
    Interval& span = taken[direction];
    if (range.closed()) {
      // Shifts by whole periods until the middle is in range: with a range from 0 to 10, a part
      // from 12 to 14 becomes 2 to 4.
      span = span.Shifted(range.interval.Wrap(span.mid()) - span.mid());
      const bool passes_seam = !range.interval.Contains(span.low, kParameterResolution) ||
                               !range.interval.Contains(span.high, kParameterResolution);
      // On that range, if not periodic, 8 to 11 passes the seam and becomes 0 to 10.
      if (range.periodic ? span.length() >= range.period() : passes_seam) span = range.interval;
    }
    span = {range.Confine(span.low), range.Confine(span.high)};
  }
  return taken;
}

}  // namespace qk
