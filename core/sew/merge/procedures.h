// The ways to merge two edges, by how many faces each has: one is laminar, two are manifold. They
// return one of merge_codes.h, and leave the model half changed after a failure.
#pragma once

#include "core/sew/merge/change_lists.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

// Knits them.
int MergeLaminarPair(Tag edge_1, Tag edge_2, bool allow_common_face, MergeChangeLists& changes);

// In either order. The laminar edge goes, with the part of its face that lies between the two.
int MergeLaminarWithManifold(Tag edge_1, Tag edge_2, MergeChangeLists& changes);

// Zips edges that share one vertex; otherwise closes up the part of their face between them.
int MergeManifoldPair(Tag edge_1, Tag edge_2, MergeChangeLists& changes);

// The cases of MergeLaminarWithManifold where the edges bound a face by themselves, and where they
// share one vertex.
int DeleteLaminarEdgeFace(Tag edge_1, Tag edge_2, MergeChangeLists& changes);
int MergeAtSharedVertex(Tag edge_1, Tag edge_2, MergeChangeLists& changes);

}  // namespace qmr
