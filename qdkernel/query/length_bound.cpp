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

// The most that Su and Sv measure over the span each way that holds `uv`. There the derivative in
// u is a B-spline of one degree less in u, whose vertices are the differences of neighbouring
// vertices each way, times the degree over the knots that the two share; it lies in the hull of
// those that govern the span, and so does the derivative in v.
Vec2 MostStretch(const BSurface& surface, Vec2 uv) {
  const BSurfaceData& data = surface.data();
  const KnotVector &u_knots = surface.knots(kU), &v_knots = surface.knots(kV);
  const int u_span = u_knots.FindSpan(uv.u), v_span = v_knots.FindSpan(uv.v);
  const int u_degree = u_knots.degree, v_degree = v_knots.degree;
  const auto rate = [](const KnotVector& knots, int i) {
    return knots.degree / (knots.values[i + knots.degree + 1] - knots.values[i + 1]);
  };
  Vec2 most;
  for (int i = u_span - u_degree; i <= u_span; ++i) {
    for (int j = v_span - v_degree; j <= v_span; ++j) {
      const Vec3 vertex = data.at(i, j).xyz;
      if (i < u_span) {
        most.u = std::max(most.u, Distance(data.at(i + 1, j).xyz, vertex) * rate(u_knots, i));
      }
      if (j < v_span) {
        most.v = std::max(most.v, Distance(data.at(i, j + 1).xyz, vertex) * rate(v_knots, j));
      }
    }
  }
  return most;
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
  const Vec2 most = MostStretch(*spline, curve.Uv(piece.mid()));
  return most.u * turned.u + most.v * turned.v;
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
