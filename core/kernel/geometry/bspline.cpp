/*
 * Reads, edits, refits and joins B-curves and B-surfaces through the kernel. Queries fill a holder
 * with the entity's whole form and pick out what is wanted. The raise, lower, clamp, extend and
 * knot calls change the entity that they are given. The rescale and fit functions may hand back
 * the entity itself, a new one, or null, so a caller must compare tags before it deletes either.
 * The overloads of AskForm, CreateFrom and Coordinates let one template serve both curves and
 * surfaces.
 */
#include "core/kernel/bspline.h"

#include <algorithm>
#include <cmath>

#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/general.h"
#include "qk/derived_geom.h"
#include "qk/geom_faults.h"

namespace qmr::ToQKApi {
namespace {

constexpr double kBCurveFitTolerance = 1e-6;

// Frees the arrays of a form that holds `count` of something, up to the first failure.
int FreeArrays(int count, auto*&... arrays) {
  // The fold over || stops at the first nonzero code, so later arrays stay unfreed after a
  // failure. With a count of zero the pointers are not touched at all.
  int code = QK_ERROR_none;
  if (count > 0) (void)((code = FreeAndClear(arrays)) || ...);
  return code;
}

int AskForm(Tag bcurve, QKBCurveForm& form) { return CallOn(QK_BCURVE_ask, bcurve, &form); }
int AskForm(Tag bsurf, QKBSurfForm& form) { return CallOn(QK_BSURF_ask, bsurf, &form); }

int CreateFrom(const QKBCurveForm& form, Tag& bcurve) { return CreateBCurve(form, bcurve); }
int CreateFrom(const QKBSurfForm& form, Tag& bsurf) { return CreateBSurf(form, bsurf); }

// A flat view of the vertices: three vertices of dimension 4 give twelve numbers. The surface
// overload multiplies both vertex counts.
std::span<double> Coordinates(const QKBCurveForm& form) {
  return ArrayOf(form.n_vertices * form.vertex_dim, form.vertices);
}
std::span<double> Coordinates(const QKBSurfForm& form) {
  return ArrayOf(form.n_u_vertices * form.n_v_vertices * form.vertex_dim, form.vertices);
}

// The least and the greatest weight of a rational form.
Interval WeightRange(const auto& form) {
  // The weight is the last coordinate of each vertex, so with a vertex_dim of 4 the loop reads
  // indices 3, 7, 11 and so on. This holds for rational forms alone; callers test is_rational
  // first. With no vertices the range comes back inverted, low above high.
  const std::span<double> coordinates = Coordinates(form);
  Interval range{kHugeValue, -kHugeValue};
  for (size_t i = form.vertex_dim - 1; i < coordinates.size(); i += form.vertex_dim) {
    range = {std::min(range.low, coordinates[i]), std::max(range.high, coordinates[i])};
  }
  return range;
}

template <class Holder>
int RescaleWeights(Tag geom, const Interval& limits, Tag& result) {
  // Three outcomes share QK_ERROR_none: the input itself when nothing needs doing, null when no
  // factor fits the limits, and otherwise a new entity. The input is never changed, as the scaling
  // is done on the form read from it.
  result = geom;
  Holder form;
  if (int code = AskForm(geom, form); code || !IsTrue(form.is_rational)) return code;
  const Interval weights = WeightRange(form);
  if (limits.low - weights.low <= kParamResolution) return QK_ERROR_none;

  result = kNullTag;
  if (weights.low <= 0) return QK_ERROR_none;  // No factor lifts such a weight.
  // The factor lifts the least weight exactly to the lower limit, and the greatest must then still
  // fit. With limits 0.1 to 10 and weights 0.05 to 4 the factor is 2 and the greatest becomes 8,
  // which fits; a greatest weight of 6 would become 12, and the result is null.
  const double factor = limits.low / weights.low;
  if (factor * weights.high - limits.high > kParamResolution) return QK_ERROR_none;
  // The factor goes on the positions as well as the weights: in homogeneous vertices a common
  // factor leaves the shape as it was.
  for (double& coordinate : Coordinates(form)) coordinate *= factor;
  return CreateFrom(form, result);
}

// An end is clamped when its knot has multiplicity degree + 1, so a cubic needs 4 at both ends.
// There must be at least one knot, as the first and last entries are read unchecked.
bool IsClamped(int degree, int n_knots, const int* multiplicities) {
  return multiplicities[0] == degree + 1 && multiplicities[n_knots - 1] == degree + 1;
}

// For a call whose outputs are a count, knots and multiplicities.
int AppendKnots(std::vector<double>& knots, std::vector<int>& multiplicities, const auto& call,
                const auto&... arguments) {
  KernelArray<double> values;
  KernelArray<int> counts;
  if (int code = CallOn(call, arguments..., values.count_out(), values.out(), counts.out()))
    return code;
  // Nothing is appended unless the call succeeded, so the two lists grow together. The
  // multiplicities come without a count of their own and borrow that of the knots.
  knots.insert(knots.end(), values.begin(), values.end());
  std::ranges::copy(counts.First(values.size()), std::back_inserter(multiplicities));
  return QK_ERROR_none;
}

// Amounts of zero or less are skipped, which lets callers pass plain differences: 2 and -1 changes
// u by 2 and leaves v. The surface is changed in place, u first, so a failure in v leaves the
// change in u standing.
int ChangeDegrees(const auto& change, Tag bsurf, int u_amount, int v_amount, const auto& options) {
  if (int code = u_amount > 0 ? CallOn(change, bsurf, QK_direction_u, u_amount, &options) : 0)
    return code;
  return v_amount > 0 ? CallOn(change, bsurf, QK_direction_v, v_amount, &options) : 0;
}

// The result is a copy that has taken the change, or null.
int ChangeCopy(Tag geom, Tag& result, const auto& change) {
  // The change is tried on a copy, so the original survives a failure untouched. The failed copy
  // is deleted, and the exchange has already nulled the result by then, so no caller sees a dead
  // tag.
  if (int code = CopyEntity(geom, result)) return code;
  const int code = change(result);
  if (code != QK_ERROR_none) DeleteEntity(std::exchange(result, kNullTag));
  return code;
}

}  // namespace

int FreeRecordArrays(QKBCurveForm* form) {
  if (int code = FreeArrays(form->n_vertices, form->vertices)) return code;
  return FreeArrays(form->n_knots, form->knots, form->multiplicities);
}

int FreeBSurfRecordArrays(QKBSurfForm* form) {
  // There is one vertex array for both directions, and either count being positive is enough to
  // have it freed.
  if (int code = FreeArrays(std::max(form->n_u_vertices, form->n_v_vertices), form->vertices))
    return code;
  if (int code = FreeArrays(form->n_u_knots, form->u_knots, form->u_multiplicities)) return code;
  return FreeArrays(form->n_v_knots, form->v_knots, form->v_multiplicities);
}

int CreateBCurve(const QKBCurveForm& form, Tag& bcurve) {
  return AskValue(bcurve, QK_BCURVE_create, &form);
}

// The list holds both end vertices one after the other, so its length must be even: six numbers
// make two vertices of dimension 3. A rational segment needs the weight last in each half, as in
// eight numbers for dimension 4. Multiplicities of 2 at degree 1 clamp both ends, and the
// parameter runs from 0 to 1.
int CreateSegmentBCurve(std::initializer_list<double> ends, Tag& bcurve, bool rational,
                        int self_intersecting) {
  std::vector<double> vertices = ends;
  double knots[] = {0, 1};
  int multiplicities[] = {2, 2};
  QKBCurveForm form = QK_BCURVE_sf_default();
  form.degree = 1;
  form.n_vertices = form.n_knots = 2;
  form.vertex_dim = Count(vertices) / 2;
  form.is_rational = rational;
  form.vertices = vertices.data();
  form.knots = knots;
  form.multiplicities = multiplicities;
  form.self_intersecting = self_intersecting;
  return CreateBCurve(form, bcurve);
}

int AskBCurveDegree(Tag bcurve, int& degree) {
  QKBCurveFormHolder form;
  const int code = AskForm(bcurve, form);
  degree = form.degree;
  return code;
}

int AskBCurveVertexDim(Tag bcurve, int& vertex_dim) {
  QKBCurveFormHolder form;
  const int code = AskForm(bcurve, form);
  vertex_dim = form.vertex_dim;
  return code;
}

int AskBSurfDegrees(Tag bsurf, int& u_degree, int& v_degree) {
  QKBSurfFormHolder form;
  const int code = AskForm(bsurf, form);
  // On failure both degrees are 1, so a caller that ignores the code still has usable numbers.
  u_degree = code ? 1 : form.u_degree;
  v_degree = code ? 1 : form.v_degree;
  return code;
}

// Adds to whatever the lists already hold; RemoveBSurfKnots, by contrast, empties them first.
int AskBCurveKnots(Tag bcurve, std::vector<double>& knots, std::vector<int>& multiplicities) {
  const QK_BCURVE_ask_knots_o_t options = QK_BCURVE_ask_knots_o_default();
  return AppendKnots(knots, multiplicities, QK_BCURVE_ask_knots, bcurve, &options);
}

int IsBCurveClamped(Tag bcurve, bool& clamped) {
  QKBCurveFormHolder form;
  const int code = AskForm(bcurve, form);
  // A failed query answers true, and the short circuit also keeps IsClamped away from arrays that
  // were never filled.
  clamped = code || IsClamped(form.degree, form.n_knots, form.multiplicities);
  return code;
}

int IsBSurfClamped(Tag bsurf, bool& u_clamped, bool& v_clamped) {
  QKBSurfFormHolder form;
  const int code = AskForm(bsurf, form);
  u_clamped = code || IsClamped(form.u_degree, form.n_u_knots, form.u_multiplicities);
  v_clamped = code || IsClamped(form.v_degree, form.n_v_knots, form.v_multiplicities);
  return code;
}

int IsBCurveRational(Tag bcurve, bool& rational) {
  QKBCurveFormHolder form;
  const int code = AskForm(bcurve, form);
  // True when the form cannot be read, so the curve counts as possibly rational.
  rational = code || IsTrue(form.is_rational);
  return code;
}

int AreBSurfWeightsWithin(Tag bsurf, const Interval& limits, bool& within) {
  // A surface that is not rational has no weights to offend and stays within, as does one whose
  // form cannot be read. Both limits are widened by kParamResolution.
  within = true;
  QKBSurfFormHolder form;
  if (int code = AskForm(bsurf, form); code || !IsTrue(form.is_rational)) return code;
  const Interval weights = WeightRange(form);
  within =
      limits.low - weights.low < kParamResolution && weights.high - limits.high < kParamResolution;
  return QK_ERROR_none;
}

int FindBCurveG1Discontinuities(Tag bcurve, std::vector<double>& parameters) {
  return AskList(parameters, QK_BCURVE_find_g1_discontinuity, bcurve);
}

int CountBCurveG1Discontinuities(Tag bcurve, int& count) {
  std::vector<double> parameters;
  const int code = FindBCurveG1Discontinuities(bcurve, parameters);
  count = Count(parameters);
  return code;
}

int FindBSurfG1Discontinuities(Tag bsurf, std::vector<double>& u, std::vector<double>& v) {
  KernelArray<double> in_u, in_v;
  if (int code = CallOn(QK_BSURF_find_g1_discontinuity, bsurf, in_u.count_out(), in_u.out(),
                        in_v.count_out(), in_v.out()))
    return code;
  // The lists are replaced, not extended, and keep their old contents when the call fails.
  u.assign(in_u.begin(), in_u.end());
  v.assign(in_v.begin(), in_v.end());
  return QK_ERROR_none;
}

int CountBSurfG1Discontinuities(Tag bsurf, int& u_count, int& v_count) {
  std::vector<double> u, v;
  const int code = FindBSurfG1Discontinuities(bsurf, u, v);
  u_count = Count(u);
  v_count = Count(v);
  return code;
}

int HasBSurfG1Discontinuity(Tag bsurf, bool& has_one) {
  // Left unset here because CountBSurfG1Discontinuities writes both even on failure, when they are
  // 0 and the answer is false.
  int u_count, v_count;
  const int code = CountBSurfG1Discontinuities(bsurf, u_count, v_count);
  has_one = u_count + v_count > 0;
  return code;
}

int AddBSurfKnot(Tag bsurf, int direction, double knot) {
  // Without this test any other value would fall through to the v call below.
  if (direction != QK_direction_u && direction != QK_direction_v) return QK_ERROR_bad_direction;
  return CallOn(direction == QK_direction_u ? QK_BSURF_add_u_knot : QK_BSURF_add_v_knot, bsurf,
                knot);
}

int ClampBCurveKnots(Tag bcurve) {
  const QK_BCURVE_clamp_knots_o_t options = QK_BCURVE_clamp_knots_o_default();
  return CallOn(QK_BCURVE_clamp_knots, bcurve, &options);
}

int ClampBSurfKnots(Tag bsurf) {
  const QK_BSURF_clamp_knots_o_t options = QK_BSURF_clamp_knots_o_default();
  return CallOn(QK_BSURF_clamp_knots, bsurf, &options);
}

int RemoveBSurfKnots(Tag bsurf, int direction, const QK_BSURF_remove_knots_o_t& options,
                     std::vector<double>& knots, std::vector<int>& multiplicities) {
  // AppendKnots adds to the lists, so they are emptied here; after a failure they are empty.
  knots.clear();
  multiplicities.clear();
  return AppendKnots(knots, multiplicities, QK_BSURF_remove_knots, bsurf, direction, &options);
}

int RaiseBCurveDegree(Tag bcurve, int amount) {
  const QK_BCURVE_raise_degree_o_t options = QK_BCURVE_raise_degree_o_default();
  return CallOn(QK_BCURVE_raise_degree, bcurve, amount, &options);
}

int LowerBCurveDegree(Tag bcurve, int amount) {
  QK_BCURVE_lower_degree_o_t options = QK_BCURVE_lower_degree_o_default();
  // The tolerance is set here explicitly, while LowerBSurfDegrees keeps the kernel's default
  // options.
  options.tolerance = kLinearResolution;
  return CallOn(QK_BCURVE_lower_degree, bcurve, amount, &options);
}

int RaiseBSurfDegrees(Tag bsurf, int u_amount, int v_amount) {
  return ChangeDegrees(QK_BSURF_raise_degree, bsurf, u_amount, v_amount,
                       QK_BSURF_raise_degree_o_default());
}

int LowerBSurfDegrees(Tag bsurf, int u_amount, int v_amount) {
  return ChangeDegrees(QK_BSURF_lower_degree, bsurf, u_amount, v_amount,
                       QK_BSURF_lower_degree_o_default());
}

int ExtendBCurve(Tag bcurve, double start_amount, double end_amount, bool smooth, int measure) {
  // The smallest extension worth making depends on whether the amounts are distances or
  // parameters. An end below it keeps its default option, and when both are below it the kernel is
  // not called and the result is success.
  const double least =
      measure == QK_BCURVE_extend_by_distance ? kLinearResolution : kParamResolution;
  const bool at_start = std::abs(start_amount) >= least, at_end = std::abs(end_amount) >= least;
  if (!at_start && !at_end) return QK_ERROR_none;

  const int shape = smooth ? QK_extension_smooth : QK_extension_linear;
  QK_BCURVE_extend_o_t options = QK_BCURVE_extend_o_default();
  if (at_start) options.low = {shape, measure, start_amount};
  if (at_end) options.high = {shape, measure, end_amount};
  int status;
  if (int code = AskValue(status, QK_BCURVE_extend, bcurve, &options)) return code;
  // The kernel can report a failed extension through the status while its code is none, so the
  // status is turned into an error here.
  return status == QK_BCURVE_extend_failed ? QMR_ERROR_unsuitable_entity : QK_ERROR_none;
}

int RescaleBCurveWeights(Tag bcurve, const Interval& limits, Tag& result) {
  return RescaleWeights<QKBCurveFormHolder>(bcurve, limits, result);
}

int RescaleBSurfWeights(Tag bsurf, const Interval& limits, Tag& result) {
  return RescaleWeights<QKBSurfFormHolder>(bsurf, limits, result);
}

// Lowering is done on a copy, but raising changes the curve itself. With limits 3 and 5, degree 7
// gives a new curve lowered by 2, while degree 2 raises the input by 1 and returns its own tag.
int FitBCurveDegree(Tag bcurve, int lowest, int highest, Tag& result) {
  result = kNullTag;
  int degree;
  if (int code = AskBCurveDegree(bcurve, degree)) return code;
  if (degree > highest)
    return ChangeCopy(bcurve, result,
                      [&](Tag copy) { return LowerBCurveDegree(copy, degree - highest); });
  result = bcurve;
  return degree < lowest ? RaiseBCurveDegree(bcurve, lowest - degree) : QK_ERROR_none;
}

int FitBSurfDegrees(Tag bsurf, int lowest, int highest, Tag& result) {
  result = kNullTag;
  int u, v;
  if (int code = AskBSurfDegrees(bsurf, u, v)) return code;
  result = bsurf;
  // Raising comes first and acts on the surface itself; lowering then acts on a copy. With limits
  // 3 and 5 and degrees 2 and 7, u is raised by 1 in place, then v is lowered by 2 in the copy,
  // where the u amount of -3 is skipped. The differences use the degrees read at the start, which
  // holds as long as lowest does not exceed highest.
  if (int code = RaiseBSurfDegrees(bsurf, lowest - u, lowest - v);
      code || std::max(u, v) <= highest)
    return code;
  return ChangeCopy(bsurf, result,
                    [&](Tag copy) { return LowerBSurfDegrees(copy, u - highest, v - highest); });
}

int MakeUIsoparamBCurve(Tag bsurf, double u, Tag& bcurve) {
  return AskValue(bcurve, QK_BSURF_make_bcurve_u_isoparam, bsurf, u);
}

int MakeVIsoparamBCurve(Tag bsurf, double v, Tag& bcurve) {
  return AskValue(bcurve, QK_BSURF_make_bcurve_v_isoparam, bsurf, v);
}

int FitBCurve(Tag curve, const Interval& interval, Tag& bcurve) {
  if (int code = Curve::MakeBCurve(curve, interval, kBCurveFitTolerance, bcurve)) return code;
  // A conversion can succeed without making a curve, and callers should not have to test for null
  // as well.
  return bcurve == kNullTag ? QK_ERROR_no_geometry_made : QK_ERROR_none;
}

int JoinBCurvesKeepingThem(std::span<const Tag> bcurves, Tag& joined) {
  joined = kNullTag;
  const QK_BCURVE_join_o_t options = QK_BCURVE_join_o_default();
  KernelArray<double> joints;
  return QK_BCURVE_join(Count(bcurves), bcurves.data(), &options, &joined, joints.count_out(),
                        joints.out());
}

int JoinBCurves(std::span<const Tag> bcurves, Tag& joined, std::vector<double>& joints) {
  joined = kNullTag;
  if (bcurves.empty()) return QK_ERROR_none;
  const QK_BCURVE_join_o_t options = QK_BCURVE_join_o_default();
  // The caller's list may already hold joints, so the test at the end compares sizes instead of
  // asking whether it is empty.
  const size_t joints_before = joints.size();
  const auto join = [&](int* count, double** parameters) {
    return QK_BCURVE_join(Count(bcurves), bcurves.data(), &options, &joined, count, parameters);
  };
  // On failure the pieces are still all there: they are deleted only after the join has succeeded.
  if (int code = AppendList(joints, join)) return code;

  // A piece that is in use stays. That is reported only when there was no joint to show for it.
  int code = QK_ERROR_none;
  for (Tag piece : bcurves) code = DeleteEntity(piece);
  return joints.size() > joints_before ? QK_ERROR_none : code;
}

}  // namespace qmr::ToQKApi
