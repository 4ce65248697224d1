// Parting new geometry where its tangent jumps.
#pragma once

#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Each gives the pieces in order, and deletes the geometry. When it has no corner, or a piece
// cannot be made, it is itself the one result.
std::vector<Tag> SplitBCurveAtCorners(Tag bcurve, double tolerance);
std::vector<Tag> SplitSPCurveAtCorners(Tag spcurve, double tolerance);
// Into strips at the creases of constant u, and each strip at those of constant v. When only the
// second cut fails, the strips are the result.
std::vector<Tag> SplitBSurfAtCreases(Tag bsurf, double tolerance);

}  // namespace qmr
