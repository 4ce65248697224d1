// Where a point lies on, or nearest to, kernel geometry. An int result is the kernel's code, and
// outputs are zeroed first. The functions that ask for a parameter first try the point as one that
// lies on the geometry; it is then at distance 0, and is its own nearest point.
#pragma once

#include <span>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// These two look for the nearest point only when the point is off the curve, and give up on any
// other failure. The distance is then kModelSize.
int CurveParamOfPoint(Tag curve, const Vector3& p, double& t);
int CurveParamNearPoint(Tag curve, const Vector3& p, double& t, double& distance);

// These look for it after any failure.
int CurveParamOrNearest(const Vector3& p, Tag curve, double& t, double& distance, Vector3& nearest);
int SurfParamOrNearest(const Vector3& p, Tag surf, Vector2& uv, double& distance);
int SurfParamNearestPoint(const Vector3& p, Tag surf, Vector2& uv, Vector3& nearest,
                          double& distance);

// These go straight for the nearest point. On a surface `t` is its u.
int GeomRangeToPoint(const Vector3& p, Tag geom, double& t, double& distance);
int NearestPointOnGeom(const Vector3& p, Tag geom, Vector3& nearest);

// Within the linear resolution.
bool IsPointOnAllGeoms(const Vector3& p, std::span<const Tag> geoms);

// In closed form. False for geometry of another class, and for a point on the axis inside a cone.
bool ProjectPointToLineGeom(const Vector3& p, Tag line, Vector3& foot);
bool ProjectPointToPlaneGeom(const Vector3& p, Tag plane, Vector3& foot);
bool ProjectPointToCone(const Vector3& p, Tag cone, Vector3& foot);

}  // namespace qmr
