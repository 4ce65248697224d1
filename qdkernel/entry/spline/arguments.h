// Arguments and results that the spline calls share.
#pragma once

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/curves/bcurve.h"
#include "qdkernel/geom/surfaces/bsurface.h"

namespace qk {

const BCurveData& BCurveArg(Tag bcurve);
const BSurfaceData& BSurfaceArg(Tag bsurf);

// A surface that has parameters to work with, which a mesh has not.
const Surface& SmoothSurfaceArg(Tag surf);

// kU or kV.
int UvDirectionArg(int token);

// Stricter than IntervalArg, as the part becomes a range: refuses one that is empty, leaves the
// range by more than rounding or exceeds its period.
Interval PartArg(const ParameterRange& range, Interval part);
UvBox PartArg(const Surface& surface, const UvBox& part);

// Refuses a negative one.
double ToleranceArg(double tolerance);

// New orphans.
CurveEntity CreateBCurve(BCurveData data);
SurfaceEntity CreateBSurface(BSurfaceData data);

}  // namespace qk
