// Finding a simpler form of a surface.
#pragma once

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

// What may come of a B-surface that turns out to be swept or spun.
struct SurfSimplifyChoices {
  bool try_analytic = false;   // An analytic surface fitted to it, in preference.
  bool analytic_only = false;  // No swept or spun surface.
  bool replace_only = false;   // Nothing but this is looked for: no recogniser runs.
};

// A new orphan surface that fits the part of `surf` within the box, and whether its normal runs
// with the old one's. The first that fits is taken: the analytic form of a swept or spun surface;
// a cylinder, a plane, a sphere, a cone or a torus; a swept or spun surface. `uv_point` is a place
// inside the face, at which to compare the normals of a swept surface.
bool SimplifySurfToAnalytic(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                            Tag& new_surf, bool& same_sense,
                            const SurfSimplifyChoices& choices = {},
                            const Vector2* uv_point = nullptr);

}  // namespace qmr
