#include "qdkernel/geom/spline/join.h"

#include "qdkernel/geom/spline/degree.h"
#include "qdkernel/geom/spline/knots.h"

namespace qk {
namespace {

// A speed at an end that differs from the mean by more than this factor is not one to match.
constexpr double kUnusualSpeed = 10;
// Relative to what comes before it, the shortest range of a piece.
constexpr double kLeastShare = 1e-9;

double MeanSpeed(const BCurveData& curve) {
  double length = 0;
  for (size_t i = 1; i < curve.vertices.size(); ++i) {
    length += Distance(curve.vertices[i - 1].point(), curve.vertices[i].point());
  }
  return length / curve.knots.interval().length();
}

// Of a clamped curve.
double StartSpeed(const BCurveData& curve) {
  const int degree = curve.knots.degree;
  const Vec4 &first = curve.vertices[0], &second = curve.vertices[1];
  const double speed = degree * Distance(first.point(), second.point()) * second.w / first.w /
                       (curve.knots.values[degree + 1] - curve.knots.values[degree]);
  const double mean = MeanSpeed(curve);
  return speed * kUnusualSpeed > mean && speed < mean * kUnusualSpeed ? speed : mean;
}

}  // namespace

JoinedCurve Join(std::span<const BCurveData> pieces) {
  int degree = 1;
  for (const BCurveData& piece : pieces) degree = std::max(degree, piece.knots.degree);

  JoinedCurve joined{RaisedTo(pieces.front(), degree), {}};
  BCurveData last = joined.data;
  for (const BCurveData& piece : pieces.subspan(1)) {
    const BCurveData next = RaisedTo(piece, degree);
    const Interval so_far = joined.data.knots.interval();
    const double scale = StartSpeed(next) / StartSpeed(Mirrored(last));
    const double length = next.knots.interval().length() * (std::isnormal(scale) ? scale : 1);
    joined.gap =
        std::max(joined.gap, Distance(last.vertices.back().point(), next.vertices.front().point()));
    joined.joints.push_back(so_far.high);
    last = Rescaled(next, {0, std::max(length, kLeastShare * so_far.length())});
    Append(joined.data, last);
  }
  if (pieces.size() > 1) joined.data.DeriveClosure();
  return joined;
}

}  // namespace qk
