#include "core/algo/face/guarded_repair.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

bool RepairFaceIfG1Discontinuous(Tag, bool, bool, std::vector<Tag>&,
                                 std::vector<QK_TOPOL_track_r_t>*) {
  NotBuiltYet("RepairFaceIfG1Discontinuous");
}

bool RepairFaceIfG1DiscontinuousDefault(Tag, std::vector<Tag>&) {
  NotBuiltYet("RepairFaceIfG1DiscontinuousDefault");
}

}  // namespace qmr
