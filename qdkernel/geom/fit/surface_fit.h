// Smooth B-surfaces fitted to functions and to other surfaces. A fit always gives the best surface
// that it found: compare its deviation with the tolerance.
#pragma once

#include <functional>
#include <vector>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/surface.h"

namespace qk {

struct SurfaceFit {
  BSurfaceData data;
  double deviation = kInfinity;
};

// One direction of a fit; as for FitFunction of a curve.
struct FitDirection {
  std::vector<double> probes;
  int degree = 3;
  bool periodic = false;
};

// A polynomial surface with simple knots that follows `function` parameter for parameter. Corners
// are met exactly, and a side that is one point stays one.
SurfaceFit FitFunction(const std::function<Vec3(Vec2)>& function,
                       const std::array<FitDirection, 2>& directions, double tolerance);

// The same for `part` of a surface, which becomes the range. Creases are rounded. A parameter is
// kept unless the surface's speed along it jumps or nearly vanishes.
SurfaceFit FitSmoothSurface(const Surface& surface, const UvBox& part, double tolerance,
                            std::array<int, 2> degrees = {3, 3});

}  // namespace qk
