// What the solver asks of the geometry on either side of an edge.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/solver/relations/analytic_surface.h"
#include "qk/errors.h"

namespace qmr {

// What ProjectLineOnCylinder and ReplaceSurfaceByTransformed answer besides 0 and kernel codes.
inline constexpr int kNotLineOnCylinder = 10;
inline constexpr int kNoCurveBetweenEnds = 1;
inline constexpr int kNoSurfaceImage = QK_ERROR_no_surface_made;

// Whether the two surfaces of an edge are analytic and placed so that they meet in lines, circles
// or ellipses, which an edge can then be made of exactly. False on any kernel failure, and for an
// edge with one face or one surface on both sides.
bool HasSimpleAnalyticIntersection(int version, Tag edge);
// The same for two surfaces, in either order. False for a class other than a plane, cylinder,
// cone, sphere or torus.
bool MeetSimply(int version, const AnalyticSurface& a, const AnalyticSurface& b);

// The helix, line or circle of a cylinder that runs between the points of the cylinder nearest
// the ends of `interval` on a line. Appends the curve to `curves` and returns 0 when one is made;
// kNotLineOnCylinder for a surface that is no cylinder or a curve that is no line,
// kNoCurveBetweenEnds when the ends give no curve, and otherwise the code of the kernel call that
// failed.
int ProjectLineOnCylinder(Tag cylinder, Tag line, const double interval[2], int version,
                          std::vector<Tag>& curves);

// Replaces a surface by its image under the frame and deletes the old one. kNoSurfaceImage,
// leaving `surface` alone, when no image can be made.
int ReplaceSurfaceByTransformed(Tag& surface, const SurfaceFrame& frame);

}  // namespace qmr
