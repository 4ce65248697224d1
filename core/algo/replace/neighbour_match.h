// Makes the edges before and after an edge meet the curve that it is about to get, by growing the
// balls of the vertices between them to hold the places where the curves meet or part.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// False, with nothing changed, when a ball would pass the tolerance.
bool MatchNeighbourEdgesToCurve(Tag edge, Tag curve, double tolerance);

// These two serve one neighbouring fin. They are false on a kernel error, and set `refused` when
// the neighbour cannot be matched within the tolerance.

// For the fin of an exact edge, by where its curve crosses the new one.
bool FitNeighbourVerticesToCurve(Tag fin, Tag curve, const Interval& range, double tolerance,
                                 bool& refused);

// For the fin of an edge of this precision, by where the new curve comes within that of it.
// `is_next` says whether it follows the edge's own fin, and `fin_positive` gives the sense of that.
bool FitTolerantNeighbourVertexToCurve(Tag fin, bool is_next, double precision, Tag curve,
                                       bool fin_positive, const Interval& range, double tolerance,
                                       bool& refused);

}  // namespace qmr
