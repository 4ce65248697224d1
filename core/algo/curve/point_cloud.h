// Turns points that lie near one curve, in any order, into a chain along it. The parameters of a
// chain start at 0, never fall, and approximate its length.
#pragma once

#include <vector>

#include "core/math/vector.h"

namespace qmr {

// Cuts the cloud into pieces that are straight, being thinner than the tolerance or than a tenth of
// their length, sorts each and joins them. False when the pieces make no single chain.
bool OrderPointCloud(std::vector<Vector3>& points, std::vector<double>& parameters, int version,
                     double tolerance);

// Points whose parameters agree within the linear resolution become their mean. Returns true.
bool MergeCoincidentChainPoints(std::vector<Vector3>& points, std::vector<double>& parameters);

// Pulls in the points at which the chain doubles back to within `angle`. Returns true.
bool SmoothChainSpikes(std::vector<Vector3>& points, double angle, bool& changed);

}  // namespace qmr
