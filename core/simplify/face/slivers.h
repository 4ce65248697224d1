// Faces between two edges that all but coincide. QIM_GeomSimplifier removes them.
#pragma once

#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

struct SliverRemovalContext {
  Tag body;
  int body_type;
  int behaviour_version;
  double tolerance;
};

// The edges may be twice the tolerance apart unless one of them is laminar.
bool IsTwoEdgeSliver(double tolerance, Tag face);

// Deletes it from the border of a sheet, or else merges its edges. The last face of a body stays.
bool RemoveSliverFace(const SliverRemovalContext& context, Tag face);

// Whether one of the simplifier's sliver faces has the edge, or an edge of the face. True too when
// that cannot be told.
bool EdgeTouchesSliver(const QIM_GeomSimplifier& simplifier, Tag edge);
bool HasSliverNeighbour(const QIM_GeomSimplifier& simplifier, Tag face);

}  // namespace qmr
