// Points along fins and loops, in the direction of the fins. After a false result the list means
// nothing.
#pragma once

#include <span>
#include <vector>

#include "core/algo/sampling/chord_sampling.h"

namespace qmr {

// One polyline within the tolerance of the whole loop; a loop that is one vertex gives its position
// twice. Pass an empty list. `trim_at_vertices` leaves out what lies in the balls of tolerant
// vertices. The last two are those of SampleCurveChainByChordTolerance, and count from 30.0.0.
bool SampleLoopPolyline(Tag loop, double tolerance, std::vector<Vector3>& points, int version,
                        bool trim_at_vertices = false, int max_spans = kAnySpanCount,
                        bool equalize = false);

// By SampleCurveByChordTolerance. `clip` cuts the polyline at the balls of the fin's vertices.
bool SampleFinPoints(Tag fin, double tolerance, std::vector<Vector3>& points, bool clip = false,
                     double max_chord = kAnyChordLength, double* max_deviation = nullptr,
                     int max_spans = kAnySpanCount);

// n + 1 points of each fin in turn, cut at the balls of its vertices.
bool SampleFinsUniform(std::span<const Tag> fins, int n, std::vector<Vector3>& points);

// A parameter a little beyond where the curve leaves the ball of the vertex at t, going up from a
// low end or down from a high one. An exact vertex gives t. False when the tangent misses the ball.
bool TrimParamAtVertexBall(Tag curve, double t, const Vector3& centre, double radius, bool from_low,
                           double& trimmed);

}  // namespace qmr
