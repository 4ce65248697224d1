// Whether a face's loops are laid out as a boundary. The face must have all its geometry, and a
// surface that is not a mesh.
#pragma once

#include "qdkernel/topol/topology.h"

namespace qk {

// Whether, at a vertex that the boundary passes more than once, the edges lie in another order than
// the loops take them in.
bool HasCornersOutOfOrder(Face face);

// Whether the face is just two outer loops side by side, or just a hole in an open surface.
bool HasStrayLoop(Face face);

// Whether the loops bound one finite, connected region on the side that the face's sense demands.
bool BoundsOneRegion(Face face);

// Whether a face on a closed surface lies back to back with most of the neighbours that it meets
// smoothly, as one does whose sense was turned over without its loops: it then claims the rest of
// the surface. The loops of such a face bound a finite region on either side, so only its
// neighbours tell which side is meant. Only a surface closed all round, by periods or poles, can
// hold such a face; elsewhere a face back to back with its neighbours bounds a cusp.
bool LiesOverItsNeighbours(Face face);

}  // namespace qk
