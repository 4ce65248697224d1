/*
 * Finds the tangents at the two ends of an edge and judges whether the run turns little between
 * two directions. Each tangent is taken where the curve leaves the ball of its vertex, since the
 * stretch inside lies within the vertex's precision. If no such point is found, the curve's own
 * end serves.
 */
#include "core/features/chains/edge_directions.h"

#include <algorithm>

#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/math/geometry/quadric.h"
#include "core/math/model/edges.h"

namespace qmr {

namespace {

// Where the tangents are looked for, from each end.
constexpr double kInnerFractions[2] = {0.333, 0.666};
constexpr double kSearchRadiusPerPrecision = 0.05;
constexpr int kBallCrossingTries = 3;

}  // namespace

std::optional<std::array<Vector3, 2>> EdgeEndDirections(Tag edge) {
  Vector3 vertices[2], inner[2], curve_ends[2];
  double precisions[2];
  bool no_vertices;
  Tag curve;
  Interval interval;
  bool same_sense = true;
  if (ToQKApi::Edge::AskVertexPositionsAndPrecisions(edge, vertices, precisions, no_vertices) ||
      no_vertices || !PointAtEdgeFraction(edge, kInnerFractions[0], inner[0]) ||
      !PointAtEdgeFraction(edge, kInnerFractions[1], inner[1]) ||
      ToQKApi::Edge::AskGeometry(edge, curve, interval, curve_ends, same_sense))
    return std::nullopt;
  // Puts the ends in the edge's order, so that each index matches its vertex.
  if (!same_sense) std::swap(curve_ends[0], curve_ends[1]);

  std::array<Vector3, 2> directions;
  for (int end = 0; end < 2; ++end) {
    const double search_radius =
        std::max(kSearchRadiusPerPrecision * precisions[end], kLinearResolution);
    // On a reversed edge the start lies at the high end of the interval.
    double t = (end == 0) == same_sense ? interval.low : interval.high;
    Vector3 towards = inner[end];
    for (int attempt = 0; attempt < kBallCrossingTries; ++attempt) {
      Vector3 crossing, on_curve;
      double projected;
      if (!SegmentSphereCrossing(curve_ends[end], towards, vertices[end], precisions[end],
                                 crossing) ||
          ToQKApi::Curve::RangeVector(curve, crossing, projected, on_curve))
        break;
      // A crossing too far from the curve is retried, aiming from the curve's end through the
      // projected point and one precision beyond it.
      if (VectorDistance(crossing, on_curve) < search_radius) {
        // The projection may fall on the curve outside the edge's interval.
        t = std::clamp(projected, interval.low, interval.high);
        break;
      }
      towards = on_curve + precisions[end] * VectorUnit(on_curve - curve_ends[end]);
    }
    Vector3 tangent;
    if (ToQKApi::Curve::EvalTangent(curve, t, tangent)) return std::nullopt;
    directions[end] = same_sense ? tangent : -tangent;
  }
  return directions;
}

bool TurnsLittle(const Vector3& arriving, const Vector3& leaving) {
  return VectorAngle(arriving, leaving) <= kChainTurnTolerance + kChainTurnSlack;
}

}  // namespace qmr
