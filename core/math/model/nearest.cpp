/*
 * Places points on curves and surfaces by two means: parametrising, which suits a point that lies
 * on the geometry, and the kernel's range inquiry, wrapped in Nearest, which finds the closest
 * point from anywhere. The parameter functions try the first and fall back on the second, while
 * the plain range functions use only the second. The projections at the end ask for the analytic
 * form of a line, plane or cone and compute the foot from it.
 */
#include "core/math/model/nearest.h"

#include <algorithm>
#include <cmath>

#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/geom.h"
#include "core/kernel/surf.h"
#include "core/math/geometry/quadric.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// The answer of a range inquiry; zeros when it fails.
struct Nearest : QKRangeResult {
  // A base is initialised before the members, so the result can already be written through `this`
  // when `code` is initialised by the call.
  Nearest(const Vector3& p, Tag geom) : code(ToQKApi::Geom::RangeVector(geom, p, this)) {}

  int code;
};

}  // namespace

int CurveParamOfPoint(Tag curve, const Vector3& p, double& t) {
  double distance = 0;
  return CurveParamNearPoint(curve, p, t, distance);
}

int CurveParamNearPoint(Tag curve, const Vector3& p, double& t, double& distance) {
  distance = 0;
  int code = ToQKApi::Curve::ParameteriseVector(curve, p, t);
  if (code == QK_ERROR_not_on_curve) code = GeomRangeToPoint(p, curve, t, distance);
  // A large distance instead of 0 keeps a caller that looks only at the distance from taking a
  // failure for a point on the curve.
  if (code != 0) distance = kModelSize;
  return code;
}

int CurveParamOrNearest(const Vector3& p, Tag curve, double& t, double& distance,
                        Vector3& nearest) {
  if (ToQKApi::Curve::ParameteriseVector(curve, p, t) == 0) {
    distance = 0;
    nearest = p;
    return 0;
  }
  const Nearest found(p, curve);
  t = found.parameters.u;
  distance = found.distance;
  nearest = found.position;
  return found.code;
}

int SurfParamOrNearest(const Vector3& p, Tag surf, Vector2& uv, double& distance) {
  Vector3 nearest;
  return SurfParamNearestPoint(p, surf, uv, nearest, distance);
}

int SurfParamNearestPoint(const Vector3& p, Tag surf, Vector2& uv, Vector3& nearest,
                          double& distance) {
  if (ToQKApi::Surf::ParameteriseVector(surf, p, uv) == 0) {
    distance = 0;
    nearest = p;
    return 0;
  }
  const Nearest found(p, surf);
  uv = found.parameters;
  distance = found.distance;
  nearest = found.position;
  return found.code;
}

int GeomRangeToPoint(const Vector3& p, Tag geom, double& t, double& distance) {
  const Nearest found(p, geom);
  t = found.parameters.u;
  distance = found.distance;
  return found.code;
}

int NearestPointOnGeom(const Vector3& p, Tag geom, Vector3& nearest) {
  const Nearest found(p, geom);
  nearest = found.position;
  return found.code;
}

// An empty span gives true. A geometry whose range inquiry fails counts as one that the point is
// not on, and the first such miss ends the search.
bool IsPointOnAllGeoms(const Vector3& p, std::span<const Tag> geoms) {
  return std::ranges::all_of(geoms, [&](Tag geom) {
    const Nearest found(p, geom);
    return found.code == 0 && found.distance <= kLinearResolution;
  });
}

bool ProjectPointToLineGeom(const Vector3& p, Tag line, Vector3& foot) {
  Vector3 location, direction;
  const bool asked = ToQKApi::AskLine(line, location, direction) == 0;
  foot = asked ? ProjectPointToLine(p, location, direction) : Vector3{};
  return asked;
}

bool ProjectPointToPlaneGeom(const Vector3& p, Tag plane, Vector3& foot) {
  Vector3 location, normal;
  const bool asked = ToQKApi::AskPlane(plane, location, normal) == 0;
  foot = asked ? ProjectPointToPlane(p, location, normal) : Vector3{};
  return asked;
}

bool ProjectPointToCone(const Vector3& p, Tag cone, Vector3& foot) {
  Vector3 location, axis;
  double radius = 0, half_angle = 0;
  if (ToQKApi::AskCone(cone, location, axis, radius, half_angle) != 0) {
    foot = {};
    return false;
  }
  // The apex lies behind the location by radius / tan(half_angle), where the radius has shrunk to
  // zero. A radius of 2 with a half angle of 45 degrees puts it 2 back along a unit axis.
  const Vector3 apex = location - axis * (radius * std::cos(half_angle) / std::sin(half_angle));
  return ClosestPointOnCone(p, apex, axis, half_angle, foot);
}

}  // namespace qmr
