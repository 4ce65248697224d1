#include "qdkernel/geom/intersect/meeting.h"

namespace qk {
namespace {

constexpr int kMaxIterations = 30;

constexpr int kLeastChecks = 4;
constexpr int kChecksPerBreak = 4;
constexpr int kMaxChecks = 256;

// A relative curvature counts as none when it is this small a part of the other principal one, or
// of the surfaces' own curvatures, or less than the absolute value.
constexpr double kValleyRatio = 2e-3;
constexpr double kFlatRatio = 1e-3;
constexpr double kFlatCurvature = 1e-6;

// The angle within which normals count as agreeing.
constexpr double kCommonNormalSine = 1e-5;

// The two tangent planes, oriented alike, as their mean and their difference.
struct Wedge {
  Vec3 mean, spread;
  double mean_height, height_difference;

  explicit Wedge(const Meeting& meeting) {
    const auto& [a, b] = meeting.feet;
    const double sign = Dot(a.normal, b.normal) < 0 ? -1 : 1;
    mean = (a.normal + b.normal * sign) / 2;
    spread = a.normal - b.normal * sign;
    mean_height = (a.height + b.height * sign) / 2;
    height_difference = a.height - b.height * sign;
  }

  Vec3 StepToMidSurface() const {
    return NormSquared(mean) > 0 ? mean * (-mean_height / NormSquared(mean)) : Vec3{};
  }

  // The step along the mid-surface that closes the gap, at most `limit` long.
  Vec3 StepToCrossing(double limit, double grazing_slack) const {
    const double opening = Norm(spread);
    if (opening < kAngularResolution) return {};
    const double slack = opening < kGrazingSine ? grazing_slack * (1 - opening / kGrazingSine) : 0;
    return spread / opening *
           std::clamp(-BeyondSlack(height_difference, slack) / opening, -limit, limit);
  }
};

// A symmetric form over the plane of a frame.
struct Form {
  double xx, xy, yy;

