/*
 * Measures curves: length, middle point, closeness to the ends of an interval, and nearest points
 * to positions or other geometry. Most range functions fill a QKRangeResult and hand out the parts
 * that their caller asked for. Ranging within an interval needs a second entity, so it works with
 * a temporary point, or in one case a temporary wire body, which is deleted before returning.
 */
#include "core/frame/version.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/topol.h"
#include "qk/curve.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Curve {
namespace {

// Preset for the length before the kernel is asked, so a failed measurement can leave this large
// value behind instead of zero.
constexpr double kUnmeasuredLength = 1e6;
// Reported as a successful length for a curve with an infinite bound, from the behaviour version
// below onwards.
constexpr double kUnboundedLength = 10000;
constexpr int kUnboundedLengthVersion = Release(32, 1, 1);

constexpr double kMidPointTolerance = 1e-6;
constexpr double kUnmeasuredDistance = 10000;

bool HasUnboundedEnd(Tag curve) {
  QK_PARAM_sf_t param;
  AskValue(param, QK_CURVE_ask_param, curve);
  return param.low_bound == QK_bound_infinite || param.high_bound == QK_bound_infinite;
}

// A null interval means no restriction, for which the kernel's default bound is used.
QK_range_bound_t BoundedBy(const Interval* interval) {
  if (!interval) return QK_range_bound_default();
  return {QK_LOGICAL_true, QK_CLASS_interval, {.interval = *interval}};
}

// The curve's end of the result is the second.
int RangeWithinInterval(Tag curve, const Interval& interval, const Vector3& position,
                        QKRangeResult& range,
                        const QK_range_guess_t& hint = QK_range_guess_default()) {
  Tag point;
  // The kernel ranges between two geometries, so the position must become a point first. Failure
  // to create it is reported as having no nearest point, which hides the original code from
  // callers.
  if (CreatePoint(position, point) != QK_ERROR_none) return QK_ERROR_no_nearest_point;
  QK_GEOM_range_o_t options = QK_GEOM_range_o_default();
  // Slot 1 belongs to the curve because the curve is the second geometry in the call below; slot 0
  // is the point and needs no bound.
  options.bounds[1] = BoundedBy(&interval);
  options.guesses[1] = hint;
  const int code = AskRange<QK_range_2_r_t>(range, QK_GEOM_range, point, curve, &options);
  // Runs whether or not ranging succeeded, so the temporary point isn't left behind. Its own code
  // is ignored in favour of the ranging code.
  DeleteEntity(point);
  return code;
}

int RangeToFirstEdge(Tag body, const Vector3& position, QKRangeResult* result) {
  std::vector<Tag> edges;
  if (int code = AskList(edges, QK_BODY_ask_edges, body)) return code;
  return edges.empty() ? QK_ERROR_internal : Topol::RangeVector(edges.front(), position, result);
}

}  // namespace

// An unbounded curve makes the kernel refuse with a bad parameter. That one refusal is turned into
// a success with a length of 10000, but only if the curve really has an infinite bound and the
// behaviour version is recent enough; other failures pass through unchanged.
int FindLength(Tag curve, const Interval& interval, double& length) {
  length = kUnmeasuredLength;
  QK_INTERVAL_t bounds{};
  const int code = CallOn(QK_CURVE_find_length, curve, interval, &length, &bounds);
  // The version is compared as a number, so outside an operation the refusal stands.
  if (code != QK_ERROR_bad_parameter || !HasUnboundedEnd(curve) ||
      BehaviourVersion() < kUnboundedLengthVersion)
    return code;
  length = kUnboundedLength;
  return QK_ERROR_none;
}

int FindMidPoint(Tag curve, const Interval& interval, Vector3& point) {
  const double half = 0.5;
  // The options point at the local half, which must stay alive until the kernel call is done. One
  // measure of 0.5 yields one vector, hence vectors[0] below.
  QK_CURVE_find_vectors_o_t options = QK_CURVE_find_vectors_o_default();
  options.n_measures = 1;
  options.measures = &half;
  KernelResult<QK_CURVE_find_vectors_r_t, QK_CURVE_find_vectors_r_f> found;
  if (int code =
          CallOn(QK_CURVE_find_vectors, curve, interval, kMidPointTolerance, &options, &found))
    return code;
  point = found.vectors[0];
  return QK_ERROR_none;
}

