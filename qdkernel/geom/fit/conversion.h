// Converting any curve or surface to B-geometry: exactly where that meets the demands, else by a
// fit, whose deviation the caller compares with the tolerance.
#pragma once

#include <optional>

#include "qdkernel/geom/fit/curve_fit.h"
#include "qdkernel/geom/fit/surface_fit.h"
#include "qdkernel/geom/measure/continuity.h"

namespace qk {

struct ConversionDemands {
  double tolerance;
  std::array<int, 2> degrees{};  // by direction; 0 for any
  bool polynomial = false;
  std::optional<Continuity> continuity = std::nullopt;
  bool refit_splines = false;  // B-geometry is fitted anew even where it would do as it is
};

// The deviation is 0 exactly when no fit was needed.
CurveFit ConvertCurve(const Curve& curve, Interval part, const ConversionDemands& demands);
SurfaceFit ConvertSurface(const Surface& surface, const UvBox& part,
                          const ConversionDemands& demands);

}  // namespace qk
