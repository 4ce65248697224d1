// Small questions about edges and fins of the model. An int result is 0, the kernel's code, or
// kFailed where the edge does not suit. Outputs are cleared first.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// 0 when the kernel cannot say.
double EdgePrecision(Tag edge);

// Has the kernel find an exact curve again for an edge of one face, by making the edge tolerant and
// resetting it. An exception that is not the application's gives -2.
int ResetOpenEdgePrecision(Tag edge);

// The edge's curve or, for a tolerant edge, its first fin's. False only when it has no fin either.
bool AskEdgeCurveOrFinCurve(Tag edge, Tag& curve);

// The fin's curve or, on an exact edge, the edge's. Returns true.
bool AskFinCurveOrEdgeCurve(Tag fin, Tag& curve);

// The start and the end of the fin.
bool AskFinEdgeVertices(Tag fin, Tag vertices[2]);

// The surfaces of the edge's one or two faces; the second is null when there is one.
int AskEdgeFaceSurfs(Tag edge, Tag& surf_1, Tag& surf_2);

// The point of the edge's curve at a fraction of its interval, counted from the edge's start.
bool PointAtEdgeFraction(Tag edge, double fraction, Vector3& point);

inline constexpr double kLengthUnknown = -1;

// The length of the edge's curve, measured only while the length that the edge's wrapper holds
// is negative, and then stored there. A curve that has collapsed has length 0.
bool EdgeWrapperLength(Tag edge, double& held_length, double& length);

// The parameters of a curve nearest to the edge's vertices, ascending, whichever way round a
// periodic curve the edge runs. A ring edge takes the whole curve.
int EdgeIntervalByVertices(Tag edge, Tag curve, Interval& interval);

// The same with care: on a periodic curve it is the side that holds the middle of the edge, and may
// cross the seam. A closed edge, or ends that coincide on the curve, take the whole curve.
// `end_distances` are those of the start and end vertex from it. 1 when a vertex cannot be placed.
int EdgeIntervalOnCurve(Tag curve, Tag edge, Interval& interval, double end_distances[2]);

// The mean of the natural normals of the face's surface at six points along an exact edge.
int EdgeMeanSurfaceNormal(Tag edge, Tag face, Vector3& normal);

// The largest distance from the face's surface of eleven points along the curve, ends included.
int MaxCurveSurfaceDeviation(Tag curve, const Interval& interval, Tag face, double& max_distance);

// A surface through an edge of one face that stands across that face. It is the plane of a circle
// or an ellipse if that will do, held by the face's body, or else the edge's curve swept.
int MakeWallSurfaceAtEdge(Tag edge, Tag& surf);

}  // namespace qmr
