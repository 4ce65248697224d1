// How a loop runs in the parameter plane of its face.
#pragma once

#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// The orientations. That of a loop which wraps once round the surface has the sign of its direction
// in the parameter, whatever the sense of the face.
inline constexpr int kLoopUndecided = 0;
inline constexpr int kLoopCounterClockwise = 1;  // As seen on the face.
inline constexpr int kLoopClockwise = -1;
inline constexpr int kLoopWrapsForwards = 2;
inline constexpr int kLoopWrapsBackwards = -2;
inline constexpr int kLoopWrapsBothDirections = 4;

// Of the closed chain of fins. `box` gets the box of its parameters.
bool LoopOrientationInUV(std::span<const Tag> fins, int version, int& orientation,
                         UVBox* box = nullptr);

// The parameters of a closed polyline, continuous across seams and without those next to a pole.
// `wraps` tell for u and for v whether it goes round upwards (+1), downwards (-1) or not at all.
// Where it seems to, the samples are first made denser.
bool ParameteriseLoopSamples(Tag surf, std::vector<Vector3>& samples, std::vector<Vector2>& uvs,
                             int wraps[2], int version);

// Puts k more points into each segment, the closing one too. Returns true.
bool DensifyClosedPolyline(std::vector<Vector3>& points, int k);

// The box with its degenerate sides (low u, high u, low v, high v) moved in to where the derivative
// along them reaches the tolerance. On failure the sides not yet moved are the box's own.
bool FindDegenerateSideInset(Tag surf, const UVBox& box, double tolerance, const bool degenerate[4],
                             UVBox& inset);

}  // namespace qmr
