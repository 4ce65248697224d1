#include "qdkernel/query/length_bound.h"

#include <algorithm>
#include <vector>

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/net.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk {
namespace {

// Over the length that Length finds, which is good to about ten digits, and over the rounding of
// the bound itself.
constexpr double kLengthSlack = 1 + 1e-9;

// The Bezier polygon of a B-curve that is not rational, over a piece within one span; none where
// the net is not that.
std::optional<std::vector<Vec3>> BezierPolygon(const BCurve& curve, Interval piece) {
  if (curve.data().rational) return std::nullopt;
  Net net = curve.Enclose(piece);
  if (net.margin != 0 || std::ssize(net.points) != curve.degree() + 1) return std::nullopt;
  return std::move(net.points);
}

// A Bezier curve is no longer than its polygon.
std::optional<double> BCurvePieceAtMost(const BCurve& curve, Interval piece) {
  const std::optional<std::vector<Vec3>> polygon = BezierPolygon(curve, piece);
  if (!polygon) return std::nullopt;
  double length = 0;
  for (std::size_t i = 1; i < polygon->size(); ++i) {
    length += Distance((*polygon)[i - 1], (*polygon)[i]);
  }
  return length;
}

// The span of the surface's parameter `direction` that holds `value`.
Interval SpanAt(const Surface& surface, int direction, double value) {
  const std::vector<double>& breaks = surface.breaks(direction);
  const Interval whole = surface.range(direction).interval;
  const auto above = std::ranges::upper_bound(breaks, value);
  return {above == breaks.begin() ? whole.low : *(above - 1),
          above == breaks.end() ? whole.high : *above};
}

// The most that Su and Sv measure over a cell within one span each way. There the surface is one
// polynomial patch, and its derivative each way lies in the hull of the differences of
// neighbouring points of its Bezier net, scaled.
std::optional<Vec2> MostStretch(const BSurface& surface, const UvBox& cell) {
  const int u_degree = surface.knots(kU).degree, v_degree = surface.knots(kV).degree;
  if (!(cell.u.length() > 0) || !(cell.v.length() > 0)) return std::nullopt;
  const Net net = surface.Enclose(cell);
  if (net.margin != 0 || net.columns != v_degree + 1 || net.rows() != u_degree + 1) {
    return std::nullopt;
  }
  Vec2 most;
  for (int i = 0; i <= u_degree; ++i) {
    for (int j = 0; j <= v_degree; ++j) {
      if (i < u_degree) most.u = std::max(most.u, Distance(net.at(i + 1, j), net.at(i, j)));
      if (j < v_degree) most.v = std::max(most.v, Distance(net.at(i, j + 1), net.at(i, j)));
    }
  }
  return Vec2{most.u * (u_degree / cell.u.length()), most.v * (v_degree / cell.v.length())};
}

// Over a piece, the 2-D curve lies in the hull of its polygon, and within one span of the surface
// each way, since the SP-curve breaks where it crosses one. Its speed is at most |Su| |u'| +
// |Sv| |v'|, and u and v turn by no more than the polygon's do. On a plane the curve is the
// plane's image of the 2-D one, and no longer than the image of its polygon.
std::optional<double> SpPieceAtMost(const SpCurve& curve, Interval piece) {
  const std::optional<std::vector<Vec3>> polygon = BezierPolygon(*curve.uv_curve(), piece);
  if (!polygon) return std::nullopt;
  const std::vector<Vec3>& points = *polygon;
  Vec2 turned;
  UvBox hull;
  for (std::size_t i = 0; i < points.size(); ++i) {
    hull.u.Include(points[i].x);
    hull.v.Include(points[i].y);
    if (i == 0) continue;
    turned.u += std::abs(points[i].x - points[i - 1].x);
    turned.v += std::abs(points[i].y - points[i - 1].y);
  }
  const Surface& surface = *curve.surface();
  if (surface.As<Plane>()) {
    const SurfaceJet jet = surface.Evaluate(hull.mid(), 1);
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Vec3 step = points[i] - points[i - 1];
      length += Norm(jet.du * step.x + jet.dv * step.y);
    }
    return length;
  }
  const BSurface* spline = surface.As<BSurface>();
  if (!spline || spline->data().rational || spline->range(kU).closed() ||
      spline->range(kV).closed()) {
    return std::nullopt;
  }
  const Vec2 middle = curve.Uv(piece.mid());
  UvBox cell;
  for (const int direction : {kU, kV}) {
    const Interval span = SpanAt(*spline, direction, middle[direction]);
    cell[direction] = hull[direction].Intersection(span);
    // Along a line of constant parameter the hull has no width; the span holds the curve too.
    if (!(cell[direction].length() > 0)) cell[direction] = span;
  }
  const std::optional<Vec2> most = MostStretch(*spline, cell);
  if (!most) return std::nullopt;
  return most->u * turned.u + most->v * turned.v;
}

}  // namespace

std::optional<double> LengthAtMost(const Curve& curve, Interval part) {
  if (!(part.length() > 0)) return 0;
  const Curve& basis = Untrimmed(curve);
  if (basis.As<Line>() || basis.As<Circle>()) return Length(curve, part);
  const BCurve* bcurve = curve.As<BCurve>();
  const SpCurve* spcurve = curve.As<SpCurve>();
  if ((!bcurve && !spcurve) || curve.periodic()) return std::nullopt;
  const std::vector<double> pieces = curve.Pieces(part);
  double length = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    const std::optional<double> most =
        bcurve ? BCurvePieceAtMost(*bcurve, piece) : SpPieceAtMost(*spcurve, piece);
    if (!most) return std::nullopt;
    length += *most;
  }
  return length * kLengthSlack;
}

}  // namespace qk
