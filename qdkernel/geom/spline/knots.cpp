/*
 * Rebuilds a B-spline on other knots by evaluating the polar form of its old spans, since each new
 * vertex is that form's value at `degree` consecutive new knots. Refined, WithKnot and Cut choose
 * the knots and leave the vertices to RefinedAbove and Blossom. A part across a seam is cut period
 * by period and put together with Append. Rescaled and Mirrored touch the parameters without
 * evaluating anything.
 */
#include "qdkernel/geom/spline/knots.h"

#include <algorithm>

namespace qk {
namespace {

// Relative to the range: a cut that misses a knot by less is meant to be at it.
constexpr double kCutRounding = 1e-10;

// The curve on `knots`, taking each vertex from a span that reaches above `floor`.
BCurveData RefinedAbove(const BCurveData& curve, KnotVector knots, double floor) {
  BCurveData result{std::move(knots), {}, curve.rational, curve.dimension};
  const std::span<const double> values = result.knots.values;
  result.vertices.reserve(result.knots.vertex_count());
  for (int i = 0; i < result.knots.vertex_count(); ++i) {
    // With the span of the first knot of its support, the vertex is a convex blend of old ones.
    const int span = curve.knots.FindSpan(std::max(values[i], floor));
    result.vertices.push_back(Blossom(curve, span, values.subspan(i + 1, curve.knots.degree)));
  }
  return result;
}

// Cut, for a part that crosses no seam.
BCurveData CutWithinPeriod(const BCurveData& curve, Interval part, double slack) {
  // A knot within `slack` of an end is dropped, as the end's own knots stand in for it. Knots at
  // or beyond the curve's range are dropped too, which lets the end span run on when `part`
  // reaches past it.
  const int order = curve.knots.degree + 1;
  const Interval inner = part.Grown(-slack), range = curve.knots.interval();
  KnotVector knots{curve.knots.degree, std::vector<double>(order, part.low)};
  for (const double t : curve.knots.values) {
    if (t > std::max(inner.low, range.low) && t < std::min(inner.high, range.high)) {
      knots.values.push_back(t);
    }
  }
  knots.values.insert(knots.values.end(), order, part.high);
  // The floor lies `slack` inside the part, so the first vertices come from the span that is kept
  // and not from a sliver below a dropped knot.
  return RefinedAbove(curve, std::move(knots), inner.low);
}

// For the range [0, 1] and the part [1.7, 2.4] the shift starts at 1 and the pieces are [0.7, 1]
// and [0, 0.4]. Append joins them over [0.7, 1.4], and Rescaled moves that to [1.7, 2.4].
BCurveData CutAcrossSeams(const BCurveData& curve, Interval part, double slack) {
  const Interval range = curve.knots.interval();
  double shift = std::floor((part.low + slack - range.low) / range.length()) * range.length();
  const auto next_piece = [&] {
    const Interval here = part.Shifted(-shift);
    return CutWithinPeriod(curve,
                           {here.low < range.low - slack ? range.low : here.low,
                            here.high > range.high + slack ? range.high : here.high},
                           slack);
  };
  BCurveData result = next_piece();
  while (range.high + shift < part.high - slack) {
    shift += range.length();
    Append(result, next_piece());
  }
  return Rescaled(std::move(result), part);
}

}  // namespace

// De Boor's algorithm with a separate argument at each level. `span` must have width, which keeps
// the divisors positive; the arguments may lie outside it, and the polynomial is then continued.
// On the knots 0, 0, 0, 1, 1, 1 the arguments 0 and 1 give the middle vertex.
Vec4 Blossom(const BCurveData& curve, int span, std::span<const double> arguments) {
  const int degree = curve.knots.degree, first = span - degree;
  const double* const knots = curve.knots.values.data() + first;
  std::array<Vec4, kMaxDegree + 1> points;
  std::copy_n(curve.vertices.begin() + first, degree + 1, points.begin());
  for (int left = degree; left > 0; --left) {
    const double x = arguments[left - 1];
    // Runs downwards because points[j - 1] must still hold the value of the level before.
    for (int j = degree; j > degree - left; --j) {
      points[j] = Lerp(points[j - 1], points[j], (x - knots[j]) / (knots[j + left] - knots[j]));
    }
  }
  return curve.rational ? points[degree] : Vec4{points[degree].xyz, 1};
}

Vec4 HomogeneousAt(const BCurveData& curve, double t) {
  BasisRow arguments;
  arguments.fill(t);
  return Blossom(curve, curve.knots.FindSpan(t), arguments);
}

BCurveData Refined(const BCurveData& curve, const KnotVector& knots) {
  return RefinedAbove(curve, knots, knots.interval().low);
}

BCurveData WithKnot(const BCurveData& curve, double t) {
  KnotVector knots = curve.knots;
  std::vector<double>& values = knots.values;
  const auto insert = [&](double knot) {
    values.insert(std::ranges::upper_bound(values, knot), knot);
  };
  insert(t);
  // The range is found by counting knots from the ends, so each image added outside must push one
  // out or the range would shift. With the range [0, 1], a knot at 0.3 has images at -0.7 and 1.3.
  if (knots.periodic) {
    // The knots outside the range repeat those inside, so the new one displaces the outermost.
    const double period = knots.interval().length();
    for (double image = t - period; image > values.front(); image -= period) {
      insert(image);
      values.erase(values.begin());
    }
    for (double image = t + period; image < values.back(); image += period) {
      insert(image);
      values.pop_back();
    }
  }
  return Refined(curve, knots);
}

// Cutting to the whole range also keeps the flags, through the length test in Cut.
BCurveData Clamped(const BCurveData& curve) {
  return curve.knots.clamped() ? curve : Cut(curve, curve.knots.interval());
}

BCurveData Cut(const BCurveData& curve, Interval part, double slack) {
  const Interval range = curve.knots.interval();
  slack = std::max({slack, kCutRounding * range.length(), kParameterResolution});
  // At most a quarter of the part, so that at least half of it remains between the two margins.
  slack = std::min(slack, part.length() / 4);
  const bool in_range = range.Contains(part.low, slack) && range.Contains(part.high, slack);
  BCurveData result = in_range || !curve.knots.periodic ? CutWithinPeriod(curve, part, slack)
                                                        : CutAcrossSeams(curve, part, slack);
  // Each end may be off by `slack`, hence twice that. A periodic curve may start its period
  // anywhere; another must also lie within its range.
  if (std::abs(part.length() - range.length()) <= 2 * slack && (in_range || curve.knots.periodic)) {
    result.knots.periodic = curve.knots.periodic;
    result.knots.closed = curve.knots.closed;
  }
  return result;
}

BCurveData Rescaled(BCurveData curve, Interval range) {
  const Interval old = curve.knots.interval();
  // Returns early so that an unchanged range leaves the knots free of rounding.
  if (old == range) return curve;
  for (double& t : curve.knots.values) t = range.At((t - old.low) / old.length());
  return curve;
}

BCurveData Mirrored(BCurveData curve) {
  std::ranges::reverse(curve.vertices);
  std::ranges::reverse(curve.knots.values);
  for (double& t : curve.knots.values) t = -t;
  return curve;
}

BCurveData Reversed(BCurveData curve) {
  const Interval range = curve.knots.interval();
  return Rescaled(Mirrored(std::move(curve)), range);
}

void Append(BCurveData& curve, const BCurveData& next) {
  Vec4& joint = curve.vertices.back();
  // Scaling all homogeneous vertices of `next` alike leaves its shape alone and makes the weights
  // agree at the joint. Its first weight must not be 0.
  const double weight_scale = joint.w / next.vertices.front().w;
  // `joint` refers into the vector that grows below, so it has to be finished before the first
  // push_back.
  joint = Lerp(joint, next.vertices.front() * weight_scale, 0.5);
  for (size_t i = 1; i < next.vertices.size(); ++i) {
    curve.vertices.push_back(next.vertices[i] * weight_scale);
  }

  std::vector<double>& values = curve.knots.values;
  const double shift = values.back() - next.knots.values.front();
  // Leaves `degree` knots at the joint, and the loop skips the degree + 1 that start `next`.
  // Cubics over [0, 1] and [5, 6] give 0 four times, 1 three times and 2 four times, for 7
  // vertices.
  values.pop_back();
  for (size_t i = next.knots.degree + 1; i < next.knots.values.size(); ++i) {
    values.push_back(next.knots.values[i] + shift);
  }
  curve.rational |= next.rational;
  curve.dimension = std::max(curve.dimension, next.dimension);
  curve.knots.periodic = curve.knots.closed = false;
}

}  // namespace qk
