/*
 * Judges angles, radii and distances against a target and, where they are only nearly right, works
 * out the frame that corrects them. Judge and CompareRadii sort an error into exact, corrected or
 * violated, and the Match and Move functions build a frame only for corrected. The limits are
 * process-wide, so a call to SetSolverTolerances changes later answers. EitherRelation and
 * BothRelations join such results into one.
 */
#include "core/solver/relations/relation.h"

#include <algorithm>

#include "core/math/solver_tolerances.h"

namespace qmr {
namespace {

constexpr double kLeastRadius = kLinearResolution / 2;

RelationCode Judge(double error, double resolution, double tolerance) {
  if (error < resolution) return RelationCode::kExact;
  return error < tolerance ? RelationCode::kCorrected : RelationCode::kViolated;
}

// The same angle between lines, as at most a right angle.
double FoldTarget(double angle) {
  // Takes targets up to a full turn: 300 degrees becomes 60 here, and 120 becomes 60 in the next
  // step.
  if (angle - kPi > kAngularResolution) angle = kTwoPi - angle;
  return angle - kHalfPi > kAngularResolution ? kPi - angle : angle;
}

// `near_enough(a, b)` judges two radii that are not exactly alike.
template <class Test>
RelationCode CompareRadii(double first, double second, const Test& near_enough) {
  const double a = std::abs(first), b = std::abs(second);
  if (LengthsAgree(a, b)) return RelationCode::kExact;
  // The first radius divides below, so one near zero can only match a second that already agreed
  // with it as a length.
  if (a < kLeastRadius) return RelationCode::kViolated;
  if (std::abs(b / a - 1) < kAngularResolution) return RelationCode::kExact;
  return near_enough(a, b) ? RelationCode::kCorrected : RelationCode::kViolated;
}

}  // namespace

Relation EitherRelation(const Relation& first, const Relation& second) {
  if (first.corrected()) return first;
  if (second.corrected()) return second;
  // Two undefined relations come out as violated, so the result no longer tells that no relation
  // exists.
  return first.exact() || second.exact() ? kExactRelation : kViolatedRelation;
}

Relation BothRelations(const Relation& first, const Relation& second) {
  if (!first.holds() || !second.holds()) return kViolatedRelation;
  if (first.exact()) return second;
  if (second.exact()) return first;
  return {RelationCode::kCorrected, ComposeFrames(second.frame, first.frame)};
}

Relation BothOrEitherRelation(const Relation& first, const Relation& second) {
  const Relation both = BothRelations(first, second);
  return both.holds() ? both : EitherRelation(first, second);
}

void SetSolverTolerances(double tolerance, double size) {
  const double linear = std::max(tolerance, kLinearResolution);
  // With a tolerance of 0.01 and a size of 100 the angle is 0.0001, unless kAngularResolution is
  // larger. The radius entry serves as a ratio in RadiusRatioWithin and as a length in
  // RadiusWithinScaled.
  SolverTolerances() = {
      .angular = size < kLinearResolution ? tolerance : std::max(linear / size, kAngularResolution),
      .linear = linear,
      .radius = linear};
}

namespace RelationComparer {

RelationCode AngleWithinScaled(const Vector3& a, const Vector3& b, double target, double factor) {
  const double angle = VectorAngle(VectorUnit(a), VectorUnit(b));
  return Judge(std::abs(std::min(angle, kPi - angle) - FoldTarget(target)), kAngularResolution,
               SolverTolerances().angular * factor);
}

Relation MatchAngle(const Vector3& a, const Vector3& b, double target, const Vector3& point) {
  const RelationCode code = AngleWithin(a, b, target);
  if (code != RelationCode::kCorrected) return {code};
  const Vector3 normal = VectorCross(VectorUnit(a), VectorUnit(b));
  const double cosine = VectorDot(VectorUnit(a), VectorUnit(b));
  const double excess = std::atan2(VectorLength(normal), std::abs(cosine)) - FoldTarget(target);
  // Parallel lines that are to be turned apart may be turned any way.
  const Vector3 axis = VectorLengthSquared(normal) > kZeroLengthSquared ? VectorUnit(normal)
                                                                        : VectorPerpendicular(a);
  // A positive turn about the normal brings `a` towards `b`. For a target of 45 degrees, vectors
  // 50 apart are turned 5 closer; vectors 130 apart, whose lines also make 50, are turned 5
  // further to 135.
  return {code, SurfaceFrame::Rotation(point, axis, cosine < 0 ? -excess : excess)};
}

RelationCode RadiusRatioWithin(double first, double second) {
  // With a tolerance of 0.1, radii of 100 and 101 pass here, as they differ by 0.01 of the first,
  // but RadiusWithinScaled with a factor of 1 sees a difference of 1 and fails them.
  return CompareRadii(first, second, [](double a, double b) {
    return std::abs(b / a - 1) < SolverTolerances().radius;
  });
}

RelationCode RadiusWithinScaled(double first, double second, double factor) {
  return CompareRadii(first, second, [&](double a, double b) {
    return std::abs(a - b) < SolverTolerances().radius * factor;
  });
}

Relation MatchRadius(double first, double second, const Vector3& point) {
  const RelationCode code = RadiusRatioWithin(first, second);
  if (code != RelationCode::kCorrected) return {code};
  return {code, SurfaceFrame::Scaling(std::abs(second / first), point)};
}

RelationCode DistanceWithinScaled(const Vector3& p, const Vector3& q, double target,
                                  double factor) {
  if (target < 0) return RelationCode::kViolated;
  return Judge(std::abs(VectorDistance(p, q) - target), kLinearResolution,
               SolverTolerances().linear * factor);
}

Relation MoveToDistance(const Vector3& p, const Vector3& q, double target) {
  const RelationCode code = DistanceWithin(p, q, target);
  if (code != RelationCode::kCorrected) return {code};
  // The sign gives the direction: at distance 5 a target of 4 moves `p` by 1 towards `q`, and a
  // target of 6 by 1 away. For a target of zero the whole offset is used, with no need of a unit
  // vector.
  const Vector3 offset =
      target < kZeroLength ? q - p : VectorUnit(q - p) * (VectorDistance(p, q) - target);
  return {code, SurfaceFrame::Translation(offset)};
}

}  // namespace RelationComparer
}  // namespace qmr
