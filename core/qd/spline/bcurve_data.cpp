#include "core/qd/spline/bcurve_data.h"

#include <algorithm>

#include "core/kernel/bspline.h"
#include "core/qd/spline/vertex_layout.h"

namespace qmr {
namespace {

Vector3 PositionOf(const BCurveData& curve, const WeightedPoint& point) {
  return curve.rational ? point.Cartesian() : point.position;
}

// Boehm's algorithm on the points alone. `last` is the index of the last knot that is not above t.
// Points that the net lacks (t in an outer span of knots that are not clamped) and spans of no
// length, also when raising the multiplicity of a knot already there, refuse the insertion: blending
// them would read past the net or divide by zero.
bool InsertPointFor(BCurveData& curve, double t, int last) {
  const int degree = curve.knots.degree, first = last - degree + 1;
  if (degree < 1 || first < 1 || last >= Count(curve.points)) return false;
  const std::vector<double> knots = curve.knots.Expanded();
  std::vector<WeightedPoint> blends;
  for (int i = first; i <= last; ++i) {
    const Interval support(knots[i], knots[i + degree]);
    if (!(support.Length() > 0)) return false;
    const double share = (support.high - t) / support.Length();
    blends.push_back(share * curve.points[i - 1] + (1 - share) * curve.points[i]);
  }
  std::ranges::copy(blends, curve.points.emplace(curve.points.begin() + first));
  return true;
}

// Knots at `before` and `after` keep the shape; without the corner point the curve passes inside.
void CutCornerBetween(BCurveData& curve, double t, double before, double after) {
  curve.InsertKnot(before, 1);
  curve.InsertKnot(after, 1);
  curve.RemoveKinkPoint(t);
}

// The point that, blended with `known` at the given share of that, gives `blend`.
WeightedPoint Unblend(const WeightedPoint& blend, const WeightedPoint& known, double share) {
  return (1 / (1 - share)) * (blend + -share * known);
}

// Each end takes its new knots' spacing from the other end, and keeps its shape.
void UnclampStart(int degree, std::vector<double>& knots, std::vector<WeightedPoint>& points) {
  const int p = degree, last = Count(points) - 1;
  for (int i = 0; i < p; ++i) {
    knots[p - i - 1] = knots[p - i] - (knots[last - i + 1] - knots[last - i]);
    if (i == p - 1) break;  // No point depends on the outermost knot.
    for (int j = i, k = p - 1; j >= 0; --j, --k) {
      const double a = (knots[p] - knots[k]) / (knots[p + j + 1] - knots[k]);
      const WeightedPoint rest = points[j] + -a * points[j + 1];
      points[j] = {rest.position / (1 - a), rest.weight / (1 - a)};
    }
  }
}

void UnclampEnd(int degree, std::vector<double>& knots, std::vector<WeightedPoint>& points) {
  const int p = degree, last = Count(points) - 1;
  for (int i = 0; i < p; ++i) {
    knots[last + i + 2] = knots[last + i + 1] + (knots[p + i + 1] - knots[p + i]);
    if (i == p - 1) break;
    for (int j = i; j >= 0; --j) {
      const int k = last - j;
      // The neighbour's share and the divisor come from one rounded number, so the two factors
      // of a step sum to one and a uniform weight stays uniform. Dividing by the point's own share,
      // rounded apart from its complement, lets that rounding grow through the small shares of
      // short end spans: on a fitted seam of degree ten it turned weights of one into -56.
      points[k] = Unblend(points[k], points[k - 1],
                          1 - (knots[last + 1] - knots[k]) / (knots[k + i + 2] - knots[k]));
    }
  }
}

}  // namespace

BCurveData::BCurveData(Tag bcurve) {
  QKBCurveFormHolder form;
  if (ToQKApi::AskBCurveForm(bcurve, form)) return;
  const VertexLayout layout = VertexLayout::OfForm(form.vertex_dim, form.is_rational);
  points = layout.Read(form.vertices, form.n_vertices);
  knots = KnotVector(form.degree, ArrayOf(form.n_knots, form.knots),
                     ArrayOf(form.n_knots, form.multiplicities));
  closed = form.is_closed;
  periodic = form.is_periodic;
  rational = form.is_rational;
  two_dimensional = layout.coordinates == 2;
}

Tag BCurveData::CreateKernelBCurve() const {
  const VertexLayout layout{two_dimensional ? 2 : 3, rational};
  std::vector<double> vertices, values = knots.Values();
  std::vector<int> multiplicities = knots.Multiplicities();
  layout.Append(points, vertices);

  QKBCurveForm form = QK_BCURVE_sf_default();
  form.degree = knots.degree;
  form.n_vertices = Count(points);
  form.vertex_dim = layout.Dimension();
  form.is_rational = rational;
  form.vertices = vertices.data();
  form.n_knots = Count(values);
  form.multiplicities = multiplicities.data();
  form.knots = values.data();
  form.is_periodic = periodic;
  form.is_closed = closed;
  Tag bcurve;
  return ToQKApi::CreateBCurve(form, bcurve) ? kNullTag : bcurve;
}

bool BCurveData::BasisFunctions(int span, double t, std::span<double> values) const {
  const std::vector<double> expanded = knots.Expanded();
  values[0] = 1;
  for (int j = 1; j <= knots.degree; ++j) {
    double carried = 0;
    for (int r = 0; r < j; ++r) {
      const double right = expanded[span + r + 1] - t, left = t - expanded[span + 1 - j + r];
      const double share = values[r] / (right + left);
      values[r] = carried + right * share;
      carried = left * share;
    }
    values[j] = carried;
  }
  return true;
}

Vector3 BCurveData::PointAt(double t) const {
  const int degree = knots.degree;
  const std::vector<double> expanded = knots.Expanded();
  const auto next_knot =
      std::upper_bound(expanded.begin() + degree + 1, expanded.begin() + Count(points), t);
  const int span = static_cast<int>(next_knot - expanded.begin()) - 1;
  std::vector<double> basis(degree + 1);
  BasisFunctions(span, t, basis);
  WeightedPoint sum = WeightedPoint::Zero();
  for (int j = 0; j <= degree; ++j) sum.AddInPlace(basis[j] * points[span - degree + j]);
  return PositionOf(*this, sum);
}

bool BCurveData::InsertKnot(double t, int multiplicity) {
  int entry;
  const bool is_knot = knots.FindKnot(t, entry);
  if (entry == 0) return true;
  if (!is_knot) {
    if (!InsertPointFor(*this, t, knots.LastIndexOf(entry - 1))) return false;
    knots.InsertEntry(entry, {t, 1});
  }
  while (knots.entries[entry].multiplicity < multiplicity) {
    if (!InsertPointFor(*this, t, knots.LastIndexOf(entry))) return false;
    knots.IncreaseMultiplicity(entry, 1);
  }
  return true;
}

double BCurveData::KinkAngleAt(double t) const {
  const std::optional<int> kink = knots.KinkIndex(t);
  if (!kink) return kPi;
  // At an end the polygon is taken to be closed.
  const int last = Count(points) - 1;
  const Vector3 before = PositionOf(*this, points[*kink == 0 ? last - 1 : *kink - 1]);
  const Vector3 corner = PositionOf(*this, points[*kink]);
  const Vector3 after = PositionOf(*this, points[*kink == last ? 1 : *kink + 1]);
  return Vec3Angle(corner - before, after - corner);
}

bool BCurveData::RemoveKinkPoint(double t) {
  const std::optional<int> kink = knots.KinkIndex(t);
  if (!kink) return false;
  points.erase(points.begin() + *kink);
  int entry;
  knots.FindKnot(t, entry);
  knots.ReduceMultiplicity(entry, 1);
  return true;
}

bool BCurveData::CutCorner(double t) {
  const std::optional<Interval> spans = knots.SpansAround(t);
  if (!spans) return false;
  CutCornerBetween(*this, t, spans->low + kCornerStart * (t - spans->low),
                   t + kCornerShare * (spans->high - t));
  return true;
}

bool BCurveData::CutCorner(double t, int level) {
  const std::optional<Interval> spans = knots.SpansAround(t);
  if (!spans) return false;
  const double share = kCornerShare / level;
  CutCornerBetween(*this, t, t - share * (t - spans->low), t + share * (spans->high - t));
  return true;
}

bool BCurveData::Unclamp() {
  const int degree = knots.degree;
  std::vector<double> expanded = knots.Expanded();
  UnclampStart(degree, expanded, points);
  UnclampEnd(degree, expanded, points);
  knots = KnotVector::FromExpanded(degree, expanded);
  const int per_period = Count(points) - degree;
  for (int i = 0; i < degree; ++i)
    points[i] = points[i + per_period] = Midpoint(points[i], points[i + per_period]);
  periodic = true;
  return true;
}

bool BCurveData::MakePeriodic(int level) {
  constexpr double kNearShare = 0.05, kFarShare = 0.1;
  if (!knots.IsClamped()) return false;
  const int degree = knots.degree;
  const int near_multiplicity = degree == 2 || degree == 3 ? 1 : 2;
  const int far_multiplicity = degree - near_multiplicity;
  const double start = knots.entries.front().value, end = knots.entries.back().value;
  const double first_span = knots.entries[1].value - start;
  const double last_span = end - knots.entries.end()[-2].value;
  const double near = kNearShare / level, far = kFarShare / level;
  InsertKnot(start + near * first_span, near_multiplicity);
  InsertKnot(start + far * first_span, far_multiplicity);
  InsertKnot(end - far * last_span, far_multiplicity);
  InsertKnot(end - near * last_span, near_multiplicity);
  return Unclamp();
}

bool BCurveData::SeparateControlPointsAt(const Vector3& point) {
  bool met = false;
  for (int i = 1; i + 1 < Count(points); ++i) {
    Vector3& position = points[i].position;
    if (VectorDistanceSquared(position, point) > kLinearResolutionSquared) continue;
    const Vector3 incoming = position - points[i - 1].position;
    const double incoming_length = VectorLength(incoming);
    const auto outgoing = [&] { return points[i + 1].position - position; };
    if (incoming_length <= kLinearResolution && VectorLength(outgoing()) > incoming_length) {
      position += kLinearResolution * Vec3Normalised(outgoing());
      met = true;
    }
    if (const double length = VectorLength(outgoing()); length < kLinearResolution) {
      if (incoming_length > length) position -= kLinearResolution * Vec3Normalised(incoming);
      met = true;
    }
  }
  return met;
}

}  // namespace qmr
