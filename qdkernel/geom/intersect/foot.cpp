#include "qdkernel/geom/intersect/foot.h"

#include "qdkernel/geom/cell.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"

namespace qk {
namespace {

// What a converged projection may leave of the offset along the surface.
constexpr double kProjectionNoise = 1e-11;
constexpr double kRelativeProjectionNoise = 1e-6;

// The area of the partial derivatives, for their size, at which a surface counts as pinched.
constexpr double kPinchedArea = 1e-4;

constexpr double kFeaturesAcrossSurface = 4;

SurfaceFoot FootAt(const Surface& surface, const Vec3& point, Vec2 uv, const Vec3& position) {
  const Vec3 normal = surface.Normal(uv);
  const Vec3 offset = point - position;
  return {uv, position, normal, Norm(offset), Dot(offset, normal), Norm(Rejection(offset, normal))};
}

// Whether the surface really ends there, as it does not at a seam or a pole.
bool IsOnBorder(const Surface& surface, Vec2 uv) {
  const auto is_border = [](Bound bound) {
    return bound != Bound::kJoined && bound != Bound::kCollapsed;
  };
  for (const int direction : {kU, kV}) {
    const ParameterRange& range = surface.range(direction);
    if (uv[direction] <= range.interval.low && is_border(range.low)) return true;
    if (uv[direction] >= range.interval.high && is_border(range.high)) return true;
  }
  return false;
}

// Whether a local search may have been stopped by a seam that it could not cross, or by a corner at
// which the surface is pinched.
bool MayBeCaught(const Surface& surface, Vec2 uv) {
  const SurfaceJet jet = surface.Evaluate(uv, 1);
  if (Norm(Cross(jet.du, jet.dv)) <= kPinchedArea * (NormSquared(jet.du) + NormSquared(jet.dv)))
    return true;
  return std::ranges::any_of(std::array{kU, kV}, [&](int direction) {
    const ParameterRange& range = surface.range(direction);
    return range.closed() && !range.periodic &&
           (uv[direction] <= range.interval.low || uv[direction] >= range.interval.high);
  });
}

}  // namespace

bool SurfaceFoot::square() const {
  return overshoot <= kProjectionNoise + kRelativeProjectionNoise * distance;
}

SurfaceFoot FootOn(const Surface& surface, const Vec3& point, std::optional<Vec2> hint) {
  if (const std::optional<Vec2> uv = surface.Invert(point)) {
    return FootAt(surface, point, *uv, surface.Position(*uv));
  }
  if (hint) {
    const SurfacePoint local = NearestFrom(surface, point, *hint);
    const SurfaceFoot foot = FootAt(surface, point, local.uv, local.position);
    if (foot.square() || (IsOnBorder(surface, foot.uv) && !MayBeCaught(surface, foot.uv))) {
      return foot;
    }
  }
  const SurfacePoint nearest = Nearest(surface, point);
  return FootAt(surface, point, nearest.uv, nearest.position);
}

int BreaksBetween(const Surface& surface, Vec2 from, Vec2 to) {
  to = surface.Near(to, from);
  size_t most = 0;
  for (const int direction : {kU, kV}) {
    if (surface.breaks(direction).empty() || from[direction] == to[direction]) continue;
    const Interval way = Interval::Spanning(from[direction], to[direction]);
    most = std::max(most, surface.Pieces(direction, way).size() - 2);
  }
  return static_cast<int>(most);
}

double FeatureSize(const Surface& surface) {
  if (const Torus* torus = surface.As<Torus>()) return torus->minor_radius();
  if (IsAnalytic(surface)) return kInfinity;
  return surface.root_cell().box().diagonal() / kFeaturesAcrossSurface;
}

}  // namespace qk
