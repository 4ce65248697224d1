// Topology of any class. conventions.h says what all wrappers do alike.
#pragma once

#include <set>

#include "core/math/tag.h"
#include "qk/types.h"
#include "core/kernel/range_result.h"

namespace qmr::ToQKApi::Topol {

// A body is its own. QK_ERROR_wrong_class for what is no topology.
int AskBody(Tag topol, Tag& body);

// The entities of a class in a vertex, edge, face, shell or body; the first three count as their
// own. QK_ERROR_bad_value for a class that is not found there, QK_ERROR_wrong_class for another
// kind of `topol`.
int CollectSubEntities(Tag topol, QK_CLASS_t wanted_class, std::set<Tag>& entities);

// Takes the geometry off a vertex, edge, fin or face, and if asked deletes it where nothing else
// uses it. Asking that of another class gives -1.
int DetachGeom(Tag topol, bool delete_geometry);

// QK_geom_category_ tokens: for the geometry of the entity and its parts, and for the faces in or
// round it. Both are classic on failure.
int CategoriseGeom(Tag topol, int& own_category, int& category);

// The nearest point to a position. None, or none within `bound`, is QK_ERROR_no_nearest_point.
int RangeVector(Tag topol, const Vector3& position, QKRangeResult* result);
int RangeVectorWithin(Tag topol, const Vector3& position, double bound, QKRangeResult* result);
int RangeVectorDistance(Tag topol, const Vector3& position, double& distance);

}  // namespace qmr::ToQKApi::Topol
