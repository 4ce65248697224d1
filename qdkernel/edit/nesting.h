// Shells and regions as the geometry really lies.
#pragma once

#include "qdkernel/query/mass.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// Regroups the body's shells, and puts each in the region that really surrounds it. With `solid`
// every other region from the outside inwards is filled; otherwise all are void. No face is turned.
// A body in one piece costs no geometry. False when some piece could not be measured: that one is
// then taken to face outwards and to lie in the outside.
bool NestShells(Body body, bool solid);
// The same, with the cone volumes of faces that were measured already.
bool NestShells(Body body, bool solid, ConeVolumes& cones);

// Turns each closed set of faces, already nested, so that its normals point out of the material, or
// would if the body were filled. Returns whether any was turned.
bool OrientShells(Body body);

// Turns every face over. Regions keep their tags and their places: the inside of a solid that has
// been turned inside out is the region that its normals point into.
void ReverseBody(Body body);

}  // namespace qk
