// The answer of a relation test, and the comparisons from which all tests are built.
#pragma once

#include "core/math/resolution.h"
#include "core/solver/relations/analytic_surface.h"

namespace qmr {

enum class RelationCode {
  kUndefined,  // there is no such relation between these classes of surface
  kExact,
  kCorrected,  // it holds within the solver's tolerance, and the frame makes it exact
  kViolated,
};

// A test corrects the first surface that it is given.
struct Relation {
  RelationCode code = RelationCode::kUndefined;
  SurfaceFrame frame;

  bool exact() const { return code == RelationCode::kExact; }
  bool corrected() const { return code == RelationCode::kCorrected; }
  bool violated() const { return code == RelationCode::kViolated; }
  bool holds() const { return exact() || corrected(); }

  // The same relation, for the other surface to move instead.
  Relation Reversed() const { return {code, frame.Inverse()}; }
};

inline const Relation kNoRelation{RelationCode::kUndefined};
inline const Relation kExactRelation{RelationCode::kExact};
inline const Relation kViolatedRelation{RelationCode::kViolated};

// How far a face may be from the solved surface that it is given.
inline constexpr double kSolvedFaceTolerance = 1e-6;

// One of several ways to be related. A correction wins over an exact result, and an earlier
// correction over a later one.
Relation EitherRelation(const Relation& first, const Relation& second);
template <class... More>
Relation EitherRelation(const Relation& first, const Relation& second, const More&... more) {
  return EitherRelation(EitherRelation(first, second), more...);
}
// Both must hold. The first correction is applied first.
Relation BothRelations(const Relation& first, const Relation& second);
Relation BothOrEitherRelation(const Relation& first, const Relation& second);

// Sets the process-wide tolerances. The angular one is the angle that `tolerance` makes at a
// distance of `size`; for a size of 0, `tolerance` itself in radians.
void SetSolverTolerances(double tolerance, double size);

// Each answers exact, corrected (within the solver's tolerance, times the factor) or violated.
namespace RelationComparer {

// The angle between two lines, of directions of any length. A target above a right angle means its
// supplement. The correction turns `a` about a line through `point`.
RelationCode AngleWithinScaled(const Vector3& a, const Vector3& b, double target, double factor);
inline RelationCode AngleWithin(const Vector3& a, const Vector3& b, double target) {
  return AngleWithinScaled(a, b, target, 1);
}
Relation MatchAngle(const Vector3& a, const Vector3& b, double target, const Vector3& point);
inline Relation MatchAngleAboutOrigin(const Vector3& a, const Vector3& b, double target) {
  return MatchAngle(a, b, target, {});
}

// Signs are ignored. RadiusRatioWithin and MatchRadius judge the ratio, the others the difference.
// The correction scales about `point`, and turns the first radius into the second.
RelationCode RadiusRatioWithin(double first, double second);
RelationCode RadiusWithinScaled(double first, double second, double factor);
inline RelationCode RadiusWithin(double first, double second) {
  return RadiusWithinScaled(first, second, 1);
}
Relation MatchRadius(double first, double second, const Vector3& point);

// The correction moves `p` straight towards `q` or away from it.
RelationCode DistanceWithinScaled(const Vector3& p, const Vector3& q, double target, double factor);
inline RelationCode DistanceWithin(const Vector3& p, const Vector3& q, double target) {
  return DistanceWithinScaled(p, q, target, 1);
}
Relation MoveToDistance(const Vector3& p, const Vector3& q, double target);

}  // namespace RelationComparer

// Exactly so, to the resolutions.
inline bool AreParallel(const Vector3& a, const Vector3& b) {
  return SineMatchesVectorAngle(a, b, 0, kAngularResolution);
}
inline bool ArePerpendicular(const Vector3& a, const Vector3& b) {
  return SineMatchesVectorAngle(a, b, kHalfPi, kAngularResolution);
}
inline bool LengthsAgree(double a, double b) { return std::abs(a - b) < kLinearResolution; }

inline Vector3 UnitCross(const Vector3& a, const Vector3& b) {
  return VectorUnit(VectorCross(a, b));
}

}  // namespace qmr
