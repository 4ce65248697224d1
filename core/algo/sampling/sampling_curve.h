// The stretch of curve by which an edge is measured and sampled.
#pragma once

#include "core/math/interval.h"
#include "core/math/tag.h"

namespace qmr {

// Its nominal curve, else its own, else its first fin's; null when it has none.
Tag EdgeSamplingCurve(Tag edge);

// The edge's interval or, when that cannot be asked, the one between its vertices on the curve.
int EdgeSamplingInterval(Tag edge, Tag curve, Interval& range);

}  // namespace qmr
