// Whether edges keep their shape through a change of the surfaces round them.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// Polylines of each edge in its own direction, within a third of `max_precision`, with the
// deviation of each segment. An edge that cannot be sampled gives false and no entry, but the
// others are sampled all the same. From 30.0.0 no polyline has more than 200 spans.
bool SampleEdgesForComparison(std::span<const Tag> edges, double max_precision,
                              std::vector<std::vector<Vector3>>& points,
                              std::vector<std::vector<double>>& deviations, int version);

// The edges that no longer follow the polylines sampled before, within twice `max_precision` and
// the deviations of both samplings; that have changed their length by more than three quarters; or
// that the kernel has deleted although they were longer than 40 times `max_precision`. Returns
// true.
bool FindMovedEdges(std::span<const Tag> edges, const std::vector<std::vector<Vector3>>& points,
                    const std::vector<std::vector<double>>& deviations, double max_precision,
                    std::vector<Tag>& moved, int version);

}  // namespace qmr
