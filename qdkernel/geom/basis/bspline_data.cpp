#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {
namespace {

bool AllFinite(std::span<const Vec4> vertices) {
  return std::ranges::all_of(vertices,
                             [](const Vec4& v) { return IsFinite(v.xyz) && std::isfinite(v.w); });
}

Vec3 PointAt(const BCurveData& curve, double t) {
  const int span = curve.knots.FindSpan(t), degree = curve.knots.degree;
  BasisRow basis;
  curve.knots.Basis(span, t, basis);
  Vec4 sum;
  for (int i = 0; i <= degree; ++i) sum += curve.vertices[span - degree + i] * basis[i];
  return sum.point();
}

// `knots` are the 2 x degree round the span. Makes the low end of `part` a full knot, then the high
// end; the second divides by the distance from the low end to the knots above the span. Each step
// is `blend(i, a, b, factor)`: vertex i becomes Lerp(vertex a, vertex b, factor).
template <class Blend>
void InsertEnds(const double* knots, Interval part, int degree, const Blend& blend) {
  for (int step = 1; step <= degree; ++step) {
    for (int i = 0; i + step <= degree; ++i) {
      const double from = knots[i + step - 1], to = knots[i + degree];
      if (part.low == from) continue;
      blend(i, i, i + 1, (part.low - from) / (to - from));
    }
  }
  for (int step = 1; step <= degree; ++step) {
    for (int i = degree; i >= step; --i) {
      const double to = knots[degree + i - step];
      if (part.high == to) continue;
      blend(i, i - 1, i, part.length() / (to - part.low));
    }
  }
}

// The steps that turn the vertices of a span into the Bezier vertices over `part`, in order.
template <class Blend>
void ForEachBlend(const KnotVector& knots, int span, Interval part, const Blend& blend) {
  const int degree = knots.degree;
  const double* local = &knots.values[span - degree + 1];
  if (part.mid() <= (knots.values[span] + knots.values[span + 1]) / 2) {
    InsertEnds(local, part, degree, blend);
    return;
  }
  // Near the span's high end, the mirror image keeps the divisors large: the knots and the part
  // are negated, and the vertices taken in the opposite order.
  std::array<double, 2 * kMaxDegree> mirrored{};
  for (int i = 0; i < 2 * degree; ++i) mirrored[i] = -local[2 * degree - 1 - i];
  InsertEnds(mirrored.data(), {-part.high, -part.low}, degree,
             [&](int i, int a, int b, double factor) {
               blend(degree - i, degree - a, degree - b, factor);
             });
}

}  // namespace

BCurveData BCurveData::Polygon(std::span<const Vec3> points, std::span<const double> parameters,
                               int dimension) {
  BCurveData data;
  data.knots = KnotVector::Clamped(1, parameters);
  for (const Vec3& point : points) data.vertices.push_back(Vec4::Weighted(point));
  data.dimension = dimension;
  return data;
}

bool BCurveData::IsWellFormed() const {
  return knots.IsWellFormed() && std::ssize(vertices) == knots.vertex_count() &&
         AllFinite(vertices) && (dimension == 2 || dimension == 3);
}

void BCurveData::DeriveClosure() {
  const Interval range = knots.interval();
  const Vec3 start = PointAt(*this, range.low);
  const auto at_start = [&](double t) {
    return Distance(PointAt(*this, t), start) <= kLinearResolution;
  };
  // A curve that is too short to leave its start is not closed by that.
  knots.closed = at_start(range.high) && !(at_start(range.mid()) && at_start(range.At(0.3)));
}

BCurveData BSurfaceData::IsoCurve(int direction, double value, Side side) const {
  const KnotVector& fixed = knots[direction];
  if (fixed.periodic) value = ParameterRange::Periodic(fixed.interval()).Wrap(value, side);
  const int span = fixed.FindSpan(value, side);
  BasisRow basis;
  fixed.Basis(span, value, basis);

  BCurveData curve{knots[1 - direction], std::vector<Vec4>(count(1 - direction)), rational};
  for (int across = 0; across < count(1 - direction); ++across) {
    Vec4& vertex = curve.vertices[across];
    for (int i = 0; i <= fixed.degree; ++i) {
      vertex += at(direction, span - fixed.degree + i, across) * basis[i];
    }
    if (!rational) vertex.w = 1;
  }
  return curve;
}

double BSurfaceData::ClosureGap(int direction) const {
  const Interval range = knots[direction].interval();
  const BCurveData low = IsoCurve(direction, range.low), high = IsoCurve(direction, range.high);
  double gap = 0;
  for (size_t i = 0; i < low.vertices.size(); ++i) {
    gap = std::max(gap, Distance(low.vertices[i].point(), high.vertices[i].point()));
    if (!rational) continue;
    // Equal vertices with other weights are another curve.
    const double t = low.knots.interval().Clamp(low.knots.Greville(static_cast<int>(i)));
    gap = std::max(gap, Distance(PointAt(low, t), PointAt(high, t)));
  }
  return gap;
}

bool BSurfaceData::IsWellFormed() const {
  return knots[kU].IsWellFormed() && knots[kV].IsWellFormed() &&
         vertices.size() == static_cast<size_t>(count(kU)) * count(kV) && AllFinite(vertices);
}

void BSurfaceData::DeriveClosure() {
  for (int direction : {kU, kV}) {
    knots[direction].closed = ClosureGap(direction) <= kLinearResolution;
  }
}

void Dehomogenise(std::span<Vec4> d) {
  const int order = static_cast<int>(d.size()) - 1;
  d[0].xyz /= d[0].w;
  for (int k = 1; k <= order; ++k) {
    double binomial = 1;
    for (int i = 1; i <= k; ++i) {
      binomial = binomial * (k - i + 1) / i;
      d[k].xyz -= d[k - i].xyz * (binomial * d[i].w);
    }
    d[k].xyz /= d[0].w;
  }
}

void ToBezier(const KnotVector& knots, int span, Interval part, std::span<Vec4> vertices) {
  ForEachBlend(knots, span, part, [&](int i, int a, int b, double factor) {
    vertices[i] = Lerp(vertices[a], vertices[b], factor);
  });
}

BezierBlends::BezierBlends(const KnotVector& knots, int span, Interval part, int rows)
    : knots_(&knots), span_(span), part_(part) {
  constexpr int kLeastKept = 4;  // of the degree and of the rows
  kept_ = knots.degree >= kLeastKept && rows >= kLeastKept;
  if (!kept_) return;
  blends_.reserve(knots.degree * (knots.degree + 1));
  ForEachBlend(knots, span, part, [&](int i, int a, int b, double factor) {
    blends_.push_back({i, a, b, factor});
  });
}

void BezierBlends::Apply(std::span<Vec4> vertices) const {
  if (!kept_) {
    ToBezier(*knots_, span_, part_, vertices);
    return;
  }
  for (const Blend& blend : blends_) {
    vertices[blend.i] = Lerp(vertices[blend.a], vertices[blend.b], blend.factor);
  }
}

}  // namespace qk
