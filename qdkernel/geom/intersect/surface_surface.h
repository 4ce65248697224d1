// Where surfaces meet.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

class Curve;
class Surface;

// One unbroken curve, within the linear resolution of its surfaces over `interval`.
struct Branch {
  std::shared_ptr<const Curve> curve;
  Interval interval;
  bool tangent = false;  // the surfaces touch along it rather than cross
};

struct SurfaceIntersection {
  std::vector<Vec3> points;  // isolated contacts
  std::vector<Branch> branches;
  bool coincident = false;  // the surfaces share an area, for which nothing else is listed
};

// The part of space, and of each surface, that is of interest. Limits select branches and never
// clip them; the tighter they are, the cheaper the search.
struct IntersectionLimits {
  std::optional<Box3> box;
  std::optional<UvBox> on_a, on_b;  // may reach past the base range of a periodic direction
};

// Every branch within the limits: a line, circle or ellipse wherever analytic surfaces meet in
// one, and otherwise an IntersectionCurve. Refuses a mesh.
SurfaceIntersection IntersectSurfaces(const Surface& a, const Surface& b,
                                      const IntersectionLimits& limits = {});

// A stretch of curve that shows roughly where a new curve is to run.
struct Guide {
  const Curve& curve;
  Interval interval;
  double reach;                 // how far from it the new curve may lie
  bool closed = false;          // its ends stand for one point, though they may lie `reach` apart
  bool accept_tangent = false;  // follow it also where the surfaces merely touch along it
};

struct GuidedBranch {
  enum class Outcome {
    kFound,
    kTangent,     // the surfaces touch or coincide along the guide, and not in a line or conic
    kOutOfReach,  // they do not meet all along the guide within its reach
  };
  Outcome outcome = Outcome::kOutOfReach;
  // When found: runs the way of the guide's rising parameter, and its interval ends where the
  // guide's does. The curve itself runs on a little where the surfaces do, and is periodic for a
  // smoothly closed guide.
  Branch branch;

  explicit operator bool() const { return outcome == Outcome::kFound; }
};

// The branch along a guide: far cheaper than a search. It is a line, circle or ellipse wherever one
// fits, whatever the surfaces' classes. `a` and `b` may be the same surface.
GuidedBranch IntersectAlong(const Surface& a, const Surface& b, const Guide& guide);

// A space curve in one surface along a guide: a line, circle or ellipse where one fits, and
// otherwise a B-curve. Never kTangent.
GuidedBranch CurveInSurfaceAlong(const Surface& surface, const Guide& guide);

struct CommonPoint {
  Vec3 point;
  double gap = 0;  // its greatest distance from any of the surfaces
};

// The point near `guess` that lies on all the surfaces, or as nearly as they allow. Where they
// leave it free to slide (fewer than three, or tangent ones), it stays as near to the guess as it
// can. The caller judges the gap, and the distance from the guess.
CommonPoint FindCommonPoint(std::span<const Surface* const> surfaces, const Vec3& guess);

}  // namespace qk
