#include "core/clean/repairbody/repair_body.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

QD_RepairBody::QD_RepairBody(int, const CheckRecord&, const QMR_BODY_clean_o_t&) {
  NotBuiltYet("QD_RepairBody::QD_RepairBody");
}

int QD_RepairBody::RepairIntersectedFault() {
  NotBuiltYet("QD_RepairBody::RepairIntersectedFault");
}

}  // namespace qmr