  Form operator-(const Form& b) const { return {xx - b.xx, xy - b.xy, yy - b.yy}; }
  double size() const { return std::sqrt(xx * xx + 2 * xy * xy + yy * yy); }
  double At(Vec2 d) const { return xx * d.u * d.u + 2 * xy * d.u * d.v + yy * d.v * d.v; }
  // The principal direction whose value is the larger in magnitude.
  Vec2 Dominant() const {
    const double angle = std::atan2(2 * xy, xx - yy) / 2;
    const Vec2 greatest{std::cos(angle), std::sin(angle)};
    return xx + yy >= 0 ? greatest : LeftOf(greatest);
  }
};

// The second derivatives of the surface's height over the frame's plane.
Form HeightForm(const Surface& surface, Vec2 uv, const Frame& frame) {
  const SurfaceJet jet = surface.Evaluate(uv, 2);
  const Vec3 normal = surface.Normal(uv);
  const auto second = [&](Vec2 p, Vec2 q) {
    const Vec3 bend =
        jet.duu * (p.u * q.u) + jet.duv * (p.u * q.v + p.v * q.u) + jet.dvv * (p.v * q.v);
    return Dot(bend, normal) / Dot(normal, frame.axis);
  };
  const Vec2 x = jet.Pull(frame.ref), y = jet.Pull(frame.y());
  return {second(x, x), second(x, y), second(y, y)};
}

}  // namespace

Meeting SurfacePair::Measure(const Vec3& point) const {
  const SurfaceFoot foot = FootOn(*surfaces_[0], point);
  return {point, {foot, surfaces_[0] == surfaces_[1] ? foot : FootOn(*surfaces_[1], point)}};
}

Meeting SurfacePair::Measure(const Vec3& point, const Meeting& near) const {
  const SurfaceFoot foot = FootOn(*surfaces_[0], point, near.feet[0].uv);
  return {
      point,
      {foot, surfaces_[0] == surfaces_[1] ? foot : FootOn(*surfaces_[1], point, near.feet[1].uv)}};
}

Meeting SurfacePair::Settle(const Meeting& start, double reach, double slack) const {
  Meeting best = start, present = start;
  for (int i = 0; i < kMaxIterations; ++i) {
    const Wedge wedge(present);
    const Vec3 step = wedge.StepToMidSurface() + wedge.StepToCrossing(reach, slack);
    if (!(Norm(step) > kSettledStep)) break;
    present = Measure(present.point + step, present);
    if (Distance(present.point, start.point) > 2 * reach + kLinearResolution) break;
    if (present.gap() < best.gap()) best = present;
  }
  if (best.gap() > kGrazingSlack) {
    const Meeting pulled = PulledInside(best);
    if (pulled.gap() < best.gap() && Distance(pulled.point, best.point) <= 2 * best.gap())
      return pulled;
  }
  return best;
}

bool SurfacePair::Holds(FunctionRef<Vec3(double)> path, const Meeting& from, const Meeting& to,
                        double limit) const {
  int checks = kLeastChecks;
  for (const int side : {0, 1}) {
    checks +=
        kChecksPerBreak * BreaksBetween(*surfaces_[side], from.feet[side].uv, to.feet[side].uv);
  }
  // An odd number puts one in the middle, where the error is usually largest.
  checks = std::min(checks, kMaxChecks) | 1;
  Meeting at = from;
  for (int i = 0; i < checks; ++i) {
    at = Measure(path((i + 0.5) / checks), at);
    if (!(at.gap() <= limit)) return false;
  }
  return true;
}

// Where the tangent planes meet just beyond a side of one surface, that side may still lie on the
// other surface.
Meeting SurfacePair::PulledInside(Meeting meeting) const {
  for (const int side : {0, 1}) {
    if (!meeting.feet[side].square()) meeting = Measure(meeting.feet[side].position, meeting);
  }
  return Measure(Midpoint(meeting.feet[0].position, meeting.feet[1].position), meeting);
}

// Newton's method on the slope of the gap, in those directions in which the gap is curved.
std::optional<Tangency> SurfacePair::SettleTangent(const Meeting& start, double reach) const {
  Tangency result{start};
  Meeting& present = result.meeting;
  for (int i = 0; i < kMaxIterations; ++i) {
    const Wedge wedge(present);
    const Frame frame = Frame::About({}, Normalised(wedge.mean));
    const Form on_a = HeightForm(*surfaces_[0], present.feet[0].uv, frame);
    const Form on_b = HeightForm(*surfaces_[1], present.feet[1].uv, frame);
    const Form gap = on_a - on_b;
    const Vec2 across = gap.Dominant(), along = LeftOf(across);
    const double strong = gap.At(across), weak = gap.At(along);
    const auto step_in = [&](Vec2 d, double curvature) {
      const Vec3 direction = frame.ToWorld(InSpace(d));
      return direction * (Dot(wedge.spread, direction) / curvature);
    };

    Vec3 step = wedge.StepToMidSurface();
    result.direction = frame.ToWorld(InSpace(along));
    if (std::abs(strong) <= kFlatCurvature + kFlatRatio * on_a.size()) {
      result.shape = Tangency::Shape::kFlat;
    } else if (std::abs(weak) <= kValleyRatio * std::abs(strong)) {
      result.shape = Tangency::Shape::kValley;
      step += step_in(across, strong);
    } else {
      result.shape = strong * weak > 0 ? Tangency::Shape::kIsolated : Tangency::Shape::kSaddle;
      step += step_in(across, strong) + step_in(along, weak);
    }
    if (!IsFinite(step) || Distance(present.point + step, start.point) > reach) return std::nullopt;
    present = Measure(present.point + step, present);
    // Patches that abut smoothly touch along their sides.
    if (!present.feet[0].square() || !present.feet[1].square()) {
      present = PulledInside(present);
      break;
    }
    if (Norm(step) <= kSettledStep) break;
  }
  if (Norm(present.crossing()) > kCommonNormalSine) return std::nullopt;
  return result;
}

}  // namespace qk
