// Surfaces with parallel axes that touch two neighbours. Seen along the axes they are circles and
// lines, and the problem is one of plane geometry.
#include <algorithm>

#include "core/math/geometry/linear.h"
#include "core/solver/relations/position/placement.h"
#include "core/solver/relations/position/position_relations.h"

namespace qmr {
namespace {

// Finds where a surface must move to touch two neighbours at once, by turning the working axis
// onto z and solving for circles and lines in the xy plane. CrossSection holds that turn: places
// go in through PlaceOf, and Move brings the answer back as a correction in space. From(16, 0) and
// fitting axes send cylinders and tori to the ring placement functions instead, while cones keep
// to the section. Some methods fall back to a single neighbour when the axes or tube sizes differ.
constexpr Vector3 kXAxis{1, 0, 0};
constexpr Vector3 kZAxis{0, 0, 1};

// The view along the working surface's axis, in which that is z.
class CrossSection {
 public:
  explicit CrossSection(const AnalyticSurface& working)
      : turn_(SurfaceFrame::Alignment(working.axis, kZAxis)) {}

  // Turns the view further, so that the plane's normal is x.
  void Face(const AnalyticSurface& plane) {
    // The normal is first put through turn_, because the new alignment acts on the view as already
    // turned. That is also why the alignment stands first in the composition.
    turn_ = ComposeFrames(SurfaceFrame::Alignment(turn_.Turn(plane.axis), kXAxis), turn_);
  }

  Vector3 PlaceOf(const AnalyticSurface& surface) const {
    const Vector3 place = turn_.TransformPoint(surface.location);
    return {place.x, place.y, 0};
  }

  // A move within the view, as a correction in space.
  Relation Move(const Vector3& from, const Vector3& to) const {
    const Relation move = MoveTo(from, to);
    // Read from the right: turn into the view, move, turn back. Without the inverse the shift
    // would be left in the view's directions.
    return {move.code, ComposeFrames(turn_.Inverse(), ComposeFrames(move.frame, turn_))};
  }

