#pragma once

#include <optional>

#include "qdkernel/geom/surface.h"

namespace qk {

// The point of a surface nearest to a point in space, and how that point stands over it.
struct SurfaceFoot {
  Vec2 uv;
  Vec3 position;
  Vec3 normal;
  double distance = kInfinity;
  double height = 0;     // the signed part of the distance along the normal
  double overshoot = 0;  // the rest: more than nothing only beyond a side, a crease or a tip

  // Whether the point lies squarely over the surface.
  bool square() const;
};

// The foot that is reached from `hint`, also across seams and poles; without one, the nearest.
SurfaceFoot FootOn(const Surface& surface, const Vec3& point,
                   std::optional<Vec2> hint = std::nullopt);

// The most lines between smooth pieces that the way between two places crosses in one direction.
int BreaksBetween(const Surface& surface, Vec2 from, Vec2 to);

// A length over which the surface cannot turn back on itself unnoticed by samples of its normal.
double FeatureSize(const Surface& surface);

}  // namespace qk
