// How the edges of a chain leave their vertices.
#pragma once

#include <array>
#include <optional>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The largest turn, in radians, from one edge of a chain to the next: 5 degrees.
inline constexpr double kChainTurnTolerance = 0.08726646259971647;
inline constexpr double kChainTurnSlack = 1e-11;

// The tangents at the start and the end of the edge, both along the edge. At a tolerant vertex the
// tangent there is unreliable, so it is taken where the curve leaves the vertex's ball. Nothing
// when the edge has not two vertices or cannot be evaluated.
std::optional<std::array<Vector3, 2>> EdgeEndDirections(Tag edge);

// Whether the first direction carries on smoothly into the second.
bool TurnsLittle(const Vector3& arriving, const Vector3& leaving);

}  // namespace qmr
