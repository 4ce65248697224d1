// The points at which the geometry round a vertex ends. The collectors append, and pass over an
// edge or fin that the kernel cannot answer for. `skip_edge` may be null.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// An exact edge gives the point of its curve nearest to the vertex or, with `use_curve_end`, that
// at the end of its interval. A tolerant edge gives the end of its nominal curve with
// `use_nominal`, and otherwise nothing.
bool AppendEdgeEndPoint(Tag edge, bool at_start, bool use_nominal, bool use_curve_end,
                        std::vector<Vector3>& points);

// One point for each fin of a tolerant edge.
bool AppendFinEndPoints(Tag edge, bool at_start, std::vector<Vector3>& points);

// Both of those, for each edge at the vertex. From 28.0.0, when they give nothing, the nearest
// points of each pair of curves are taken, and there must be some.
bool CollectVertexEndPoints(Tag vertex, Tag skip_edge, std::vector<Vector3>& points,
                            bool use_nominal = false, bool use_curve_end = false);
bool CollectVertexEndPointsAll(Tag vertex, std::vector<Vector3>& points, bool use_nominal,
                               bool use_curve_end);

// Both of those, for the other edges at the vertices of an edge. False when there are none.
bool CollectNeighbourEdgeEndPoints(Tag edge, std::vector<Vector3>& points, bool use_nominal,
                                   bool use_curve_end);

// Where the curves of the vertex's edges come nearest to each other, or to the vertex if that is
// far from it: two points for each pair, or
// for each corner of a face when there are many edges. Returns whether any pair gave them.
bool CollectCurvePairClosestPoints(Tag vertex, Tag skip_edge, std::vector<Vector3>& points,
                                   bool stop_at_first);

// Where a vertex with one edge belongs: at the end of its curve, or midway between its fins.
bool FreeEndVertexPoint(Tag vertex, Vector3& point);

// How far the farthest end point lies from the vertex.
bool VertexEndPointSpread(Tag vertex, double& spread);

}  // namespace qmr
