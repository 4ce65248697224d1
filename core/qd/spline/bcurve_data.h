// A B-curve as a value, to be edited and made into a new curve of the kernel.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/qd/spline/knot_vector.h"
#include "core/qd/spline/weighted_point.h"

namespace qmr {

// Where, across the span before it, the cut of a corner begins; and the share of each neighbouring
// span that the cut lies within, at level 1.
inline constexpr double kCornerStart = 0.9;
inline constexpr double kCornerShare = 1 - kCornerStart;

// The edits rely on there being as many knots as points + degree + 1.
struct BCurveData {
  std::vector<WeightedPoint> points;
  KnotVector knots;
  bool closed = false, periodic = false, rational = false;
  // A curve in a parameter plane. Its z are 0 here, and it is made again without them.
  bool two_dimensional = false;

  BCurveData() = default;
  // Empty, and of degree 0, when the kernel cannot tell.
  explicit BCurveData(Tag bcurve);

  // A new curve, which is the caller's; null when the kernel refuses the data.
  Tag CreateKernelBCurve() const;

  // The degree + 1 basis functions that are not zero in a span of the expanded knots.
  bool BasisFunctions(int span, double t, std::span<double> values) const;
  Vector3 PointAt(double t) const;

  // Raises the multiplicity of t to `multiplicity`, at most the degree, and keeps the shape. Does
  // nothing up to the first knot. False, with nothing changed, outside the range.
  bool InsertKnot(double t, int multiplicity);

  // The turn of the control polygon at a knot of full multiplicity; pi at any other parameter.
  double KinkAngleAt(double t) const;
  // Removes the control point at such a knot, and one of its multiplicity. False at any other.
  bool RemoveKinkPoint(double t);

  // Rounds off the corner at an inner knot of full multiplicity, within a tenth of the span on each
  // side. False, with nothing changed, when t is not an inner knot.
  bool CutCorner(double t);
  // The same within a tenth divided by `level`, each new knot measured from t.
  bool CutCorner(double t, int level);

  // Gives a closed, clamped curve periodic knots, and makes its ends agree by averaging them.
  bool Unclamp();
  // The same after inserting knots that confine the change of shape to a tenth of the end spans
  // divided by `level`. False unless the curve is clamped.
  bool MakePeriodic(int level);

  // Moves the inner control points at `point` off a neighbour that they coincide with, by the
  // linear resolution. Returns whether it met one.
  bool SeparateControlPointsAt(const Vector3& point);
};

}  // namespace qmr
