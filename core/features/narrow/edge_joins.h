// What the managers' ways of joining two facing edges have in common.
#pragma once

#include <initializer_list>
#include <optional>

#include "core/algo/vertex/precision_ball.h"
#include "core/math/tag.h"

namespace qmr {

// The precision with which an exact edge or vertex is made tolerant, when any will do.
inline constexpr double kLeastTolerantPrecision = 5e-8;

// Whether the edge or vertex rests, wholly or partly, on meshes and polylines.
bool IsFaceted(Tag topol);

// Knits two open laminar edges across the gap; they need share no vertex. False for any others.
bool KnitTolerantEdges(Tag edge_1, Tag edge_2, double gap);

// Makes an exact edge tolerant, with a precision far below the gap. A failure is passed over.
void GiveMinimalPrecision(Tag edge, double gap);

// A ball that holds the ends of all edges at the vertices, and is no smaller than the precision of
// any of those vertices, nor than `least_radius`. A vertex that is listed twice counts once.
std::optional<PrecisionBall> BallRoundEdgeEnds(std::initializer_list<Tag> vertices,
                                               double least_radius);

}  // namespace qmr
