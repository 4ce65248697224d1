// Whether two pieces of geometry agree, judged by points sampled on the first.
#pragma once

#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// A deviation that cannot be measured. It is above every tolerance, so it reads as a misfit.
inline constexpr double kDeviationUnknown = kModelSize;

// ---- The largest distance of a curve's samples. n, refine and min_points are SampleCurvePoints'.
// ----

double SampledDeviationFromGeom(Tag curve, const Interval& range, Tag geom, int n,
                                bool refine = false, int min_points = 0);

// From each of several geometries; 0 when there is none. The second passes over the curve itself.
double SampledDeviationFromList(Tag curve, const Interval& range, std::span<const Tag> geoms, int n,
                                bool refine = false);
double SampledDeviationFromOthers(Tag curve, const Interval& range, std::span<const Tag> geoms,
                                  int n, bool refine = false);

// Also gives the parameters on `geom` of the nearest point to each sample that has one.
double SampledDeviationWithDistances(Tag curve, const Interval& range, Tag geom, int n,
                                     bool refine = false,
                                     std::vector<Vector2>* nearest_params = nullptr);

// From `best`: of the candidates that stay nearer than `max_allowed`, the first of least mean
// distance. When none does, `best` is null and the deviation 0.
double SampledDeviationBestOfList(Tag curve, const Interval& range, std::span<const Tag> candidates,
                                  double max_allowed, Tag& best, int n, bool refine = false);

// From the surface of a face. A face without one leaves `deviation` alone. Returns a kernel code.
int CurveDeviationFromFace(Tag curve, const Interval& range, Tag face, int n, double& deviation);

// Of a fin's curve, with refined sampling, from the other surfaces at its edge. Returns a kernel
// code; the deviation is 0 when that is an error.
int FinDeviationFromOtherFaceSurfs(Tag fin, int n, double& deviation);

// ---- Tests that stop at the first point that is too far ----

// The whole curve; it may pass the tolerance by the linear resolution.
bool IsCurveWithinGeom(Tag curve, Tag geom, double tolerance);

// `other` may be the curve itself.
bool IsCurveWithinCurvePiece(Tag curve, const Interval& range, Tag other,
                             const Interval& other_range, double tolerance);

// ---- The largest distance of a grid on a surface: over `box`, or else the whole surface ----

double SurfaceGridDeviation(Tag surf, Tag geom, int nu, int nv, const UVBox* box = nullptr);

// (u, v) is where it is first attained, and is left alone on failure.
double SurfaceGridDeviationPeak(Tag surf, Tag geom, int nu, int nv, const UVBox* box, double& u,
                                double& v);

// The grid is as fine as the control net of `other`, or else of `surf`, where one has a net. With a
// centre, only the points farther from it than `min_distance` count.
double SurfaceToSurfaceDeviation(Tag surf, Tag other, int version, const UVBox* box = nullptr,
                                 const Vector3* centre = nullptr, double min_distance = 0);

}  // namespace qmr
