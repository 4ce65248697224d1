// The repair of a face two of whose fins touch.
#pragma once

#include "core/math/check_record.h"
#include "qmr/clean.h"

namespace qmr {

class QD_RepairBody {
 public:
  // `fault` is a QK_check_fins_touch. Of the options only the tolerances count.
  QD_RepairBody(int version, const CheckRecord& fault, const QMR_BODY_clean_o_t& options);

  // Parts the two fins of the fault; returns 0 on success.
  int RepairIntersectedFault();
};

}  // namespace qmr
