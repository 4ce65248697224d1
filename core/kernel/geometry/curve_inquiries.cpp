/*
 * Wraps the kernel's curve inquiries, such as evaluation, parameter ranges, owning topology,
 * discontinuities, minimum radius and curve intersection, as functions that return a kernel error
 * code and give their answers through reference parameters. Narrow functions mostly forward to a
 * wider one and drop the outputs that their caller has no use for. Sampling goes through Sample,
 * and the intersection variants go through Intersect, directly or by way of IntersectWhole, which
 * first asks both curves for their full ranges. No state is kept between calls, and arrays that
 * the kernel allocates are held in local wrappers while their contents are copied out.
 */
#include <algorithm>
#include <iterator>

#include "core/kernel/bspline.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "qk/attachment.h"
#include "qk/curve.h"
#include "qk/geom_faults.h"
#include "qk/intersect.h"

namespace qmr::ToQKApi::Curve {
namespace {

// Appends, to a list that is wanted, an array whose count went to a parallel one.
template <class T, class Stored>
void AppendIfWanted(std::vector<T>* list, const KernelArray<Stored>& array, int count) {
  // Copying goes to the end of the list, so earlier contents stay; a caller that wants only new
  // values must clear the list first.
  if (list) std::ranges::copy(array.First(count), std::back_inserter(*list));
}

// Shared by OutputVectors and OutputVectorsAndParams. A null parameters pointer does double duty:
// it tells the kernel not to return parameters and makes the later copy a no-op.
int Sample(Tag curve, const Interval& interval, std::vector<Vector3>& positions,
           std::vector<double>* parameters) {
  KernelArray<double> ts;
  // Reshapes the kernel call into the tag, count and array form that AskList drives. The parameter
  // array has no place in that form, so it leaves through the captured ts, which must therefore
  // outlive the AskList call.
  const auto sample = [&](Tag of, int* count, QK_VECTOR_t** vectors) {
    return QK_CURVE_output_vectors(of, interval, parameters != nullptr, 0, 0, 0, count, vectors,
                                   ts.out());
  };
  const int code = AskList(positions, sample, curve);
  // The kernel gives one count for both arrays, and AskList has consumed it, so the size of
  // positions stands in for it. This holds only while positions contains nothing but the samples
  // of this call.
  AppendIfWanted(parameters, ts, Count(positions));
  return code;
}

// The lists that a caller wants of an intersection.
struct Meetings {
  // Null marks a list as not wanted. The order of the fields matters, because callers fill them by
  // position, as in {&positions, &ts_1, &ts_2}, as well as by name.
  std::vector<Vector3>* positions = nullptr;
  std::vector<double>* ts_1 = nullptr;
  std::vector<double>* ts_2 = nullptr;
  std::vector<int>* kinds = nullptr;
};

using IntersectOptions = QK_CURVE_intersect_curve_o_t;

// The kernel is asked for the four arrays whatever the caller wants, and the choice is made
// afterwards when copying. The arrays run in parallel, so entry i of each wanted list describes
// the same meeting, provided the lists started out equally long. Results are appended, not
// replaced.
int Intersect(Tag curve_1, const Interval& interval_1, Tag curve_2, const Interval& interval_2,
              const Meetings& wanted,
              const IntersectOptions& options = QK_CURVE_intersect_curve_o_default()) {
  // Starts at zero so that a call that fails without writing a count leads to no copying from the
  // arrays.
  int count = 0;
  KernelArray<QK_VECTOR_t> positions;
  KernelArray<double> ts_1, ts_2;
  KernelArray<int> kinds;
  const int code = CallOn(QK_CURVE_intersect_curve, curve_1, interval_1, curve_2, interval_2,
                          &options, &count, positions.out(), ts_1.out(), ts_2.out(), kinds.out());
  AppendIfWanted(wanted.positions, positions, count);
  AppendIfWanted(wanted.ts_1, ts_1, count);
  AppendIfWanted(wanted.ts_2, ts_2, count);
  AppendIfWanted(wanted.kinds, kinds, count);
  return code;
}

// Intersects over the full parameter range of both curves. If either range can't be had, its error
// is returned before any intersection is tried and the wanted lists stay as they were.
int IntersectWhole(Tag curve_1, Tag curve_2, const Meetings& wanted,
                   const IntersectOptions& options = QK_CURVE_intersect_curve_o_default()) {
  Interval interval_1, interval_2;
  if (int code = AskInterval(curve_1, interval_1)) return code;
  if (int code = AskInterval(curve_2, interval_2)) return code;
  return Intersect(curve_1, interval_1, curve_2, interval_2, wanted, options);
}

// A curve without a fin adds nothing, so the list never gains a null tag from here; the code of
// the inquiry is returned either way.
int AppendFin(Tag curve, std::vector<Tag>& fins) {
  Tag fin;
  const int code = AskFin(curve, fin);
  if (fin != kNullTag) fins.push_back(fin);
  return code;
}

}  // namespace

int Eval(Tag curve, double t, Vector3& position) {
  return AskValue(position, QK_CURVE_eval, curve, t, 0);
}

int EvalWithDerivative(Tag curve, double t, Vector3& position, Vector3& derivative) {
  // Asking for one derivative makes the kernel write two vectors, the position and then the
  // derivative, so the buffer must hold both. Zeroing it gives the outputs a defined value even
  // when the kernel writes nothing.
  QK_VECTOR_t values[2] = {};
  const int code = CallOn(QK_CURVE_eval, curve, t, 1, &values[0]);
  position = values[0];
  derivative = values[1];
  return code;
}

// AskValue supplies the tangent as the last kernel argument, while the position is passed by hand
// just before it. That is why the position has to be cleared here separately.
int EvalWithTangent(Tag curve, double t, Vector3& position, Vector3& tangent) {
  position = {};
  return AskValue(tangent, QK_CURVE_eval_with_tangent, curve, t, 0, AsKernel(&position));
}

int EvalTangent(Tag curve, double t, Vector3& tangent) {
  Vector3 position;
  return EvalWithTangent(curve, t, position, tangent);
}

// The side matters at a parameter where the curve has a kink: the tangents arriving from the left
// and from the right differ there, and from_left picks which one is returned.
int EvalWithTangentHanded(Tag curve, double t, bool from_left, Vector3& position,
                          Vector3& tangent) {
  position = {};
  return AskValue(tangent, QK_CURVE_eval_with_tan_handed, curve, t, 0,
                  from_left ? QK_hand_left : QK_hand_right, AsKernel(&position));
}

int EvalTangentHanded(Tag curve, double t, bool from_left, Vector3& tangent) {
  Vector3 position;
  return EvalWithTangentHanded(curve, t, from_left, position, tangent);
}

int OutputVectors(Tag curve, const Interval& interval, std::vector<Vector3>& positions) {
  return Sample(curve, interval, positions, nullptr);
}

int OutputVectorsAndParams(Tag curve, const Interval& interval, std::vector<Vector3>& positions,
                           std::vector<double>& parameters) {
  // Sample only appends parameters, so without this a reused list would keep old values and no
  // longer line up with positions.
  parameters.clear();
  return Sample(curve, interval, positions, &parameters);
}

int ParameteriseVector(Tag curve, const Vector3& position, double& t) {
  return AskValue(t, QK_CURVE_parameterise_vector, curve, position);
}

int AskInterval(Tag curve, Interval& interval) {
  return AskValue(interval, QK_CURVE_ask_interval, curve);
}

// Gives the range and both flags from one kernel inquiry; AskParamPeriodic, AskParamClosed and
// IsPeriodic are reductions of it.
int AskParamFlags(Tag curve, Interval& interval, bool& periodic, bool& closed) {
  QK_PARAM_sf_t param;
  const int code = AskValue(param, QK_CURVE_ask_param, curve);
  interval = param.range;
  periodic = param.periodic == QK_periodic_yes;
  // Closed is the wider notion: a periodic curve is closed too, and so is one that meets itself at
  // a seam or has a closed low bound. A seamed curve therefore gives closed true and periodic
  // false.
  closed = periodic || param.periodic == QK_periodic_seamed || param.low_bound == QK_bound_closed;
  return code;
}

int AskParamPeriodic(Tag curve, Interval& interval, bool& periodic) {
  bool closed;
  return AskParamFlags(curve, interval, periodic, closed);
}

int AskParamClosed(Tag curve, Interval& interval, bool& closed) {
  bool periodic;
  return AskParamFlags(curve, interval, periodic, closed);
}

int IsPeriodic(Tag curve, bool& periodic) {
  Interval interval;
  return AskParamPeriodic(curve, interval, periodic);
}

// On a closed curve that isn't periodic, the low and high parameters name the same point, so an
// end found from a point may carry the wrong one of the two. This gives a start at the closure the
// low parameter and a finish there the high one. With a whole range of 0 to 1, ends (1, 0.4)
// become (0, 0.4), and (0, 0) becomes (0, 1), the full curve. The ends are left alone when the
// curve is periodic or open, or when an inquiry fails.
void SettleEndsAtClosure(Tag curve, Interval& ends) {
  Interval whole;
  bool periodic;
  Vector3 first, last;
  if (AskParamPeriodic(curve, whole, periodic) || periodic || Eval(curve, whole.low, first) ||
      Eval(curve, whole.high, last) || !PointsCoincide(first, last))
    return;
  // Index 0 is the low end and 1 the high end in both intervals. An end that can't be evaluated is
  // skipped without stopping the other.
  for (int end : {0, 1}) {
    Vector3 point;
    if (Eval(curve, ends[end], point) == QK_ERROR_none && PointsCoincide(point, first))
      ends[end] = whole[end];
  }
}

// Looks at the two bounds alone, unlike AskParamFlags, which also counts periodic and seamed
// curves as closed and doesn't test the high bound.
int IsClosedAtBothEnds(Tag curve, bool& closed) {
  QK_PARAM_sf_t param;
  const int code = AskValue(param, QK_CURVE_ask_param, curve);
  closed = param.low_bound == QK_bound_closed && param.high_bound == QK_bound_closed;
  return code;
}

int AskEdges(Tag curve, std::vector<Tag>& edges) {
  return AskList(edges, QK_CURVE_ask_edges, curve);
}

int CountEdges(Tag curve, int& count) { return AskCount(count, QK_CURVE_ask_edges, curve); }

int AskEdgesNmnl(Tag curve, std::vector<Tag>& edges) {
  return AskList(edges, QK_CURVE_ask_edges_nmnl, curve);
}

int CountEdgesNmnl(Tag curve, int& count) {
  return AskCount(count, QK_CURVE_ask_edges_nmnl, curve);
}

int AskFin(Tag curve, Tag& fin) { return AskValue(fin, QK_CURVE_ask_fin, curve); }

// A polyline curve is asked for its fin directly. An SP-curve is reached through its owners, since
// the fin is attached to a trimmed curve that uses it. For other classes the list is empty and the
// call still succeeds.
int AskFins(Tag curve, std::vector<Tag>& fins) {
  fins.clear();
  QK_CLASS_t curve_class;
  if (int code = AskClass(curve, curve_class)) return code;
  if (curve_class == QK_CLASS_pline) return AppendFin(curve, fins);
  if (curve_class != QK_CLASS_spcurve) return QK_ERROR_none;

  std::vector<Tag> owners;
  int code = Geom::AskOwners(curve, owners);
  for (Tag owner : owners) {
    code = AskClass(owner, curve_class);
    // Owners of other classes are passed over; several trimmed curves may share one SP-curve, so
    // more than one fin can be found.
    if (curve_class == QK_CLASS_trcurve) code = AppendFin(owner, fins);
  }
  return code;
}

int CountFins(Tag curve, int& count) {
  std::vector<Tag> fins;
  const int code = AskFins(curve, fins);
  // A failure partway may leave some fins in the list, so the count is forced to zero instead of
  // reporting a partial number.
  count = code ? 0 : Count(fins);
  return code;
}

// Joins the edges attached to the curve itself with those reached through its fins. Being a set,
// it holds an edge found by both routes once.
int AskEdgeSet(Tag curve, std::set<Tag>& edges) {
  edges.clear();
  std::vector<Tag> fins;
  if (int code = AskFins(curve, fins)) return code;
  if (int code = AppendList(edges, QK_CURVE_ask_edges, curve)) return code;
  const int code = AppendEach(edges, fins, Fin::AskEdge);
  // A fin may have no edge and so contribute a null tag, which is removed here once instead of
  // being tested for each fin.
  edges.erase(kNullTag);
  return code;
}

int AskPart(Tag curve, Tag& part) { return QK_CURVE_ask_part(curve, &part); }

int IsLineCircleOrEllipse(Tag curve, bool& is_one) {
  QK_CLASS_t curve_class;
  const int code = AskClass(curve, curve_class);
  is_one = curve_class == QK_CLASS_line || curve_class == QK_CLASS_circle ||
           curve_class == QK_CLASS_ellipse;
  return code;
}

// A curve that isn't a B-curve is a plain no, not an error. The rational flag counts as 1 in the
// subtraction: dimension 3 with weights gives 3 - 1 = 2 and passes, while dimension 3 without
// weights gives 3 and doesn't.
int IsTwoDimensionalBCurve(Tag curve, bool& is_one) {
  is_one = false;
  QK_CLASS_t curve_class;
  if (int code = AskClass(curve, curve_class); code || curve_class != QK_CLASS_bcurve) return code;
  int vertex_dim;
  bool rational;
  if (int code = AskBCurveVertexDim(curve, vertex_dim)) return code;
  const int code = IsBCurveRational(curve, rational);
  // Two coordinates a vertex, and a weight beside them when rational.
  is_one = code == QK_ERROR_none && vertex_dim - rational == 2;
  return code;
}

int IsIsoparam(Tag curve, const Interval& interval, Tag surf, bool& is_isoparam) {
  const QK_CURVE_is_isoparam_o_t options = QK_CURVE_is_isoparam_o_default();
  // The kernel reports the value, direction, extent and sense along with the answer; they are
  // received only because the call has outputs for them, and are dropped.
  int answer = QK_isoparam_no, direction = QK_direction_u, sense = QK_isoparam_sense_unset;
  double value = 0;
  QK_INTERVAL_t extent{};
  const int code = CallOn(QK_CURVE_is_isoparam, curve, interval, surf, &options, &answer, &value,
                          &direction, &extent, &sense);
  is_isoparam = answer == QK_isoparam_yes;
  return code;
}

// True only when the kernel finds exactly one degeneracy and its interval equals the curve's whole
// range. Two degeneracies that together cover the range still give false.
int IsWhollyDegenerate(Tag curve, bool& degenerate) {
  degenerate = false;
  const QK_CURVE_find_degens_o_t options = QK_CURVE_find_degens_o_default();
  KernelResult<QK_CURVE_degens_t, QK_CURVE_degens_f> found;
  if (int code = CallOn(QK_CURVE_find_degens, curve, &options, &found); code || found.n_degens != 1)
    return code;
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  degenerate = IntervalsEqual(found.degens[0].interval, whole);
  return QK_ERROR_none;
}

// The pairs of each entry go before the array, because the array holds the only pointers to them.
// A failure doesn't stop the rest from being freed, and the last failure is the one returned.
int FreeSelfInts(QK_CURVE_self_ints_t* self_ints) {
  int code = QK_ERROR_none;
  for (QK_CURVE_self_int_t& self_int : ArrayOf(self_ints->n_self_ints, self_ints->self_ints)) {
    if (int failed = FreeAndClear(self_int.pairs)) code = failed;
  }
  if (int failed = FreeAndClear(self_ints->self_ints)) code = failed;
  // Keeps the structure consistent with its released array, so that a second call finds no entries
  // to walk.
  self_ints->n_self_ints = 0;
  return code;
}

// Parameters and kinds are parallel. The kinds list is optional, and CountDiscontinuities leaves
// it out.
int FindDiscontinuities(Tag curve, int level, std::vector<double>& parameters,
                        std::vector<int>* kinds) {
  if (kinds) kinds->clear();
  QK_CURVE_find_discontinuity_o_t options = QK_CURVE_find_discontinuity_o_default();
  options.level = level;
  KernelArray<int> levels;
  const auto find = [&](Tag of, int* count, double** ts) {
    return QK_CURVE_find_discontinuity(of, &options, count, ts, levels.out());
  };
  const int code = AskList(parameters, find, curve);
  AppendIfWanted(kinds, levels, Count(parameters));
  return code;
}

int CountDiscontinuities(Tag curve, int level, int& count) {
  std::vector<double> parameters;
  const int code = FindDiscontinuities(curve, level, parameters);
  count = Count(parameters);
  return code;
}

int FindMinRadiusInInterval(Tag curve, const Interval& interval, int& count, double& radius,
                            double& t) {
  // The radius and parameter are cleared along with the count, so that they hold zero instead of
  // stray values if the kernel finds no minimum and leaves them unwritten. Check the count before
  // using them.
  radius = t = count = 0;
  QK_VECTOR_t position;
  return CallOn(QK_CURVE_find_min_radius, curve, interval, &count, &radius, &position, &t);
}

int FindMinRadiusAndParamInInterval(Tag curve, const Interval& interval, double& radius,
                                    double& t) {
  int count;
  return FindMinRadiusInInterval(curve, interval, count, radius, t);
}

int FindMinRadiusValueInInterval(Tag curve, const Interval& interval, double& radius) {
  double t;
  return FindMinRadiusAndParamInInterval(curve, interval, radius, t);
}

int FindMinRadiusParam(Tag curve, int& count, double& radius, double& t) {
  // Repeats the clearing done by FindMinRadiusInInterval because the range inquiry below can
  // return before that function is reached.
  radius = t = count = 0;
  Interval whole;
  if (int code = AskInterval(curve, whole)) return code;
  return FindMinRadiusInInterval(curve, whole, count, radius, t);
}

int FindMinRadius(Tag curve, int& count, double& radius) {
  double t;
  return FindMinRadiusParam(curve, count, radius, t);
}

int IntersectCurveParams(Tag curve_1, Tag curve_2, std::vector<double>& ts_1,
                         std::vector<double>& ts_2) {
  return IntersectWhole(curve_1, curve_2, {.ts_1 = &ts_1, .ts_2 = &ts_2});
}

int IntersectCurvePoints(Tag curve_1, Tag curve_2, std::vector<Vector3>& positions) {
  return IntersectWhole(curve_1, curve_2, {&positions});
}

// The box reaches the kernel as an option, which takes effect only with have_box set; both curves
// are still searched over their full ranges.
int IntersectCurvePointsInBox(Tag curve_1, Tag curve_2, const Box3& box,
                              std::vector<Vector3>& positions) {
  IntersectOptions options = QK_CURVE_intersect_curve_o_default();
  options.have_box = true;
  options.box = box;
  return IntersectWhole(curve_1, curve_2, {&positions}, options);
}

int IntersectCurveParamsInIntervals(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                    const Interval& interval_2, std::vector<double>& ts_1,
                                    std::vector<double>& ts_2) {
  return Intersect(curve_1, interval_1, curve_2, interval_2, {.ts_1 = &ts_1, .ts_2 = &ts_2});
}

int IntersectCurvePositions(Tag curve_1, const Interval& interval_1, Tag curve_2,
                            const Interval& interval_2, std::vector<Vector3>& positions) {
  return Intersect(curve_1, interval_1, curve_2, interval_2, {&positions});
}

int IntersectCurvePositionsAndTypes(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                    const Interval& interval_2, std::vector<Vector3>& positions,
                                    std::vector<int>& kinds) {
  return Intersect(curve_1, interval_1, curve_2, interval_2,
                   {.positions = &positions, .kinds = &kinds});
}

int IntersectCurvesFull(Tag curve_1, const Interval& interval_1, Tag curve_2,
                        const Interval& interval_2, std::vector<Vector3>& positions,
                        std::vector<double>& ts_1, std::vector<double>& ts_2) {
  return Intersect(curve_1, interval_1, curve_2, interval_2, {&positions, &ts_1, &ts_2});
}

// Passes the kernel a surface that both curves are meant to lie on. The caller vouches for that,
// as nothing here checks it.
int IntersectCurvePositionsWithToken(Tag curve_1, const Interval& interval_1, Tag curve_2,
                                     const Interval& interval_2, Tag common_surf,
                                     std::vector<Vector3>& positions) {
  IntersectOptions options = QK_CURVE_intersect_curve_o_default();
  options.common_surface = common_surf;
  return Intersect(curve_1, interval_1, curve_2, interval_2, {&positions}, options);
}

}  // namespace qmr::ToQKApi::Curve
