// A B-surface as a family of B-curves, so that each curve algorithm serves surfaces too.
#pragma once

#include <vector>

#include "qdkernel/geom/basis/bspline_data.h"

namespace qk {

// The rows of vertices that run in `direction`, as curves on that direction's knots.
std::vector<BCurveData> Rows(const BSurfaceData& surface, int direction);

// The surface of `rows`, which share their knots and run in `direction`, with `across` as the knots
// of the other direction.
BSurfaceData FromRows(std::span<const BCurveData> rows, int direction, const KnotVector& across);

// The surface with each row replaced by `change(row)`, which must give all the same knots.
template <class Change>
BSurfaceData MapRows(const BSurfaceData& surface, int direction, const Change& change) {
  std::vector<BCurveData> rows = Rows(surface, direction);
  for (BCurveData& row : rows) row = change(row);
  return FromRows(rows, direction, surface.knots[1 - direction]);
}

}  // namespace qk
