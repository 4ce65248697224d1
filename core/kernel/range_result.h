// The answers of the kernel's nearest-point inquiries, and the rule by which they succeed.
#pragma once

#include "core/kernel/conventions.h"
#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/errors.h"
#include "qk/range.h"

namespace qmr {

// The nearest place on one entity.
struct QKRangeEnd {
  constexpr QKRangeEnd() = default;
  constexpr QKRangeEnd(const QK_range_end_t& end)
      : entity(end.entity),
        sub_entity(end.sub_entity),
        position(end.position),
        parameters(end.parameters[0], end.parameters[1]) {}

  Tag entity = kNullTag;
  Tag sub_entity = kNullTag;  // Of topology, the face, edge or vertex that holds the place.
  Vector3 position;
  Vector2 parameters;  // On a curve, u is the parameter.
};

// The least distance from an entity to a position or, with `second`, to another entity.
struct QKRangeResult : QKRangeEnd {
  constexpr QKRangeResult() = default;
  constexpr QKRangeResult(const QK_range_1_r_t& range)
      : QKRangeEnd(range.end), distance(range.distance) {}
  constexpr QKRangeResult(const QK_range_2_r_t& range)
      : QKRangeEnd(range.ends[0]), distance(range.distance), second(range.ends[1]) {}

  double distance = 0;
  QKRangeEnd second;
};

// Makes a range call, whose last two arguments are a status and a Record. The result is what the
// kernel wrote over zeros, whatever the status.
template <class Record = QK_range_1_r_t>
int AskRangeAndStatus(int& status, QKRangeResult& result, const auto& call,
                      const auto&... arguments) {
  Record record{};
  status = QK_range_not_found;
  const int code = CallOn(call, arguments..., &status, &record);
  result = record;
  return code;
}

// The same for a caller that needs a nearest point. Any other status gives
// QK_ERROR_no_nearest_point, and every failure leaves zeros.
template <class Record = QK_range_1_r_t>
int AskRange(QKRangeResult& result, const auto& call, const auto&... arguments) {
  int status;
  const int code = AskRangeAndStatus<Record>(status, result, call, arguments...);
  if (code == QK_ERROR_none && status == QK_range_found) return QK_ERROR_none;
  result = {};
  return code != QK_ERROR_none ? code : QK_ERROR_no_nearest_point;
}

// Limits for the options of a range call.
constexpr void SetUpperLimit(QK_range_limits_t& limits, double upper) {
  limits.have_upper = QK_LOGICAL_true;
  limits.upper = upper;
}
constexpr void SetLowerLimit(QK_range_limits_t& limits, double lower) {
  limits.have_lower = QK_LOGICAL_true;
  limits.lower = lower;
}

}  // namespace qmr
