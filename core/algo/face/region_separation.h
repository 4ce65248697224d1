// One face for each connected region that the loops of a face bound.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

struct LoopRoles;

// Each hole goes with the region round it. From 33.1.0 a face is suspect when all its loops run
// against their roles. After a failure the caller rolls back.
bool SeparateFaceRegions(Tag face, int version, std::vector<Tag>& new_faces,
                         std::vector<Tag>& suspect_faces);

// By the kernel's loop types, and so without parents.
bool ClassifyLoopsByKernelType(Tag face, LoopRoles& roles);

// The middle of the first fin that has a curve; or the vertex of an isolated loop, if that is near
// the surface.
bool PointOnLoop(Tag loop, Vector3& point);

// Heap-sorts the keys and moves each companion value with its key. False, with nothing moved, when
// the lists differ in length.
bool HeapSortWithCompanion(std::vector<int>& keys, std::vector<uint32_t>& companion,
                           bool ascending);

}  // namespace qmr
