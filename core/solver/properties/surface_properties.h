// One property of an analytic surface at a time: its axis line, its direction, its sizes. The
// builders make a new surface in the partition of the given one that differs from it in that
// property alone, and answer null when there is nothing to make; the given surface never changes.
//
// Swept and spun surfaces have these properties only from release 16.0, and cones have sizes only
// before it.
#pragma once

#include <optional>

#include "core/math/box.h"
#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// For a torus `a` is the minor radius and `b` the major; for other classes `a` is the radius and
// `b` is 0.
struct SurfaceSizes {
  double a = 0, b = 0;
};

bool AskSurfaceAxis(int version, Tag surface, Vector3& direction, Vector3& point);
// A plane's normal, or the axis or sweep direction of another class.
bool AskSurfaceDirection(int version, Tag surface, Vector3& direction);
bool AskSurfaceSizes(int version, Tag surface, SurfaceSizes& sizes);

// Moved until it passes through `point`, or its axis does.
Tag SetSurfaceLocation(int version, Tag surface, const Vector3& point);
// Turned onto `direction`, or its reverse, so that the surface keeps its orientation; with a pivot,
// about it.
Tag SetSurfaceDirection(int version, Tag surface, Vector3 direction,
                        const std::optional<Vector3>& pivot = std::nullopt);
// With a box, refitted so that it stays where its part within the box lies.
Tag SetSurfaceSize(int version, Tag surface, const SurfaceSizes& sizes, const Box3* box = nullptr);

// The surface that the solver works with for a face: the one recorded for it, or its own. `state`
// is the recorded flag, or kOwnSurface.
inline constexpr int kOwnSurface = 2;
bool AskFaceSolverSurface(Tag face, Tag& surface, bool& sense, bool& recorded, int* state);
bool AskFaceSolverSurface(Tag face, Tag& surface, bool& sense, int* state);

// Takes `delta` from the surface's owners count, never below 0; true when the count was changed.
bool SubtractSurfOwnersCount(int& count, Tag surface, int delta);

}  // namespace qmr