int PositionNearIntervalEnds(Tag curve, const Interval& interval, double t, double tolerance,
                             bool& near_low, bool& near_high) {
  near_low = near_high = false;
  Vector3 point, low, high;
  if (int code = Eval(curve, t, point)) return code;
  if (int code = Eval(curve, interval.low, low)) return code;
  if (int code = Eval(curve, interval.high, high)) return code;
  near_low = VectorDistanceSquared(point, low) < Square(tolerance);
  near_high = VectorDistanceSquared(point, high) < Square(tolerance);
  return QK_ERROR_none;
}

int RangeGeoms(Tag geom_1, const Interval* interval_1, Tag geom_2, const Interval* interval_2,
               Vector3& point_1, Vector3& point_2, double& distance) {
  QK_GEOM_range_o_t options = QK_GEOM_range_o_default();
  options.bounds[0] = BoundedBy(interval_1);
  options.bounds[1] = BoundedBy(interval_2);
  options.effort = QK_range_effort_thorough;
  QKRangeResult range;
  const int code = AskRange<QK_range_2_r_t>(range, QK_GEOM_range, geom_1, geom_2, &options);
  point_1 = range.position;
  point_2 = range.second.position;
  // A failed call gives a large distance, so that a caller looking for the smallest one is
  // unlikely to choose it.
  distance = code ? kUnmeasuredDistance : range.distance;
  return code;
}

int RangeVector(Tag curve, const Vector3& position, double& t, Vector3& point) {
  QKRangeResult range;
  const int code = Geom::RangeVector(curve, position, &range);
  // A curve has a single parameter, and it is carried in the u slot of the result's pair.
  t = range.parameters.u;
  point = range.position;
  return code;
}

int RangeVectorMany(Tag curve, std::span<const Vector3> positions,
                    std::vector<double>& parameters) {
  parameters.clear();
  std::vector<Vector2> pairs;
  const int code = Geom::ParameterisePoints(curve, positions, pairs);
  for (const Vector2& pair : pairs) parameters.push_back(pair.u);
  return code;
}

int RangeToPositionInInterval(Tag curve, const Interval& interval, const Vector3& position,
                              double& t, Vector3& point) {
  QKRangeResult range;
  const int code = RangeWithinInterval(curve, interval, position, range);
  t = range.second.parameters.u;
  point = range.second.position;
  return code;
}

int RangeToPositionDistance(Tag curve, const Interval& interval, const Vector3& position,
                            Vector3& point, double& distance) {
  QKRangeResult range;
  const int code = RangeWithinInterval(curve, interval, position, range);
  point = range.second.position;
  distance = range.distance;
  return code;
}

int RangeToPositionWithin(Tag curve, const Interval& interval, double max_distance,
                          const Vector3& position, double& t, Vector3& point) {
  QKRangeResult range;
  const int code = RangeWithinInterval(curve, interval, position, range,
                                       {QK_range_guess_params, {max_distance}});
  t = range.second.parameters.u;
  point = range.second.position;
  return code;
}

// Ranges against an edge instead of the curve, by building a wire body over the interval. The body
// is built on a copy, which leaves the caller's curve free of new owners.
int RangeVectorViaWire(Tag curve, const Interval& interval, const Vector3& position,
                       QKRangeResult* result) {
  Tag copy, wire;
  if (int code = CopyEntity(curve, copy)) return code;
  if (int code = MakeWireBody(copy, interval, wire)) {
    // Only here does the copy need deleting by itself; once the wire exists, deleting the wire is
    // the whole of the clean-up.
    DeleteEntity(copy);
    return code;
  }
  const int ranged = RangeToFirstEdge(wire, position, result);
  const int deleted = DeleteEntity(wire);
  // A ranging error outranks one from the deletion, but a failed deletion is still reported even
  // though the result has been filled.
  return ranged ? ranged : deleted;
}

}  // namespace qmr::ToQKApi::Curve
