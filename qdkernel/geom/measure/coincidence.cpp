/*
 * Judges whether geometry lies on other geometry by probing it and measuring how near the target
 * comes to each probe. A Follower carries the nearest point from one probe to the next, which pays
 * off when neighbouring probes come in sequence. The LiesOn functions look one way only, while
 * AreCoincident tries both ways and accepts either.
 */
#include "qdkernel/geom/measure/coincidence.h"

#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/mesh.h"

namespace qk {
namespace {

constexpr int kCurveProbes = 8;
constexpr int kSurfaceProbes = 4;

double ParametersOf(const CurvePoint& point) { return point.t; }
Vec2 ParametersOf(const SurfacePoint& point) { return point.uv; }

// Tests a run of neighbouring points against a curve or surface, each starting from the last.
template <class Target>
class Follower {
 public:
  explicit Follower(const Target& target) : target_(target) {}

  // Starts from the last nearest point, and turns to NearestWithin only if there is none or it is
  // too far away, since a start from nearby can settle on the wrong place. After a miss `last_` is
  // empty, so the next probe starts afresh.
  bool Holds(const Vec3& point, double tolerance) {
    if (last_) last_ = NearestFrom(target_, point, ParametersOf(*last_));
    if (!last_ || last_->distance > tolerance) last_ = NearestWithin(target_, point, tolerance);
    return last_.has_value();
  }

 private:
  const Target& target_;
  decltype(NearestWithin(target_, Vec3{}, 0.0)) last_;
};

bool IsUnbounded(const ParameterRange& range) { return range.high == Bound::kUnbounded; }

// `angle` widens the tolerance with the distance from the origin.
template <class Target>
bool CurveLiesOn(const Curve& curve, Interval part, const Target& other, double tolerance,
                 double angle) {
  Follower follower(other);
  return std::ranges::all_of(ProbeParameters(curve, part, kCurveProbes), [&](double t) {
    const Vec3 point = curve.Position(t);
    return follower.Holds(point, tolerance + angle * Norm(point));
  });
}

bool MeshLiesOn(const Mesh& mesh, const Surface& other, double tolerance) {
  Follower follower(other);
  const auto holds = [&](const Vec3& point) { return follower.Holds(point, tolerance); };
  for (int facet = 0; facet < std::ssize(mesh.facets()); ++facet) {
    const auto [a, b, c] = mesh.Corners(facet);
    // The corners of a facet can all lie on a curved surface while its middle stands off it, so
    // the centroid is tested too.
    if (!std::ranges::all_of(std::array{a, b, c, (a + b + c) / 3}, holds)) return false;
  }
  return true;
}

bool SurfaceLiesOn(const Surface& surface, const UvBox& part, const Surface& other,
                   double tolerance, double angle) {
  // A mesh is tested whole, without regard to `part` or `angle`.
  if (const Mesh* mesh = surface.As<Mesh>()) return MeshLiesOn(*mesh, other, tolerance);
  Follower follower(other);
  const auto holds = [&](Vec2 uv) {
    const Vec3 point = surface.Position(uv);
    return follower.Holds(point, tolerance + angle * Norm(point));
  };
  // One probe at the middle can refuse most mismatches before the work of finding the probe
  // parameters.
  if (!holds(part.mid())) return false;
  std::vector<double> vs = ProbeParameters(surface, kV, part, kSurfaceProbes);
  for (double u : ProbeParameters(surface, kU, part, kSurfaceProbes)) {
    if (!std::ranges::all_of(vs, [&](double v) { return holds({u, v}); })) return false;
    // Turns the next row around, so that it starts at the end where this one stopped and the
    // follower never has to jump across the part.
    std::ranges::reverse(vs);
  }
  return true;
}

}  // namespace

bool LiesOn(const Curve& curve, Interval part, const Curve& other, double tolerance) {
  return CurveLiesOn(curve, part, other, tolerance, 0);
}

bool LiesOn(const Curve& curve, Interval part, const Surface& other, double tolerance) {
  return CurveLiesOn(curve, part, other, tolerance, 0);
}

bool LiesOn(const Surface& surface, const UvBox& part, const Surface& other, double tolerance) {
  return SurfaceLiesOn(surface, part, other, tolerance, 0);
}

bool AreCoincident(const Curve& a, const Curve& b, double tolerance) {
  const auto lies_on = [&](const Curve& curve, const Curve& other) {
    // Two lines whose directions differ by a tiny angle drift apart in proportion to the distance,
    // so a fixed tolerance would refuse them far out. An angle of 1e-6 would allow 0.001 more at
    // 1000 from the origin.
    const double angle = IsUnbounded(curve.range()) ? kAngularResolution : 0;
    return CurveLiesOn(curve, ReachOf(curve.range()), other, tolerance, angle);
  };
  // One way is enough: an arc lies on its full circle, though the circle does not lie on the arc.
  return &a == &b || lies_on(a, b) || lies_on(b, a);
}

bool AreCoincident(const Surface& a, const Surface& b, double tolerance) {
  const auto lies_on = [&](const Surface& surface, const Surface& other) {
    const ParameterRange &u = surface.range(kU), &v = surface.range(kV);
    const double angle = IsUnbounded(u) || IsUnbounded(v) ? kAngularResolution : 0;
    return SurfaceLiesOn(surface, {ReachOf(u), ReachOf(v)}, other, tolerance, angle);
  };
  return &a == &b || lies_on(a, b) || lies_on(b, a);
}

}  // namespace qk
