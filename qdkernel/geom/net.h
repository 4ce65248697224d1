// Enclosures of a piece of geometry: its net of points, and the boxes and cones drawn from that.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

// A box along the axes of a frame.
struct OrientedBox {
  std::array<Vec3, 3> axes{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  Vec3 centre;
  Vec3 half;  // half the extent along each axis

  // The least box with these orthonormal axes that holds the points, grown by `margin`.
  static OrientedBox Holding(std::span<const Vec3> points, const std::array<Vec3, 3>& axes,
                             double margin = 0);
  // The same along the points' principal axes.
  static OrientedBox Principal(std::span<const Vec3> points, double margin = 0);

  double DistanceSquaredTo(const Vec3& p) const {
    const Vec3 d = p - centre;
    return Square(std::max(0.0, std::abs(Dot(d, axes[0])) - half.x)) +
           Square(std::max(0.0, std::abs(Dot(d, axes[1])) - half.y)) +
           Square(std::max(0.0, std::abs(Dot(d, axes[2])) - half.z));
  }
  // The values of Dot(p, direction) over the box.
  Interval Along(const Vec3& direction) const;
  // A lower bound of the distance to `other`; 0 where they may overlap.
  double Separation(const OrientedBox& other) const;
};

// The directions within `spread` radians of `axis`. A spread of pi holds them all.
struct DirectionCone {
  Vec3 axis;
  double spread = kPi;

  // A cone that holds all of `directions`, which need not be unit; zero ones are ignored.
  // With none, it has neither axis nor spread.
  static DirectionCone Holding(std::span<const Vec3> directions);
  // The same, with `units[i]` given as Normalised(directions[i]) by a caller that needs them too.
  static DirectionCone Holding(std::span<const Vec3> directions, std::span<const Vec3> units);

  // The least cone that holds both.
  DirectionCone United(const DirectionCone& other) const;

  // Whether some direction of this cone may be parallel or opposed to one of `other`.
  bool MayBeParallelTo(const DirectionCone& other) const;
};

// A polygon (for a curve) or a grid (for a surface) that follows a piece of geometry as a control
// net does: the piece lies within `margin` of the points' convex hull, and turns about as much as
// the legs between them. B-geometry and analytic classes are enclosed strictly; the others by
// sampling, with a margin well above the measured sag.
struct Net {
  std::vector<Vec3> points;  // v varies fastest
  int columns = 1;           // points along v; 1 for a curve
  double margin = 0;

  int rows() const { return static_cast<int>(points.size()) / columns; }
  const Vec3& at(int row, int column) const { return points[row * columns + column]; }
  Box3 Bounds() const;
};

// One of the four equal parts of `box`, by the bits of `index`.
UvBox Quarter(const UvBox& box, int index);

// The polygon of tangents round the unit circle over `angles`, corner by corner as (cos, sin)
// pairs: the two ends, and between them the meeting points of the tangents of equal arcs.
class TangentPolygon {
 public:
  explicit TangentPolygon(Interval angles);

  int size() const { return arcs_ + 2; }
  Vec2 corner(int index) const;

 private:
  Interval angles_;
  int arcs_;
  double corner_radius_;
};

// All the corners of the TangentPolygon.
std::vector<Vec2> ArcPolygon(Interval angles);

// The values of a cos t + b sin t over `angles`.
Interval SinusoidRange(double a, double b, Interval angles);

}  // namespace qk
