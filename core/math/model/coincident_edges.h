// Finds edges that run together, and splits one so that it matches another.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// False too when the deviation cannot be measured.
bool EdgesWithinDeviation(Tag a, Tag b, double tolerance);

// The edges that two faces share and, as two parallel lists, the other edges of the first face with
// the first edge of the second that is within a hundredth of the tolerance. True when there are
// any.
bool SharedAndCoincidentEdges(Tag face_a, Tag face_b, double tolerance, std::vector<Tag>& shared,
                              std::vector<Tag>& edges_a, std::vector<Tag>& edges_b);

// The edge of each face that is nearest to p, of all or of those with no other face, and whether
// the two run together. A p at the origin is that of a fault without a position, and finds nothing.
bool NearestEdgesCoincide(Tag face_a, Tag face_b, const Vector3& p, double tolerance,
                          bool single_face_only, Tag& edge_a, Tag& edge_b);

// Splits the edge at a kernel point, unless that is at a vertex. With `retry`, a point off the edge
// by no more than the tolerance splits it at the nearest place; with `check_ends` too, only if both
// pieces are then longer than the tolerance.
bool ImprintPointOnEdge(Tag edge, Tag point, bool retry, bool check_ends, double tolerance,
                        Tag& new_vertex, Tag& new_edge);

// Makes a pair of edges with both ends in common out of two that have at least one, by splitting
// the longer where the shorter ends. The pair is (a, b) if nothing was needed, or else the piece of
// the longer and then the shorter. False when there is no such pair.
bool ImprintEdgeEndsOnEdge(Tag a, Tag b, double tolerance, Tag& first, Tag& second);

// Whichever piece of a split edge has both ends within the tolerance of ends of `shorter`, the new
// piece being tried first. `spanning` is left alone when neither has.
bool EdgeSpanningSameVertices(Tag shorter, Tag old_piece, Tag new_piece, Tag& spanning,
                              double tolerance);

}  // namespace qmr
