// A simpler surface for a face, fitted to points sampled on its free-form one.
#pragma once

#include <set>

#include "core/math/box.h"
#include "core/simplify/surf_fit/fit_options.h"

namespace qmr {

// Makes an analytic surface, or failing that a swept or spun one. It is the caller's, and not
// attached; `face_sense` is the sense that the face must have on it. The widest region of the old
// surface that can be fitted is: all of it, or the part under its `selected_faces` (all, when none
// are listed), and then `whole_surface` is set; or else the part under this face alone. With
// `keep_shared_surfaces` that last is not tried where other selected faces share the surface.
// False, with a null surface, when nothing fits, the surface is analytic already, or the kernel
// fails.
bool FitFaceSurf(const SurfFitOptions& options, Tag face, bool keep_shared_surfaces,
                 const std::set<Tag>& selected_faces, Tag& new_surf, bool& face_sense,
                 bool& whole_surface);

// The face's box, periodic in a direction only where the face goes all the way round. On failure
// both intervals are [0, -1].
SurfParamBox FaceParamIntervals(Tag face);

}  // namespace qmr
