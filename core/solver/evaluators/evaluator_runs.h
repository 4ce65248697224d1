// Making one property of neighbouring analytic faces agree: their directions, then their axis
// lines, then their radii. A run groups the values of the faces' working surfaces that lie within
// the solver's tolerance of each other, chooses the value that each group takes, and records the
// new surfaces on the faces; nothing is put on a face here. A later run reads what an earlier one
// recorded, so the runs build on each other.
//
// The surfaces of fixed faces never move, and those of tight faces only when very near. Each face
// that is given a new surface goes into `changed_faces`. False when a step failed, and then
// nothing is recorded; an empty list is true.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"
#include "core/solver/evaluators/property_evaluators.h"
#include "core/solver/properties/surface_properties.h"

namespace qmr {

bool RunNormalEvaluator(int version, const std::vector<Tag>& faces,
                        const std::set<Tag>& tight_faces, const std::set<Tag>& fixed_faces,
                        std::set<Tag>& changed_faces);
bool RunLocationEvaluator(int version, const std::vector<Tag>& faces,
                          const std::set<Tag>& tight_faces, const std::set<Tag>& fixed_faces,
                          std::set<Tag>& changed_faces);
bool RunScaleEvaluator(int version, const std::vector<Tag>& faces, const std::set<Tag>& tight_faces,
                       const std::set<Tag>& fixed_faces, std::set<Tag>& changed_faces);

// The change state recorded with a face's surface says which runs may still change it. A face
// without a record is in kOwnSurface; kClosedState and kSnappedState close it to every run.
inline constexpr int kSnappedState = 0;
inline constexpr int kClosedState = 1;

// Whether a run of the kind may change a surface in the state.
bool IsOpenState(PropertyKind kind, int state);
// The state of a face after a run of the kind has changed its surface.
int AdvanceChangeState(PropertyKind kind, int state);

}  // namespace qmr
