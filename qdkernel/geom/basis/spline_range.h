// What B-curves and B-surfaces both need to know about one direction.
#pragma once

#include <optional>
#include <vector>

#include "qdkernel/geom/basis/knot_vector.h"

namespace qk {

// The range that the knots and their flags claim.
ParameterRange RangeOf(const KnotVector& knots);

// A stretch of one span, in the base range's parameters.
struct SpanPart {
  int span;
  Interval part;
};

// The stretches between consecutive `pieces`.
std::vector<SpanPart> SpanParts(const KnotVector& knots, std::span<const double> pieces);

struct VertexRun {
  int first, last;
};

// The vertices whose hull holds `part`; none if it passes an end of the range.
std::optional<VertexRun> GoverningVertices(const KnotVector& knots, Interval part);

}  // namespace qk
