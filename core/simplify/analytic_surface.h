// Recognising the analytic form of a surface.
#pragma once

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

// A new, simpler surface that fits the part within the box, and whether its normal runs with the
// old one's. `uv_point` is a place inside the face.
bool SimplifySurfToAnalytic(QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                            Tag& new_surf, bool& same_sense, bool try_analytic = false,
                            bool analytic_only = false, bool replace_only = false,
                            const Vector2* uv_point = nullptr);

}  // namespace qmr
