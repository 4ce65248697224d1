// Where a ball comes to rest on faces.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qdkernel/geom/surface.h"

namespace qk {

// A surface that the ball touches, and roughly where.
struct Support {
  const Surface* surface;
  double side;  // 1 if the ball is on the side of the natural normal, else -1
  Vec2 uv;
};

struct RestingBall {
  Vec3 centre;
  Vec3 drift;                  // of the centre, as the radius grows
  std::array<Vec3, 3> spokes;  // unit vectors from the centre towards the supports
};

// The ball nearest `guess` that touches two supports, or three. A support that ends too soon is
// continued by its tangent plane. Nothing where the supports are too nearly parallel to hold a
// ball.
std::optional<RestingBall> RestBall(std::span<const Support> supports, double radius,
                                    const Vec3& guess);

}  // namespace qk
