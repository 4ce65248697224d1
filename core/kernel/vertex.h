// Vertices. conventions.h says what all wrappers do alike.
#pragma once

#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr::ToQKApi::Vertex {

// Fails for a vertex without a point.
int AskPosition(Tag vertex, Vector3& position);

int AskFaces(Tag vertex, std::vector<Tag>& faces);

// One entry for each edge end, so a closed edge comes twice. A sense is true where the edge ends.
int AskOrientedEdgeList(Tag vertex, std::vector<Tag>& edges, std::vector<QK_LOGICAL_t>& senses);

// Deletes the point that the vertex had.
int AttachPoint(Tag vertex, Tag point);

}  // namespace qmr::ToQKApi::Vertex
