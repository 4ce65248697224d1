// Gives edges between analytic faces exact curves again: candidates come from the surfaces of their
// faces, and the one that matches the old curve is attached. Edges between faces on one surface may
// instead be removed, and each removal is tracked.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"
#include "qk/track.h"

namespace qmr {

// An edge that the deletion of redundant topology removed, with those of its faces and vertices
// that went with it.
struct MergedEdgeRecord {
  Tag edge;
  std::vector<Tag> faces, vertices;
};

// Rebuilds the edges that are tolerant or carry a fault, and with `rebuild_exact_analytic` also the
// exact ones whose surfaces meet in simple curves. With `merge_redundant`, an edge between faces
// on one surface is removed instead. `tracking` receives a record for each removal, in blocks of
// the kernel's for the caller to free. `include_all_flagged` takes edges whatever their faces'
// surfaces. From release 26.0, `rebuild_exact_analytic` also takes the exact edges of a non-empty
// `edge_set` whose curves are simple already. Always 0.
int RebuildEdgeCurves(int version, const std::vector<Tag>& edges, bool merge_redundant,
                      double tolerance, QK_TOPOL_track_r_t& tracking, bool include_all_flagged,
                      bool rebuild_exact_analytic, const std::set<Tag>* edge_set);

// Every edge of the body; the kernel's code when they cannot be asked.
int RebuildBodyEdgeCurves(int version, Tag body, bool merge_redundant, double tolerance,
                          QK_TOPOL_track_r_t& tracking);

// Records the edge when the deletion removed it. Always 0.
int RecordMergedEdge(Tag edge, const Tag vertices[2], int face_count, const Tag* faces,
                     std::vector<MergedEdgeRecord>& records);

}  // namespace qmr
