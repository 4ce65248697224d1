/*
 * Holds a B-surface as a net of weighted points with a knot vector for each direction, edits it,
 * and makes a new kernel surface of the result. An edit in one direction takes the net apart into
 * strands, lets BCurveData change each as a curve, and puts the net together again. SmoothKnot
 * chains such edits. All of them share rows, which must stay rectangular, with the u index first.
 */
#include "core/qd/spline/bsurf_data.h"

#include <algorithm>

#include "core/kernel/bspline.h"
#include "core/qd/spline/vertex_layout.h"

namespace qmr {
namespace {

// Applies an edit whose effect on the knots and on the number of points depends on the knots alone.
// Returns what it answers, which is therefore the same for every strand. A net without strands has
// no strand to take the new knots from, so it keeps its own.
bool EditStrands(BSurfData& surf, int direction, const auto& edit) {
  // The strands are copies, and surf is written only after the edit has succeeded on the last of
  // them. A refusal half way therefore leaves the net as it was.
  std::vector<BCurveData> strands;
  for (int i = 0; i < surf.StrandCount(direction); ++i) {
    strands.push_back(surf.Strand(direction, i));
    if (!edit(strands.back())) return false;
  }
  if (strands.empty()) return false;

  const int n_strands = Count(strands), n_points = Count(strands.front().points);
  surf[direction].knots = strands.front().knots;
  // At indexes into rows, so they need their new size before the points are written. Along u a
  // strand is a column: 3 strands of 5 points become 5 rows of 3.
  surf.rows.assign(direction == kAlongU ? n_points : n_strands,
                   std::vector<WeightedPoint>(direction == kAlongU ? n_strands : n_points));
  for (int i = 0; i < n_strands; ++i) {
    for (int k = 0; k < n_points; ++k) surf.At(direction, i, k) = strands[i].points[k];
  }
  return true;
}

struct StrandOfSide {
  int direction, strand;
};

// A side of constant u is a strand along v, hence the crossed directions: kULow is rows[0], and
// kVHigh is the last column. On an empty net a high side gets strand -1.
StrandOfSide Locate(const BSurfData& surf, NetSide side) {
  const int direction = side == NetSide::kULow || side == NetSide::kUHigh ? kAlongV : kAlongU;
  const bool is_first = side == NetSide::kULow || side == NetSide::kVLow;
  return {direction, is_first ? 0 : surf.StrandCount(direction) - 1};
}

}  // namespace

BSurfData::BSurfData(Tag bsurf) {
  QKBSurfFormHolder form;
  if (ToQKApi::AskBSurfForm(bsurf, form)) return;
  const VertexLayout layout = VertexLayout::OfForm(form.vertex_dim, form.is_rational);
  // The vertices come row by row, with v running fastest. With 4 vertices along v and dimension 3,
  // row 2 starts at double 24.
  for (int i = 0; i < form.n_u_vertices; ++i) {
    rows.push_back(
        layout.Read(form.vertices + i * form.n_v_vertices * form.vertex_dim, form.n_v_vertices));
  }
  u.knots = KnotVector(form.u_degree, ArrayOf(form.n_u_knots, form.u_knots),
                       ArrayOf(form.n_u_knots, form.u_multiplicities));
  v.knots = KnotVector(form.v_degree, ArrayOf(form.n_v_knots, form.v_knots),
                       ArrayOf(form.n_v_knots, form.v_multiplicities));
  u.closed = form.is_u_closed;
  v.closed = form.is_v_closed;
  u.periodic = form.is_u_periodic;
  v.periodic = form.is_v_periodic;
  rational = form.is_rational;
}

Tag BSurfData::CreateKernelBSurf() const {
  const VertexLayout layout{.rational = rational};
  // The form below holds pointers into these vectors, so they must stay alive and unchanged until
  // CreateBSurf has returned.
  std::vector<double> vertices, u_values = u.knots.Values(), v_values = v.knots.Values();
  std::vector<int> u_multiplicities = u.knots.Multiplicities(),
                   v_multiplicities = v.knots.Multiplicities();
  for (const auto& row : rows) layout.Append(row, vertices);

  QKBSurfForm form = QK_BSURF_sf_default();
  form.u_degree = u.knots.degree;
  form.v_degree = v.knots.degree;
  form.n_u_vertices = PointCount(kAlongU);
  form.n_v_vertices = PointCount(kAlongV);
  form.vertex_dim = layout.Dimension();
  form.is_rational = rational;
  form.vertices = vertices.data();
  form.n_u_knots = Count(u_values);
  form.n_v_knots = Count(v_values);
  form.u_multiplicities = u_multiplicities.data();
  form.v_multiplicities = v_multiplicities.data();
  form.u_knots = u_values.data();
  form.v_knots = v_values.data();
  form.is_u_periodic = u.periodic;
  form.is_v_periodic = v.periodic;
  form.is_u_closed = u.closed;
  form.is_v_closed = v.closed;
  Tag bsurf;
  return ToQKApi::CreateBSurf(form, bsurf) ? kNullTag : bsurf;
}

// Along v the first row stands for the others, so the rows must be equally long. An empty net has
// 0 points in both directions.
int BSurfData::PointCount(int direction) const {
  return direction == kAlongU || rows.empty() ? Count(rows) : Count(rows.front());
}

BCurveData BSurfData::Strand(int direction, int strand) const {
  BCurveData curve;
  for (int k = 0; k < PointCount(direction); ++k) curve.points.push_back(At(direction, strand, k));
  curve.knots = (*this)[direction].knots;
  curve.closed = (*this)[direction].closed;
  curve.periodic = (*this)[direction].periodic;
  curve.rational = rational;
  return curve;
}

bool BSurfData::IsStrandDegenerate(int direction, int strand, double tolerance) const {
  for (int k = 1; k < PointCount(direction); ++k) {
    if (!At(direction, strand, k).IsWithin(tolerance, At(direction, strand, 0))) return false;
  }
  return true;
}

// Needs at least two points and two distinct knots, and takes the first and last entries as the
// ends of the range, as in a clamped strand. `point` is written even when it turns out to be too
// far from an end.
bool BSurfData::SeamPoint(int direction, int strand, double tolerance, WeightedPoint& point) const {
  const int last = PointCount(direction) - 1;
  const WeightedPoint &start = At(direction, strand, 0), &after_start = At(direction, strand, 1);
  const WeightedPoint &end = At(direction, strand, last),
                      &before_end = At(direction, strand, last - 1);
  const auto weight = [&](const WeightedPoint& p) { return rational ? p.weight : 1.0; };
  if (!(std::abs(weight(start) - weight(end)) < kLinearResolution)) return false;

  // Each end's derivative is its leg of the polygon times such a factor.
  const KnotVector& knots = (*this)[direction].knots;
  const auto& entries = knots.entries;
  const double start_scale = knots.degree / (entries[1].value - entries[0].value);
  const double end_scale = knots.degree / (entries.back().value - entries.end()[-2].value);
  const double start_factor = start_scale * weight(after_start) / weight(start);
  const double end_factor = end_scale * weight(before_end) / weight(end);
  // Solves for the point at which the two end derivatives are equal. With degree 3, equal weights,
  // a first span of 1 and a last span of 3, the factors are 3 and 1, so it lies three quarters of
  // the way from before_end to after_start.
  point = {(start_factor * after_start.position + end_factor * before_end.position) /
               (start_factor + end_factor),
           weight(start)};
  return point.IsWithin(tolerance, start) && point.IsWithin(tolerance, end);
}

double BSurfData::SideLength(NetSide side) const {
  const auto [direction, strand] = Locate(*this, side);
  double length = 0;
  for (int k = 1; k < PointCount(direction); ++k) {
    length +=
        VectorDistance(At(direction, strand, k - 1).position, At(direction, strand, k).position);
  }
  return length;
}

// Copies whole points, weights included, from point 0, which itself stays.
void BSurfData::CollapseSide(NetSide side) {
  const auto [direction, strand] = Locate(*this, side);
  for (int k = 1; k < PointCount(direction); ++k)
    At(direction, strand, k) = At(direction, strand, 0);
}

double BSurfData::KinkAngleAt(int direction, double t) const {
  // Without this check a net that has no strands would answer 0, as if perfectly smooth, at a
  // parameter where there is no such knot.
  if (!(*this)[direction].knots.KinkIndex(t)) return kPi;
  double largest = 0;
  for (int i = 0; i < StrandCount(direction); ++i)
    largest = std::max(largest, Strand(direction, i).KinkAngleAt(t));
  return largest;
}

bool BSurfData::InsertKnot(int direction, double t, int multiplicity) {
  return EditStrands(*this, direction,
                     [&](BCurveData& strand) { return strand.InsertKnot(t, multiplicity); });
}

bool BSurfData::RemoveKinkRow(int direction, double t) {
  return EditStrands(*this, direction,
                     [&](BCurveData& strand) { return strand.RemoveKinkPoint(t); });
}

bool BSurfData::MakePeriodic(int direction, int level) {
  EditStrands(*this, direction, [&](BCurveData& strand) { return strand.MakePeriodic(level); });
  (*this)[direction].closed = (*this)[direction].periodic = true;
  return true;
}

BSurfData::Smoothing BSurfData::SmoothKnot(int direction, double t, double angular_tolerance,
                                           int level) {
  // A parameter without a knot of full multiplicity has the angle pi, so with a tolerance below pi
  // it ends here and not as kNoKnot.
  if (KinkAngleAt(direction, t) > angular_tolerance) return Smoothing::kTooSharp;
  // A knot at or beyond an end of the parameter range is left as it is, as no knot is there: the
  // new knots beside it would need control points that the net does not have.
  const std::optional<Interval> spans = (*this)[direction].knots.SpansAround(t);
  if (!spans || rows.empty()) return Smoothing::kNoKnot;
  // The new knots bound the stretch whose shape may change. With knots at 0, 0.5 and 1, level 1
  // puts them at 0.45 and 0.55, and level 2 at 0.475 and 0.525.
  const double share = 1.0 / level * kCornerShare;
  InsertKnot(direction, t - share * (t - spans->low), 1);
  InsertKnot(direction, t + share * (spans->high - t), 1);
  // The row goes last: removed before the new knots are in, it would change the shape across both
  // neighbouring spans.
  RemoveKinkRow(direction, t);
  return Smoothing::kDone;
}

}  // namespace qmr
