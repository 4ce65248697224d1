// A face as a surface and trimming curves, with no topology.
#pragma once

#include <vector>

#include "qdkernel/geom/curves/sp_curve.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct TrimCurve {
  SpCurvePtr curve;  // a new value, with the face on its left about the surface's natural normal
  Interval interval;
  int loop;  // counts the loops that have curves
  Fin fin;
  Interval source;  // the part of the fin's geometry that it follows
};

// The boundary of the face, loop by loop, on `surface`, which is a copy of its own. Curves that
// have to be fitted are within `tolerance` of the edges' projections. Refuses a fin without
// geometry.
std::vector<TrimCurve> TrimCurvesOf(Face face, const SurfacePtr& surface, double tolerance);

}  // namespace qk
