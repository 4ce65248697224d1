// New surfaces fitted to samples of old ones. Nothing is attached: the surface is the caller's,
// even when the call then fails for want of a sense. A face's sense is true when its normal runs
// with that of the new surface.
#pragma once

#include <span>
#include <vector>

#include "core/math/box.h"
#include "core/math/tag.h"

namespace qmr {

// Before 28.1.0 the first is the second, and the sense always true.
bool RefitFaceSurface(Tag face, double tolerance, int version, Tag& surf, bool& sense);
bool RefitFaceSurfaceUnbounded(Tag face, double tolerance, int version, Tag& surf);

// `same_sense` compares the new surface with the old.
bool RefitSurfaceOverBox(Tag surf, const UVBox& box, double tolerance, int version, Tag& new_surf,
                         bool* same_sense = nullptr);

// One surface over the parameter boxes of all the faces.
bool RefitFacesSurface(std::span<const Tag> faces, double tolerance, int version, Tag& surf,
                       std::vector<bool>* senses = nullptr);

// By a vote of the normals at the points. False when too few vote, or no side clearly wins.
bool CompareSurfSenseAtPoints(Tag face, std::span<const Vector3> points, Tag new_surf, bool& sense);

}  // namespace qmr
