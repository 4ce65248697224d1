// Edges. conventions.h says what all wrappers do alike.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/interval.h"

namespace qmr::ToQKApi::Edge {

int AskFaces(Tag edge, std::vector<Tag>& faces);

// The first of the two vertices that is not `vertex`; null on a ring, or an edge closed at
// `vertex`.
int AskOtherVertex(Tag edge, Tag vertex, Tag& other);

int AskPrecision(Tag edge, double& precision);

// Whether the edge is laminar: it has one fin.
int HasTypeToken(Tag edge, bool& is_laminar);

// Whether the edge is open: it has two distinct vertices. True on failure.
int HasFirstTypeToken3650(Tag edge, bool& is_open);

// The curve of the edge or, when it has none, that of its first fin.
int AskCurveOrFinCurve(Tag edge, Tag& curve);

int CountFaces(Tag edge, int& count);
int AskFins(Tag edge, std::vector<Tag>& fins);

// The start and the end; both are null on a ring.
int AskVertices(Tag edge, Tag vertices[2]);
int AskVertexPair(Tag edge, Tag& start, Tag& end);

// Null on a tolerant edge.
int AskCurve(Tag edge, Tag& curve);

// On a tolerant edge, the curve is that of its first fin. `same_sense` is not preset.
int AskCurveAndInterval(Tag edge, Tag& curve, Interval& interval);
int AskCurveIntervalAndSense(Tag edge, Tag& curve, Interval& interval, bool& same_sense);

// Splits the edge at a point on it, which becomes that of the new vertex.
int ImprintPointSplit(Tag edge, Tag point, Tag& new_vertex, Tag& new_edge);

// Makes the edge tolerant. With `smooth_curves` those of its fins get continuous curvature.
int SetPrecision(Tag edge, double precision, bool smooth_curves);

// Makes the edge exact; kFailed when the kernel finds no curve for it.
int ResetPrecision(Tag edge);

// The greatest distance between two edges where they run alongside; kModelSize on failure. The two
// lengths are those of that stretch on each edge, and the four flags tell which of their starts and
// ends it reaches.
int FindDeviation(Tag edge_1, Tag edge_2, double& deviation, bool check_overlap, double ratio_tolerance,
                  double* overlap_lengths = nullptr, bool* reaches_ends = nullptr);

}  // namespace qmr::ToQKApi::Edge
