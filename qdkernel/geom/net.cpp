/*
 * Builds the bounds that let geometry be ruled out cheaply: oriented boxes with a lower bound on
 * their separation, cones that hold a set of directions, boxes round nets of points, polygons
 * round arcs, and the range of a sinusoid. Boxes and cones are made from point or direction sets
 * and then compared with each other. The results lean to the cautious side, so a separation of
 * zero or a wide cone means that nothing could be ruled out.
 */
#include "qdkernel/geom/net.h"

#include <algorithm>

#include "qdkernel/geom/numeric/linear_algebra.h"

namespace qk {

// The axes must be orthonormal and the points not empty, since the first point serves as the local
// origin. Measuring from it keeps the coordinates small when the points lie far from the global
// origin.
OrientedBox OrientedBox::Holding(std::span<const Vec3> points, const std::array<Vec3, 3>& axes,
                                 double margin) {
  const Vec3 origin = points.front();
  Box3 local;
  for (const Vec3& point : points) {
    const Vec3 d = point - origin;
    local.Include(Vec3{Dot(d, axes[0]), Dot(d, axes[1]), Dot(d, axes[2])});
  }
  const Vec3 middle = local.centre();
  return {axes, origin + axes[0] * middle.x + axes[1] * middle.y + axes[2] * middle.z,
          local.Grown(margin).extent() / 2};
}

OrientedBox OrientedBox::Principal(std::span<const Vec3> points, double margin) {
  Vec3 mean;
  for (const Vec3& point : points) mean += point;
  mean /= static_cast<double>(points.size());
  // The sums are not divided by the count, as scaling the matrix leaves its eigenvectors
  // unchanged.
  std::array<double, 9> covariance{};
  for (const Vec3& point : points) {
    const Vec3 d = point - mean;
    // The index runs over a 3 by 3 matrix by rows: 5 is row 1, column 2, the product of y and z.
    for (int i = 0; i < 9; ++i) covariance[i] += d[i / 3] * d[i % 3];
  }
  const std::vector<Eigenpair> pairs = SymmetricEigenpairs(covariance, 3);
  const auto axis = [&](int i) {
    return Vec3{pairs[i].vector[0], pairs[i].vector[1], pairs[i].vector[2]};
  };
  // The order matters, because Separation takes the first axis as the length of a box. The cross
  // product makes the third axis complete a right-handed frame.
  return Holding(points, {axis(2), axis(1), Cross(axis(2), axis(1))}, margin);
}

namespace {

// Along, spelt out: separations ask for it by the dozen, and a loop over the axes costs several
// times the sums themselves.
[[gnu::always_inline]] inline Interval ValuesAlong(const OrientedBox& box, const Vec3& direction) {
  // The reach is the box's half-width seen along the direction. Half sizes 2, 1, 0 on the
  // coordinate axes and direction (0.6, 0.8, 0) give 1.2 + 0.8 = 2.
  double reach = 0;
  reach += box.half.x * std::abs(Dot(box.axes[0], direction));
  reach += box.half.y * std::abs(Dot(box.axes[1], direction));
  reach += box.half.z * std::abs(Dot(box.axes[2], direction));
  const double middle = Dot(box.centre, direction);
  return {middle - reach, middle + reach};
}

}  // namespace

Interval OrientedBox::Along(const Vec3& direction) const { return ValuesAlong(*this, direction); }

double OrientedBox::Separation(const OrientedBox& other) const {
  const auto gap_along = [&](const Vec3& direction) {
    const Interval a = ValuesAlong(*this, direction), b = ValuesAlong(other, direction);
    // Overlapping intervals make both differences negative, so the gap becomes zero. For [0, 2]
    // and [5, 6] it is 3.
    return std::max(0.0, std::max(a.low - b.high, b.low - a.high));
  };
  // Gaps along perpendicular axes combine as a vector: 3, 4 and 0 prove a distance of at least 5.
  const auto gap_in = [&](const std::array<Vec3, 3>& frame) {
    return Norm(Vec3{gap_along(frame[0]), gap_along(frame[1]), gap_along(frame[2])});
  };
  // Two long boxes that pass each other are told apart square to both their lengths.
  const Vec3 across = Normalised(Cross(axes[0], other.axes[0]));
  return std::max({gap_in(axes), gap_in(other.axes), gap_along(across)});
}

DirectionCone DirectionCone::Holding(std::span<const Vec3> directions) {
  std::vector<Vec3> units(directions.size());
  std::ranges::transform(directions, units.begin(), [](const Vec3& d) { return Normalised(d); });
  return Holding(directions, units);
}

// The two spans must match index for index. Zero directions are skipped, since they have no unit
// vector to bound.
DirectionCone DirectionCone::Holding(std::span<const Vec3> directions,
                                     std::span<const Vec3> units) {
  // The middle of their box centres the cone better than their mean, which follows their density.
  Box3 box;
  for (size_t i = 0; i < directions.size(); ++i) {
    if (directions[i] != Vec3{}) box.Include(units[i]);
  }
  if (box.empty()) return {{}, 0};
  const Vec3 axis = Normalised(box.centre());
  // Directions that cancel, such as two opposite ones, leave no axis to centre on.
  if (axis == Vec3{}) return {};
  double chord_squared = 0;
  for (size_t i = 0; i < directions.size(); ++i) {
    if (directions[i] == Vec3{}) continue;
    chord_squared = std::max(chord_squared, DistanceSquared(units[i], axis));
  }
  // From a right angle on, a cone no longer holds the sums of its directions.
  return {axis, chord_squared < 2 ? 2 * std::asin(std::sqrt(chord_squared) / 2) : kPi};
}

DirectionCone DirectionCone::United(const DirectionCone& other) const {
  if (std::max(spread, other.spread) >= kHalfPi) return {};
  if (axis == Vec3{}) return other;
  const double angle = AngleBetween(axis, other.axis);
  if (angle + other.spread <= spread) return *this;
  if (angle + spread <= other.spread) return other;
  // The united cone reaches from the far edge of one to the far edge of the other. With axes 40
  // degrees apart and spreads of 10 and 20, it has spread 35 and its axis tilts by 25 towards the
  // other.
  const double united = (angle + spread + other.spread) / 2, tilt = united - spread;
  if (united >= kHalfPi) return {};
  return {axis * std::cos(tilt) + Normalised(Rejection(other.axis, axis)) * std::sin(tilt), united};
}

bool DirectionCone::MayBeParallelTo(const DirectionCone& other) const {
  const double angle = AngleBetween(axis, other.axis);
  // Opposite directions count as parallel, so an angle of 170 degrees is treated as 10.
  return std::min(angle, kPi - angle) <= spread + other.spread;
}

Box3 Net::Bounds() const {
  Box3 box;
  for (const Vec3& point : points) box.Include(point);
  return box.Grown(margin);
}

UvBox Quarter(const UvBox& box, int index) {
  UvBox quarter = box;
  // Bit 0 picks the upper half in u and bit 1 the upper half in v, so index 1 is upper u and lower
  // v.
  for (int d : {0, 1}) (index >> d & 1 ? quarter[d].low : quarter[d].high) = box[d].mid();
  return quarter;
}

TangentPolygon::TangentPolygon(Interval angles) : angles_(angles) {
  constexpr double kLongestArc = 0.4;
  angles_.high = std::min(angles.high, angles.low + kTwoPi);
  // At least one arc keeps an empty interval from dividing by zero below. A quarter turn gives
  // 1.571 / 0.4, rounded up to 4 arcs.
  arcs_ = std::max(1, static_cast<int>(std::ceil(angles_.length() / kLongestArc)));
  corner_radius_ = 1 / std::cos(angles_.length() / arcs_ / 2);
}

// The first and last corners are the arc's ends, on the unit circle. The others lie where the
// tangents at the two ends of each small arc meet, above its middle, so the polygon stays outside
// the arc.
Vec2 TangentPolygon::corner(int index) const {
  const auto unit = [](double angle) { return Vec2{std::cos(angle), std::sin(angle)}; };
  if (index == 0) return unit(angles_.low);
  if (index > arcs_) return unit(angles_.high);
  return unit(angles_.At((index - 0.5) / arcs_)) * corner_radius_;
}

std::vector<Vec2> ArcPolygon(Interval angles) {
  const TangentPolygon tangents(angles);
  std::vector<Vec2> polygon;
  polygon.reserve(tangents.size());
  for (int i = 0; i < tangents.size(); ++i) polygon.push_back(tangents.corner(i));
  return polygon;
}

// The sum is a single cosine of amplitude hypot(a, b), so its extremes are at the ends, the peak
// or half a turn from it. For a = 3, b = 4 over a quarter turn from 0, the ends give 3 and 4 and
// the peak at 0.927 raises the top to 5.
Interval SinusoidRange(double a, double b, Interval angles) {
  const auto value = [&](double t) { return a * std::cos(t) + b * std::sin(t); };
  const auto reaches = [&](double t) {
    // If any image of the angle lies in the interval, the one nearest its middle does, so one test
    // is enough.
    return angles.Contains(NearestImage(t, angles.mid(), kTwoPi));
  };
  Interval range = Interval::Spanning(value(angles.low), value(angles.high));
  const double peak = std::atan2(b, a);
  if (reaches(peak)) range.Include(std::hypot(a, b));
  if (reaches(peak + kPi)) range.Include(-std::hypot(a, b));
  return range;
}

}  // namespace qk
