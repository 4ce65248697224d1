/*
 * Treats a chain of points as a curve whose parameter is the length travelled from a base value.
 * The running lengths are the backbone: they fix the range, Jet searches them for the segment that
 * holds a parameter, and FindBreaks reduces them to the inner corners, which Enclose then reaches
 * through Pieces.
 */
#include "qdkernel/geom/curves/polyline.h"

#include "qdkernel/geom/net.h"

namespace qk {
namespace {

std::vector<double> ParametersOf(std::span<const Vec3> points, bool closed, double base) {
  std::vector<double> parameters{base};
  for (size_t i = 1; i < points.size() + (closed ? 1 : 0); ++i) {
    // The remainder brings a closed chain back to its first point, so it has one more parameter
    // than points: a closed unit square from 0 gives 0, 1, 2, 3, 4.
    parameters.push_back(parameters.back() + Distance(points[i - 1], points[i % points.size()]));
  }
  return parameters;
}

ParameterRange RangeAlong(std::span<const Vec3> points, bool closed, double base) {
  const Interval interval{base, ParametersOf(points, closed, base).back()};
  ParameterRange range = closed ? ParameterRange::Periodic(interval) : ParameterRange{interval};
  range.is_length = true;
  return range;
}

}  // namespace

// The range is taken from the argument before it is moved, the parameters from the member after;
// points_ must therefore stay declared before parameters_.
Polyline::Polyline(std::vector<Vec3> points, bool closed, double base_parameter)
    : Curve(RangeAlong(points, closed, base_parameter)),
      points_(std::move(points)),
      parameters_(ParametersOf(points_, closed, base_parameter)) {}

GeometryPtr Polyline::With(std::span<const GeometryPtr>) const {
  return std::make_shared<Polyline>(*this);
}

GeometryPtr Polyline::Transformed(const Transform& transform) const {
  std::vector<Vec3> points;
  for (const Vec3& point : points_) points.push_back(transform.Apply(point));
  // Lengths grow with the scale, so the base must too: then each old t becomes t times the scale.
  return std::make_shared<Polyline>(std::move(points), closed(), interval().low * transform.scale);
}

Net Polyline::Enclose(Interval part) const {
  Net net;
  // The stretches between pieces are straight, so these points alone span the curve.
  for (double t : Pieces(part)) net.points.push_back(Position(t));
  return net;
}

CurveJet Polyline::Jet(double t, int, Side side) const {
  t = range().Wrap(t, side);
  // Leaving out both end parameters keeps the index on a real segment. With parameters 0, 1, 3, 6,
  // t = 1 gives segment 0 from below and segment 1 otherwise.
  const auto first = parameters_.begin() + 1, last = parameters_.end() - 1;
  const double slack = side == Side::kAny ? 0 : SideSlack(interval());
  const size_t segment = (side == Side::kBelow ? std::lower_bound(first, last, t - slack)
                                               : std::upper_bound(first, last, t + slack)) -
                         first;
  const Vec3 &start = points_[segment], &end = points_[(segment + 1) % points_.size()];
  const Vec3 direction = Normalised(end - start);
  const bool at_end = t == parameters_[segment + 1];
  // The stored corner is returned as it is, since start plus direction times length could miss it
  // by rounding.
  return {at_end ? end : start + direction * (t - parameters_[segment]), direction, {}, {}};
}

std::vector<double> Polyline::FindBreaks() const {
  std::vector<double> breaks = parameters_;
  // Repeated points share a parameter, and breaks must be distinct and strictly inside: 0, 2, 2,
  // 5, 7 leaves 2 and 5.
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  std::erase_if(breaks, [&](double t) { return t == interval().low || t == interval().high; });
  return breaks;
}

}  // namespace qk
