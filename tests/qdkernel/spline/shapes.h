// Geometry for the spline tests, and independent measures of how well it was reproduced.
#pragma once

#include <functional>

#include "qdkernel/entry/entry.h"
#include "qdkernel/geom/curves/analytic_curves.h"
#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/bsurface.h"
#include "qdkernel/topol/geometry_entity.h"
#include "tests/support/inquiries.h"

namespace qk {

// In no special position.
Frame SkewFrame();

// Of degree 4, rational and unclamped, with a double knot, over [1, 4].
BCurveData WavyCurve();
// A periodic cubic on uneven knots, over [0, 5].
BCurveData RingCurve();
// Degree 1, with two right angles, over [0, 3].
BCurveData KinkedCurve();
// A rational patch over [0, 1] x [0, 2] with hills in it.
BSurfaceData WavySurface();

// A new orphan for the value.
Tag Adopt(const GeometryPtr& value);
inline Tag Adopt(const BCurveData& data) { return Adopt(std::make_shared<BCurve>(data)); }
inline Tag Adopt(const BSurfaceData& data) { return Adopt(std::make_shared<BSurface>(data)); }

inline const Curve& CurveOf(Tag curve) { return CurveEntity(curve).value(); }
inline const Surface& SurfaceOf(Tag surf) { return SurfaceEntity(surf).value(); }
inline const BCurveData& DataOf(Tag bcurve) { return CurveOf(bcurve).As<BCurve>()->data(); }

// The greatest distance between points of equal parameters.
double Drift(const Curve& a, const Curve& b, Interval part);
double Drift(const Surface& a, const Surface& b, const UvBox& part);

// The greatest distance from `part` of the source to all of `copy`, and back, sampled at
// `per_span` places on each span of either.
double Apart(const Curve& source, Interval part, const Curve& copy, int per_span = 80);
// The greatest distance from `copy` to the source, on a fine grid.
double Apart(const Surface& source, const Surface& copy);

}  // namespace qk
