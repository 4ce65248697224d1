// Small questions about surfaces.
#pragma once

#include <set>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// The kernel's code; -1, without measuring, for a B-surface that is closed but not periodic.
int RangePointToSurf(const Vector3& point, Tag surf, double& distance, Vector3* nearest = nullptr);

// Whether the face reaches a side of its surface's parameter box, in a direction asked about.
bool FaceTouchesSurfBoundary(Tag face, bool check_u, bool check_v);

// Twenty at most; -1 when the check fails.
int CountGeomCheckFaults(Tag geom);

bool AskOffsetUnderlyingSurf(Tag offset_surf, Tag& underlying);

// Adds the offset surfaces that are made from the geometry.
bool CollectOffsetOwners(Tag geom, std::set<Tag>& offsets);

// Extends each bounded side of the surface by a tenth of its parameter range, in place. 1 when it
// was extended, 0 when it was not, and then it is as it was.
int ExtendSurfaceSides(Tag& surf);

// A new surface of the same standard form, which shares any profile or underlying surface. Cones,
// blends and meshes are refused.
bool CopySurfFromStandardForm(Tag surf, Tag& copy);

}  // namespace qmr
