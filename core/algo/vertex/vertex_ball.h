// The ball that a vertex needs in order to hold the points of end_points.h.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The radius that holds the points; 0 for none.
double FarthestDistance(const Vector3& centre, std::span<const Vector3> points);

// Of one point or more.
Vector3 MeanOfPoints(std::span<const Vector3> points);

// A ball that holds the points, though not the smallest: its centre is their mean, weighted towards
// those that lie far out. Points that coincide get the linear resolution. False, with zeros, for
// none.
bool PointSetCentreAndRadius(std::span<const Vector3> points, Vector3& centre, double& radius);

// Round the points of CollectVertexEndPoints, and of CollectCurvePairClosestPoints.
bool VertexEndPointsBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius,
                         bool use_nominal);
bool CurvePairClosestPointsBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius,
                                bool stop_at_first);

// The first for a tolerant vertex, the second for an exact one. A vertex with one edge gets a
// centre only, and the radius stays as it was.
bool VertexBall(Tag vertex, Tag skip_edge, Vector3& centre, double& radius, bool stop_at_first);
bool VertexBallAll(Tag vertex, Vector3& centre, double& radius, bool stop_at_first);

// VertexBall for each; one with a single edge gets the exact precision. A failure leaves no balls.
bool ComputeVertexBalls(std::span<const Tag> vertices, Tag skip_edge, std::vector<Vector3>& centres,
                        std::vector<double>& radii, bool stop_at_first);

// A ball round the places where the curves come nearest, centred on their principal box. Edges that
// share both vertices are searched on the near half only. With `use_edge_precisions` the radius is
// no less than the precision of any edge.
bool FitVertexBallToCurvePairs(Tag vertex, Vector3& centre, double& radius,
                               bool use_edge_precisions);

}  // namespace qmr
