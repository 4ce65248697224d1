/*
 * Finds the parameter nearest to the position with GeomRangeToPoint and evaluates the tangent
 * there, from the left unless `reversed`.
 */
#include "core/math/model/curve_tangent.h"

#include "core/kernel/curve.h"
#include "core/math/model/nearest.h"

namespace qmr {

void CurveTangentAtPoint(Tag curve, const Vector3& position, bool reversed, Vector3& tangent) {
  double t = 0, distance;
  if (GeomRangeToPoint(position, curve, t, distance)) t = 0;
  ToQKApi::Curve::EvalTangentHanded(curve, t, /*from_left=*/!reversed, tangent);
}

}  // namespace qmr
