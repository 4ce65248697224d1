/*
 * Tells which vertices, edges and faces lack their own geometry, and whether an edge or face is
 * complete together with its boundary.
 */
#include "qdkernel/check/missing_geometry.h"

#include <algorithm>

namespace qk {
namespace {

bool HasCurves(Edge edge) {
  // all_of passes an empty list, so a tolerant wire edge must show its own curve instead of its
  // fins'.
  if (!edge.is_tolerant() || edge.is_wire()) return static_cast<bool>(edge.curve());
  return std::ranges::all_of(edge.fins(), [](Fin fin) { return static_cast<bool>(fin.curve()); });
}

// A null vertex lacks nothing, so edges without ends and loops without an isolated vertex pass.
bool LacksPoint(Vertex vertex) { return vertex && !vertex.point(); }

Faults FaultIf(bool missing, Entity entity) {
  return missing ? Faults{{QK_check_missing_geometry, entity}} : Faults();
}

}  // namespace

Faults MissingGeometry(Vertex vertex) { return FaultIf(LacksPoint(vertex), vertex); }
Faults MissingGeometry(Edge edge) { return FaultIf(!HasCurves(edge), edge); }
Faults MissingGeometry(Face face) { return FaultIf(!face.surface(), face); }

bool HasAllGeometry(Edge edge) {
  return HasCurves(edge) && !LacksPoint(edge.start()) && !LacksPoint(edge.end());
}

bool HasAllGeometry(Face face) {
  const auto whole = [](Loop loop) {
    return !LacksPoint(loop.isolated_vertex()) &&
           std::ranges::all_of(loop.fins(), [](Fin fin) { return HasAllGeometry(fin.edge()); });
  };
  return face.surface() && std::ranges::all_of(face.loops(), whole);
}

}  // namespace qk
