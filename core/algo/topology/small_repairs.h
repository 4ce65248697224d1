// Short repairs of topology that the engines call at one point each.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Merges away a face that has exactly two edges. If `guarded`, a merge that fails or leaves faults
// is undone.
bool MergeEdgesOfTwoEdgeFace(Tag face, double tolerance, bool guarded);

// The other results of RemoveFaceByLoopWalk are the walker's.
inline constexpr int kFaceHasNotOneLoop = 1;
inline constexpr int kLoopWalkFailed = 2;

// Has the LoopChainWalker merge a face of one loop into a neighbour. 0 when the face is gone.
int RemoveFaceByLoopWalk(Tag face, double tolerance, std::vector<Tag>& touched_edges);

// Has the kernel repair those edges at the vertex that lie between faceted and classic faces. False
// when there is none.
bool RepairCategory3EdgesAtVertex(Tag vertex, double tolerance);

// Lowers the precisions of the laminar edges and their vertices as far as each will go. False only
// when the edges cannot be asked.
bool OptimiseLaminarPrecisions(Tag body, double tolerance, int version);

// Fills a sheet that encloses one region. True when the body is then a solid, or was one.
bool MakeClosedSheetSolid(Tag body);

}  // namespace qmr
