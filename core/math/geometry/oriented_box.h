// Boxes in space whose edges need not follow the coordinate axes.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The points centre + s0 a0 + s1 a1 + s2 a2 with every s in [-1, 1]. A fitted box has perpendicular
// half-axes, longest first; one of them is zero where the box has no extent. A failed fit leaves
// all zeros. Sizes are full extents: twice the length of a half-axis.
struct OrientedBox {
  Vector3 centre;
  std::array<Vector3, 3> half_axes;

  void Clear() { *this = {}; }
  void Reset() { Clear(); }
  void Assign(const OrientedBox& other) { *this = other; }

  // By FindPrincipalBox.
  static OrientedBox FromPoints(std::span<const Vector3> points);
  bool FitPointSet(std::span<const Vector3> points);

  // By FindPrincipalBoxOfSegments.
  bool FitPoints(std::span<const Vector3> points, bool as_polyline);

  // The kernel's box of the whole surface.
  bool FromSurface(Tag surf);

  bool ContainsPoint(const Vector3& p) const;

  // Whether no size reaches the tolerance, and whether at most one does.
  bool IsSmall(double tolerance) const;
  bool IsThin(double tolerance) const;

  // Whether the largest size exceeds the tolerance, and which it is: the first of equals.
  bool LongestAxisExceeds(double tolerance, int& axis) const;

  // False when some plane separates the boxes by more than the tolerance.
  bool Overlaps(const OrientedBox& other, double tolerance) const;

  // Cuts the box across an axis, at a fraction from its low end, and fits a box to the points on
  // each side; one on the cut may go to both. False, with zero boxes, when a side has none.
  bool Split(std::span<const Vector3> points, int axis, double fraction, OrientedBox& low,
             OrientedBox& high, std::vector<Vector3>* low_points = nullptr,
             std::vector<Vector3>* high_points = nullptr) const;
};

// The box of points along their principal axes. False when there are none.
bool FindPrincipalBox(std::span<const Vector3> points, Vector3& centre,
                      std::array<Vector3, 3>& half_axes);

// The same along the principal axes of segments, which weigh by their length: those of a polyline,
// or else the disjoint pairs of points. False for fewer than two points.
bool FindPrincipalBoxOfSegments(std::span<const Vector3> points, Vector3& centre,
                                std::array<Vector3, 3>& half_axes, bool as_polyline);

}  // namespace qmr
