// Putting a vertex back where the curves of its edges intersect.
#pragma once

#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Moves the vertex to the mean of the points where its edges meet, and repairs it. The attributes
// of its point are kept. False for fewer than two edges, or a move of more than `max_distance`;
// true, with no change, when no edges meet.
bool RecomputeVertexPoint(Tag vertex, int version, double max_distance);

// Returns 0, kNoMeetingPoint or a kernel code.
inline constexpr int kNoMeetingPoint = 1;
int EdgePairMeetingPoint(Tag vertex, Tag edge_1, Tag edge_2, Vector3& point);

// The only intersection or, of several, the nearest to the vertex if it is within 0.001. `surf`,
// which may be null, holds both curves.
bool CurvePairIntersectionNearVertex(Tag vertex, Tag curve_1, const Interval& range_1, Tag curve_2,
                                     const Interval& range_2, Tag surf, Vector3& point);

// Appends the curve of the edge or of its first fin, or failing both those of its other fins.
// Returns a kernel code.
int EdgeCurveList(Tag edge, std::vector<Tag>& curves);

// The first surface that is on a face of each edge.
bool CommonSurfaceOfEdges(Tag edge_1, Tag edge_2, Tag& surf);

}  // namespace qmr
