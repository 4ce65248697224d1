#include "qdkernel/geom/measure/descent.h"

#include "qdkernel/geom/numeric/roots.h"

namespace qk {
namespace {

constexpr int kMaxCurveSteps = 100;
constexpr int kMaxSurfaceSteps = 60;

// The squared distance to a point as a quadratic in the step from a place on a surface.
class DistanceModel {
 public:
  DistanceModel(const SurfaceJet& jet, const Vec3& point) : jet_(jet), residual_(jet.p - point) {
    slope_ = {Dot(residual_, jet.du), Dot(residual_, jet.dv)};
    bending_ = {Dot(residual_, jet.duu), Dot(residual_, jet.dvv)};
    twisting_ = Dot(residual_, jet.duv);
    diagonal_ = bending_ + Vec2{NormSquared(jet.du), NormSquared(jet.dv)};
    coupling_ = twisting_ + Dot(jet.du, jet.dv);
  }

  // Formed from vectors, so that it stays accurate where the partials are nearly parallel.
  double Decrease(Vec2 step) const {
    const Vec3 move = jet_.Push(step);
    return -(Dot(residual_ * 2 + move, move) + bending_.u * Square(step.u) +
             2 * twisting_ * step.u * step.v + bending_.v * Square(step.v));
  }

  // The best step within `room`, which holds the zero step. Of steps that gain the same to within
  // `noise`, one that leaves a parameter alone wins.
  Vec2 BestStep(const UvBox& room, double noise) const {
    constexpr double kLeastDeterminant = 1e-14;
    const double determinant = diagonal_.u * diagonal_.v - Square(coupling_);
    if (diagonal_.u > 0 && determinant > kLeastDeterminant * diagonal_.u * diagonal_.v) {
      const Vec2 newton = Vec2{coupling_ * slope_.v - diagonal_.v * slope_.u,
                               coupling_ * slope_.u - diagonal_.u * slope_.v} /
                          determinant;
      if (room.Contains(newton)) return newton;
    }
    Vec2 best;
    double best_decrease = 0;
    const auto try_line = [&](int fixed, double value, double handicap) {
      const Vec2 step = UvWith(fixed, value, BestAlong(1 - fixed, value, room[1 - fixed]));
      const double decrease = Decrease(step) - handicap;
      if (!(decrease > best_decrease)) return;
      best = step;
      best_decrease = decrease;
    };
    for (int fixed : {kU, kV}) {
      try_line(fixed, 0, 0);
      for (double side : {room[fixed].low, room[fixed].high}) {
        if (side != 0) try_line(fixed, side, noise);
      }
    }
    return best;
  }

 private:
  double BestAlong(int direction, double other_step, Interval room) const {
    const double slope = slope_[direction] + coupling_ * other_step;
    if (diagonal_[direction] > 0) return room.Clamp(-slope / diagonal_[direction]);
    return slope + diagonal_[direction] * room.mid() > 0 ? room.low : room.high;
  }

