// The steps by which a merge cuts a face. They return one of merge_codes.h, and undo nothing.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/sew/merge/change_lists.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

// The edge dies. Of its vertices that with the smaller tag stays, midway between the two.
int CollapseEdgeToMidpoint(Tag edge);

// A new edge without a curve between two vertices, each named with an edge that ends there. Within
// one loop it splits the face, and the new one is recorded; between two loops it joins them, and
// the edges may be null.
int MakeEdgeFaceBetween(Tag vertex_1, Tag edge_1, Tag vertex_2, Tag edge_2, Tag loop, Tag& new_edge,
                        MergeChangeLists& changes);
int JoinLoopsByEdge(Tag vertex_1, Tag edge_1, Tag loop_1, Tag vertex_2, Tag edge_2, Tag loop_2,
                    Tag& new_edge);

// Ties each loop of the face that holds neither edge to the loop of `edge_1`, so that it stays on
// its own side when the face is cut. A loop without a vertex is given one for the purpose.
int BridgeOtherLoops(Tag face, Tag edge_1, Tag edge_2, std::vector<Tag>& bridges,
                     std::vector<Tag>& temporary_vertices);

// Makes two edges of a face that share no vertex into the whole boundary of a face.
int ConnectEdgeEnds(Tag face, Tag edge_1, Tag edge_2, MergeChangeLists& changes);

}  // namespace qmr
