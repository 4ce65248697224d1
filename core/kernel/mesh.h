// Meshes. conventions.h says what all wrappers do alike.
#pragma once

#include <span>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"
#include "qk/mesh.h"

namespace qmr {

// Visitors for the kernel's walks. Each appends a position to a std::vector<Vector3>, or fails.
int CollectMeshFacetCentre(QK_MFACET_t mfacet, void* positions, int* status);
int CollectMeshVertex(QK_MVERTEX_t mvertex, void* positions, int* status);

}  // namespace qmr

namespace qmr::ToQKApi {

int CountMeshFacets(Tag mesh, int& count);
int CountMeshVertices(Tag mesh, int& count);

// Points spread over the mesh, in the kernel's order.
int AskMeshFacets(Tag mesh, std::vector<Vector3>& centroids, bool append = false);
int AskMeshVertices(Tag mesh, std::vector<Vector3>& positions, bool append = false);
// Of one edge at each vertex, and of none twice; so not of every edge.
int CollectMeshEdgeMidpoints(Tag mesh, std::vector<Vector3>& midpoints, bool include_boundary,
                             bool append = false);

// Appends a new closed polyline for each border that has a vertex at one of the positions; with no
// positions, for every border.
int FindLaminarMeshFins(Tag mesh, std::span<const Vector3> positions, std::vector<Tag>& plines);

}  // namespace qmr::ToQKApi
