/*
 * Finds the ball's centre by Newton's iteration: each step drops a foot on every support, treats
 * the supports as their tangent planes there, and moves the centre until it would be one radius
 * from each. The next step searches from the feet just found.
 */
#include "qdkernel/edit/blend/rolling_ball.h"

#include "qdkernel/geom/intersect/foot.h"

namespace qk {
namespace {

constexpr int kMaxSteps = 12;
constexpr double kConverged = kLinearResolution / 100;
constexpr double kLeastSine = 0.02;

// The vector whose products with the rows are `values`.
Vec3 Solve(const std::array<Vec3, 3>& rows, const Vec3& values) {
  const Vec3 first = Cross(rows[1], rows[2]);
  return (first * values.x + Cross(rows[2], rows[0]) * values.y +
          Cross(rows[0], rows[1]) * values.z) /
         Dot(rows[0], first);
}

}  // namespace

std::optional<RestingBall> RestBall(std::span<const Support> supports, double radius,
                                    const Vec3& guess) {
  const bool rolls = supports.size() == 2;
  RestingBall ball{guess};
  std::array<Vec2, 3> places;
  for (int step = 0; step < kMaxSteps; ++step) {
    Vec3 excess;  // how much too far the centre is from each
    for (int i = 0; i < (rolls ? 2 : 3); ++i) {
      const Support& support = supports[i];
      const auto foot = FootOn(*support.surface, ball.centre, step == 0 ? support.uv : places[i]);
      places[i] = foot.uv;
      ball.spokes[i] = foot.normal * -support.side;
      excess[i] = foot.height * support.side - radius;
    }
    if (rolls) ball.spokes[2] = Normalised(Cross(ball.spokes[0], ball.spokes[1]));
    // With two supports this product is the sine of the angle between the spokes. The negated
    // comparison also stops on NaN, before Solve divides by the same product.
    if (!(std::abs(Dot(Cross(ball.spokes[0], ball.spokes[1]), ball.spokes[2])) >= kLeastSine))
      break;

    const Vec3 move = Solve(ball.spokes, excess);
    ball.centre += move;
    if (Norm(move) <= kConverged || (step + 1 == kMaxSteps && Norm(move) <= kLinearResolution)) {
      // Per unit of radius the centre backs off by one along each spoke. Spokes (1,0,0) and
      // (0,1,0) give (-1,-1,0), with nothing along the rolling direction.
      ball.drift = Solve(ball.spokes, {-1, -1, rolls ? 0.0 : -1.0});
      return ball;
    }
  }
  return std::nullopt;
}

}  // namespace qk
