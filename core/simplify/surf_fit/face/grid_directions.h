// What the parameter lines of a sampled grid give away: circles about one axis, or parallel
// rulings. Both families of lines are tried, and the one whose lines agree better is believed.
#pragma once

#include <optional>
#include <span>

#include "core/simplify/surf_fit/face/sample_record.h"

namespace qmr {

// The grids have the options' size.
std::optional<RotationAxis> EstimateAxisFromGridCircles(const SurfFitOptions& options,
                                                        std::span<const Vector3> grid);
std::optional<Vector3> EstimateExtrusionDirection(const SurfFitOptions& options,
                                                  std::span<const Vector3> grid);

// Gives the record the axis of its spun surface, or else that of its fine grid, if it has one. It
// looks only once, and returns false only that once: the record's `axis` is what tells.
bool EnsureAxisEstimate(const SurfFitOptions& options, SurfSampleRecord& record);

// Every other line of the fine grid that runs across the circles about the record's axis.
std::vector<GridLine> MeridiansOf(const SurfFitOptions& options, const SurfSampleRecord& record);

}  // namespace qmr
