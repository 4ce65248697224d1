// Analytic surfaces fitted, by least squares, to a surface that is known to be swept or spun.
//
// The profile decides which kinds are tried, and gives the first estimates. The result is a new
// orphan within the simplification tolerance of a grid over the box; or false, with `new_surf`
// null.
#pragma once

#include "core/simplify/profile/profile.h"

namespace qmr {

// A plane or a cylinder.
bool FitSweptAnalyticSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                          const Vector3& direction, Tag profile, Tag& new_surf, bool& same_sense);

// A cylinder, a cone, a sphere or a torus.
bool FitSpunAnalyticSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                         const SpinAxis& axis, Tag profile, Tag& new_surf, bool& same_sense);

}  // namespace qmr
