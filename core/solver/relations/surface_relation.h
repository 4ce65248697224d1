// Whether an analytic surface stands in an exact relation to its neighbours and, if it does so only
// within the solver's tolerances, what would make that exact.
//
// Orientation is put right first, then size, then position, each on the surface as the earlier
// corrections leave it. The answer is corrected if any of them corrected, and violated if any was.
// Nothing in the kernel changes.
#pragma once

#include <vector>

#include "core/solver/relations/relation.h"

namespace qmr {

struct SurfaceRelation {
  // Takes the centre from the box round the faces of `base`; the origin if it has none.
  SurfaceRelation(Tag base, std::vector<Tag> others, int version);

  Vector3 centre;  // what the corrections turn and scale about
  Tag base;        // the surface that may move
  std::vector<Tag> others;
  int version;
};

// Tries the others in threes, in twos and then singly, and sets `frame` to the correction. Others
// beyond the third are ignored, or before release 16.0 refused.
RelationCode DispatchSurfacePairRelation(const SurfaceRelation& relation, SurfaceFrame& frame);

// Lets each family pick one relation for the one to three others, and composes the correction after
// what `frame` holds.
RelationCode DispatchSurfaceRelationByPriority(const SurfaceRelation& relation,
                                               SurfaceFrame& frame);

}  // namespace qmr
