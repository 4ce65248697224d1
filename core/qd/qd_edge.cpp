#include "core/qd/qd_edge.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

void QD_Edge::Check(std::vector<CheckRecord>&) const { NotBuiltYet("QD_Edge::Check"); }
int QD_Edge::SplitAtSelfIntersection(QK_TOPOL_track_r_t&) {
  NotBuiltYet("QD_Edge::SplitAtSelfIntersection");
}

}  // namespace qmr
