// Finding the profile of a surface that is an extrusion or a surface of revolution in disguise.
#pragma once

#include "core/kernel/geom_guard.h"
#include "core/math/box.h"

namespace qmr {

class QIM_GeomSimplifier;

struct SpinAxis {
  Vector3 location, direction;
};

// Whether all the normals within the box are across one direction. The profile is then the section
// across it through the middle, as a smooth and sound B-curve. It leaves the fine tolerance at a
// tenth of the simplification tolerance. Neither output is written when it is false.
bool SimplifySurfToExtrude(Tag surf, const UVBox& box, GeomTagGuard& profile, Vector3& direction);

// That section as it comes; false unless it is one curve. May throw qmr_unexpected.
bool FindExtrusionProfile(Tag surf, const UVBox& box, const Vector3& direction,
                          GeomTagGuard& profile);

// Whether the iso-curves of a B-surface, of constant u or else of constant v, are circles about one
// axis. The profile is then the iso-curve across them through the middle of the box. Neither
// output is written when it is false.
bool SimplifySurfToSpun(const QIM_GeomSimplifier& simplifier, Tag bsurf, const UVBox& box,
                        SpinAxis& axis, GeomTagGuard& profile, bool use_alternative_circle_fit);

}  // namespace qmr
