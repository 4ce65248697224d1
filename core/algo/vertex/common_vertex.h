// Where two edges meet, and at what angle. Of two common vertices, the start of `edge_1` is taken.
#pragma once

#include "core/math/tag.h"

namespace qmr {

inline constexpr int kNoCommonVertex = -1;
inline constexpr int kEdgeNotOpen = -2;  // An edge lacks two distinct vertices.

// Closed edges count too.
bool FindCommonVertex(Tag edge_1, Tag edge_2, Tag& vertex);

// These return 0, a code from above or a kernel code.
int AskCommonVertex(Tag edge_1, Tag edge_2, Tag& vertex);
// From 0, where the edges leave the vertex together, to pi, where they run straight through it.
int EdgeAngleAtCommonVertex(Tag edge_1, Tag edge_2, double& angle);

}  // namespace qmr
