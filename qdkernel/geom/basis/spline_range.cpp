/*
 * Answers range, span and vertex queries on one knot vector, leaving the search to FindSpan.
 */
#include "qdkernel/geom/basis/spline_range.h"

namespace qk {

ParameterRange RangeOf(const KnotVector& knots) {
  const Bound bound = knots.periodic || knots.closed ? Bound::kJoined : Bound::kExtendable;
  return {knots.interval(), bound, bound, knots.periodic};
}

std::vector<SpanPart> SpanParts(const KnotVector& knots, std::span<const double> pieces) {
  const ParameterRange range = RangeOf(knots);
  std::vector<SpanPart> parts;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Interval piece{pieces[i - 1], pieces[i]};
    // The midpoint avoids the knots at the ends, and its wrap gives the whole piece's shift.
    const double middle = range.Wrap(piece.mid());
    parts.push_back({knots.FindSpan(middle), piece.Shifted(middle - piece.mid())});
  }
  return parts;
}

std::optional<VertexRun> GoverningVertices(const KnotVector& knots, Interval part) {
  if (!knots.interval().Contains(part.low) || !knots.interval().Contains(part.high)) return {};
  const int first_span = knots.FindSpan(part.low);
  // From below, a part ending on a knot stays out of the next span; the maximum covers a
  // zero-length part there.
  const int last_span = std::max(first_span, knots.FindSpan(part.high, Side::kBelow));
  return VertexRun{first_span - knots.degree, last_span};
}

}  // namespace qk
