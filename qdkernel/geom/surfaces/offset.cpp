/*
 * Evaluates the surface that lies a signed distance along another surface's unit normal. Jet adds
 * the base's derivatives to those that NormalJet finds for the normal, which need one order more
 * of the base. So derivatives are exact up to the second, and third ones come from differences of
 * second ones. Near a pole, ClearOfPoles moves the evaluation inward and Jet carries the first
 * derivatives back.
 */
#include "qdkernel/geom/surfaces/offset.h"

namespace qk {
namespace {

// The fraction of a range by which derivatives keep clear of a pole, and the step for third ones.
constexpr double kSmallStep = 1e-5;

double StepIn(const ParameterRange& range) {
  // A length range counts as at most 1e-2 long, so its step never exceeds 1e-7; an angular range
  // of 2 pi gives about 6.3e-5.
  return kSmallStep *
         (range.is_length ? std::min(range.interval.length(), 1e-2) : range.interval.length());
}

// The base's sharp tips open into circles.
std::array<ParameterRange, 2> RangesOver(const Surface& base) {
  std::array ranges{base.range(kU), base.range(kV)};
  for (const Pole& pole : base.poles()) {
    ParameterRange& range = ranges[pole.direction];
    if (pole.sharp) (pole.at_high_end ? range.high : range.low) = Bound::kExtendable;
  }
  return ranges;
}

// The unit normal and its derivatives to `order` <= 2, from a jet of one order more.
SurfaceJet NormalJet(const SurfaceJet& s, int order) {
  SurfaceJet n;
  const Vec3 raw = Cross(s.du, s.dv);
  const double length = Norm(raw);
  // Where du and dv are parallel or zero there is no direction to divide out, and the jet stays
  // zero.
  if (length == 0) return n;
  n.p = raw / length;
  const Vec3 raw_u = Cross(s.duu, s.dv) + Cross(s.du, s.duv);
  const Vec3 raw_v = Cross(s.duv, s.dv) + Cross(s.du, s.dvv);
  n.du = Rejection(raw_u, n.p) / length;
  n.dv = Rejection(raw_v, n.p) / length;
  if (order < 2) return n;
  // Differentiating raw = length * n twice gives the part square to n; the part along n is
  // -Dot(n_a, n_b), because a unit n keeps Dot(n, n_a) at 0.
  const auto second = [&](const Vec3& raw_ab, const Vec3& raw_a, const Vec3& n_a, const Vec3& raw_b,
                          const Vec3& n_b) {
    return (Rejection(raw_ab, n.p) - n_a * Dot(raw_b, n.p) - n_b * Dot(raw_a, n.p)) / length -
           n.p * Dot(n_a, n_b);
  };
  n.duu = second(Cross(s.duuu, s.dv) + Cross(s.duu, s.duv) * 2 + Cross(s.du, s.duuv), raw_u, n.du,
                 raw_u, n.du);
  n.duv = second(Cross(s.duuv, s.dv) + Cross(s.duu, s.dvv) + Cross(s.du, s.duvv), raw_u, n.du,
                 raw_v, n.dv);
  n.dvv = second(Cross(s.duvv, s.dv) + Cross(s.duv, s.dvv) * 2 + Cross(s.du, s.dvvv), raw_v, n.dv,
                 raw_v, n.dv);
  return n;
}

Vec2 ClearOfPoles(const Surface& surface, Vec2 uv) {
  for (const Pole& pole : surface.poles()) {
    const double step = StepIn(surface.range(pole.direction));
    if (std::abs(uv[pole.direction] - pole.parameter) >= step) continue;
    uv[pole.direction] = pole.parameter + (pole.at_high_end ? -step : step);
  }
  return uv;
}

}  // namespace

// The Surface part is built first, so the ranges are read from the base before its pointer is
// moved.
Offset::Offset(SurfacePtr base, double distance)
    : Surface(RangesOver(*base)), base_(std::move(base)), distance_(distance) {}

GeometryPtr Offset::With(std::span<const GeometryPtr> dependents) const {
  return std::make_shared<Offset>(AsSurface(dependents[0]), distance_);
}

GeometryPtr Offset::Transformed(const Transform& transform) const {
  return std::make_shared<Offset>(AsSurface(base_->Transformed(transform)),
                                  distance_ * transform.scale);
}

SurfaceJet Offset::Jet(Vec2 uv, int order, Sides sides) const {
  SurfaceJet jet;
  jet.p = base_->Evaluate(uv, 0, sides).p + base_->Normal(uv, sides) * distance_;
  if (order == 0) return jet;

  const Vec2 clear = ClearOfPoles(*base_, uv), back = uv - clear;
  // Carrying first derivatives back from a moved point takes the second ones, so these are found
  // even for order 1.
  const int exact_order = clear == uv ? std::min(order, 2) : 2;
  const SurfaceJet base = base_->Evaluate(clear, exact_order + 1, sides);
  const SurfaceJet normal = NormalJet(base, exact_order);
  for (auto partial :
       {&SurfaceJet::du, &SurfaceJet::dv, &SurfaceJet::duu, &SurfaceJet::duv, &SurfaceJet::dvv}) {
    jet.*partial = base.*partial + normal.*partial * distance_;
  }
  // For a low pole at u = 0 and a step of 1e-7, evaluating at the pole makes back.u -1e-7. Away
  // from poles back is zero and this adds nothing. Second derivatives stay those of the clear
  // point.
  jet.du += jet.duu * back.u + jet.duv * back.v;
  jet.dv += jet.duv * back.u + jet.dvv * back.v;
  if (order < 3) return jet;

  // Exact third derivatives would need the base's fourth.
  const Vec2 step{StepIn(range(kU)), StepIn(range(kV))};
  // Central differences; asking for order 2 is what ends the recursion.
  const SurfaceJet left = Jet(uv - Vec2{step.u, 0}, 2, sides),
                   right = Jet(uv + Vec2{step.u, 0}, 2, sides);
  const SurfaceJet below = Jet(uv - Vec2{0, step.v}, 2, sides),
                   above = Jet(uv + Vec2{0, step.v}, 2, sides);
  jet.duuu = (right.duu - left.duu) / (2 * step.u);
  jet.duuv = (right.duv - left.duv) / (2 * step.u);
  jet.duvv = (above.duv - below.duv) / (2 * step.v);
  jet.dvvv = (above.dvv - below.dvv) / (2 * step.v);
  return jet;
}

}  // namespace qk
