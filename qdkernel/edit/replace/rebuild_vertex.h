// Making a vertex suit the surfaces which its faces have now.
#pragma once

#include <optional>

#include "qdkernel/topol/topology.h"

namespace qk {

// How far the position is from the farthest surface of the vertex's faces.
double GapToFaces(Vertex vertex, const Vec3& position);

// The point within `reach` of `start` where the surfaces of the vertex's faces meet, or all but do.
std::optional<Vec3> CornerNear(Vertex vertex, const Vec3& start, double reach);

// Moves the vertex; the stored bounds of its curves follow as far as those curves go.
void MoveVertex(Vertex vertex, const Vec3& position);
void TrimCurvesTo(Vertex vertex);

enum class Settling {
  kInPlace,   // it may only grow
  kAsNeeded,  // it may also move, if growing will not do
  kTight,     // it gets its smallest ball
};

// Gives the vertex a ball that holds its curves and meets its faces. False if that would exceed
// `ceiling` or swallow an edge.
bool SettleVertex(Vertex vertex, double ceiling, Settling settling);

// Sees that each sharp tip of the surface within the face has a vertex, which may be one that lies
// within `reach` of it. Returns the new vertices.
std::vector<Vertex> GiveTipsVertices(Face face, double reach);

}  // namespace qk
