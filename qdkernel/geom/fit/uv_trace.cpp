#include "qdkernel/geom/fit/uv_trace.h"

#include <algorithm>

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/continuity.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/numeric/roots.h"

namespace qk {
namespace {

constexpr int kProbesPerPiece = 4;
constexpr int kMaxHalvings = 30;
// A trace that needs more nodes than this for each probe of its curve, or more than this in all,
// follows nearest points that race round a centre of curvature faster than any step predicts: the
// curve passes almost through it, where the trace means little, so the march gives up rather than
// creep on at the tolerance. A ring traced over a spline surface at a fine tolerance takes some
// hundreds a probe; parts seldom take twenty.
constexpr size_t kNodesPerProbe = 2'000;
constexpr size_t kMaxNodes = 200'000;
// A step is trusted while its prediction is off by less than this share of it.
constexpr double kTrustedCorrection = 0.3;
// Of a closed direction's range.
constexpr double kLongestStep = 1.0 / 6;
// Of the way from a pole to the next node: where the direction of arrival is read.
constexpr double kPoleOffset = 0.01;
// In tolerances: how far from a pole a curve through it passes.
constexpr double kPoleClearance = 0.1;
// A node is on a break of the surface within this share of the tolerance and of its step.
constexpr double kBreakReach = 0.02;
constexpr double kSlightTurn = 1e-3;
constexpr double kSpeedJump = 1e-8;
// The second-order terms count while they leave the metric this much of its determinant. Near the
// axis of a wide cylinder, or the centre of a large sphere, the nearest points move that many times
// faster than the curve, and without those terms the trace would creep on at the tolerance.
constexpr double kDefinite = 1e-6;

// How the nearest point's parameters change as the point, which lies `offset` from the surface,
// moves with `velocity`.
Vec2 UvVelocity(const SurfaceJet& jet, const Vec3& offset, const Vec3& velocity) {
  const double e = NormSquared(jet.du), f = Dot(jet.du, jet.dv), g = NormSquared(jet.dv);
  const double a = e - Dot(offset, jet.duu), b = f - Dot(offset, jet.duv);
  const double c = g - Dot(offset, jet.dvv), determinant = a * c - b * b;
  if (!(a > 0 && determinant > kDefinite * (e * g - f * f) && determinant > kEpsilon * e * g)) {
    return jet.Pull(velocity);
  }
  const double along_u = Dot(velocity, jet.du), along_v = Dot(velocity, jet.dv);
  return Vec2{c * along_u - b * along_v, a * along_v - b * along_u} / determinant;
}

// -1 on the low side of an open range, 1 on the high side, else 0.
int SideOf(const ParameterRange& range, double t) {
  return range.periodic ? 0 : t <= range.interval.low ? -1 : t >= range.interval.high ? 1 : 0;
}

// Whether the step might be mistaken for one the other way round the surface.
bool IsLongStep(const Surface& surface, Vec2 step) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int d) {
    const ParameterRange& range = surface.range(d);
    return range.closed() && std::abs(step[d]) > kLongestStep * range.interval.length();
  });
}

bool SpeedJumps(const Surface& surface, int direction, Vec2 uv) {
  const auto partial = [&](Side side) {
    return surface.Evaluate(uv, 1, SidesAcross(direction, side)).d(direction);
  };
  const Vec3 below = partial(Side::kBelow);
  return Distance(below, partial(Side::kAbove)) > kSpeedJump * Norm(below);
}

int BreaksBetween(const Surface& surface, int direction, double a, double b) {
  const std::vector<double>& breaks = surface.breaks(direction);
  const Interval span = Interval::Spanning(a, b).Shifted(surface.range(direction).Wrap(a) - a);
  return std::ranges::lower_bound(breaks, span.high) - std::ranges::upper_bound(breaks, span.low);
}

}  // namespace

bool AreAcrossSeam(const Surface& surface, Vec2 a, Vec2 b) {
  return std::ranges::any_of(std::array{kU, kV}, [&](int d) {
    const ParameterRange& range = surface.range(d);
    return range.closed() && !range.periodic && std::abs(a[d] - b[d]) > range.interval.length() / 2;
  });
}

Vec2 UvTrace::Project(const Vec3& point, Vec2 guess) const {
  if (const std::optional<Vec2> uv = surface_.Invert(point)) return surface_.Near(*uv, guess);
  const SurfacePoint local = NearestFrom(surface_, point, surface_.Confine(guess));
  // A descent towards a point beyond a pole is caught in the pole.
  return PoleAt(local.position) ? surface_.Near(Nearest(surface_, point).uv, guess) : local.uv;
}

// On a side of the surface the trace can only slide along, unless it ends there.
Vec2 UvTrace::Velocity(double t, Vec2 uv, const SurfaceJet& on, const CurveJet& jet) const {
  Vec2 velocity = UvVelocity(on, jet.p - on.p, jet.d1);
  for (const int d : {kU, kV}) {
    const double outwards = SideOf(surface_.range(d), uv[d]);
    const double onwards = t == part_.low ? velocity[d] : -velocity[d];
    if (outwards == 0 || (IsEnd(t) && outwards * onwards <= 0)) continue;
    const Vec3& along = on.d(1 - d);
    const double stiffness = NormSquared(along) - Dot(jet.p - on.p, on.dd(1 - d));
    velocity = UvWith(d, 0, stiffness > 0 ? Dot(jet.d1, along) / stiffness : 0);
  }
  return velocity;
}

