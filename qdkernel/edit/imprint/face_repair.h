// Ridding a face of the faults of its surface; qk/face_repair.h has the contracts.
#pragma once

#include <vector>

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

struct FaceRepairOptions {
  bool creases = true;
  bool flaws = true;  // self-intersections and degeneracies
};

// Gives the resulting faces, the original first.
std::vector<Face> RepairFace(Face face, const FaceRepairOptions& options);

// Whether the face got a new mesh. No vertex of it moves farther than `tolerance`.
bool FixMeshDefects(Face face, double tolerance, Tracking& tracking);

}  // namespace qk
