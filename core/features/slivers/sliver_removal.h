// Removing a sliver face by squeezing it flat.
#pragma once

#include <vector>

#include "core/features/protected_removal.h"
#include "core/features/slivers/sliver_face_record.h"

namespace qmr {

// Collapses the short ends of the face and makes its long sides one. The edges that are left are
// appended to `touched_edges`, and want RepairTouchedEdge. Returns 0; kLeftAlone; kFailed, which
// the caller must undo; or a kernel code.
int RemoveSliver(SliverFaceRecord& record, std::vector<Tag>& touched_edges);
inline int RemoveSliver(SliverFaceRecord&& record, std::vector<Tag>& touched_edges) {
  return RemoveSliver(record, touched_edges);
}

// Makes the edge fit its faces and vertices again. Returns 0 or kFailed.
int RepairTouchedEdge(int version, Tag edge, double tolerance);

// The last stage of RemoveSliver, for a face that has only its two sides left. The first is for
// sides of one edge each, of which `edge` stays; the second cuts the face across and removes the
// parts.
int CollapseSliverByUnslit(const SliverFaceRecord& record, Tag edge,
                           std::vector<Tag>& touched_edges);
int SplitSliver(const SliverFaceRecord& record, std::vector<Tag>& touched_edges);

}  // namespace qmr
