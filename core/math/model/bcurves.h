// Simple B-curves, and B-curves moved between the parameter plane and space. Each function gives
// null when it fails.
#pragma once

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// A new curve without z, or with z = 0. One that has that dimension already is returned itself.
Tag MakeBCurve2DFromBCurve(Tag bcurve);
Tag MakeBCurve3DFromBCurve2D(Tag bcurve);

// The straight segment, of degree 1 over [0, 1].
Tag MakeLineBCurve2D(double u0, double v0, double u1, double v1);
inline Tag MakeLineBCurve2D(const Vector2& start, const Vector2& end) {
  return MakeLineBCurve2D(start.u, start.v, end.u, end.v);
}
Tag MakeLineBCurve(const Vector3& start, const Vector3& end);

}  // namespace qmr
