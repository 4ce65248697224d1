// Points along a curve, spaced by its parameter. chord_sampling.h spaces them by its shape.
#pragma once

#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Without `refine`: n evenly spaced points, or the kernel's own polyline when n < 2.
// With it: the kernel's polyline with n more points in each of its spans or, where that makes fewer
// than `min_points`, that many equal spans. Points that cannot be evaluated are skipped; false,
// with an empty list, when fewer than a third are left.
bool SampleCurvePoints(Tag curve, const Interval& range, std::vector<Vector3>& points, int n,
                       bool refine = false, int min_points = 0);

// The n + 1 ends of n equal spans, and an estimate of how far the curve strays from the chord of
// each. False at the first point that cannot be evaluated; those before it stay.
bool SampleCurveUniform(Tag curve, const Interval& range, int n, std::vector<Vector3>& points,
                        double* max_deviation = nullptr,
                        std::vector<double>* span_deviations = nullptr);

// The points that can be evaluated, of n evenly spaced ones that include both ends. n is at
// least 2.
std::vector<Vector3> EvenlySpacedPoints(Tag curve, const Interval& range, int n);

// Replaces an empty range by that of the whole curve. False when that cannot be asked.
bool WidenIfEmpty(Tag curve, Interval& range);

// The points at the two ends of the range; the code is that of the first that fails.
int EvalCurveEnds(Tag curve, const Interval& range, Vector3& low, Vector3& high);

// A point of a curve, with its first derivative.
struct CurveSample {
  double t = 0;
  Vector3 point, derivative;
};

bool EvalSample(Tag curve, double t, CurveSample& sample);

// How far a curve may stray from the chord between two samples: as far as the inner control points
// of the cubic through them do. The width is that of the span in parameter.
double ChordDeviation(const CurveSample& start, const CurveSample& end, double width);

}  // namespace qmr
