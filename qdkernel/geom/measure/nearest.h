// Nearest points. None of these fails, whatever the geometry; a tie gives any of its points. The
// parameters always evaluate to the position. Ends and sides count, and trimming is honoured.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/surface.h"

namespace qk {

struct CurvePoint {
  double t = 0;
  Vec3 position;
  double distance = kInfinity;
};

struct SurfacePoint {
  Vec2 uv;
  Vec3 position;
  double distance = kInfinity;
};

struct CurvePair {
  std::array<double, 2> t{};
  std::array<Vec3, 2> position;
  double distance = kInfinity;
};

// The global answer, with parameters in the base range.
CurvePoint Nearest(const Curve& curve, const Vec3& point);
SurfacePoint Nearest(const Surface& surface, const Vec3& point);

// The global answer over `part`, which may lie in any period, with parameters in `part`.
CurvePoint Nearest(const Curve& curve, const Vec3& point, Interval part);
SurfacePoint Nearest(const Surface& surface, const Vec3& point, const UvBox& part);

// The global answer if it is no farther than `reach`. Much quicker than Nearest when it is not.
std::optional<CurvePoint> NearestWithin(const Curve& curve, const Vec3& point, double reach);
std::optional<SurfacePoint> NearestWithin(const Surface& surface, const Vec3& point, double reach);
// Whether NearestWithin finds a point, told sooner where the surface's shape settles it.
bool ComesWithin(const Surface& surface, const Vec3& point, double reach);
// Whether every point of the curve over `part` is sure to lie within `reach` of the surface, told
// from closed forms and hulls without searching: for now a spline on a cylinder, and a circle on
// a spun surface, about its axis or in a plane through it. False wherever it cannot tell, so only
// a true answer says anything.
bool StaysWithin(const Surface& surface, const Curve& curve, Interval part, double reach);

// The local answer that is reached by going downhill from `guess`. Parameters stay in the guess's
// period, so they may leave the base range; at a pole the free one keeps the guess's value. The
// seam of geometry that is closed but not periodic is an end like any other.
CurvePoint NearestFrom(const Curve& curve, const Vec3& point, double guess);
SurfacePoint NearestFrom(const Surface& surface, const Vec3& point, Vec2 guess);

// A curve's jet of order 2 at `t`, evaluated on the side of `part` that a descent in it takes,
// which one local search hands on to the next that starts there.
struct HandedJet {
  const Curve* curve = nullptr;
  Interval part;
  double t = 0;
  CurveJet jet;
};

// The same, confined to `part`, which may pass the ends of the range. A run of searches that each
// start from the last one's answer may hand on a jet in `handed`: a search begins from it where
// it is the jet at its start, and leaves there the jet at its answer, or nothing. The answer is
// the same with it or without.
CurvePoint NearestFrom(const Curve& curve, const Vec3& point, double guess, Interval part,
                       std::optional<HandedJet>* handed = nullptr);
SurfacePoint NearestFrom(const Surface& surface, const Vec3& point, Vec2 guess, const UvBox& part);

// Every local minimum of the distance, nearest first. An end or side counts where the distance
// grows away from it.
std::vector<CurvePoint> LocalNearest(const Curve& curve, const Vec3& point, Interval part);
std::vector<SurfacePoint> LocalNearest(const Surface& surface, const Vec3& point);

// The nearest points of two curves, globally.
CurvePair Nearest(const Curve& a, Interval a_part, const Curve& b, Interval b_part);
// The same locally, going downhill from the parameters `guess`.
CurvePair NearestFrom(const Curve& a, Interval a_part, const Curve& b, Interval b_part,
                      std::array<double, 2> guess);

struct CurveAndSurfacePoints {
  CurvePoint on_curve;
  SurfacePoint on_surface;
};

// The nearest points of a curve and a surface, globally.
CurveAndSurfacePoints Nearest(const Curve& curve, Interval part, const Surface& surface,
                              const UvBox& box);

// The parameter of a point within `reach` of the curve. Where an end touches the inside of the
// curve, the inside wins.
std::optional<double> Parameterise(const Curve& curve, const Vec3& point, double reach);

// The fraction, in [0, 1], of the way from `start` to `end` at which the segment is nearest
// `point`.
inline double NearestOnSegment(const Vec3& start, const Vec3& end, const Vec3& point) {
  const double length_squared = DistanceSquared(start, end);
  if (length_squared == 0) return 0;
  return std::clamp(Dot(point - start, end - start) / length_squared, 0.0, 1.0);
}

inline double DistanceToSegment(const Vec3& start, const Vec3& end, const Vec3& point) {
  return Distance(Lerp(start, end, NearestOnSegment(start, end, point)), point);
}

}  // namespace qk