TraceNode UvTrace::NodeAt(double t, const CurveJet& jet, Vec2 uv) const {
  const SurfaceJet on = surface_.Evaluate(uv, 2);
  const Vec2 after = Velocity(t, uv, on, jet);
  const bool at_break =
      !IsEnd(t) && (curve_.periodic() || std::ranges::binary_search(curve_.breaks(), t));
  const Vec2 before = at_break ? Velocity(t, uv, on, curve_.Evaluate(t, 1, Side::kBelow)) : after;
  return {t, uv, before, after, on.p, on.du, on.dv, jet.p};
}

// The node moved onto the line where the parameter `direction` is `value`, with the derivatives of
// either side of that. `rising` says which way the trace crosses it.
TraceNode UvTrace::OnBreak(TraceNode node, int direction, double value, bool rising) const {
  node.uv[direction] = value;
  const auto surface_at = [&](bool above) {
    return surface_.Evaluate(node.uv, 2,
                             SidesAcross(direction, above ? Side::kAbove : Side::kBelow));
  };
  const SurfaceJet behind = surface_at(!rising), ahead = surface_at(rising);
  node.foot = ahead.p;
  node.before = Velocity(node.t, node.uv, behind, curve_.Evaluate(node.t, 1, Side::kBelow));
  node.after = Velocity(node.t, node.uv, ahead, curve_.Evaluate(node.t, 1, Side::kAbove));

  // The trace of a curve off the surface turns a little where the surface's curvature jumps.
  const Vec3 arriving = behind.Push(node.before), leaving = ahead.Push(node.after);
  if (!IsEnd(node.t) && AngleBetween(arriving, leaving) < kSlightTurn) {
    node.after = ahead.Pull(Normalised(arriving) * Norm(leaving));
    node.must_turn = AngleBetween(InSpace(node.before), InSpace(node.after)) > kSpeedJump;
  }
  return node;
}

// Appends `next`, with a node before it if the step to it crosses a break at which the surface's
// speed jumps: there a smooth curve has a corner in (u, v).
void UvTrace::AppendOverBreak(std::vector<TraceNode>& nodes, TraceNode next, int direction) const {
  const size_t first = nodes.size() - 1;
  const TraceNode from = nodes[first];
  const double a = from.uv[direction], b = next.uv[direction];
  const double speed = Norm(from.Push(UvWith(direction, 1, 0)));
  const double reach = kBreakReach * std::min(tolerance_ / speed, std::abs(b - a));
  const auto node_at = [&](double t) {
    return At(t, Lerp(from.uv, next.uv, (t - from.t) / (next.t - from.t)));
  };
  if (std::abs(b - a) * speed > kExactPrecision) {
    const std::vector<double> pieces =
        surface_.Pieces(direction, Interval::Spanning(a, b).Grown(reach));
    for (const double value : std::span(pieces).subspan(1, pieces.size() - 2)) {
      if (!SpeedJumps(surface_, direction, UvWith(direction, value, next.uv[1 - direction])))
        continue;
      if (std::abs(value - a) <= reach) {
        nodes[first] = OnBreak(from, direction, value, b > a);
      } else if (std::abs(value - b) <= reach) {
        next = OnBreak(next, direction, value, b > a);
      } else if (nodes.size() == first + 1) {
        const double t = FindRoot([&](double at) { return node_at(at).uv[direction] - value; },
                                  {from.t, next.t}, a - value, b - value);
        nodes.push_back(OnBreak(node_at(t), direction, value, b > a));
      }
    }
  }
  nodes.push_back(next);
}

TraceNode UvTrace::At(double t, Vec2 guess) const {
  const CurveJet jet = curve_.Evaluate(t, 1, t == part_.high ? Side::kBelow : Side::kAbove);
  const Pole* pole = PoleAt(jet.p);
  if (!pole) return NodeAt(t, jet, Project(jet.p, guess));

  // At the pole itself the trace has no direction, so it passes a little to one side.
  const Vec3 normal =
      surface_.Normal(UvWith(pole->direction, pole->parameter, guess[1 - pole->direction]));
  const Vec3 aside = Normalised(Cross(normal, jet.d1));
  const double clearance = kPoleClearance * tolerance_, miss = Dot(jet.p - pole->position, aside);
  const double wanted =
      miss < -clearance / 2 ? std::min(miss, -clearance) : std::max(miss, clearance);
  return NodeAt(t, jet,
                surface_.Near(Nearest(surface_, jet.p + aside * (wanted - miss)).uv, guess));
}

