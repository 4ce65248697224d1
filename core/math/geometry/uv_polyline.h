// Convex hulls, orientation and sides of polylines in a parameter plane. `version` is the behaviour
// version that the running operation was asked for.
#pragma once

#include <span>
#include <vector>

#include "core/math/vector.h"

namespace qmr {

// Heap-sorts by u, and by v where u agrees within the parameter resolution, moving each point's
// index with it. False, with nothing moved, when the lists differ in length.
bool SortPoints2D(std::vector<Vector2>& points, std::vector<int>& indices, bool ascending);

// The positions of the hull's corners, counter-clockwise from the least point. Points along a side
// are left out: from 33.1.8 by the angle of the turn, before it by its area. Returns true.
bool ConvexHullIndices(std::span<const Vector2> points, int version, std::vector<int>& indices);

// +1 when a closed polyline runs counter-clockwise and -1 when clockwise, going by the order in
// which it visits the corners of its hull. False, with 0, when that gives no clear answer.
bool UvPolylineOrientation(std::span<const Vector2> points, int version, int& orientation);

// Reverses the polyline if it runs the other way. False when its orientation is undecided.
bool OrientUvPolyline(std::span<Vector2> points, int version, bool counter_clockwise);

// +1 when p is left of the nearest stretch of a closed polyline, -1 when right, 0 when within the
// tolerance. False when no segment is longer than the tolerance and within the model's size of p.
bool PointSideOfUvPolyline(std::span<const Vector2> points, const Vector2& p, double tolerance,
                           int& side);

}  // namespace qmr
