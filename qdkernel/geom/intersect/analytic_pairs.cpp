/*
 * Answers where two analytic surfaces meet by trying a fixed list of special cases, the first that
 * fits giving the result. Where both share an axis or a straight direction, the problem shrinks to
 * two lines or circles in a plane, and each point found there is swept back into a circle or a
 * line. The remaining cases build ellipses, cone rulings or tube circles directly. A case returns
 * nullopt to pass the pair on, whereas an empty answer marked complete ends the search and says
 * that the surfaces miss each other. The order matters, since later cases divide by quantities
 * that earlier ones have shown not to vanish.
 */
#include "qdkernel/geom/intersect/analytic_pairs.h"

#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/intersect/meeting.h"
#include "qdkernel/geom/measure/coincidence.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"

namespace qk {
namespace {

// Directions this close are the same: over a few metres they part by less than the resolution.
constexpr double kSameDirection = 1e-9;
// Compares centres, axes and apexes; gaps between the surfaces themselves are judged by
// kOnSurface.
constexpr double kSamePlace = kLinearResolution / 2;

using Answer = std::optional<ClosedForm>;

// Opposite directions count as parallel too, so callers must settle the sign themselves. Both
// vectors must be of unit length for the bound to be an angle.
bool AreParallel(const Vec3& a, const Vec3& b) { return Norm(Cross(a, b)) <= kSameDirection; }
bool AreSquare(const Vec3& a, const Vec3& b) { return std::abs(Dot(a, b)) <= kSameDirection; }

// Callers add what they find to this; left as it is, it means that there is nothing to find.
ClosedForm Everything() { return {.complete = true}; }

Branch WholeCurve(const CurvePtr& curve, bool tangent) {
  return {curve, curve->interval(), tangent};
}

// ---- Pairs that reduce to two lines or circles in a plane ----

struct Profile {
  Vec2 origin;        // a point of the line, or the circle's centre
  // Must be a unit vector, because the meetings read dot and cross products with it as distances.
  Vec2 direction{};   // of the line
  double radius = 0;  // 0 for a line
};

// The tangent flag covers all the points together. Coincident profiles list no points.
struct ProfileMeetings {
  std::vector<Vec2> points;
  bool tangent = false;
  bool coincident = false;
};

ProfileMeetings MeetLines(const Profile& a, const Profile& b) {
  const double sine = Cross(a.direction, b.direction);
  // For parallel lines this is the distance between them; otherwise, divided by the sine, it is
  // the way to go along a. With a from (0, 0) along (1, 0) and b through (3, 1) along (0, 1), sine
  // is 1 and across is 3, giving (3, 0).
  const double across = Cross(b.origin - a.origin, b.direction);
  if (std::abs(sine) <= kSameDirection) return {.coincident = std::abs(across) <= kOnSurface};
  return {{a.origin + a.direction * (across / sine)}};
}

ProfileMeetings MeetLineAndCircle(const Profile& line, const Profile& circle) {
  const Vec2 foot = line.origin + line.direction * Dot(circle.origin - line.origin, line.direction);
  const double distance = Distance(foot, circle.origin);
  const double depth = circle.radius - distance;
  // Near tangency the answer is one point midway between the line and the circle, whether the line
  // falls just short or cuts slightly in, so the gap is shared by both.
  if (std::abs(depth) <= kOnSurface) {
    return {{foot + Normalised(foot - circle.origin) * (depth / 2)}, true};
  }
  if (depth < 0) return {};
  // The factored form of r² - d² keeps its precision when the two are nearly equal. Radius 5 and
  // distance 3 give the root of 2 * 8, a half chord of 4.
  const Vec2 half_chord = line.direction * std::sqrt(depth * (circle.radius + distance));
  return {{foot - half_chord, foot + half_chord}};
}

ProfileMeetings MeetCircles(const Profile& a, const Profile& b) {
  const double apart = Distance(a.origin, b.origin);
  // Concentric circles have no direction between their centres, so they must leave before the
  // division by apart.
  if (apart <= kSamePlace) return {.coincident = std::abs(a.radius - b.radius) <= kOnSurface};
  const Vec2 towards = (b.origin - a.origin) / apart;
  // Both circles cross the line of centres twice, at these places measured from a's centre. Where
  // one of a's agrees with one of b's, the circles touch, from outside or inside: radii 2 and 3 at
  // 5 apart agree at 2, and radii 5 and 2 at 3 apart agree at 5.
  for (const double on_a : {a.radius, -a.radius}) {
    for (const double on_b : {apart - b.radius, apart + b.radius}) {
      if (std::abs(on_a - on_b) <= kOnSurface) {
        return {{a.origin + towards * ((on_a + on_b) / 2)}, true};
      }
    }
  }
  // The signed distance from a's centre to the common chord. Radii 3 and 4 at 5 apart give (5 - 7
  // / 5) / 2 = 1.8, and then a half chord of 2.4.
  const double along = (apart + (a.radius - b.radius) * (a.radius + b.radius) / apart) / 2;
  // The chord would lie outside a: the circles are apart or one is inside the other.
  if (std::abs(along) >= a.radius) return {};
  const Vec2 foot = a.origin + towards * along;
  const Vec2 half_chord = LeftOf(towards) * std::sqrt((a.radius - along) * (a.radius + along));
  return {{foot - half_chord, foot + half_chord}};
}

ProfileMeetings Meet(const Profile& a, const Profile& b) {
  if (a.radius > 0) return b.radius > 0 ? MeetCircles(a, b) : MeetLineAndCircle(b, a);
  return b.radius > 0 ? MeetLineAndCircle(a, b) : MeetLines(a, b);
}

// The surface's (radius, height) profile, if it is one of revolution about the frame's axis. Only
// the half at positive radii belongs to the surface.
std::optional<Profile> MeridianAbout(const Frame& frame, const Surface& surface) {
  if (const Plane* plane = surface.As<Plane>()) {
    const Frame& own = plane->frame();
    if (!AreParallel(own.axis, frame.axis)) return std::nullopt;
    // Dividing by the product of the axes, about 1 or -1, corrects the sign for a plane that faces
    // the other way. At height 3 with an opposed normal, -3 / -1 is still 3.
    return Profile{{0, Dot(own.location - frame.location, own.axis) / Dot(frame.axis, own.axis)},
                   {1, 0}};
  }
  const Frame& own = AsRound(surface)->frame();
  const Vec3 centre = frame.ToLocal(own.location);
  // This test holds for every round surface, but a sphere is accepted before the axes are
  // compared, since any line through its centre serves it as an axis.
  if (Norm(InPlane(centre)) > kSamePlace) return std::nullopt;
  if (const Sphere* sphere = surface.As<Sphere>()) {
    return Profile{{0, centre.z}, {}, sphere->radius()};
  }
  if (!AreParallel(own.axis, frame.axis)) return std::nullopt;
  if (const Torus* torus = surface.As<Torus>()) {
    return Profile{{torus->major_radius(), centre.z}, {}, torus->minor_radius()};
  }
  if (const Cone* cone = surface.As<Cone>()) {
    // The profile gains the sine in radius for each cosine of height along the cone's own axis, so
    // the height runs backwards when that axis opposes the frame's.
    const double rise = std::copysign(std::cos(cone->half_angle()), Dot(own.axis, frame.axis));
    return Profile{{cone->radius(), centre.z}, {std::sin(cone->half_angle()), rise}};
  }
  return Profile{{surface.As<Cylinder>()->radius(), centre.z}, {0, 1}};
}

// The only axis about which both might be surfaces of revolution.
std::optional<Frame> SharedAxis(const Surface& a, const Surface& b) {
  // A round surface other than a sphere dictates the axis. Only a sphere with a plane or another
  // sphere leaves a choice, made below.
  for (const Surface* surface : {&a, &b}) {
    if (AsRound(*surface) && !surface->As<Sphere>()) return AsRound(*surface)->frame();
  }
  const Sphere* sphere = b.As<Sphere>();
  if (!sphere) return std::nullopt;
  const Vec3& centre = sphere->frame().location;
  if (const Plane* plane = a.As<Plane>()) {
    return Frame{centre, plane->frame().axis, plane->frame().ref};
  }
  const Vec3 apart = AsRound(a)->frame().location - centre;
  // Two spheres turn about the line through their centres; with one common centre there is no such
  // line and any axis will do.
  return Norm(apart) > 0 ? Frame::About(centre, Normalised(apart)) : sphere->frame();
}

Answer Coaxial(const Surface& a, const Surface& b) {
  const std::optional<Frame> frame = SharedAxis(a, b);
  if (!frame) return std::nullopt;
  const std::optional<Profile> on_a = MeridianAbout(*frame, a), on_b = MeridianAbout(*frame, b);
  if (!on_a || !on_b) return std::nullopt;

  const ProfileMeetings meetings = Meet(*on_a, *on_b);
  ClosedForm result = Everything();
  result.found.coincident = meetings.coincident;
  // A profile line or circle can also meet the other at negative radii, which are mirror images
  // and are dropped. A plane at height 3 across a sphere of radius 5 meets it at radii -4 and 4
  // and yields one circle. A radius of about 0 yields a single point on the axis.
  for (const auto [radius, height] : meetings.points) {
    const Frame plane{frame->ToWorld({0, 0, height}), frame->axis, frame->ref};
    if (radius > kOnSurface) {
      result.found.branches.push_back(
          WholeCurve(std::make_shared<Circle>(plane, radius), meetings.tangent));
    } else if (radius >= -kOnSurface) {
      result.found.points.push_back(plane.location);
    }
  }
  return result;
}

// The surface's section in the frame's plane, if it runs straight along the frame's axis.
std::optional<Profile> SectionAcross(const Frame& frame, const Surface& surface) {
  if (const Plane* plane = surface.As<Plane>()) {
    const Vec3& normal = plane->frame().axis;
    if (!AreSquare(normal, frame.axis)) return std::nullopt;
    // The plane's normal as seen in the section. It keeps its unit length because it is square to
    // the frame's axis, so scaling it by the plane's offset gives a point of the line.
    const Vec2 across{Dot(normal, frame.ref), Dot(normal, frame.y())};
    return Profile{across * Dot(plane->frame().location - frame.location, normal), LeftOf(across)};
  }
  const Cylinder* cylinder = surface.As<Cylinder>();
  if (!cylinder || !AreParallel(cylinder->frame().axis, frame.axis)) return std::nullopt;
  return Profile{InPlane(frame.ToLocal(cylinder->frame().location)), {}, cylinder->radius()};
}

// The only direction along which both might run straight.
std::optional<Frame> SharedRuling(const Surface& a, const Surface& b) {
  if (const Cylinder* cylinder = b.As<Cylinder>()) return cylinder->frame();
  // The pair comes sorted with planes first, so if b is a plane, a must be one as well; the next
  // line depends on that.
  if (!b.As<Plane>()) return std::nullopt;
  const Frame& plane = a.As<Plane>()->frame();
  const Vec3& normal = b.As<Plane>()->frame().axis;
  // Parallel planes have no line of meeting, and any direction within them will do for comparing
  // their offsets.
  if (AreParallel(plane.axis, normal)) return Frame{plane.location, plane.ref, plane.axis};
  // For nearly parallel planes the cross product is tiny and its rounding errors matter; the
  // rejection makes it square again to the plane's normal, which becomes the frame's ref.
  return Frame{plane.location, Normalised(Rejection(Cross(plane.axis, normal), plane.axis)),
               plane.axis};
}

Answer Extruded(const Surface& a, const Surface& b) {
  const std::optional<Frame> frame = SharedRuling(a, b);
  if (!frame) return std::nullopt;
  const std::optional<Profile> on_a = SectionAcross(*frame, a), on_b = SectionAcross(*frame, b);
  if (!on_a || !on_b) return std::nullopt;

  const ProfileMeetings meetings = Meet(*on_a, *on_b);
  ClosedForm result = Everything();
  result.found.coincident = meetings.coincident;
  for (const Vec2 point : meetings.points) {
    result.found.branches.push_back(WholeCurve(
        std::make_shared<Line>(frame->ToWorld(InSpace(point)), frame->axis), meetings.tangent));
  }
  return result;
}

// ---- Oblique sections ----

Branch SectionOfCylinder(const Cylinder& cylinder, const Vec3& point, const Vec3& normal) {
  const Frame& frame = cylinder.frame();
  // Must not be 0, nor may the normal lie along the axis, or the minor direction vanishes.
  // Extruded and Coaxial have answered those pairs before.
  const double cosine = Dot(normal, frame.axis);
  const Vec3 centre = frame.location + frame.axis * (Dot(point - frame.location, normal) / cosine);
  const Vec3 minor = Normalised(Cross(normal, frame.axis));
  const Frame plane{centre, normal, Normalised(Cross(minor, normal))};
  // Across the tilt the section keeps the cylinder's radius; along it, it is stretched by 1 /
  // cosine, so a normal 60 degrees from the axis doubles it.
  return WholeCurve(
      std::make_shared<Ellipse>(plane, cylinder.radius() / std::abs(cosine), cylinder.radius()),
      false);
}

Answer PlaneAndCylinder(const Surface& a, const Surface& b) {
  if (!a.As<Plane>() || !b.As<Cylinder>()) return std::nullopt;
  const Frame& plane = a.As<Plane>()->frame();
  ClosedForm result = Everything();
  result.found.branches = {SectionOfCylinder(*b.As<Cylinder>(), plane.location, plane.axis)};
  return result;
}

// Equal cylinders whose axes cross meet in the two planes that bisect the axes.
Answer MitredCylinders(const Surface& a, const Surface& b) {
  const Cylinder *first = a.As<Cylinder>(), *second = b.As<Cylinder>();
  if (!first || !second || std::abs(first->radius() - second->radius()) > kSamePlace) {
    return std::nullopt;
  }
  const Frame &p = first->frame(), &q = second->frame();
  const Vec3 normal = Cross(p.axis, q.axis);
  const Vec3 apart = q.location - p.location;
  // The distance between the two axes, which must cross. The normal is not zero here, as Extruded
  // has taken parallel cylinders.
  if (std::abs(Dot(apart, Normalised(normal))) > kSamePlace) return std::nullopt;
  const Vec3 crossing =
      p.location + p.axis * (Dot(Cross(apart, q.axis), normal) / NormSquared(normal));
  ClosedForm result = Everything();
  for (const Vec3& bisector : {p.axis + q.axis, p.axis - q.axis}) {
    result.found.branches.push_back(SectionOfCylinder(*first, crossing, Normalised(bisector)));
  }
  return result;
}

// The rulings of a cone that make the angle `angle` with the unit vector `direction`.
ClosedForm RulingsAtAngle(const Cone& cone, const Vec3& direction, double angle) {
  const Vec3& axis = cone.frame().axis;
  const double half_angle = cone.half_angle(), tilt = AngleBetween(axis, direction);
  // The turn of a ruling is counted from this side, so direction must not lie along the axis.
  const Vec3 towards = Normalised(Rejection(direction, axis));
  ClosedForm result = Everything();
  const auto add_ruling = [&](double turn, bool tangent) {
    const Vec3 radial = Frame{{}, axis, towards}.Radial(turn);
    const Vec3 ruling = axis * std::cos(half_angle) + radial * std::sin(half_angle);
    // The line starts at the apex and runs one way, because only one half of the double cone
    // belongs to the surface.
    result.found.branches.push_back(
        {std::make_shared<Line>(cone.apex(), ruling), {0, kUnboundedInterval.high}, tangent});
  };

  // The ruling turned towards the direction makes the smallest angle with it and the opposite one
  // the largest, folded back below a half turn: tilt 170 and half angle 30 degrees give 160, not
  // 200. At either extreme the two rulings merge into one tangent ruling.
  const double least = std::abs(tilt - half_angle);
  const double most = kPi - std::abs(kPi - tilt - half_angle);
  if (std::abs(angle - least) <= kSameDirection) {
    add_ruling(0, true);
  } else if (std::abs(angle - most) <= kSameDirection) {
    add_ruling(kPi, true);
  } else if (angle > least && angle < most) {
    // The spherical law of cosines solved for the turn. Tilt 90, half angle 45 and angle 60
    // degrees give a cosine of 0.707, hence rulings at 45 degrees to both sides.
    const double cosine = (std::cos(angle) - std::cos(half_angle) * std::cos(tilt)) /
                          (std::sin(half_angle) * std::sin(tilt));
    for (const double sign : {1, -1}) {
      add_ruling(sign * std::acos(std::clamp(cosine, -1.0, 1.0)), false);
    }
  } else {
    // The angle is out of reach of all the rulings, so only the apex is shared.
    result.found.points = {cone.apex()};
  }
  return result;
}

Answer PlaneAndCone(const Surface& a, const Surface& b) {
  const Cone* cone = b.As<Cone>();
  if (!a.As<Plane>() || !cone) return std::nullopt;
  const Frame& plane = a.As<Plane>()->frame();
  const Vec3& axis = cone->frame().axis;
  // With the normal facing the way the cone opens, a positive height means that the plane lies
  // ahead of the apex.
  const Vec3 normal = Dot(plane.axis, axis) > 0 ? plane.axis : -plane.axis;
  const double height = Dot(plane.location - cone->apex(), normal);
  // A ruling lies in a plane through the apex exactly when it is square to the normal.
  if (std::abs(height) <= kSamePlace) return RulingsAtAngle(*cone, normal, kHalfPi);

  const double half_angle = cone->half_angle(), tilt = AngleBetween(normal, axis);
  // Steeper planes give parabolas and hyperbolas, which are no class of ours.
  if (tilt + half_angle >= kHalfPi - kSameDirection) return std::nullopt;
  ClosedForm result = Everything();
  // Every ruling climbs along the normal at this tilt, so a plane behind the apex is not reached.
  if (height < 0) return result;

  // The major axis ends on the two rulings in the plane of the axis and the normal.
  const Vec3 major = Normalised(Rejection(axis, normal));
  // Distances along the major axis from the foot of the apex; near is negative when the half angle
  // exceeds the tilt. Height 1, tilt 15 and half angle 30 degrees give -0.268 and 1, so the centre
  // is at 0.366 and the major radius is 0.634.
  const double near = height * std::tan(tilt - half_angle);
  const double far = height * std::tan(tilt + half_angle);
  const Vec3 centre = cone->apex() + normal * height + major * ((near + far) / 2);
  const double minor_radius = height * std::sin(half_angle) /
                              std::sqrt(std::cos(tilt - half_angle) * std::cos(tilt + half_angle));
  const Frame frame{centre, normal, Normalised(Rejection(major, normal))};
  // For an almost circular section, rounding could leave the major radius below the minor one.
  const double major_radius = std::max((far - near) / 2, minor_radius);
  result.found.branches = {
      WholeCurve(std::make_shared<Ellipse>(frame, major_radius, minor_radius), false)};
  return result;
}

Answer ConesOfOneApex(const Surface& a, const Surface& b) {
  const Cone *first = a.As<Cone>(), *second = b.As<Cone>();
  if (!first || !second || Distance(first->apex(), second->apex()) > kSamePlace) {
    return std::nullopt;
  }
  // A ruling of the first cone is also on the second if it makes the second's half angle with the
  // second's axis.
  return RulingsAtAngle(*first, second->frame().axis, second->half_angle());
}

// ---- The circles of a torus's tube ----

// The circle of the tube in the direction `radial` from the axis.
Branch TubeCircle(const Torus& torus, const Vec3& radial, bool tangent) {
  const Frame& frame = torus.frame();
  // With these axes the circle starts at the point farthest out and turns towards the torus's
  // axis.
  const Frame plane{frame.location + radial * torus.major_radius(), Cross(radial, frame.axis),
                    radial};
  // If the tube does not close on itself, only the arc within its range is on the surface.
  const ParameterRange& round_tube = torus.range(kV);
  return {std::make_shared<Circle>(plane, torus.minor_radius()),
          round_tube.periodic ? kFullTurn : round_tube.interval, tangent};
}

Answer PlaneThroughTorusAxis(const Surface& a, const Surface& b) {
  const Torus* torus = b.As<Torus>();
  if (!a.As<Plane>() || !torus) return std::nullopt;
  const Frame &plane = a.As<Plane>()->frame(), &frame = torus->frame();
  if (!AreSquare(plane.axis, frame.axis) ||
      std::abs(plane.ToLocal(frame.location).z) > kSamePlace) {
    return std::nullopt;
  }
  // The direction in the plane that is square to the torus's axis; the plane cuts the tube on both
  // sides of it.
  const Vec3 radial = Normalised(Cross(plane.axis, frame.axis));
  ClosedForm result = Everything();
  result.found.branches = {TubeCircle(*torus, radial, false), TubeCircle(*torus, -radial, false)};
  return result;
}

// A vector along which, one way or the other, the surface might continue the tube of the torus.
Vec3 TowardsJoint(const Frame& torus, const RoundSurface& surface) {
  const Frame& own = surface.frame();
  const Vec3 apart = own.location - torus.location;
  // The perpendicular from the torus's centre to the cylinder's axis, which must touch the spine
  // at its foot.
  if (surface.As<Cylinder>()) return Rejection(apart, own.axis);
  if (surface.As<Sphere>() || AreParallel(own.axis, torus.axis)) return apart;
  // Two spines can only touch along the line in which their planes meet.
  return Rejection(own.axis, torus.axis);
}

Answer ContinuedTube(const Surface& a, const Surface& b) {
  const Torus* torus = b.As<Torus>();
  if (!AsRound(a) || a.As<Cone>() || !torus) return std::nullopt;
  const Frame& frame = torus->frame();
  const Vec3 radial = Normalised(Rejection(TowardsJoint(frame, *AsRound(a)), frame.axis));
  if (Norm(radial) == 0) return std::nullopt;
  // The vector fixes a line but not which end of it has the joint, so both are tried, and a circle
  // counts only if it lies on the other surface throughout its interval.
  for (const Vec3& side : {radial, -radial}) {
    const Branch circle = TubeCircle(*torus, side, true);
    if (!LiesOn(*circle.curve, circle.interval, a, kOnSurface)) continue;
    const Vec3 sample = circle.curve->Position(1);
    const Vec3 normal = FootOn(a, sample).normal;
    // The circle may be shared without the surfaces being smooth across it, so the flag is set
    // from the normals at a sample point. The one given to the trial circle above is not used.
    const bool tangent = Norm(Cross(normal, FootOn(b, sample).normal)) < kGrazingSine;
    // Only a tangent sphere makes the answer complete; otherwise the circle is reported without a
    // claim that it is all there is.
    return ClosedForm{{.branches = {TubeCircle(*torus, side, tangent)}},
                      tangent && a.As<Sphere>() != nullptr};
  }
  return std::nullopt;
}

}  // namespace

ClosedForm IntersectInClosedForm(const Surface& a, const Surface& b) {
  if (!IsAnalytic(a) || !IsAnalytic(b)) return {};
  // Each case takes the pair in the order plane, cylinder, cone, sphere, torus, and relies on the
  // earlier cases having been ruled out.
  if (a.kind() > b.kind()) return IntersectInClosedForm(b, a);
  // Pairs that no case accepts, such as cylinders of different radii whose axes are not parallel,
  // fall through to the default answer.
  for (const auto special_case :
       {Coaxial, Extruded, PlaneAndCylinder, MitredCylinders, PlaneAndCone, ConesOfOneApex,
        PlaneThroughTorusAxis, ContinuedTube}) {
    if (Answer answer = special_case(a, b)) return *std::move(answer);
  }
  return {};
}

}  // namespace qk
