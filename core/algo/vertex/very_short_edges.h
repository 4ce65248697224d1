// Edges so short that the balls of their vertices hold them.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Merges into the vertex the far ends of its edges that are shorter than 1e-4 and than their
// precisions together. The vertex counts with the larger of its precision and `given_precision`, or
// with the radius of its end points, within the tolerance. Returns whether the last merge that was
// tried succeeded; before 27.0.0, and for a request of the latest behaviour, whether any did, each
// merged vertex starting from the wider of the two balls.
bool MergeVeryShortEdgesAtVertex(Tag vertex, double tolerance, double given_precision = 0,
                                 bool use_end_point_ball = false);

// Whether a ball within the tolerance can stand for the edge without reaching a third vertex.
bool ShortEdgeFitsVertexBall(Tag edge, double length, double tolerance);

// These append, with repeats: the other edges at the vertices of an edge, and their far vertices.
bool EdgesAtEdgeEnds(Tag edge, std::vector<Tag>& edges);
bool CollectFarVertices(Tag edge, std::vector<Tag>& vertices);

}  // namespace qmr
