#pragma once

#include <span>

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {

// Moves the vertices of a polynomial bicubic surface, whose knots are as SmoothKnots makes them, so
// that its points at `uvs` move by about `moves`, bending it as little as that allows. `scale` is
// the length of a unit step in each parameter. False if that cannot be solved.
bool DeformFairly(BSurfaceData& surface, std::span<const Vec2> uvs, std::span<const Vec3> moves,
                  Vec2 scale);

}  // namespace qk
