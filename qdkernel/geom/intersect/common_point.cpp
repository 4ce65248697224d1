// The point that several surfaces have in common.
#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/intersect/surface_surface.h"
#include "qdkernel/geom/numeric/linear_algebra.h"

namespace qk {
namespace {

constexpr int kMaxSteps = 30;

// An eigenvalue of the normal equations below this is rounding.
constexpr double kNoFirmness = 1e-14;

struct Standing {
  CommonPoint common;
  std::vector<SurfaceFoot> feet;
};

Standing StandingAt(std::span<const Surface* const> surfaces, const Vec3& point,
                    std::span<const SurfaceFoot> hints) {
  Standing standing{{point}};
  for (size_t i = 0; i < surfaces.size(); ++i) {
    standing.feet.push_back(hints.empty() ? FootOn(*surfaces[i], point)
                                          : FootOn(*surfaces[i], point, hints[i].uv));
    standing.common.gap = std::max(standing.common.gap, standing.feet.back().distance);
  }
  return standing;
}

// The least-squares step onto all tangent planes: the part that they fix firmly, and the part in
// directions along which they nearly all run.
struct CommonStep {
  Vec3 firm, loose;
};

CommonStep StepOntoPlanes(const Vec3& point, std::span<const SurfaceFoot> feet) {
  std::array<double, 9> normal_matrix{};
  Vec3 pull;
  const auto add_plane = [&](const Vec3& normal, const Vec3& through) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) normal_matrix[3 * i + j] += normal[i] * normal[j];
    }
    pull += normal * Dot(through - point, normal);
  };
  for (const SurfaceFoot& foot : feet) {
    add_plane(foot.normal, foot.position);
    if (foot.square()) continue;
    add_plane(Normalised(Rejection(point - foot.position, foot.normal)), foot.position);
  }

  CommonStep step;
  for (const Eigenpair& pair : SymmetricEigenpairs(normal_matrix, 3)) {
    if (pair.value < kNoFirmness) continue;
    const Vec3 direction{pair.vector[0], pair.vector[1], pair.vector[2]};
    const double firmness = std::sqrt(pair.value);
    const double residual = Dot(pull, direction) / firmness;
    if (firmness >= kGrazingSine) {
      step.firm += direction * (residual / firmness);
    } else {
      step.loose += direction * (BeyondSlack(residual, kGrazingSlack) / firmness);
    }
  }
  return step;
}

}  // namespace

CommonPoint FindCommonPoint(std::span<const Surface* const> surfaces, const Vec3& guess) {
  // A slide is taken only if it does away with this much of the gap.
  constexpr double kWorthSliding = 0.5;
  Standing present = StandingAt(surfaces, guess, {});
  CommonPoint best = present.common;
  for (int i = 0; i < kMaxSteps && best.gap > kSettledStep; ++i) {
    const Vec3 point = present.common.point;
    const CommonStep step = StepOntoPlanes(point, present.feet);
    Standing next = StandingAt(surfaces, point + step.firm, present.feet);
    if (NormSquared(step.loose) > 0) {
      Standing slid = StandingAt(surfaces, point + step.firm + step.loose, present.feet);
      if (slid.common.gap < kWorthSliding * next.common.gap) next = std::move(slid);
    }
    present = std::move(next);
    if (present.common.gap < best.gap) best = present.common;
    if (!(Distance(present.common.point, point) > kSettledStep)) break;
  }
  return best;
}

}  // namespace qk
