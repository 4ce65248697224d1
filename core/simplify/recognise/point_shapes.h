// Whether a handful of points lie on a line, a plane, a circle or an ellipse, within the tolerances
// of core/simplify/tolerances.h. The outputs count only with a true result.
#pragma once

#include <span>

#include "core/math/vector.h"

namespace qmr {

class QIM_GeomSimplifier;

// Conics larger than this are not recognised.
inline constexpr double kMaxConicRadius = 100.0;

// Fills `spread`, of two to five, with distinct samples that lie far apart, in their order. Two are
// the farthest pair; more begin with the first sample.
bool SelectSpreadPoints(std::span<const Vector3> samples, std::span<Vector3> spread,
                        Vector3* centroid = nullptr);

// The distance between two lines, and where it is attained. Directions may have any length. For
// parallel lines `on_first` is `p`.
double ClosestPointsOfLines(const Vector3& p, const Vector3& d1, const Vector3& q,
                            const Vector3& d2, Vector3& on_first, Vector3& on_second,
                            bool& parallel);

// The line along the farthest pair: through the centroid, or through that pair and located midway.
// With `use_precision` the tolerance is the session's precision; `use_alternative` asks for the
// first.
bool FitLineThroughCentroid(std::span<const Vector3> points, Vector3& location, Vector3& direction);
bool FitLineByFarthestPair(std::span<const Vector3> points, Vector3& location, Vector3& direction,
                           bool use_precision, bool use_alternative);

// The plane through three spread points. It is the directions from the first point to the others
// that must lie in it, within the fine tolerance.
bool FitPlaneToPoints(std::span<const Vector3> points, Vector3& centroid, Vector3& normal);

struct PointCircle {
  Vector3 centre, radius_vector, normal;
};

// The circle through three spread points, whose radius vector leads to the first point; or, as the
// alternative, the best circle for all of them, whose radius vector leads anywhere on it.
bool FitCircleToPoints(const QIM_GeomSimplifier& simplifier, std::span<const Vector3> points,
                       PointCircle& circle, bool use_alternative);
bool FitCircleToPointsAlt(const QIM_GeomSimplifier& simplifier, std::span<const Vector3> points,
                          PointCircle& circle);

struct PointEllipse {
  Vector3 centre;
  Vector3 major_axis;  // As long as the major radius.
  Vector3 normal;
  double ratio = 0;  // Of the minor radius to the major.
};

// The ellipse through five spread points. From 27.1.0 one flatter than 1 in 5000 is refused.
bool FitEllipseToPoints(const QIM_GeomSimplifier& simplifier, std::span<const Vector3> points,
                        PointEllipse& ellipse);

}  // namespace qmr
