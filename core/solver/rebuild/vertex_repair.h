// The vertex repairs that rebuilt edge curves rely on: before a new curve is attached, the exact
// neighbours at each end must still meet it within their vertices' tolerances; after the rebuild, a
// vertex that lies off its curves moves to where they cross.
#pragma once

#include <set>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Grows the vertices of the edge's exact neighbours, within `tolerance`, to take in where their
// curves cross the new one, and lists each vertex it changed. False, with every change undone, when
// a question fails or a growth is refused.
bool FitNeighbourVerticesToCurve(int version, Tag edge, Tag curve, double tolerance,
                                 std::set<Tag>& changed_vertices);

// The same for one neighbouring fin. False only when a question fails; `refused` is set when a
// growth was not allowed.
bool GrowFinVertexTolerances(int version, Tag fin, Tag curve, const Interval& interval,
                             double tolerance, std::set<Tag>& changed_vertices, bool& refused);

// Moves the vertex to the mean of where its edges' curves cross, for two to four edges. 1 for a
// vertex of fewer than two edges, else 0.
int RelocateVertexToEdgeCrossings(int version, Tag vertex);

// Where the curves of the two edges cross: the one crossing, or the one of several nearest the
// vertex. 0 when there is one, 1 when there is none to take.
int IntersectEdgeCurvesNearVertex(Tag vertex, Tag edge_a, Tag edge_b, Vector3& point);

}  // namespace qmr
