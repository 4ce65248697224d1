// Whether the part of a surface within a box is an analytic surface in disguise.
//
// Each recogniser derives the one possible candidate from a few points with their normals, and
// tries it on a grid. So they find what is exact, and miss what is only near. They leave the
// session as it was, and their outputs count only with a true result. `outward` tells whether the
// normal points away from the axis, the centre or the centre of the tube.
#pragma once

#include "core/math/box.h"
#include "core/simplify/recognise/analytic_forms.h"

namespace qmr {

class QIM_GeomSimplifier;

// The plane has the normal of the surface.
bool RecognisePlaneSurf(Tag surf, const UVBox& box, PlaneData& plane);

// These refuse a radius above ten times the half diagonal of the surface.
bool RecogniseCylSurf(Tag surf, const UVBox& box, CylinderData& cylinder, bool& outward);
bool RecogniseSphereSurf(Tag surf, const UVBox& box, SphereData& sphere, bool& outward);
// With a half angle whose sine is from 0.01 to 0.99. The axis points away from the apex.
bool RecogniseConeSurf(Tag surf, const UVBox& box, ConeData& cone, bool& outward);
bool RecogniseTorusSurf(const QIM_GeomSimplifier& simplifier, Tag surf, const UVBox& box,
                        TorusData& torus, bool& outward);

}  // namespace qmr
