#include "core/clean/sheet/loop_short_edge.h"

#include "core/frame/not_built_yet.h"

namespace qmr {

void FixCloseVerticesOfEdge(Tag, const Vector3&, double, int) {
  NotBuiltYet("RemoveEdgeErrors::FixVertexSeparation");
}

}  // namespace qmr
