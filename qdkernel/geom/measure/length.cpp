/*
 * Measures arc length and finds the parameter at a given length. Where the speed is constant, both
 * take one multiplication or division. Otherwise the speed is integrated piece by piece, and the
 * inverse walks the same pieces, then solves for the parameter in the one where the distance runs
 * out.
 */
#include "qdkernel/geom/measure/length.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/numeric/quadrature.h"
#include "qdkernel/geom/numeric/roots.h"

namespace qk {
namespace {

constexpr double kAccuracy = 1e-11;

// The speed of a curve on which it never changes.
std::optional<double> ConstantSpeed(const Curve& curve) {
  // A circle's parameter is its angle, so its speed is its radius: at radius 2, a part of length 3
  // is 6 long.
  if (curve.range().is_length) return 1;
  const Circle* circle = Untrimmed(curve).As<Circle>();
  return circle ? std::optional(circle->radius()) : std::nullopt;
}

double PieceLength(const Curve& curve, Interval piece) {
  const auto speed = [&](double t) { return Norm(curve.Evaluate(t, 1).d1); };
  return IntegrateAdaptively(speed, piece, kAccuracy, 10 * Noise(curve.Position(piece.low)));
}

// The parameter in the smooth `piece`, of length `whole`, at `distance` from its low end.
double ParameterInPiece(const Curve& curve, Interval piece, double whole, double distance) {
  // The clamp keeps the excess at or below 0 at the low end and at or above 0 at the high end, so
  // the piece brackets a root.
  distance = std::clamp(distance, 0.0, whole);
  const auto excess = [&](double t) { return PieceLength(curve, {piece.low, t}) - distance; };
  return FindRoot(excess, piece, -distance, whole - distance, kAccuracy * piece.length());
}

}  // namespace

double Length(const Curve& curve, Interval part) {
  if (!(part.length() > 0)) return 0;
  if (const std::optional<double> speed = ConstantSpeed(curve)) return *speed * part.length();
  const std::vector<double> pieces = Untrimmed(curve).Pieces(part);
  double length = 0;
  for (size_t i = 1; i < pieces.size(); ++i)
    length += PieceLength(curve, {pieces[i - 1], pieces[i]});
  return length;
}

double ParameterAtLength(const Curve& curve, double from, double distance, Interval limits) {
  if (const std::optional<double> speed = ConstantSpeed(curve)) {
    return limits.Clamp(from + distance / *speed);
  }
  const bool forwards = distance >= 0;
  const Interval ahead = forwards ? Interval{from, limits.high} : Interval{limits.low, from};
  if (!(ahead.length() > 0)) return limits.Clamp(from);
  std::vector<double> stops = Untrimmed(curve).Pieces(ahead);
  if (!forwards) std::ranges::reverse(stops);
  double left = std::abs(distance);
  for (size_t i = 1; i < stops.size(); ++i) {
    const Interval piece = Interval::Spanning(stops[i - 1], stops[i]);
    const double length = PieceLength(curve, piece);
    // Going backwards, what is left counts from the high end: with 1 left in a piece of length 4,
    // the target is 3 from the low end.
    if (left <= length)
      return ParameterInPiece(curve, piece, length, forwards ? left : length - left);
    left -= length;
  }
  return stops.back();
}

}  // namespace qk
