// The curves that describe an edge, and the edges next to it.
#pragma once

#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// The curve of the edge or else of its first fin, null when neither has one, and whether it runs
// with the edge. Returns a kernel code.
int AskEdgeCurveAndSense(Tag edge, Tag& curve, bool& same_sense);

// Appends the edge's curve or, without one, those of its fins; then, if asked, a nominal curve that
// is another. Returns a kernel code.
int CollectEdgeCurvesWithIntervals(Tag edge, bool include_nominal, std::vector<Tag>& curves,
                                   std::vector<Interval>& intervals);

// Fills three parallel lists. A fin without a curve is left out, or kept with a null curve and an
// interval of zeros. False when the fins cannot be asked.
bool CollectFinCurvesWithIntervals(Tag edge, std::vector<Tag>& fins, std::vector<Tag>& curves,
                                   std::vector<Interval>& intervals, bool keep_fins_without_curve);

// Appends, once each, the other edges at its vertices. Returns a kernel code.
int CollectNeighbourEdges(Tag edge, std::vector<Tag>& edges);

// False unless the edge has two vertices that are not the same.
bool AskDistinctVertices(Tag edge, Tag& start, Tag& end);

// The fins of the edge; of two, the positive one first. Returns a kernel code.
int AskFinsPositiveFirst(Tag edge, std::vector<Tag>& fins);

}  // namespace qmr
