/*
 * Judges whether two analytic surfaces meet in curves of simple form, projects a stretch of a line
 * onto a cylinder, and swaps a surface for its transformed image. The test goes from edge to faces
 * to surfaces, reduces each surface to a Placed and looks the pair up in one switch. It weighs
 * form and position only: true does not say that the surfaces reach each other, and a plane and a
 * sphere pass at any distance. No state is kept between calls.
 */
#include "core/solver/geometry/simple_intersection.h"

#include <cmath>

#include "core/frame/errors.h"
#include "core/frame/version.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/circle.h"
#include "core/math/geometry/linear.h"
#include "core/solver/relations/analytic_surface.h"
#include "qk/curve_forms.h"
#include "qk/derived_geom.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// How far from square to its axis a plane must cut a cylinder or cone for the ellipse to be
// computed reliably.
constexpr double kEllipseMargin = 0.002;
constexpr double kHelixTolerance = 1e-8;
constexpr double kOlderHelixTolerance = 5e-9;

// A surface as the intersection test sees it, in the order in which pairs are looked up.
struct Placed {
  // The order carries meaning: IsSimplePair sorts a pair by it, so only keys with the lower type
  // first have a case, and kOther must stay last because PairKey uses it as the number base.
  // Cylinder and cone give 1 * 5 + 3 = 8.
  enum Type { kPlane, kCylinder, kSphere, kCone, kTorus, kOther };
  Type type = kOther;
  Vector3 point, direction;
  double radius = 0, minor_radius = 0, half_angle = 0;
};

Placed Place(const AnalyticSurface& s) {
  Placed placed{Placed::kOther, s.location, s.axis, s.radius, s.minor_radius, s.half_angle};
  switch (s.kind) {
    case QK_CLASS_plane:
      placed.type = Placed::kPlane;
      break;
    case QK_CLASS_cyl:
      placed.type = Placed::kCylinder;
      break;
    case QK_CLASS_sphere:
      placed.type = Placed::kSphere;
      break;
    case QK_CLASS_cone:
      placed.type = Placed::kCone;
      // A cone is placed by its apex, so the cone cases test points and lines against the apex and
      // not against the surface's own location.
      placed.point = s.apex();
      placed.radius = 0;
      break;
    case QK_CLASS_torus:
      placed.type = Placed::kTorus;
      break;
    default:
      break;
  }
  return placed;
}

constexpr int PairKey(Placed::Type a, Placed::Type b) { return a * Placed::kOther + b; }

bool AxesMeet(const Placed& a, const Placed& b) {
  Vector3 point;
  bool parallel = false;
  return LineLineIntersect(a.point, a.direction, b.point, b.direction, point, parallel);
}

bool Agree(double a, double b) { return std::abs(a - b) < kLinearResolution; }

