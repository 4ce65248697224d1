// A B-surface as a value, to be edited and made into a new surface of the kernel.
#pragma once

#include <utility>
#include <vector>

#include "core/qd/spline/bcurve_data.h"

namespace qmr {

// Directions, as Vector2, UVBox and SurfParamBox index them.
inline constexpr int kAlongU = 0;
inline constexpr int kAlongV = 1;
inline constexpr int kBothDirections[] = {kAlongU, kAlongV};
constexpr int OtherDirection(int direction) { return 1 - direction; }

// The boundaries of a control net.
enum class NetSide { kULow = 1, kUHigh, kVLow, kVHigh };
inline constexpr NetSide kNetSides[2][2] = {
    {NetSide::kULow, NetSide::kUHigh}, {NetSide::kVLow, NetSide::kVHigh}};  // By direction and end.

// A "strand" is one control polygon of the net in a direction: a column for u, a row for v.
struct BSurfData {
  struct Parameter {
    KnotVector knots;
    bool closed = false, periodic = false;
  };
  using Rows = std::vector<std::vector<WeightedPoint>>;

  Rows rows;  // rows[i][j] has the u index i and the v index j.
  Parameter u, v;
  bool rational = false;

  BSurfData() = default;
  // Empty when the kernel cannot tell.
  explicit BSurfData(Tag bsurf);

  // A new surface, which is the caller's; null when the kernel refuses the data.
  Tag CreateKernelBSurf() const;

  Parameter& operator[](int direction) { return direction == kAlongU ? u : v; }
  const Parameter& operator[](int direction) const { return direction == kAlongU ? u : v; }

  void SetControlRows(Rows new_rows) { rows = std::move(new_rows); }

  int PointCount(int direction) const;
  int StrandCount(int direction) const { return PointCount(OtherDirection(direction)); }
  // Point k of a strand.
  WeightedPoint& At(int direction, int strand, int k) {
    return direction == kAlongU ? rows[k][strand] : rows[strand][k];
  }
  const WeightedPoint& At(int direction, int strand, int k) const {
    return direction == kAlongU ? rows[k][strand] : rows[strand][k];
  }
  BCurveData Strand(int direction, int strand) const;

  // Whether every point is within the tolerance of the first, weights counting as a coordinate.
  bool IsStrandDegenerate(int direction, int strand, double tolerance) const;

  // Where both ends of a strand must go for its tangent to be continuous across the seam. False
  // when the ends differ in weight, or either is farther from there than the tolerance.
  bool SeamPoint(int direction, int strand, double tolerance, WeightedPoint& point) const;

  // The length of a side's control polygon.
  double SideLength(NetSide side) const;
  // Puts every point of the side at its first.
  void CollapseSide(NetSide side);

  // These do to every strand what BCurveData's do to a curve. The angle is the largest.
  double KinkAngleAt(int direction, double t) const;
  bool InsertKnot(int direction, double t, int multiplicity);
  bool RemoveKinkRow(int direction, double t);
  bool MakePeriodic(int direction, int level);

  // Rounds off the crease at an inner knot unless it is sharper than the angle. A higher level cuts
  // a smaller corner.
  enum class Smoothing { kNoKnot = 1, kTooSharp = 3, kDone = 6 };
  Smoothing SmoothKnot(int direction, double t, double angular_tolerance, int level);
};

}  // namespace qmr
