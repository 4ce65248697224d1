// Closing gaps at vertices on the boundary of a sheet, by Euler operations.
#pragma once

#include "core/math/tag.h"
#include "core/sew/merge/merge_codes.h"

namespace qmr {

// Closes the slit that one closed laminar edge makes, by gluing its two halves. `vertex`, which may
// be null, receives its vertex. With `with_mark` a failure changes nothing.
bool ZipClosedEdge(Tag edge, Tag* vertex, bool with_mark);

// Makes one vertex of two that are each on a laminar edge. A failure changes nothing.
bool ZipVertexPair(Tag vertex_1, Tag vertex_2, Tag* survivor = nullptr);

// Makes one loop of two that touch at the vertex. Returns one of merge_codes.h or a kernel code;
// the caller undoes a failure.
int MergeLoopsAtVertex(Tag loop_1, Tag loop_2, Tag vertex);

}  // namespace qmr
