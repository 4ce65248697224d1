// Points along edges, in the direction of the edge, and spheres that hold them. A tolerant edge is
// sampled on the curve of its first fin. After a false result the lists mean nothing.
#pragma once

#include <span>
#include <vector>

#include "core/algo/sampling/chord_sampling.h"

namespace qmr {

// At which vertices the points inside the tolerance ball give way to one on its surface.
enum class ClipEnds { kNone = 0, kStart = 1, kEnd = 2, kBoth = 3 };

// By SampleCurveByChordTolerance. The deviations are those of the polyline before it is clipped.
bool SampleEdgePoints(Tag edge, double tolerance, std::vector<Vector3>& points,
                      std::vector<double>* deviations = nullptr, bool thin = false,
                      ClipEnds clip = ClipEnds::kNone, int max_spans = kAnySpanCount);

// By SampleCurveUniform: n + 1 points, for n of at least 1.
bool SampleEdgeUniform(Tag edge, int n, std::vector<Vector3>& points,
                       double* max_deviation = nullptr,
                       std::vector<double>* span_deviations = nullptr);

// A sphere round n + 1 points of the edge, centred on their principal box. Zero on failure.
bool EdgeSampleSphere(Tag edge, Vector3& centre, double& radius, int n);

// A sphere round the edges and vertices of the faces, their precisions included. False, with the
// outputs untouched, for faces without edges.
bool FaceSetBoundingSphere(std::span<const Tag> faces, Vector3& centre, double& radius);

// Drops the points inside either ball, and adds those where the polyline crosses their surfaces.
// False, with nothing changed, when the balls touch.
bool ClipPolylineToVertexBalls(std::vector<Vector3>& points, const Vector3 centres[2],
                               const double radii[2]);

// The stretch of curve on which an edge is sampled: its own interval or, where a closed
// one has an empty interval, the whole curve.
bool FindEdgeCourse(Tag edge, DirectedCurve& course);

}  // namespace qmr
