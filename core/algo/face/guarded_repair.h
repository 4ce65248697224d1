// The kernel's face repair, kept from the faces that it handles badly and undone when it fails.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "qk/track.h"

namespace qmr {

// False only for a face of two loops on a B-surface, where a middle iso-line joins the loops.
bool FaceQualifiesForRepair(Tag face);

// `faces` are those that resulted. The caller releases what is appended to `kept_tracking`.
bool RepairFaceIfG1DiscontinuousDefault(Tag face, std::vector<Tag>& faces);
bool RepairFaceIfG1Discontinuous(Tag face, bool split_at_creases, bool remove_self_intersections,
                                 std::vector<Tag>& faces,
                                 std::vector<QK_TOPOL_track_r_t>* kept_tracking = nullptr);

}  // namespace qmr
