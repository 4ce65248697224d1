// Least-squares circles, in the plane and in space. The conventions are in fit_error.h.
#pragma once

#include <array>
#include <set>
#include <span>

#include "core/math/vector.h"
#include "core/simplify/fit/fit_error.h"

namespace qmr {

// Fits the x and y of three samples or more; the centre comes back with z = 0.
bool FitCircleInPlane(std::span<const Vector3> samples, Vector2 initial_centre,
                      double initial_radius, Vector3& centre, double& radius, double& max_error);

// Fits four points or more, and needs no estimate: it finds their plane, and then the circle in it.
// False when they are collinear. How the first estimate is made changed with version 28.1.0.
bool FitSpaceCircle(std::span<const Vector3> points, Vector3& centre, Vector3& normal,
                    double& radius, double& max_distance);

// The same without measuring the distance.
bool FitSpaceCircleInPlane(std::span<const Vector3> points, Vector3& centre, Vector3& normal,
                           double& radius);

// Of the points not excluded, the two farthest apart (first and last) and the one farthest from
// both. False when there are not three such; a missing one is -1. The pair is judged by
// `pair_separation`, which orders pairs as `separation` does (as its square, say); the third point
// by the sum of its two separations.
using Separation = double (*)(const Vector3&, const Vector3&);
bool PickFarthestTriple(std::span<const Vector3> points, const std::set<int>& excluded,
                        std::array<int, 3>& triple, Separation separation = VectorDistance,
                        Separation pair_separation = VectorDistanceSquared);

// The mean of the circles through eight triples of six points that follow each other. False, with
// the outputs untouched, when fewer than half of them give a circle.
using CircleStations = std::array<Vector3, 6>;
bool EstimateCircleFromStations(const CircleStations& stations, Vector3& centre, Vector3& normal,
                                double& radius);

// The same from six points spread along the principal line of all.
bool EstimateCircleFromSortedTriples(std::span<const Vector3> points, Vector3& centre,
                                     Vector3& normal, double& radius);

}  // namespace qmr
