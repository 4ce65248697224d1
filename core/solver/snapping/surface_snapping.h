// Tidying the analytic surfaces of faces: directions within the angular tolerance of a coordinate
// axis or of a direction met before are turned onto it, and radii within the size tolerance of a
// radius met before, the outer and inner radii of tori included, take it. The surfaces of the
// reference faces keep their values and are met first. The new surfaces are recorded on the faces
// in kSnappedState, which no evaluator run changes; nothing is put on a face here.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// True when a body of the faces was found for the new surfaces.
bool SnapFaceDirections(int version, const std::vector<Tag>& faces,
                        const std::set<Tag>& reference_faces, std::set<Tag>& changed_faces);
bool SnapFaceSizes(int version, const std::vector<Tag>& faces, const std::set<Tag>& reference_faces,
                   std::set<Tag>& changed_faces);

// Replaces `new_surfaces` by the surfaces, each snapped or itself. Always 0.
int SnapDirections(int version, const std::vector<Tag>& surfaces,
                   const std::set<Tag>& reference_surfaces, std::vector<Tag>& new_surfaces);
// The same for radii. Always true.
bool SnapSizes(int version, const std::vector<Tag>& surfaces,
               const std::set<Tag>& reference_surfaces, std::vector<Tag>& new_surfaces);

}  // namespace qmr
