/*
 * Turns raw numbers from the public interface into checked geometry values, and a parameter range
 * back into its public form. FromApi refuses numbers that are not finite, then the geometric tests
 * run, and a failed Require ends the call with its error code. The vector checks build up to
 * frames, and ParameterArg underlies UvArg, IntervalArg and UvBoxArg, so a change to it reaches
 * all three.
 */
#include "qdkernel/entry/geom/arguments.h"

namespace qk {
namespace {

bool IsUnit(const Vec3& vector, double tolerance) {
  return std::abs(Norm(vector) - 1) <= tolerance;
}

int TokenOf(Bound bound) {
  switch (bound) {
    case Bound::kUnbounded:
      return QK_bound_infinite;
    case Bound::kJoined:
      return QK_bound_closed;
    case Bound::kCollapsed:
      return QK_bound_degenerate;
    case Bound::kExtendable:
      break;
  }
  return QK_bound_extendable;
}

}  // namespace

std::vector<Vec3> PositionsArg(int count, const QK_VECTOR_t* positions) {
  std::vector<Vec3> points;
  for (const QK_VECTOR_t& position : ArrayArg(count, positions))
    points.push_back(FromApi(position));
  return points;
}

Vec3 DirectionArg(const QK_VECTOR_t& direction) {
  constexpr double kShortest = 1e-15;
  const Vec3 vector = FromApi(direction);
  // Three finite components of 1.7e308 have a length beyond the range of a double, so the upper
  // test is needed as well as the lower.
  Require(Norm(vector) > kShortest && Norm(vector) < kInfinity, QK_ERROR_bad_direction);
  return IsUnit(vector, 8 * kEpsilon) ? vector : Normalised(vector);
}

Frame FrameArg(const QK_FRAME_t& given) {
  constexpr double kMostOblique = 1e-6;
  const Frame frame = FromApi(given);
  if (IsUnit(frame.axis, kAngularResolution) && IsUnit(frame.ref, kAngularResolution) &&
      std::abs(Dot(frame.axis, frame.ref)) <= kAngularResolution) {
    return frame;
  }
  // The axis wins, and the reference direction is bent to be square to it. Axis (0, 0, 2) with
  // reference (3, 0, 0) gives (0, 0, 1) and (1, 0, 0), while reference (1, 0, 0.001) has a cosine
  // near 0.001 and is refused.
  const Vec3 axis = DirectionArg(given.axis), ref = DirectionArg(given.ref_direction);
  Require(std::abs(Dot(axis, ref)) <= kMostOblique, QK_ERROR_bad_direction);
  return {frame.location, axis, Normalised(Rejection(ref, axis))};
}

double PositiveArg(double value) {
  Require(FromApi(value) > 0, QK_ERROR_bad_value);
  return value;
}

// A range of 0 to 10 takes -1 to 11, and more past an unbounded end or if it is periodic. The
// value comes back as given, not wrapped into the period.
double ParameterArg(const ParameterRange& range, double t) {
  constexpr double kOverrun = 0.1;  // of the range
  const Interval usable = Interval::Spanning(range.interval.low, range.interval.high)
                              .Grown(kOverrun * std::abs(range.interval.length()));
  const bool free =
      range.periodic || (FromApi(t) < usable.low ? range.low : range.high) == Bound::kUnbounded;
  Require(usable.Contains(FromApi(t)) || free, QK_ERROR_bad_parameter);
  return t;
}

Vec2 UvArg(const Surface& surface, const QK_UV_t& uv) {
  return {ParameterArg(surface.range(kU), uv.u), ParameterArg(surface.range(kV), uv.v)};
}

Interval IntervalArg(const ParameterRange& range, const QK_INTERVAL_t& given) {
  constexpr double kMostPeriods = 100;
  const Interval interval = FromApi(given);
  Require(interval.length() > 0, QK_ERROR_empty_interval);
  // ParameterArg takes any finite value on a periodic range, so this test is what limits the
  // length there.
  Require(!range.periodic || interval.length() <= kMostPeriods * range.period(),
          QK_ERROR_bad_parameter);
  return {ParameterArg(range, interval.low), ParameterArg(range, interval.high)};
}

UvBox UvBoxArg(const Surface& surface, const QK_UVBOX_t& box) {
  return {IntervalArg(surface.range(kU), {box.u_low, box.u_high}),
          IntervalArg(surface.range(kV), {box.v_low, box.v_high})};
}

QK_PARAM_sf_t FormOf(const ParameterRange& range) {
  return {ToApi(range.interval), TokenOf(range.low), TokenOf(range.high),
          range.periodic ? QK_periodic_yes : QK_periodic_no, ToApi(range.closed())};
}

}  // namespace qk