bool IsSimplePair(int version, const Placed& s1, const Placed& s2) {
  if (s1.type > s2.type) return IsSimplePair(version, s2, s1);
  const Vector3 &p1 = s1.point, &p2 = s2.point, &d1 = s1.direction, &d2 = s2.direction;
  // Opposite senses count as parallel. Neither flag means anything for a sphere, and no case with
  // a sphere reads them.
  const bool par = VectorLengthSquared(VectorCross(d1, d2)) < kLinearResolutionSquared;
  const bool perp = std::abs(VectorDot(d1, d2)) < kAngularResolution;
  switch (PairKey(s1.type, s2.type)) {
    case PairKey(Placed::kPlane, Placed::kPlane):
      return !par || !PointOnPlane(p2, p1, d1);
    case PairKey(Placed::kPlane, Placed::kCylinder):
      // Circle, lines or ellipse. For an ellipse the angle between normal and axis must be at
      // least 0.002 off a right angle: 1.5700 is only 0.0008 off and fails, 1.5600 passes.
      return par || perp || std::abs(VectorAngle(d1, d2) - kHalfPi) >= kEllipseMargin;
    case PairKey(Placed::kPlane, Placed::kSphere):
      return true;
    case PairKey(Placed::kPlane, Placed::kCone): {
      if (par || PointOnPlane(p2, p1, d1)) return true;
      if (perp || !VersionAtLeast(version, Release(16, 0))) return false;
      const Vector3 normal = VectorDot(d1, d2) < 0 ? -d1 : d1;
      // The plane's angle to the axis must exceed the half angle, or the curve is open. With a
      // half angle of 30 degrees, a normal tilted 20 from the axis leaves 90 - 20 - 30 = 40 and
      // passes; tilted 65 it gives -5, a hyperbola, and fails.
      return kHalfPi - VectorAngle(normal, d2) - s2.half_angle > kEllipseMargin;
    }
    case PairKey(Placed::kPlane, Placed::kTorus):
      return par || (perp && PointOnPlane(p2, p1, d1));
    case PairKey(Placed::kCylinder, Placed::kCylinder):
      return par ? !PointOnLine(p2, p1, d1) : AxesMeet(s1, s2) && Agree(s1.radius, s2.radius);
    case PairKey(Placed::kCylinder, Placed::kSphere):
      return PointOnLine(p2, p1, d1);
    case PairKey(Placed::kCylinder, Placed::kCone):
    case PairKey(Placed::kCone, Placed::kTorus):
      return par && AxesMeet(s1, s2);
    case PairKey(Placed::kCylinder, Placed::kTorus): {
      if (par) return AxesMeet(s1, s2);
      // Off the coaxial case, the cylinder must fit the tube: same radius, with its axis touching
      // the torus's core circle in the plane of that circle. For radius 10 and tube 2 this is a
      // cylinder of radius 2 whose axis runs 10 from the centre.
      if (!perp || !Agree(s1.radius, s2.minor_radius)) return false;
      Vector3 on_cylinder, on_torus;
      bool parallel = false;
      const double gap = LineLineClosestPoints(p1, d1, p2, d2, on_cylinder, on_torus, parallel);
      return Agree(gap, s2.radius) && VectorLengthSquared(on_torus - p2) < kLinearResolutionSquared;
    }
    case PairKey(Placed::kSphere, Placed::kSphere):
      return VectorLengthSquared(p1 - p2) >= kLinearResolutionSquared;
    case PairKey(Placed::kSphere, Placed::kCone):
      return PointOnLine(p1, p2, d2);
    case PairKey(Placed::kSphere, Placed::kTorus):
      return PointOnLine(p1, p2, d2) ||
             (Agree(s1.radius, s2.minor_radius) && PointOnPlane(p1, p2, d2) &&
              Agree(VectorDistance(p1, p2), s2.radius));
    case PairKey(Placed::kCone, Placed::kCone): {
      const bool same_apex = VectorLengthSquared(p1 - p2) < kLinearResolutionSquared;
      return par ? !same_apex && PointOnLine(p1, p2, d2) : same_apex;
    }
    case PairKey(Placed::kTorus, Placed::kTorus): {
      const bool tube_agrees = Agree(s1.minor_radius, s2.minor_radius);
      const bool meet = AxesMeet(s1, s2);
      if (par && meet) {
        // Coaxial tori meet in circles unless they are one torus.
        return !(VectorLengthSquared(p1 - p2) < kLinearResolutionSquared &&
                 Agree(s1.radius, s2.radius) && tube_agrees);
      }
      if (!tube_agrees || !(par || meet)) return false;
      // The nearest point of the first core circle must lie one second radius from the second
      // centre. With radii 10 and 4 on parallel axes in one plane and centres 14 apart, that point
      // is 4 away, which agrees.
      Vector3 on_core;
      return ClosestPointOnCircle(p2, p1, d1, s1.radius, on_core) &&
             Agree(VectorDistance(on_core, p2), s2.radius);
    }
    default:
      return false;
  }
}

// The point of a surface nearest `p`, and the surface's normal there.
int NearestWithNormal(Tag surface, const Vector3& p, Vector3& point, Vector3& normal) {
  QKRangeResult nearest;
  if (const int error = ToQKApi::Geom::RangeVector(surface, p, &nearest)) return error;
  return ToQKApi::Surf::EvalWithNormalAt(surface, nearest.parameters.u, nearest.parameters.v, point,
                                         normal);
}

int MakeHelix(const Vector3& start, const Vector3& axis_point, const Vector3& axis, double turn,
              double rise, int version, Tag& curve) {
  Tag point = kNullTag;
  if (const int error = ToQKApi::CreatePoint(start, point)) return error;
  const QK_AXIS_t helix_axis{axis_point, axis};
  const QK_INTERVAL_t range{0, std::abs(turn) * 0.5 * kPi};
  const double tolerance =
      VersionAtLeast(version, Release(34, 0, 4)) ? kHelixTolerance : kOlderHelixTolerance;
  QK_INTERVAL_t interval{};
  // The pitch is the rise for a full turn: a rise of 3 over a quarter turn gives 12. It divides by
  // `turn`, so the caller must not pass zero.
  const int error = QK_POINT_make_helical_curve(
      point, &helix_axis, turn <= 0 ? QK_hand_left : QK_hand_right, range,
      std::abs(rise / turn) * 2 * kPi, 0.0, tolerance, &curve, &interval);
  ToQKApi::DeleteEntity(point);
  return error;
}

}  // namespace

