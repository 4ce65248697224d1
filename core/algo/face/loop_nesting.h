// The roles of the loops of a face, told from their outlines in the parameter plane.
#pragma once

#include <map>
#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

struct SlabBox2D;

struct LoopRoles {
  std::vector<Tag> outer;    // Each bounds a region from outside.
  std::vector<Tag> winding;  // Entries 2k and 2k + 1 bound one band.
  std::vector<Tag> inner;    // Holes.
  // For each hole, the outer loop round it, or the first loop of its band.
  std::map<Tag, Tag> parent;
};

// Takes no account of the direction in which a loop runs.
bool AnalyseLoopNesting(Tag face, int version, LoopRoles& roles);

// Orders loops across the surface's one periodic direction. False, with the list as it was, for an
// odd number, or a surface that is periodic in both directions or in none.
bool SortWindingLoops(std::vector<Tag>& loops);

// Both also try a period to either side, in each direction whose period is not 0. The polygon runs
// counter-clockwise, and its boundary is not inside it.
bool SlabBoxInsideShifted(const SlabBox2D& inner, const SlabBox2D& outer, double u_period,
                          double v_period);
bool PointInPolygonShifted(std::span<const Vector2> polygon, const Vector2& point, double u_period,
                           double v_period);

}  // namespace qmr
