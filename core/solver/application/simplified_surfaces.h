// Putting the surfaces recorded for faces on them: neighbouring faces together where the kernel
// takes them so, one by one where it does not. The records and owners counts go whatever happens,
// and a recorded surface that no face took is deleted when nothing uses it.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Faces of more than this many together are cut into clusters.
int MostClusteredFaces(int version);

// `replaced_faces` is replaced by the faces that took their surfaces, whose edges are added to
// `edges`. Edges may move by `second_tolerance` when that is wider than `tolerance`. With
// `avoid_face_clashes`, a replacement that makes faces clash is refused. Always true.
bool ApplySimplifiedSurfaces(int version, const std::vector<Tag>& faces, double tolerance,
                             double second_tolerance, std::set<Tag>& replaced_faces,
                             std::set<Tag>& edges, bool avoid_face_clashes);

}  // namespace qmr