bool HasSimpleAnalyticIntersection(int version, Tag edge) {
  Tag faces[2] = {kNullTag, kNullTag}, surfaces[2] = {kNullTag, kNullTag};
  // False covers failure too: an edge without two different faces, or a surface that cannot be
  // read, is reported as not simple.
  if (ToQKApi::Edge::AskFacePair(edge, faces[0], faces[1]) != 0 || faces[0] == faces[1])
    return false;
  for (int side = 0; side < 2; ++side) {
    if (ToQKApi::Face::AskSurf(faces[side], surfaces[side]) != 0) return false;
  }
  if (surfaces[0] == surfaces[1]) return false;
  const std::optional<AnalyticSurface> first = AnalyticSurface::Ask(surfaces[0]),
                                       second = AnalyticSurface::Ask(surfaces[1]);
  return first && second && MeetSimply(version, *first, *second);
}

bool MeetSimply(int version, const AnalyticSurface& a, const AnalyticSurface& b) {
  const Placed first = Place(a), second = Place(b);
  return first.type != Placed::kOther && second.type != Placed::kOther &&
         IsSimplePair(version, first, second);
}

int ProjectLineOnCylinder(Tag cylinder, Tag line, const double interval[2], int version,
                          std::vector<Tag>& curves) {
  QK_CLASS_t surface_class = QK_CLASS_null, curve_class = QK_CLASS_null;
  if (ToQKApi::AskClass(cylinder, surface_class) != 0 ||
      ToQKApi::AskClass(line, curve_class) != 0 || surface_class != QK_CLASS_cyl ||
      curve_class != QK_CLASS_line) {
    return kNotLineOnCylinder;
  }
  Vector3 location, cylinder_axis, line_point, line_direction;
  double radius = 0;
  if (const int error = ToQKApi::AskCylinder(cylinder, location, cylinder_axis, radius))
    return error;
  if (const int error = ToQKApi::AskLine(line, line_point, line_direction)) return error;
  Vector3 ends[2], points[2], normals[2];
  for (int end = 0; end < 2; ++end) {
    if (const int error = ToQKApi::Curve::Eval(line, interval[end], ends[end])) return error;
  }
  for (int end = 0; end < 2; ++end) {
    if (const int error = NearestWithNormal(cylinder, ends[end], points[end], normals[end]))
      return error;
  }
  // The axis is turned so that the rise is not negative, and the sign of the turn is then taken
  // about the turned axis. A rise of -3 along +z becomes 3 along -z, and the hand of the helix
  // stays the same.
  Vector3 axis = cylinder_axis;
  double rise = VectorDot(points[1] - points[0], axis);
  if (rise < 0) {
    axis = -axis;
    rise = -rise;
  }
  const Vector3 normal_cross = VectorCross(normals[0], normals[1]);
  const double sine = VectorLength(normal_cross), cosine = VectorDot(normals[0], normals[1]);
  // The sine is a length, so atan2 gives 0 to pi, the shorter way round, and the sign comes from
  // the axis afterwards. When both values vanish the normals give no angle, and this counts as no
  // turn.
  double turn = sine < kLinearResolutionSquared && std::abs(cosine) < kLinearResolutionSquared
                    ? 0
                    : std::atan2(sine, cosine);
  if (VectorDot(normal_cross, axis) < 0) turn = -turn;

  const bool turns = std::abs(turn) > kAngularResolution, rises = rise > kLinearResolution;
  Tag curve = kNullTag;
  int error = 0;
  if (turns && rises) {
    error = MakeHelix(points[0], location, axis, turn, rise, version, curve);
  } else if (rises) {
    error = ToQKApi::CreateLine(points[0], VectorUnit(points[1] - points[0]), curve);
  } else {
    if (!turns || VectorLengthSquared(points[1] - points[0]) <= kLinearResolutionSquared)
      return kNoCurveBetweenEnds;
    DebugTrace(3, "project_line_on_cyl:create line....");
    // Makes the whole circle, not the arc between the ends. Its centre lies one radius back from
    // the first point along the outward normal.
    error = ToQKApi::CreateCircle(points[0] - normals[0] * radius, axis, normals[0], radius, curve);
  }
  if (error == 0) curves.push_back(curve);
  return error;
}

int ReplaceSurfaceByTransformed(Tag& surface, const SurfaceFrame& frame) {
  Tag image = kNullTag;
  // The image is made first, so a failure leaves the caller's surface as it was. After success,
  // copies of the old tag held elsewhere no longer stand for a surface.
  if (!CreateAnalyticSurface(frame, surface, image)) return kNoSurfaceImage;
  ToQKApi::DeleteEntity(surface);
  surface = image;
  return 0;
}

}  // namespace qmr
