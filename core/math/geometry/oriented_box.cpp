#include "core/math/geometry/oriented_box.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "core/math/geometry/moments.h"
#include "core/math/interval.h"

namespace qmr {
namespace {

using Axes = std::array<Vector3, 3>;

// Fits a box round the points along the eigenvectors of their moments.
bool FitAlongPrincipalAxes(std::span<const Vector3> points, const Vector3& centroid,
                           const SymmetricMatrix3& moments, Vector3& centre, Axes& half_axes) {
  std::array<double, 3> eigenvalues;
  Axes principal;
  if (!JacobiEigen3(moments, eigenvalues, principal)) return false;
  const Axes axes = {principal[2], VectorUnit(VectorCross(principal[2], principal[0])),
                     principal[0]};
  std::array<double, 3> extents;
  centre = centroid;
  for (int i = 0; i < 3; ++i) {
    Interval extent;
    for (const Vector3& p : points) {
      const double along = VectorDot(p - centroid, axes[i]);
      extent = {std::min(extent.low, along), std::max(extent.high, along)};
    }
    centre += extent.Middle() * axes[i];
    extents[i] = extent.Length();
  }
  // Ranked by the extents themselves: the lengths of the scaled axes round differently, and would
  // put equal extents out of the order of the principal axes.
  std::array order = {0, 1, 2};
  std::ranges::stable_sort(order, std::greater(), [&](int i) { return extents[i]; });
  for (int k = 0; k < 3; ++k) half_axes[k] = axes[order[k]] * (extents[order[k]] / 2);
  return true;
}

double SizeSquared(const Vector3& half_axis) { return 4 * VectorLengthSquared(half_axis); }

// A box as unit axes and half sizes, with a direction made up for each axis that has no extent.
struct Frame {
  explicit Frame(const Axes& half_axes) {
    for (int i = 0; i < 3; ++i) {
      half_size[i] = VectorLength(half_axes[i]);
      axes[i] = VectorUnit(half_axes[i]);
    }
    if (half_size[0] < kLinearResolution) axes[0] = {1, 0, 0};
    if (half_size[1] < kLinearResolution) axes[1] = VectorPerpendicular(axes[0]);
    if (half_size[2] < kLinearResolution) axes[2] = VectorCross(axes[0], axes[1]);
  }

  // How far the box reaches from its centre, in multiples of the direction's length.
  double Reach(const Vector3& direction) const {
    double reach = 0;
    for (int i = 0; i < 3; ++i) reach += half_size[i] * std::abs(VectorDot(axes[i], direction));
    return reach;
  }

  Axes axes;
  std::array<double, 3> half_size;
};

}  // namespace

bool FindPrincipalBox(std::span<const Vector3> points, Vector3& centre, Axes& half_axes) {
  centre = {};
  half_axes = {};
  if (points.empty()) return false;
  if (points.size() <= 2) {
    centre = PointMidpoint(points.front(), points.back());
    half_axes[0] = points.front() - centre;
    return true;
  }
  Vector3 centroid;
  SymmetricMatrix3 scatter;
  CentroidAndScatter(points, centroid, scatter);
  return FitAlongPrincipalAxes(points, centroid, scatter, centre, half_axes);
}

bool FindPrincipalBoxOfSegments(std::span<const Vector3> points, Vector3& centre, Axes& half_axes,
                                bool as_polyline) {
  centre = {};
  half_axes = {};
  if (points.size() < 2) return false;
  if (points.size() == 2)
    return FindPrincipalBox(std::array{points[1], points[0]}, centre, half_axes);
  Vector3 centroid;
  SymmetricMatrix3 covariance;
  SegmentCentroidAndCovariance(points, centroid, covariance, as_polyline);
  return FitAlongPrincipalAxes(points, centroid, covariance, centre, half_axes);
}

OrientedBox OrientedBox::FromPoints(std::span<const Vector3> points) {
  OrientedBox box;
  box.FitPointSet(points);
  return box;
}

bool OrientedBox::FitPointSet(std::span<const Vector3> points) {
  return FindPrincipalBox(points, centre, half_axes);
}

bool OrientedBox::FitPoints(std::span<const Vector3> points, bool as_polyline) {
  return FindPrincipalBoxOfSegments(points, centre, half_axes, as_polyline);
}

bool OrientedBox::ContainsPoint(const Vector3& p) const {
  return std::ranges::all_of(half_axes, [&](const Vector3& axis) {
    return std::abs(VectorDot(p - centre, axis)) - VectorLengthSquared(axis) <
           kLinearResolutionSquared;
  });
}

bool OrientedBox::IsSmall(double tolerance) const {
  return std::ranges::all_of(
      half_axes, [&](const Vector3& axis) { return SizeSquared(axis) < Square(tolerance); });
}

bool OrientedBox::IsThin(double tolerance) const {
  return std::ranges::count_if(half_axes, [&](const Vector3& axis) {
           return SizeSquared(axis) < Square(tolerance);
         }) >= 2;
}

bool OrientedBox::LongestAxisExceeds(double tolerance, int& axis) const {
  axis = static_cast<int>(std::ranges::max_element(half_axes, {}, SizeSquared) - half_axes.begin());
  return SizeSquared(half_axes[axis]) > Square(tolerance);
}

// Each box's reach along a direction is summed over all of its axes rather than read off its own
// half size: an axis made up for a box that is flat across it need not be square to the real ones,
// and the box reaches along it as far as they do.
bool OrientedBox::Overlaps(const OrientedBox& other, double tolerance) const {
  const Frame a(half_axes), b(other.half_axes);
  const auto separates = [&](const Vector3& direction) {
    return std::abs(VectorDot(other.centre - centre, direction)) >
           a.Reach(direction) + b.Reach(direction) + tolerance;
  };
  if (std::ranges::any_of(a.axes, separates) || std::ranges::any_of(b.axes, separates))
    return false;
  for (const Vector3& u : a.axes) {
    for (const Vector3& v : b.axes) {
      if (!VectorsParallel(u, v) && separates(VectorCross(u, v))) return false;
    }
  }
  return true;
}

bool OrientedBox::Split(std::span<const Vector3> points, int axis, double fraction,
                        OrientedBox& low, OrientedBox& high, std::vector<Vector3>* low_points,
                        std::vector<Vector3>* high_points) const {
  // The given share of the box at its low (-1) or high (+1) end, and the points within it.
  const auto part_at_end = [&](double end, double share) {
    OrientedBox part = *this;
    part.half_axes[axis] *= share;
    part.centre = centre + end * half_axes[axis] - end * part.half_axes[axis];
    return part;
  };
  const auto points_in = [&](const OrientedBox& part) {
    std::vector<Vector3> inside;
    std::ranges::copy_if(points, std::back_inserter(inside),
                         [&](const Vector3& p) { return part.ContainsPoint(p); });
    return inside;
  };
  low = high = {};
  if (low_points) low_points->clear();
  if (high_points) high_points->clear();
  // A negative axis is refused like one above 2: it would index outside the box.
  if (axis < 0 || axis > 2 || fraction < kParamResolution || 1 - fraction < kParamResolution)
    return false;
  const OrientedBox low_part = part_at_end(-1, fraction), high_part = part_at_end(+1, 1 - fraction);
  const std::vector<Vector3> below = points_in(low_part), above = points_in(high_part);
  if (low_points) *low_points = below;
  if (high_points) *high_points = above;
  if (below.empty() || above.empty()) return false;
  // A fit that fails zeroes its own box only; the other keeps the part of this box that it had.
  high = high_part;
  return low.FitPointSet(below) && high.FitPointSet(above);
}

}  // namespace qmr
