// Smooth surfaces through networks of curves, over the unit square.
#pragma once

#include <optional>
#include <span>

#include "qdkernel/geom/fit/surface_fit.h"

namespace qk {

// The surface through `sections` in order, with u along them and v across; the first and the last
// may be a point. Each rail passes within `reach` of the starts, or of the ends, of all sections,
// and that side follows it. Nothing for other rails, and for sections that coincide.
std::optional<SurfaceFit> FitSkin(std::span<const BCurveData> sections,
                                  std::span<const BCurveData> rails, double reach,
                                  double tolerance);

// The Coons patch inside four curves that follow each other counter-clockwise round it.
SurfaceFit FitCoonsPatch(const std::array<BCurveData, 4>& sides, double tolerance);

}  // namespace qk
