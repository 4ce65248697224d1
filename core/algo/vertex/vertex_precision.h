// Widening and tightening the ball of a vertex. Nothing is rolled back here.
#pragma once

#include "core/math/tag.h"

namespace qmr {

// RelaxVertexPrecision, or RecentreVertexPoint where there is too little geometry for that.
// `allow_set` is that of ToQKApi::Vertex::OptimisePrecision.
bool RepairVertexPrecision(Tag vertex, double tolerance, bool allow_set);

// Lets the ball grow halfway to the nearest neighbour and has the kernel shrink it again, if need
// be after merging very short edges. The second is the behaviour before 16.0.0.
bool RelaxVertexPrecision(Tag vertex, bool allow_set);
bool RelaxVertexPrecisionLegacy(Tag vertex, bool allow_set);

// Widens and moves the ball, to a radius of at most `maximum`, until it reaches a curve or surface.
// Very short edges that stand in the way are merged. A closed B-surface must be periodic.
bool EnsureVertexOnGeom(Tag vertex, Tag geom, double maximum);

// The greatest distance from its point to the curves and surfaces round it. Returns a kernel code.
int VertexGeometryDeviation(Tag vertex, double& deviation);

// Tells whether a vertex that the kernel's last repair changed has a precision above the tolerance,
// with `optimise` even after being tightened. Clears the repair report.
bool OptimiseVertexPrecisionsFromReport(double tolerance, bool& still_above, bool optimise);

// The kernel's optimiser, allowed the larger of the tolerance and the present precision. Returns 0,
// kVertexNotOptimised or a kernel code.
inline constexpr int kVertexNotOptimised = 1;
int OptimiseVertex(Tag vertex, double tolerance);

// The bare kernel call, without a limit for a tolerance of 0. The same codes; `achieved` is the
// precision that the kernel reports.
int RunVertexOptimiser(Tag vertex, double tolerance, double& achieved);

}  // namespace qmr
