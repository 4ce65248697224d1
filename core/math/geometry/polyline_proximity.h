// Finds where two polylines come close, by halving them inside oriented boxes.
#pragma once

#include <span>
#include <vector>

#include "core/math/vector.h"

namespace qmr {

// Consecutive points of a polyline, and which of its segments they start at.
struct PolylinePiece {
  std::span<const Vector3> points;
  int first_segment = 0;
};

// The halves share their middle point. False, with empty halves, for fewer than two segments.
bool SplitPolylineInHalf(const PolylinePiece& piece, PolylinePiece& first, PolylinePiece& second);

// The pairs of segments, as two parallel lists of indices, whose boxes overlap within the
// tolerance: all that come that close, and perhaps a few that nearly do. `found` tells whether
// there is a pair. False when either polyline has fewer than two points or cannot be boxed.
bool FindPolylineProximity(std::span<const Vector3> a, std::span<const Vector3> b, double tolerance,
                           bool& found, std::vector<int>* segments_a = nullptr,
                           std::vector<int>* segments_b = nullptr);

}  // namespace qmr
