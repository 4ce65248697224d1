/*
 * Builds a new curve that runs the other way along the same points. Reversed picks the method by
 * class: analytic curves flip a direction or an axis, while those that hold a B-curve have it
 * reversed on its own range. ReversedPart tells where a part of the old curve lies on the new one,
 * and a trimmed curve needs both.
 */
#include "qdkernel/geom/spline/reverse.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/intersect/intersection_curve.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/store/error.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The inner call is the one for B-curve data in knots.h, which keeps the range.
BCurvePtr ReversedBCurve(const BCurve& curve) {
  return std::make_shared<BCurve>(Reversed(curve.data()));
}

// With the axis negated and the reference kept, angle 0 stays at its point and the others change
// sign.
Frame Flipped(const Frame& frame) { return {frame.location, -frame.axis, frame.ref}; }

// A periodic polyline keeps its first point, so a, b, c becomes a, c, b and the start stays put;
// an open one becomes c, b, a.
CurvePtr ReversedPolyline(const Polyline& polyline) {
  std::vector<Vec3> points = polyline.points();
  std::reverse(points.begin() + (polyline.periodic() ? 1 : 0), points.end());
  return std::make_shared<Polyline>(std::move(points), polyline.periodic(),
                                    polyline.interval().low);
}

}  // namespace

CurvePtr Reversed(const Curve& curve) {
  if (const auto* line = curve.As<Line>()) {
    return std::make_shared<Line>(line->location(), -line->direction());
  }
  if (const auto* circle = curve.As<Circle>()) {
    return std::make_shared<Circle>(Flipped(circle->frame()), circle->radius());
  }
  if (const auto* ellipse = curve.As<Ellipse>()) {
    return std::make_shared<Ellipse>(Flipped(ellipse->frame()), ellipse->major_radius(),
                                     ellipse->minor_radius());
  }
  if (const auto* bcurve = curve.As<BCurve>()) return ReversedBCurve(*bcurve);
  if (const auto* sp_curve = curve.As<SpCurve>()) {
    return std::make_shared<SpCurve>(sp_curve->surface(), ReversedBCurve(*sp_curve->uv_curve()));
  }
  if (const auto* meeting = curve.As<IntersectionCurve>()) {
    return std::make_shared<IntersectionCurve>(meeting->surface_a(), meeting->surface_b(),
                                               ReversedBCurve(*meeting->chart()));
  }
  if (const auto* trimmed = curve.As<TrimmedCurve>()) {
    return std::make_shared<TrimmedCurve>(Reversed(*trimmed->basis()),
                                          ReversedPart(curve, curve.interval()));
  }
  if (const auto* polyline = curve.As<Polyline>()) return ReversedPolyline(*polyline);
  Refuse(QK_ERROR_wrong_geometry);
}

// The bounds swap so that low stays below high: on a B-curve over [2, 6] the part [3, 4] becomes
// [4, 5]. The mirror is that of the untrimmed curve, since a trimmed one shares its parameters.
Interval ReversedPart(const Curve& curve, Interval part) {
  const Interval range = Untrimmed(curve).interval();
  const auto mirror = [&](double t) {
    // The ends are matched exactly, as the sum could round to a value just outside the range.
    return t == range.low ? range.high : t == range.high ? range.low : range.low + range.high - t;
  };
  return {mirror(part.high), mirror(part.low)};
}

}  // namespace qk
