// Smooth B-curves fitted to functions and to other curves. A fit always gives the best curve that
// it found: compare its deviation with the tolerance.
#pragma once

#include <functional>
#include <span>

#include "qdkernel/geom/basis/bspline_data.h"
#include "qdkernel/geom/curve.h"

namespace qk {

struct CurveFit {
  BCurveData data;
  double deviation = kInfinity;
};

struct FitGoal {
  double tolerance;
  int degree = 3;
  bool periodic = false;
  // How far the fit may run ahead of its source or lag behind it without that counting as error.
  double slip = 0;
};

// A polynomial spline with simple knots that follows `function` parameter for parameter, and meets
// it at both ends unless periodic. `probes` ascend from one end of the range to the other and
// include wherever the function has a corner or a small feature; the ends alone will do for a
// gentle one.
CurveFit FitFunction(const std::function<Vec3(double)>& function, std::span<const double> probes,
                     const FitGoal& goal);

// The same for `part` of a curve, which becomes the range. Kinks are rounded. The parameters are
// kept unless the curve's speed jumps or nearly vanishes. A 2-D curve gives a 2-D curve, and a
// whole period with a smooth seam a periodic one.
CurveFit FitSmoothCurve(const Curve& curve, Interval part, double tolerance, int degree = 3);

// A cubic of nearly constant speed, without the stationary points of the curve or those of its
// loops and spikes that are smaller than the tolerance.
CurveFit FitRegularCurve(const Curve& curve, Interval part, double tolerance);

}  // namespace qk
