// Making bodies from bodies and faces; qk/regions.h and qk/topology_edit.h have the contracts.
#pragma once

#include <span>

#include "qdkernel/store/tracking.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The shells of each separate piece: a solid with its cavities, a sheet, a wire or a lone vertex.
std::vector<std::vector<Shell>> PiecesOf(Body body);

// These two return `body` first.
std::vector<Body> Disjoin(Body body);
std::vector<Body> MakeManifoldBodies(Body body);

// A new sheet with copies of faces of one body.
Body CopyToSheet(std::span<const Face> faces, Tracking& tracking);
// Moves faces of one body to a new body for each connected set.
std::vector<Body> RemoveToBodies(std::span<const Face> faces);

// `type` is a QK_BODY_type_ token.
void SetBodyType(Body body, int type);

enum class ShellRepair { kRepaired, kFailed, kNoChange };
// `type` is solid, sheet or unspecified. A failure changes nothing.
ShellRepair RepairShells(Body body, int type, Tracking& tracking);

void SubtractEnclosed(Body target, std::span<const Body> tools);

}  // namespace qk
