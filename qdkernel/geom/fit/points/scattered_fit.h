// Bicubic surfaces through unordered points.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/geom/fit/surface_fit.h"

namespace qk {

// A fair surface within `tolerance` of `points`, or the best that was found. It reaches a little
// beyond them, and where they leave it free it keeps the shape of `base`, whose normal it shares.
// The points take their parameters from `base`, or from `uvs` if that is not empty; with neither,
// from the plane or round surface that fits them best. Nothing if they lie along one line of those
// parameters.
std::optional<SurfaceFit> FitScatteredPoints(std::span<const Vec3> points, const Surface* base,
                                             std::span<const Vec2> uvs, double tolerance);

}  // namespace qk
