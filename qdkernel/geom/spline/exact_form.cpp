/*
 * Turns a part of a curve or surface into B-spline data without fitting, or returns nothing where
 * it has no such form. Lines and polylines become polygons, conics become rational quadratics, and
 * B-curves are cut. A curve on a surface is mapped through a plane or replaced by an iso curve,
 * which leads back into ExactBCurve. B-surfaces are cut in both directions; the other surfaces get
 * a profile curve first, which Carried then extrudes or revolves vertex by vertex.
 */
#include "qdkernel/geom/spline/exact_form.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/polyline.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/spline/iso_curve.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"

namespace qk {
namespace {

// Of the part that is cut out: the most by which a cut is taken to be at a nearby knot.
constexpr double kGreatestSliver = 1e-3;

// centre + cos t x + sin t y, in equal arcs of at most a quarter turn, which makes it C1.
BCurveData Arc(const Vec3& centre, const Vec3& x, const Vec3& y, Interval angles) {
  // A full turn gives 4 arcs and 9 vertices. The small subtraction keeps a quarter turn that is a
  // rounding error too long from being split in two.
  const int arcs = std::max(1.0, std::ceil(angles.length() / kHalfPi - kLinearResolution));
  const double corner_weight = std::cos(angles.length() / (2 * arcs));
  BCurveData arc{{}, {}, true};
  std::vector<double> breaks;
  for (int i = 0; i <= 2 * arcs; ++i) {
    const double t = angles.At(i / (2.0 * arcs)), weight = i % 2 ? corner_weight : 1;
    // A corner lies where the tangents at the arc's ends meet, at 1 / corner_weight times the
    // radius. Multiplied by its weight that is the radius again, so one formula gives end points
    // and corners in weighted form. For a quarter turn the corner weight is cos(pi / 4), about
    // 0.707.
    arc.vertices.push_back({centre * weight + x * std::cos(t) + y * std::sin(t), weight});
    if (i % 2 == 0) breaks.push_back(t);
  }
  arc.knots = KnotVector::Clamped(2, breaks, 2);
  if (std::abs(angles.length() - kTwoPi) <= kAngularResolution) {
    // Rounding in the cosine and sine could otherwise leave the two ends slightly apart.
    arc.vertices.back() = arc.vertices.front();
    arc.knots.periodic = arc.knots.closed = true;
  }
  return arc;
}

BCurveData Segment(const Vec3& start, const Vec3& end, Interval range) {
  return BCurveData::Polygon(std::array{start, end}, std::array{range.low, range.high});
}

BCurveData PolygonOf(const Curve& curve, Interval part) {
  const std::vector<double> parameters = curve.Pieces(part);
  std::vector<Vec3> corners;
  corners.reserve(parameters.size());
  for (const double t : parameters) corners.push_back(curve.Position(t));
  BCurveData polygon = BCurveData::Polygon(corners, parameters);
  polygon.DeriveClosure();
  return polygon;
}

BCurveData CutOf(const BCurve& curve, Interval part) {
  // A knot that is the same point as an end would leave a span without length.
  const double speed = std::max(Norm(curve.Evaluate(part.low, 1).d1),
                                Norm(curve.Evaluate(part.high, 1, Side::kBelow).d1));
  // A parameter step of slack moves the point by about speed * slack, here at most a quarter of
  // kExactPrecision. Where the speed is near zero that bound grows without limit, and the cap of a
  // thousandth of the part takes over.
  const double slack = std::min(kExactPrecision / 4 / speed, kGreatestSliver * part.length());
  BCurveData cut = Cut(curve.data(), part, slack);
  if (!cut.knots.periodic) cut.DeriveClosure();
  return cut;
}

std::optional<BCurveData> ExactSpCurve(const SpCurve& curve, Interval part) {
  BCurveData data = CutOf(*curve.uv_curve(), part);
  if (const auto* plane = curve.surface()->As<Plane>()) {
    for (Vec4& vertex : data.vertices) {
      // The map from the plane's frame is affine, so moving the control points moves the whole
      // curve, and the weights stay.
      vertex = Vec4::Weighted(plane->frame().ToWorld(vertex.point()), vertex.w);
    }
    data.dimension = 3;
    return data;
  }
  // On other surfaces only a single segment along which u or v is constant is converted.
  if (data.vertices.size() > 2) return std::nullopt;
  const Vec2 start = InPlane(data.vertices[0].point()), end = InPlane(data.vertices[1].point());
  for (const int direction : {kU, kV}) {
    if (start[direction] != end[direction]) continue;
    const IsoCurve iso = MakeIsoCurve(*curve.surface(), direction, start[direction]);
    const double from = start[1 - direction] * iso.scale, to = end[1 - direction] * iso.scale;
    // An iso curve that is itself an SpCurve would lead straight back into this function, so it is
    // refused.
    if (!iso.curve || iso.curve->As<SpCurve>() || from == to) return std::nullopt;
    const auto exact = ExactBCurve(*iso.curve, Interval::Spanning(from, to));
    // The interval ascends whichever way the segment runs: from 5 to 2, the curve is converted
    // over [2, 5] and then reversed. Rescaled gives it the parameters of the part.
    if (exact) return Rescaled(from < to ? *exact : Reversed(*exact), part);
  }
  return std::nullopt;
}

// The surface that `profile`, running in the other direction, leaves as each of its points follows
// `path_of` it in `direction`.
template <class Path>
BSurfaceData Carried(const BCurveData& profile, int direction, const Path& path_of) {
  std::vector<BCurveData> rows;
  for (const Vec4& vertex : profile.vertices) {
    BCurveData& row = rows.emplace_back(path_of(vertex.point()));
    // Weights multiply: a profile vertex of weight 0.5 carried round quarter arcs has about 0.354
    // at their corners. The row must then count as rational even if its path was not.
    for (Vec4& carried : row.vertices) carried = carried * vertex.w;
    row.rational |= profile.rational;
  }
  return FromRows(rows, direction, profile.knots);
}

BSurfaceData Extruded(const BCurveData& profile, const Vec3& direction, Interval range) {
  return Carried(profile, kV, [&](const Vec3& point) {
    return Segment(point + direction * range.low, point + direction * range.high, range);
  });
}

BSurfaceData Revolved(const BCurveData& profile, const Vec3& location, const Vec3& axis,
                      int direction, Interval angles) {
  return Carried(profile, direction, [&](const Vec3& point) {
    // The arc's centre is the foot of the point on the axis. For a point on the axis the radial is
    // zero, and its whole row falls together in one point.
    const Vec3 radial = Rejection(point - location, axis);
    return Arc(point - radial, radial, Cross(axis, radial), angles);
  });
}

}  // namespace

std::optional<BCurveData> ExactBCurve(const Curve& trimmed, Interval part) {
  const Curve& curve = Untrimmed(trimmed);
  if (curve.As<Line>() || curve.As<Polyline>()) return PolygonOf(curve, part);
  if (const Conic* conic = AsConic(curve)) {
    // Once round is all that an arc can be.
    if (!(part.length() <= kTwoPi + kAngularResolution)) return std::nullopt;
    const Frame& frame = conic->frame();
    return Arc(frame.location, frame.ref * conic->major_radius(), frame.y() * conic->minor_radius(),
               part);
  }
  if (const auto* bcurve = curve.As<BCurve>()) return CutOf(*bcurve, part);
  if (const auto* sp_curve = curve.As<SpCurve>()) return ExactSpCurve(*sp_curve, part);
  return std::nullopt;
}

std::optional<BSurfaceData> ExactBSurface(const Surface& surface, const UvBox& part) {
  if (const auto* bsurface = surface.As<BSurface>()) {
    BSurfaceData data = bsurface->data();
    for (const int direction : {kU, kV}) {
      data = MapRows(data, direction,
                     [&](const BCurveData& row) { return Cut(row, part[direction]); });
    }
    return data;
  }
  if (const auto* plane = surface.As<Plane>()) {
    const BCurveData profile =
        Segment(plane->Position({part.u.low, 0}), plane->Position({part.u.high, 0}), part.u);
    return Extruded(profile, plane->frame().y(), part.v);
  }
  if (const RoundSurface* round = AsRound(surface)) {
    const IsoCurve meridian = MakeIsoCurve(surface, kU, 0);
    // The meridian's own parameter may differ from v by a factor: meridian.scale converts the
    // range on the way in, and Rescaled puts it back to part.v.
    const BCurveData profile =
        *ExactBCurve(*meridian.curve, {part.v.low * meridian.scale, part.v.high * meridian.scale});
    return Revolved(Rescaled(profile, part.v), round->frame().location, round->frame().axis, kU,
                    part.u);
  }
  if (const auto* swept = surface.As<Swept>()) {
    const auto profile = ExactBCurve(*swept->profile(), part.u);
    if (profile) return Extruded(*profile, swept->direction(), part.v);
  }
  if (const auto* spun = surface.As<Spun>()) {
    const auto profile = ExactBCurve(*spun->profile(), part.u);
    // Here v is the angle and u runs along the profile, the reverse of the round surfaces above.
    if (profile) return Revolved(*profile, spun->location(), spun->axis(), kV, part.v);
  }
  return std::nullopt;
}

}  // namespace qk
