// The part along which two edges coincide, and cutting them down to it. An interval is on the curve
// of its edge. An int is one of merge_codes.h.
#pragma once

#include "core/math/interval.h"
#include "core/sew/merge/change_lists.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

// Finds the common part, where the edges must be closer than the tolerance. Changes nothing.
int MatchEdgeGeometry(Tag edge_1, Tag edge_2, double tolerance, Interval& interval_1,
                      Interval& interval_2);

// Narrows the intervals of two open edges, unless their ends coincide.
int TrimToCommonPart(Tag edge_1, Tag edge_2, double tolerance, Interval& interval_1,
                     Interval& interval_2);

// These two apply the tolerance to parameters as they are.
bool IntervalCoversEdge(Tag edge, const Interval& interval, double tolerance);
int SplitEdgeToInterval(Tag edge, const Interval& interval, double tolerance,
                        MergeChangeLists& changes);

// A new edge takes the part above t if `upper`, else that below. For exact edges.
int SplitEdgeAtParameter(Tag edge, double t, bool upper, MergeChangeLists& changes);

}  // namespace qmr