 private:
  SurfaceFrame turn_;
};

// From outside only, on the side where the working surface is.
Relation TouchTwoInSection(const AnalyticSurface& working, const AnalyticSurface& b,
                           const AnalyticSurface& c) {
  const CrossSection section(working);
  const Vector3 place = section.PlaceOf(working) - section.PlaceOf(b);
  const Vector3 base = section.PlaceOf(c) - section.PlaceOf(b);
  const double from_b = working.radius + b.radius, from_c = working.radius + c.radius,
               apart = VectorLength(base);
  // Both lengths divide the cosine below, so neighbours on one common axis end here as violated.
  if (std::abs(from_b * apart) < kLinearResolution || apart < kLinearResolution)
    return kViolatedRelation;

  // Law of cosines for the angle at b. With radii 1, 2 and 3 and the neighbours 5 apart, from_b is
  // 3 and from_c is 4, so the cosine is (9 + 25 - 16) / 30 = 0.6.
  const double cosine = (Square(from_b) + Square(apart) - Square(from_c)) / (2 * apart * from_b);
  // Clamping keeps acos defined when the cosine passes 1 or -1, by rounding or by the distances;
  // the place then falls on the line through both centres.
  const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
  const SurfaceFrame turn = SurfaceFrame::Rotation({}, kZAxis, angle);
  const Vector3 left = turn.TransformPoint(base), right = turn.Inverse().TransformPoint(base);
  // The two answers mirror each other about the line from b to c and are equally long, so the
  // larger dot product marks the one nearer to the present place.
  const Vector3 chosen = VectorDot(left, place) > VectorDot(right, place) ? left : right;
  const double reach = VectorLength(chosen);
  if (reach < kLinearResolution) return kViolatedRelation;
  return section.Move(place, chosen * (from_b / reach));
}

Relation TouchPlaneAndOneInSection(const AnalyticSurface& working, const AnalyticSurface& plane,
                                   const AnalyticSurface& other) {
  CrossSection section(working);
  section.Face(plane);
  const Vector3 origin{section.PlaceOf(plane).x, 0, 0};
  const Vector3 place = section.PlaceOf(working) - origin, centre = section.PlaceOf(other) - origin;

  // The plane is now the line x = 0, and the centre keeps its side of it; a centre on the line
  // goes to the negative side.
  const double x = place.x > 0 ? working.radius : -working.radius;
  const bool outside = VectorDistance(place, centre) > std::max(working.radius, other.radius);
  // Touching from outside, the axes lie the sum of the radii apart; from inside, the difference.
  // With radii 1 and 4, x = 1 and centre.x = 4, outside gives 25 - 9 = 16 and so 4 aside, and
  // inside gives 9 - 9 = 0.
  const double squared =
      Square(other.radius + (outside ? working.radius : -working.radius)) - Square(centre.x - x);
  const double aside = squared < kLinearResolution ? 0 : std::sqrt(squared);
  return section.Move(place, {x, centre.y > place.y ? centre.y - aside : centre.y + aside, 0});
}

// The cylinder that stands on a torus's core circle.
AnalyticSurface CoreCylinder(const AnalyticSurface& torus, const Vector3& axis) {
  return {QK_CLASS_cyl, torus.location, axis, VectorPerpendicular(axis), std::abs(torus.radius)};
}

}  // namespace

Relation PositionRelations::ConeTangentToCones(const Surface& cone, const Surface& b,
                                               const Surface& c) const {
  return TouchTwoInSection(cone, b, c);
}

Relation PositionRelations::ConeTangentToPlaneAndCone(const Surface& cone, const Surface& plane,
                                                      const Surface& other) const {
  return AreParallel(cone.axis, other.axis) ? TouchPlaneAndOneInSection(cone, plane, other)
                                            : Pair(cone, plane);
}

Relation PositionRelations::CylinderTangentToCylinders(const Surface& cylinder, const Surface& b,
                                                       const Surface& c) const {
  if (!From(16, 0) || !AreParallel(cylinder.axis, b.axis) || !AreParallel(cylinder.axis, c.axis)) {
    return TouchTwoInSection(cylinder, b, c);
  }
  // Each neighbour's centre is brought level with the working cylinder, so that the three rings
  // lie in one plane.
  const auto ring_of = [&](const Surface& surface) {
    return Ring{ProjectPointToLine(cylinder.location, surface.location, cylinder.axis),
                surface.radius};
  };
  return MoveToTouchRings({cylinder.location, cylinder.radius}, ring_of(b), ring_of(c),
                          cylinder.axis);
}

Relation PositionRelations::CylinderTangentToPlaneAndCylinder(const Surface& cylinder,
                                                              const Surface& plane,
                                                              const Surface& other) const {
  if (!AreParallel(cylinder.axis, other.axis)) return Pair(cylinder, plane);
  if (!From(16, 0) || !ArePerpendicular(cylinder.axis, plane.axis)) {
    return TouchPlaneAndOneInSection(cylinder, plane, other);
  }
  return MoveToTouchLineAndRing({cylinder.location, cylinder.radius},
                                plane.FootOnPlane(cylinder.location),
                                UnitCross(cylinder.axis, plane.axis), plane.axis,
                                {other.FootOnAxis(cylinder.location), other.radius}, other.axis);
}

Relation PositionRelations::TorusTangentToTori(const Surface& torus, const Surface& b,
                                               const Surface& c) const {
  // A different tube leaves only the pairwise relation with that torus. As b is tested first, c
  // then plays no part.
  if (!LengthsAgree(torus.minor_radius, b.minor_radius)) return TorusTorus(torus, b);
  if (!LengthsAgree(torus.minor_radius, c.minor_radius)) return TorusTorus(torus, c);
  if (From(16, 0) && AreParallel(torus.axis, b.axis) && AreParallel(b.axis, c.axis) &&
      PointOnPlane(c.location, b.location, b.axis)) {
    const auto [centre_b, centre_c] = LevelledCentres(b, c, torus.axis);
    return MoveToTouchRings({torus.location, std::abs(torus.radius)},
                            {centre_b, std::abs(b.radius)}, {centre_c, std::abs(c.radius)},
                            torus.axis);
  }
  // The second test starts from the torus as already moved to suit b, because BothRelations
  // applies its correction after the first.
  const Relation with_b = TorusTorus(torus, b);
  return BothOrEitherRelation(
      with_b, CylinderTangentToCylinders(CoreCylinder(torus, b.axis).Moved(with_b.frame),
                                         CoreCylinder(b, b.axis), CoreCylinder(c, b.axis)));
}

}  // namespace qmr
