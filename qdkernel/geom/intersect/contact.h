// Where a curve meets another curve or a surface.
#pragma once

#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

class Curve;
class CurveCell;
class Surface;

enum class ContactKind {
  kCrossing,  // an isolated meeting at an angle, an end of a curve included
  kTangent,   // an isolated meeting with a common tangent
  kOverlap,   // a shared stretch
};

// A point of the curve that lies within the tolerance of the other geometry. `Other` is that
// geometry's kind of parameter.
template <class Other>
struct Touch {
  double t = 0;
  Other other{};
  Vec3 point;  // on the curve
  double distance = 0;
};

// An overlap is a contact with two points more than this many tolerances apart. Nearer than that,
// curves that meet and part again touch, however long they stay within the tolerance.
inline constexpr double kLeastOverlapInTolerances = 4;

// The share of a curve's distance from the origin by which its points, and the distances between
// them, may be out: a few roundings, and a wide margin.
constexpr double kRoundingShare = 1e-12;

// One connected place over which the curve stays within the tolerance of the other geometry.
template <class Other>
struct Contact {
  ContactKind kind = ContactKind::kCrossing;
  Touch<Other> closest;
  // The ends of an overlap, ascending in t. For an isolated meeting both are `closest`.
  Touch<Other> first, last;
};

using CurveContact = Contact<double>;
using SurfaceContact = Contact<Vec2>;

// The places where two stretches come within `tolerance`, each once, ascending on `a`; the two
// ends of a closed stretch count as one place. An interval of a periodic curve may lie anywhere,
// and parameters come back inside the intervals. 2-D curves meet in the plane z = 0.
std::vector<CurveContact> IntersectCurves(const Curve& a, Interval on_a, const Curve& b,
                                          Interval on_b, double tolerance = kLinearResolution);

// The same for the stretches of two cells. Keep the cells to intersect a stretch with many others.
std::vector<CurveContact> IntersectCurves(const CurveCell& a, const CurveCell& b, double tolerance);

// Whether IntersectCurves(a, b, tolerance) is sure to find no overlap, told without searching: for
// a line and a circle whose stretches leave no two joints of a stretch near the other curve farther
// apart than an overlap must span, and whose simple cells each have an end away from the other
// curve. False wherever it cannot tell. It may make cells of `a` and `b`, as the search would.
bool OverlapRuledOut(const CurveCell& a, const CurveCell& b, double tolerance);

// The same for a stretch of curve and a whole surface; (u, v) lies in the base range.
std::vector<SurfaceContact> IntersectCurveSurface(const Curve& curve, Interval on_curve,
                                                  const Surface& surface,
                                                  double tolerance = kLinearResolution);

}  // namespace qk
