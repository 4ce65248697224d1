#pragma once

#include <algorithm>
#include <list>

#include "core/kernel/edge.h"
#include "qk/errors.h"

namespace qmr::ToQKApi::Face {

// Whether the faces at any of the edges meet at more than the angle. An edge that cannot be asked
// counts as smooth.
inline bool AnyEdgeKinked(const std::list<Tag>& edges, double angle) {
  return std::ranges::any_of(edges, [&](Tag edge) {
    bool smooth = true;
    return Edge::IsSmooth(edge, angle, smooth) == QK_ERROR_none && !smooth;
  });
}

}  // namespace qmr::ToQKApi::Face