TraceNode UvTrace::Anchor(double t, std::optional<Vec2> near) const {
  const CurveJet jet = curve_.Evaluate(t, 1, Side::kAbove);
  const SurfacePoint nearest = Nearest(surface_, jet.p);
  Vec2 uv = nearest.uv;
  for (const int d : {kU, kV}) {
    const ParameterRange& range = surface_.range(d);
    if (!near || !range.closed() || range.periodic) continue;
    const double side =
        (*near)[d] < range.interval.mid() ? range.interval.low : range.interval.high;
    const Vec2 on_seam = UvWith(d, side, uv[1 - d]);
    if (Distance(surface_.Position(on_seam), nearest.position) <= nearest.distance + tolerance_) {
      uv = on_seam;
    }
  }
  return NodeAt(t, jet, uv);
}

const Pole* UvTrace::PoleAt(const Vec3& point) const {
  for (const Pole& pole : surface_.poles()) {
    if (Distance(pole.position, point) <= kPoleReach * tolerance_) return &pole;
  }
  return nullptr;
}

// At a pole the free parameter means nothing by itself: it is the one with which the curve arrives.
TraceNode UvTrace::EndAtPole(const Pole& pole, double t, const TraceNode& inner) const {
  const double share =
      std::clamp(tolerance_ / Distance(inner.source, pole.position), kPoleOffset, 0.5);
  const double step = share * (inner.t - t);
  const auto towards_pole = [&](const TraceNode& from, double at) {
    const double left = (at - t) / (from.t - t);
    const double height = pole.parameter + (from.uv[pole.direction] - pole.parameter) * left;
    return At(at, UvWith(pole.direction, height, from.uv[1 - pole.direction]));
  };
  const TraceNode far = towards_pole(inner, t + 2 * step), near = towards_pole(far, t + step);
  Vec2 uv = surface_.Confine(near.uv * 2 - far.uv);
  uv[pole.direction] = pole.parameter;
  const Vec2 velocity = near.after * 2 - far.after;
  const SurfaceJet on = surface_.Evaluate(uv, 1);
  return {t, uv, velocity, velocity, on.p, on.du, on.dv, curve_.Position(t)};
}

TraceNode UvTrace::Step(const TraceNode& from, double t, Vec2 guess) const {
  if (IsEnd(t)) {
    if (const Pole* pole = PoleAt(curve_.Position(t))) return EndAtPole(*pole, t, from);
  }
  const TraceNode node = At(t, guess);
  if (node.gap() <= 2 * from.gap() + tolerance_) return node;
  // The curve is leaving the surface, or else the search is caught in a fold.
  const auto better = NearestWithin(surface_, node.source, node.gap() / 2);
  if (!better || AreAcrossSeam(surface_, from.uv, better->uv)) return node;
  return At(t, surface_.Near(better->uv, from.uv));
}

bool UvTrace::IsSafeStep(const TraceNode& from, const TraceNode& to, Vec2 guess) const {
  const double chord = Distance(from.source, to.source);
  if (chord <= tolerance_) return true;
  if (IsLongStep(surface_, to.uv - from.uv)) return false;
  for (const int d : {kU, kV}) {
    if (BreaksBetween(surface_, d, from.uv[d], to.uv[d]) > 1) return false;
  }
  // Where the nearest points move faster than the curve, the step is the way they go.
  const double step = std::max(chord, Distance(from.foot, to.foot));
  return Norm(from.Push(to.uv - guess)) <= kTrustedCorrection * step + tolerance_;
}

bool UvTrace::Advance(std::vector<TraceNode>& nodes, double t, int depth, size_t budget) const {
  if (nodes.size() >= budget) return false;
  const TraceNode from = nodes.back();
  const Vec2 guess = from.uv + (t > from.t ? from.after : from.before) * (t - from.t);
  const TraceNode to = Step(from, t, IsLongStep(surface_, guess - from.uv) ? from.uv : guess);
  if (depth == 0 || IsSafeStep(from, to, guess)) {
    nodes.push_back(to);
    return true;
  }
  return Advance(nodes, (from.t + t) / 2, depth - 1, budget) &&
         Advance(nodes, t, depth - 1, budget);
}

std::optional<std::vector<TraceNode>> UvTrace::March(std::optional<Vec2> near) const {
  // Ends are where seams, poles and corners lie, so the march starts from the middle.
  const std::vector<double> probes = ProbeParameters(curve_, part_, kProbesPerPiece);
  const size_t budget = std::min(kNodesPerProbe * probes.size(), kMaxNodes);
  size_t middle = probes.size() / 2;
  if (PoleAt(curve_.Position(probes[middle]))) --middle;
  std::vector<TraceNode> nodes{Anchor(probes[middle], near)};
  for (size_t i = middle; i-- > 0;) {
    if (!Advance(nodes, probes[i], kMaxHalvings, budget)) return std::nullopt;
  }
  std::ranges::reverse(nodes);
  for (size_t i = middle + 1; i < probes.size(); ++i) {
    if (!Advance(nodes, probes[i], kMaxHalvings, budget)) return std::nullopt;
  }
  for (const int d : {kU, kV}) {
    if (surface_.breaks(d).empty()) continue;
    const std::vector<TraceNode> plain = std::exchange(nodes, {nodes.front()});
    for (size_t i = 1; i < plain.size(); ++i) AppendOverBreak(nodes, plain[i], d);
  }
  return nodes;
}

}  // namespace qk
