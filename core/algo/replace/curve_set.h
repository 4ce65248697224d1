// The curve of an edge and those of its fins, changed together. The result is 0, a kernel code, or
// kFailed.
#pragma once

#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// The lists go by the kernel's order of the edge's fins, and may stop short. Null stands for none.
struct EdgeCurveSet {
  Tag curve = kNullTag;
  std::vector<Tag> fin_curves = {};
  std::vector<Interval> fin_intervals = {};
};

// With the session's checks off, after growing the vertices to reach the edge curve. On failure the
// old set is back; before 32.0.7, as far as it can be attached again.
int ReplaceEdgeAndFinCurves(Tag edge, const EdgeCurveSet& curves, double tolerance,
                            bool delete_old);

// Deletes nothing. Before 33.1.0 the fins of an exact edge are left alone, and a bare fin of a
// tolerant one counts as a failure, though without a code.
int DetachEdgeAndFinCurves(Tag edge, EdgeCurveSet& detached, int version, bool restore_on_failure);

// Onto an edge and fins that have none. `attach_flag` is both flags of ToQKApi::Edge::AttachCurve.
int AttachEdgeAndFinCurves(Tag edge, const EdgeCurveSet& curves, int version, bool undo_on_failure,
                           bool attach_flag);

}  // namespace qmr
