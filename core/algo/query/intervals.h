// Where an edge or a fin lies on a curve, which need not be its own yet. On a periodic curve an
// interval may pass the end of the curve's range by up to a period. An int result is 0 or the
// kernel's code.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Between the edge's vertices; on a periodic curve, the way round that holds the edge's middle.
int FindEdgeIntervalOnCurve(Tag edge, Tag curve, Interval& range);

// From the fin's start to its end. Where those descend it crosses the seam, if the fin runs with a
// periodic curve of its own, and is otherwise turned round.
int FinIntervalOnCurve(Tag fin, Tag curve, Interval& range);

// The same for a curve that is to run with the fin. False when it cannot: the ends do not ascend,
// or the fin is a ring, and the curve is not periodic.
bool FinCurveIntervalFromVertices(Tag fin, Tag curve, Interval& range);

// The fin's own interval on a tolerant edge, and otherwise the edge's.
bool FindFinOrEdgeInterval(Tag fin, Interval& range);

// The curve does not lead from the first place to the second.
inline constexpr int kNoIntervalBetween = 62;

// From one place forwards to another. Places that coincide give a whole turn of a periodic curve,
// or the whole of a curve that is closed there. Two null vertices give the whole curve.
int CurveIntervalBetweenPositions(Tag curve, const Vector3& from, const Vector3& to,
                                  Interval& range);
int CurveIntervalBetweenVertices(Tag curve, Tag from, Tag to, Interval& range);

// From the fin's start to its end or, unless `forward`, from its end to its start.
int FinVertexIntervalOnCurve(Tag fin, Tag curve, bool forward, Interval& range);

// The edge's curve, or the nominal curve of a tolerant edge, between the edge's vertices. True,
// with a null curve, when it has none.
bool EdgeCurveIntervalFromVertices(Tag edge, Tag& curve, Interval& range, bool& same_sense,
                                   bool& periodic);

}  // namespace qmr
