// Replacing a B-surface that is an extrusion or a surface of revolution.
#pragma once

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

// A new orphan within 0.8 of the simplification tolerance of the part within the box: an analytic
// surface if that is tried and one fits, else a swept or spun one unless `analytic_only`. The
// outputs are written only on success. An extrusion is never taken for a surface of revolution.
bool SimplifySurfToSpunOrSwept(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                               Tag& new_surf, bool& same_sense, bool try_analytic,
                               bool analytic_only);

}  // namespace qmr
