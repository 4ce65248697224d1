// Whether every point of a face lies within a tolerance of its boundary.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

inline constexpr int kNarrownessUndecided = 8600;
inline constexpr int kFaceNarrow = 8602;
inline constexpr int kFaceNotNarrow = 8603;

// Returns whether the classification ran. It is a filter that errs towards narrow: so is a face
// whose facets have no inner corner and, from 31.0.4, any flat one.
bool ClassifyFaceNarrowness(Tag face, double tolerance, int& result, int version);

// The corners of the face's facets, and the indices of those on its boundary. Before 26.0.0, or
// when faceting fails, the points of a grid that are inside the face.
bool SampleFacePoints(Tag face, double tolerance, std::vector<Vector3>& points,
                      std::set<int>& on_boundary, int version);

}  // namespace qmr
