/*
 * Carries B-curves and surfaces past their ends by letting the end polynomial run on. The work is
 * written for the high end; a low end is mirrored, extended as a high one and mirrored back. For
 * surfaces, WithSideAt extends the rows of a B-surface, or goes down to the base or profile that a
 * dependent surface rests on. ExtendedTowards moves one side after another, each trial starting
 * from the sides already moved, and keeps a trial only if it passes the fold and fault checks.
 */
#include "qdkernel/geom/spline/extend.h"

#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/curves/trimmed_curve.h"
#include "qdkernel/geom/fault/faults.h"
#include "qdkernel/geom/measure/chords.h"
#include "qdkernel/geom/measure/length.h"
#include "qdkernel/geom/spline/knots.h"
#include "qdkernel/geom/spline/rows.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"

namespace qk {
namespace {

constexpr int kLengthCorrections = 8;
// Halvings after the first try: a side is tried at seven reaches at most, from the whole down to
// 1/64 of it.
constexpr int kHalvings = 6;
constexpr int kFoldProbes = 3;

// The homogeneous point and its first two derivatives at the high end.
std::array<Vec4, 3> EndJet(const BCurveData& curve) {
  const KnotVector& knots = curve.knots;
  const int span = knots.FindSpan(knots.interval().high);
  std::array<BasisRow, 3> basis;
  knots.BasisDerivatives(span, knots.interval().high, basis);
  std::array<Vec4, 3> jet;
  for (size_t order = 0; order < jet.size(); ++order) {
    for (int i = 0; i <= knots.degree; ++i) {
      // The sums stay homogeneous, not divided by weight, so the continuation is a polynomial even
      // where the curve is rational.
      jet[order] += curve.vertices[span - knots.degree + i] * basis[order][i];
    }
  }
  return jet;
}

// The new span is the Taylor polynomial of the end, and each vertex that governs it is a value of
// that polynomial's polar form.
BCurveData ExtendedUpTo(BCurveData curve, double t, Extension shape) {
  // A curve of degree 1 has no second derivative to carry on, so a smooth extension of it is a
  // linear one.
  const int degree = curve.knots.degree, order = std::min(static_cast<int>(shape), degree);
  const double end = curve.knots.interval().high;
  const std::array<Vec4, 3> jet = EndJet(curve);
  std::vector<double>& values = curve.knots.values;
  // The input must be clamped, with degree + 1 equal knots at the end. Dropping order + 1 of them
  // leaves degree - order, the multiplicity at which `order` derivatives agree. A cubic extended
  // smoothly from 1 to 2 has its end knots 1, 1, 1, 1 replaced by 1, 2, 2, 2, 2 and gains one
  // vertex.
  values.resize(values.size() - order - 1);
  values.insert(values.end(), degree + 1, t);
  curve.knots.periodic = curve.knots.closed = false;

  const int count = curve.knots.vertex_count();
  curve.vertices.resize(count);
  // Of the degree + 1 vertices that govern the new span, the first depends on no knot at `t` and
  // stands as it is; the others are set here.
  for (int i = count - degree; i < count; ++i) {
    double sum = 0, pair_sum = 0;
    for (int k = 1; k <= degree; ++k) {
      // Updated before `sum`, so that each pair of knots counts once. For the last vertex of a
      // cubic extended by 1, `sum` and `pair_sum` are both 3, which gives jet[0] + jet[1] + jet[2]
      // / 2, the Taylor value at `t`.
      pair_sum += sum * (values[i + k] - end);
      sum += values[i + k] - end;
    }
    curve.vertices[i] = jet[0] + jet[1] * (sum / degree);
    if (order > 1) curve.vertices[i] += jet[2] * (pair_sum / (degree * (degree - 1)));
    if (!curve.rational) curve.vertices[i].w = 1;
  }
  return curve;
}

// `t` must lie outside the range, since whatever is not above the high end is taken to be below
// the low one. Mirroring negates parameters without rounding, so the old knots come back
// unchanged.
BCurveData Continued(const BCurveData& curve, double t, Extension shape) {
  if (t > curve.knots.interval().high) return ExtendedUpTo(Clamped(curve), t, shape);
  return Mirrored(ExtendedUpTo(Mirrored(Clamped(curve)), -t, shape));
}

bool HasPositiveWeights(std::span<const Vec4> vertices) {
  return std::ranges::all_of(vertices, [](const Vec4& vertex) { return vertex.w > 0; });
}

// A curve that carries on `profile` as far as `t`, or null.
CurvePtr ProfileReaching(const CurvePtr& profile, double t, Extension shape) {
  if (profile->periodic() || profile->interval().Contains(t)) return profile;
  // The basis may reach `t` already, in which case it is shared and only the bounds widen.
  if (const auto* trimmed = profile->As<TrimmedCurve>()) {
    Interval bounds = trimmed->interval();
    bounds.Include(t);
    const CurvePtr basis = ProfileReaching(trimmed->basis(), t, shape);
    return basis ? std::make_shared<TrimmedCurve>(basis, bounds) : nullptr;
  }
  const auto* bcurve = profile->As<BCurve>();
  const auto data = bcurve ? ExtendedTo(bcurve->data(), t, shape) : std::nullopt;
  return data ? std::make_shared<BCurve>(*data) : nullptr;
}

// The surface with one side moved out to `t`, or null.
SurfacePtr WithSideAt(const Surface& surface, int direction, double t, Extension shape) {
  if (const auto* bsurface = surface.As<BSurface>()) {
    // The rows share their knots and so get the same new ones, as a surface needs. One weight that
    // is not positive rejects the whole surface.
    BSurfaceData data = MapRows(bsurface->data(), direction,
                                [&](const BCurveData& row) { return Continued(row, t, shape); });
    if (!HasPositiveWeights(data.vertices)) return nullptr;
    return std::make_shared<BSurface>(std::move(data));
  }
  if (const auto* offset = surface.As<Offset>()) {
    // The offset is one degree less continuous than its base.
    const SurfacePtr base = WithSideAt(*offset->base(), direction, t, Extension::kSmooth);
    return base ? std::make_shared<Offset>(base, offset->distance()) : nullptr;
  }
  if (const auto* swept = surface.As<Swept>()) {
    const CurvePtr profile = ProfileReaching(swept->profile(), t, shape);
    return profile ? std::make_shared<Swept>(profile, swept->direction()) : nullptr;
  }
  if (const auto* spun = surface.As<Spun>()) {
    const CurvePtr profile = ProfileReaching(spun->profile(), t, shape);
    std::optional<Interval> part = spun->part();
    if (part) part->Include(t);
    // A part as long as the period of its profile would run into its own start.
    if (!profile || (part && profile->periodic() && part->length() >= profile->period())) {
      return nullptr;
    }
    return std::make_shared<Spun>(profile, spun->location(), spun->axis(), part);
  }
  return nullptr;
}

// Whether the surface turns back on itself between the sides at `from` and at `to`.
bool Folds(const Surface& surface, int direction, double from, double to) {
  // Compares normals at the two sides only, at a few places along them. A turn of a right angle or
  // more counts as a fold, and the negated test makes a NaN count as one too.
  for (const double across :
       ProbeParameters(surface, 1 - direction, surface.uv_box(), kFoldProbes)) {
    const Vec2 before = UvWith(direction, from, across), after = UvWith(direction, to, across);
    if (!(Dot(surface.Normal(before), surface.Normal(after)) > 0)) return true;
  }
  return false;
}

}  // namespace

std::optional<BCurveData> ExtendedTo(const BCurveData& curve, double t, Extension shape) {
  BCurveData extended = Continued(curve, t, shape);
  if (!HasPositiveWeights(extended.vertices)) return std::nullopt;
  return extended;
}

std::optional<BCurveData> ExtendedBy(const BCurveData& curve, bool high_end, double distance,
                                     Extension shape) {
  if (!high_end) {
    const auto mirrored = ExtendedBy(Mirrored(curve), true, distance, shape);
    return mirrored ? std::optional(Mirrored(*mirrored)) : std::nullopt;
  }
  const BCurve source(curve);
  const Interval range = source.interval();
  const double length = Length(source, range);
  // A curve cannot be shortened to nothing, and one without length gives no speed to step by.
  if (length + distance < kLinearResolution || length == 0) return std::nullopt;
  if (distance < 0) {
    return Cut(curve, {range.low, ParameterAtLength(source, range.high, distance, range)});
  }

  // The first guess assumes the mean speed: 5 more on a curve 10 long over a range of 2 makes a
  // step of 1.
  double step = distance * range.length() / length;
  // Newton's method on the length. The continuation is the same polynomial whatever the step, so
  // the speed at the new end is the rate at which the length grows.
  for (int i = 0; i < kLengthCorrections; ++i) {
    const BCurve trial(Continued(curve, range.high + step, shape));
    const double reached = Length(trial, {range.high, range.high + step});
    const double speed = Norm(trial.Evaluate(range.high + step, 1).d1);
    if (!(speed > 0)) return std::nullopt;
    // The limits keep the step on its side of the end, and stop a very low speed from throwing it
    // far out.
    step = std::clamp(step + (distance - reached) / speed, step / 4, step * 4);
  }
  // Trials skip the check on weights; it is made once, for the final step.
  return ExtendedTo(curve, range.high + step, shape);
}

SurfacePtr ExtendedTowards(const Surface& surface, const UvBox& box, Extension shape) {
  SurfacePtr extended;
  const auto extend_side = [&](int direction, Bound bound, double from, double reach) {
    if (bound != Bound::kExtendable) return;
    // For a range that ends at 1 and a box that ends at 3, the tries are at 3, 2, 1.5 and so on to
    // 1.03125. A side the box does not pass has no reach and stays.
    for (int i = 0; i <= kHalvings && std::abs(reach) > kParameterResolution; ++i, reach /= 2) {
      const SurfacePtr trial =
          WithSideAt(extended ? *extended : surface, direction, from + reach, shape);
      // A surface that was unsound to begin with is not held to soundness, only to not folding.
      if (trial && !Folds(*trial, direction, from, from + reach) &&
          (IsSound(*trial) || !IsSound(surface))) {
        extended = trial;
        return;
      }
    }
  };
  for (const int direction : {kU, kV}) {
    // Read from the original surface, which stays right after other sides have moved because old
    // parameters keep their points.
    const ParameterRange& range = surface.range(direction);
    const auto [low, high] = range.interval;
    extend_side(direction, range.low, low, std::min(box[direction].low - low, 0.0));
    extend_side(direction, range.high, high, std::max(box[direction].high - high, 0.0));
  }
  return extended;
}

}  // namespace qk
