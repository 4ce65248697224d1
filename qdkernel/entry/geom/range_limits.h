#pragma once

#include "qdkernel/entry/entry.h"
#include "qk/range.h"

namespace qk {

// The limits of a range call, which turn a distance into a status.
class RangeLimits {
 public:
  explicit RangeLimits(const QK_range_limits_t& limits)
      : lower_(limits.have_lower ? FromApi(limits.lower) : -kInfinity),
        upper_(limits.have_upper ? FromApi(limits.upper) : kInfinity) {}

  // No distance beyond this needs to be found.
  double reach() const { return std::max(lower_, upper_); }

  int StatusOf(double distance) const {
    if (distance <= lower_) return QK_range_below_lower;
    if (distance > upper_) return QK_range_above_upper;
    return distance < kInfinity ? QK_range_found : QK_range_not_found;
  }

  // Hands back the status, and the record unless that lies beyond the limits.
  template <class Record>
  void HandBack(const Record& record, int* status, Record* out) const {
    RequirePointers(status, out);
    *status = StatusOf(record.distance);
    if (*status == QK_range_found || *status == QK_range_below_lower) *out = record;
  }

 private:
  double lower_, upper_;
};

}  // namespace qk
