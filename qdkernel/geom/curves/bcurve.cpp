/*
 * Evaluates B-spline curves and encloses them by way of their homogeneous vertices. Jet blends the
 * vertices that govern one span and divides by the weight last, while Enclose turns the same
 * vertices into a control net and resorts to the sampling of Curve if a weight rules that out. The
 * stored data is not altered after construction; Transformed works on a copy.
 */
#include "qdkernel/geom/curves/bcurve.h"

#include "qdkernel/geom/basis/spline_range.h"
#include "qdkernel/geom/net.h"

namespace qk {

// The base is initialised first, so the knots are read before the data is moved from.
BCurve::BCurve(BCurveData data) : Curve(RangeOf(data.knots)), data_(std::move(data)) {}

GeometryPtr BCurve::With(std::span<const GeometryPtr>) const {
  return std::make_shared<BCurve>(*this);
}

GeometryPtr BCurve::Transformed(const Transform& transform) const {
  BCurveData data = data_;
  for (Vec4& vertex : data.vertices) {
    vertex = vertex.Transformed(transform);
    // One vertex off the plane z = 0 makes a 2-D curve 3-D. The reverse is not done: a 3-D curve
    // that lands in the plane stays 3-D.
    if (vertex.xyz.z != 0) data.dimension = 3;
  }
  return std::make_shared<BCurve>(std::move(data));
}

Net BCurve::Enclose(Interval part) const {
  // Over many spans, Bezier polygons are hardly tighter than the vertices themselves.
  constexpr int kMostBezierSpans = 8;
  Net net;
  bool convex = true;
  const auto add = [&](const Vec4& vertex) {
    // The hull of the projected vertices holds the curve only if the weights are positive; a
    // single other weight discards this net at the end.
    convex &= vertex.w > 0;
    net.points.push_back(vertex.point());
  };
  const std::vector<double> pieces = Pieces(part);
  const std::optional<VertexRun> run = GoverningVertices(knots(), part);
  // The pieces list both ends, so 10 entries are 9 spans and use the vertices, while 9 entries are
  // 8 spans and still use Bezier polygons.
  if (run && std::ssize(pieces) - 1 > kMostBezierSpans) {
    for (int i = run->first; i <= run->last; ++i) add(data_.vertices[i]);
  } else {
    std::vector<Vec4> bezier;
    for (const auto& [span, stretch] : SpanParts(knots(), pieces)) {
      // A span is governed by degree + 1 vertices, the last having the span's own index: for
      // degree 3 and span 5, vertices 2 to 5. ToBezier then rewrites the copy in place.
      bezier.assign(data_.vertices.begin() + span - degree(), data_.vertices.begin() + span + 1);
      ToBezier(knots(), span, stretch, bezier);
      std::ranges::for_each(bezier, add);
    }
  }
  return convex ? net : Curve::Enclose(part);
}

CurveJet BCurve::Jet(double t, int order, Side side) const {
  // The knots describe one period only. At the seam the side decides which end of it is used.
  if (periodic()) t = range().Wrap(t, side);
  const size_t count = order + 1;
  const int span = knots().FindSpan(t, side);
  std::array<BasisRow, kMaxDerivative + 1> basis;
  knots().BasisDerivatives(span, t, {basis.data(), count});

  const Vec4* vertices = &data_.vertices[span - degree()];
  std::array<Vec4, kMaxDerivative + 1> d;
  for (int i = 0; i <= degree(); ++i) d[0] += vertices[i] * basis[0][i];
  // Derivatives of the basis add up to 0, so differences serve, and repeated vertices cancel
  // exactly.
  for (int i = 1; order > 0 && i <= degree(); ++i) {
    const Vec4 difference = vertices[i] - vertices[0];
    for (int k = 1; k <= order; ++k) d[k] += difference * basis[k][i];
  }
  // The sums still carry the weight and its derivatives, which the quotient rule needs; without
  // weights they are already the answer.
  if (data_.rational) Dehomogenise({d.data(), count});
  return {d[0].xyz, d[1].xyz, d[2].xyz, d[3].xyz};
}

BCurvePtr MakeUvSegment(Vec2 start, Vec2 end, Interval range) {
  return std::make_shared<BCurve>(BCurveData::Polygon(std::array{InSpace(start), InSpace(end)},
                                                      std::array{range.low, range.high}, 2));
}

}  // namespace qk