  const SurfaceJet& jet_;
  Vec3 residual_;
  Vec2 slope_, bending_, diagonal_;
  double twisting_, coupling_;
};

// `uv` + `step`, exactly on a side of `part` where the step was cut off there.
Vec2 Stepped(Vec2 uv, Vec2 step, const UvBox& part) {
  for (int d : {kU, kV}) {
    uv[d] = step[d] <= part[d].low - uv[d]    ? part[d].low
            : step[d] >= part[d].high - uv[d] ? part[d].high
                                              : part[d].Clamp(uv[d] + step[d]);
  }
  return uv;
}

}  // namespace

// Newton's method inside a bracket that always holds a minimum.
CurvePoint Descend(const Curve& curve, const Vec3& point, double start, Interval part,
                   double reach, std::optional<HandedJet>* handed) {
  constexpr double kCrawl = 1e-7;
  const double noise = Noise(point);
  const auto evaluate = [&](double t) { return curve.Evaluate(t, 2, SideWithin(part, t)); };
  const bool given = handed && *handed && (*handed)->curve == &curve && (*handed)->part == part &&
                     (*handed)->t == start;
  CurveJet jet = given ? (*handed)->jet : evaluate(start);
  CurvePoint best{start, jet.p, Distance(jet.p, point)};
  bool jet_at_best = true;
  Interval bracket = part;
  bool low_tried = false, high_tried = false;
  const auto close_in = [&](bool from_above, double t) {
    (from_above ? bracket.high : bracket.low) = t;
    (from_above ? high_tried : low_tried) = true;
  };
  // Only a position is wanted of the last step. Where no side is taken, a jet's position is the
  // same whatever its order, so the last step may as well give the jet that is to be handed on.
  const auto last_order = [&](double t) {
    const bool sideless = SideWithin(part, t) == Side::kAny &&
                          SideWithin(curve.interval(), t) == Side::kAny;
    return handed && sideless ? 2 : 0;
  };

  for (int i = 0; i < kMaxCurveSteps && best.distance > noise; ++i) {
    const Vec3 residual = jet.p - point;
    const double speed_squared = NormSquared(jet.d1);
    const bool at_rest = speed_squared * Square(reach) < Square(kCrawl * best.distance);
    const double slope =
        Dot(residual, at_rest ? curve.Tangent(best.t, SideWithin(part, best.t)) : jet.d1);
    const double convexity = speed_squared + Dot(residual, jet.d2);
    const bool newton = convexity > 0 && !at_rest;
    const bool backwards = slope > 0 || (slope == 0 && best.t > bracket.mid());
    close_in(backwards, best.t);
    if (bracket.length() <= Roundoff(bracket)) break;

    const double step = newton ? std::min(std::abs(slope) / convexity, reach) : reach / 2;
    double next = best.t + (backwards ? -step : step);
    // A step whose gain is lost in rounding still sharpens the parameter, but is the last.
    bool last = newton && std::abs(slope) * step <= noise * best.distance;
    if (next <= bracket.low || next >= bracket.high) {
      last |= next == best.t;
      next = !last && (backwards ? low_tried : high_tried) ? bracket.mid() : bracket.Clamp(next);
    }
    const int order = last ? last_order(next) : 2;
    const CurveJet trial = curve.Evaluate(next, order, SideWithin(part, next));
    const double distance = Distance(trial.p, point);
    if (distance <= best.distance + noise) {
      best = {next, trial.p, distance};
      jet = trial;
      jet_at_best = order == 2;
    } else {
      close_in(!backwards, next);
    }
    if (last) break;
  }
  if (handed) {
    handed->reset();
    if (jet_at_best) *handed = HandedJet{&curve, part, best.t, jet};
  }
  return best;
}

// Newton's method with a box as its trust region. The box's quadratic problem is solved exactly,
// which takes care of sides, saddles, poles and parallel partials alike.
Descent Descend(const Surface& surface, const Vec3& point, Vec2 start, const UvBox& part,
                Vec2 reach, const SurfaceJet* at_start) {
  constexpr double kLeastGain = 0.1;  // of the decrease that the model promised
  constexpr double kShrink = 0.25;
  constexpr double kCrawl = 1e-3;
  SurfaceJet jet = at_start ? *at_start : StartOfDescent(surface, start, part);
  SurfacePoint best{start, jet.p, Distance(jet.p, point)};
  const double noise = std::max(Noise(point), Noise(jet.p));
  double trust = 1;

  for (int i = 0; i < kMaxSurfaceSteps; ++i) {
    if (!(best.distance > noise)) return {best, true};
    UvBox room;
    for (int d : {kU, kV}) {
      room[d] = part[d].Shifted(-best.uv[d]).Intersection({-trust * reach[d], trust * reach[d]});
    }
    const DistanceModel model(jet, point);
    const double gain_noise = 2 * noise * best.distance;
    const Vec2 step = model.BestStep(room, gain_noise);
    if (step == Vec2{}) return {best, true};
    const double promised = model.Decrease(step);
    const bool last = promised <= gain_noise;
    const Vec2 next = Stepped(best.uv, step, part);
    const SurfaceJet trial = surface.Evaluate(next, last ? 0 : 2, SidesWithin(part, next));
    const double distance = Distance(trial.p, point);
    const double extent = std::max(reach.u > 0 ? std::abs(step.u) / reach.u : 0,
                                   reach.v > 0 ? std::abs(step.v) / reach.v : 0);
    if (last) {
      if (distance <= best.distance + noise) best = {next, trial.p, distance};
      return {best, extent < trust || trust == 1};
    }

    // Where the surface comes to rest the model is blind, so such a place is only crept up on.
    const bool stalls =
        NormSquared(trial.Push(step)) < Square(kCrawl) * NormSquared(jet.Push(step));
    const double gained = Square(best.distance) - Square(distance);
    if (gained + gain_noise >= kLeastGain * promised && (!stalls || distance <= noise)) {
      best = {next, trial.p, distance};
      jet = trial;
      trust = std::min(1.0, std::max(trust, 2 * extent));
    } else {
      trust = extent * (stalls ? 1 - kShrink : kShrink);
    }
  }
  return {best, false};
}

BaseStretches::BaseStretches(const ParameterRange& range, Interval part) {
  const Interval base = range.interval;
  stretches_[0] = {part, 0};
  if (!range.periodic || (base.Contains(part.low) && base.Contains(part.high))) return;
  const double period = range.period();
  const double shift = std::floor((part.low - base.low) / period) * period;
  const double low = base.Clamp(part.low - shift);
  const double high = low + std::min(part.length(), period);
  stretches_[0] = {{low, std::min(high, base.high)}, shift};
  if (high > base.high) stretches_[count_++] = {{base.low, high - period}, shift + period};
}

}  // namespace qk
