/*
 * Evaluates a curve drawn in the parameter plane of a surface. Jet takes the jet of the 2-D curve,
 * uses its rates to choose the side of the surface in each direction, and composes the two.
 * Smoothness can fail in either part, so FindBreaks joins the breaks of the 2-D curve with the
 * parameters where it crosses a break of the surface. The surface and the 2-D curve must
 * correspond, which is why Transformed changes them together.
 */
#include "qdkernel/geom/curves/sp_curve.h"

#include "qdkernel/geom/numeric/roots.h"

namespace qk {
namespace {

// A curve that stays this close to a line of the surface, as a fraction of the range, runs along
// it.
constexpr double kGrazing = 1e-9;

ParameterRange RangeOn(const Surface& surface, const BCurve& uv_curve) {
  ParameterRange range = uv_curve.range();
  const auto position = [&](double fraction) {
    return surface.Position(InPlane(uv_curve.Position(range.interval.At(fraction))));
  };
  const Vec3 start = position(0);
  const auto at_start = [&](double fraction) {
    return Distance(position(fraction), start) <= kLinearResolution;
  };
  // The ends may meet in space though not in the plane, as for a circle once round a cylinder. A
  // curve that stays at one point, such as a pole, must not count as closed; the second fraction
  // spares a figure of eight that is back at its start halfway.
  if (at_start(1) && !(at_start(0.5) && at_start(0.3))) range.low = range.high = Bound::kJoined;
  return range;
}

// Appends the parameters in `piece` at which `uv_curve` crosses a break of the surface.
void AddCrossings(const Surface& surface, int direction, const BCurve& uv_curve, Interval piece,
                  std::vector<double>& crossings) {
  const auto coordinate = [&](double t) { return uv_curve.Position(t)[direction]; };
  const double grazing = kGrazing * surface.range(direction).interval.length();
  // A cubic is sampled in 5 steps, a straight segment in 1.
  const int steps = 2 * uv_curve.degree() - 1;
  std::vector<double> values;
  Interval swept = Interval::Empty();
  for (int i = 0; i <= steps; ++i) {
    swept.Include(values.emplace_back(coordinate(piece.At(1.0 * i / steps))));
  }
  // Movement this small is running along a line rather than across it. The negated test also
  // returns if the length is not a number.
  if (!(swept.length() > 2 * grazing)) return;
  const std::vector<double> lines = surface.Pieces(direction, swept.Grown(-grazing));
  // The first and last entries are the ends of the swept interval, not breaks of the surface.
  for (size_t k = 1; k + 1 < lines.size(); ++k) {
    const auto offset = [&](double t) { return coordinate(t) - lines[k]; };
    for (int i = 0; i < steps; ++i) {
      const double before = values[i] - lines[k], after = values[i + 1] - lines[k];
      // Zero counts as positive, so a sample right on the line is not found twice: offsets -1, 0,
      // 1 give a root in the first step only.
      if ((before < 0) == (after < 0)) continue;
      const Interval step{piece.At(1.0 * i / steps), piece.At((i + 1.0) / steps)};
      crossings.push_back(FindRoot(offset, step, before, after));
    }
  }
}

}  // namespace

SpCurve::SpCurve(SurfacePtr surface, BCurvePtr uv_curve)
    : Curve(RangeOn(*surface, *uv_curve)),
      surface_(std::move(surface)),
      uv_curve_(std::move(uv_curve)) {}

GeometryPtr SpCurve::With(std::span<const GeometryPtr> dependents) const {
  // The order is fixed: the surface, then the 2-D curve, whose cast is unchecked.
  return std::make_shared<SpCurve>(AsSurface(dependents[0]),
                                   std::static_pointer_cast<const BCurve>(dependents[1]));
}

GeometryPtr SpCurve::Transformed(const Transform& transform) const {
  BCurveData data = uv_curve_->data();
  for (Vec4& vertex : data.vertices) {
    // Where a surface parameter is a length it grows with the model, and the vertices must follow:
    // under a scale of 2 on a plane, (3, 1) becomes (6, 2). The curve's own parameter is
    // unchanged.
    for (int d : {kU, kV}) vertex.xyz[d] *= surface_->range(d).ScaleUnder(transform);
  }
  return std::make_shared<SpCurve>(AsSurface(surface_->Transformed(transform)),
                                   std::make_shared<BCurve>(std::move(data)));
}

CurveJet SpCurve::Jet(double t, int order, Side side) const {
  // At an end, the piece of the surface that counts is the one that the curve lies on.
  if (side == Side::kAny && order > 0 && (t == interval().low || t == interval().high)) {
    side = SideWithin(interval(), t);
  }
  const CurveJet uv = uv_curve_->Evaluate(t, order, side);
  const auto side_for = [&](double rate) {
    if (side == Side::kAny || order == 0) return Side::kAny;
    // Where a coordinate falls as t rises, the sides swap: just above t with a rate of -2 is just
    // below in that coordinate. A rate of 0 is treated as rising.
    return (rate >= 0) == (side == Side::kAbove) ? Side::kAbove : Side::kBelow;
  };
  const Sides sides{side_for(uv.d1.x), side_for(uv.d1.y)};
  return Compose(surface_->Evaluate(InPlane(uv.p), order, sides), uv, order);
}

std::vector<double> SpCurve::FindBreaks() const {
  const std::vector<double> pieces = uv_curve_->Pieces(interval());
  std::vector<double> breaks;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    std::vector<double> crossings;
    for (int direction : {kU, kV}) {
      if (surface_->breaks(direction).empty()) continue;
      AddCrossings(*surface_, direction, *uv_curve_, piece, crossings);
    }
    // The crossings arrive direction by direction, and the gap test below needs them ascending.
    std::ranges::sort(crossings);
    const double least_gap = kGrazing * piece.length() + SideSlack(interval());
    double last = piece.low;
    for (double t : crossings) {
      // A curve through a corner of the surface's grid crosses in u and v at nearly the same t,
      // and one break is kept. Those beside an end of the piece are dropped, as the end itself
      // serves.
      if (t - last > least_gap && piece.high - t > least_gap) breaks.push_back(last = t);
    }
    // The end of the last piece is the end of the range, which is not an inner break.
    if (i + 1 < pieces.size()) breaks.push_back(piece.high);
  }
  return breaks;
}

}  // namespace qk
