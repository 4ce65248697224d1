// Least distances to topology.
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "qk/topol_range.h"

namespace qmr::ToQKApi::Topol {

namespace {

// The answer for an empty list, given without calling the kernel. It is an error code and not a
// success, so callers can treat it like any other search that found nothing.
int NoRange(QKRangeResult& result) {
  result = {};
  return QK_ERROR_no_nearest_point;
}

// Without a bound the limits keep their defaults, so FindRange and FindRangeWithin differ only in
// this argument.
int RangeBetween(Tag topol_1, Tag topol_2, std::optional<double> bound, QKRangeResult& result) {
  QK_TOPOL_range_o_t options = QK_TOPOL_range_o_default();
  if (bound) SetUpperLimit(options.limits, *bound);
  return AskRange<QK_range_2_r_t>(result, QK_TOPOL_range, topol_1, topol_2, &options);
}

// The shared end of the searches from many entities to one position, with or without a bound.
int RangeToNearestOf(std::span<const Tag> topols, const Vector3& position,
                     std::optional<double> bound, QKRangeResult& result) {
  if (topols.empty()) return NoRange(result);
  QK_TOPOL_range_array_vector_o_t options = QK_TOPOL_range_array_vector_o_default();
  if (bound) SetUpperLimit(options.limits, *bound);
  return AskRange(result, QK_TOPOL_range_array_vector, Count(topols), topols.data(), position,
                  &options);
}

}  // namespace

int FindRange(Tag topol_1, Tag topol_2, QKRangeResult* result) {
  return RangeBetween(topol_1, topol_2, std::nullopt, *result);
}

int FindRangeWithin(Tag topol_1, Tag topol_2, double bound, QKRangeResult* result) {
  return RangeBetween(topol_1, topol_2, bound, *result);
}

int RangeArray(std::span<const Tag> topols_1, std::span<const Tag> topols_2,
               QKRangeResult* result) {
  // One empty side is enough, since there is then no pair to measure.
  if (topols_1.empty() || topols_2.empty()) return NoRange(*result);
  const QK_TOPOL_range_array_o_t options = QK_TOPOL_range_array_o_default();
  return AskRange<QK_range_2_r_t>(*result, QK_TOPOL_range_array, Count(topols_1), topols_1.data(),
                                  Count(topols_2), topols_2.data(), &options);
}

// On failure, an empty list included, neither output is touched, so callers must look at the code
// before reading them.
int RangeGeomArray(std::span<const Tag> topols, Tag geom, double& distance,
                   Vector2* geom_parameters) {
  if (topols.empty()) return QK_ERROR_no_nearest_point;
  const QK_TOPOL_range_geom_array_o_t options = QK_TOPOL_range_geom_array_o_default();
  QKRangeResult range;
  // The single geometry is passed as an array of one. It is the second side of the search, which
  // is why its parameters are read from `range.second` below.
  if (int code = AskRange<QK_range_2_r_t>(range, QK_TOPOL_range_geom_array, Count(topols),
                                          topols.data(), 1, &geom, &options))
    return code;
  distance = range.distance;
  if (geom_parameters) *geom_parameters = range.second.parameters;
  return QK_ERROR_none;
}

int RangeVector(Tag topol, const Vector3& position, QKRangeResult* result) {
  const QK_TOPOL_range_vector_o_t options = QK_TOPOL_range_vector_o_default();
  return AskRange(*result, QK_TOPOL_range_vector, topol, position, &options);
}

int RangeVectorWithin(Tag topol, const Vector3& position, double bound, QKRangeResult* result) {
  QK_TOPOL_range_vector_o_t options = QK_TOPOL_range_vector_o_default();
  SetUpperLimit(options.limits, bound);
  return AskRange(*result, QK_TOPOL_range_vector, topol, position, &options);
}

// Leaves `distance` alone on failure, unlike RangeVectorNearest, which sets its outputs to zero
// first.
int RangeVectorDistance(Tag topol, const Vector3& position, double& distance) {
  QKRangeResult range;
  const int code = RangeVector(topol, position, &range);
  if (code == QK_ERROR_none) distance = range.distance;
  return code;
}

int RangeVectorNearest(Tag topol, const Vector3& position, Vector3& nearest, double& distance) {
  nearest = {};
  distance = 0;
  QKRangeResult range;
  const int code = RangeVector(topol, position, &range);
  if (code != QK_ERROR_none) return code;
  nearest = range.position;
  distance = range.distance;
  return code;
}

// Measures through a temporary kernel point and the geometry search, where RangeVectorNearest
// hands the position straight to the kernel.
int FindRangeToPoint(Tag topol, const Vector3& position, double& distance, Vector3* nearest) {
  QKRangeResult range;
  Tag point;
  int code = CreatePointFromVector(position, point);
  if (code == QK_ERROR_none) {
    // Made only once the point exists, and before the search, so the point is deleted when the
    // block ends, whether or not the search works.
    const Cleanup discard([point] { DeleteEntity(point); });
    QK_TOPOL_range_geom_o_t options = QK_TOPOL_range_geom_o_default();
    options.range_type = QK_range_type_nearest;
    code = AskRange<QK_range_2_r_t>(range, QK_TOPOL_range_geom, topol, point, &options);
  }
  distance = range.distance;
  if (nearest) *nearest = range.position;
  return code;
}

int RangeArrayVector(std::span<const Tag> topols, const Vector3& position, QKRangeResult* result) {
  return RangeToNearestOf(topols, position, std::nullopt, *result);
}

int RangeArrayVectorN(int count, const Tag* topols, const Vector3& position,
                      QKRangeResult* result) {
  // Joins the count and the pointer into one span, so that the checks for an empty list are
  // shared.
  return RangeArrayVector(ArrayOf(count, topols), position, result);
}

int RangeListVector(const std::list<Tag>& topols, const Vector3& position, QKRangeResult* result) {
  // A list is not contiguous, so its tags are copied into a temporary vector. The vector lives
  // until the call returns, which is as long as the span over it is used.
  return RangeArrayVector(std::vector(topols.begin(), topols.end()), position, result);
}

// The bound is always applied here, even one of 0. RangeArrayVectorDistance reads such a bound
// differently.
int RangeArrayVectorWithin(int count, const Tag* topols, const Vector3& position, double bound,
                           QKRangeResult* result) {
  return RangeToNearestOf(ArrayOf(count, topols), position, bound, *result);
}

int RangeArrayVectorDistance(std::span<const Tag> topols, const Vector3& position, double& distance,
                             double bound) {
  // A bound smaller than kLinearResolution means no bound at all. With 0 the search is unlimited,
  // and with 5 the limit is 5.
  const bool bounded = std::abs(bound) >= kLinearResolution;
  QKRangeResult range;
  const int code =
      RangeToNearestOf(topols, position, bounded ? std::optional(bound) : std::nullopt, range);
  // Every failure, an empty list included, gives kModelSize, so a caller that ignores the code
  // gets that distance and not an unset one.
  distance = code == QK_ERROR_none ? range.distance : kModelSize;
  return code;
}

}  // namespace qmr::ToQKApi::Topol
