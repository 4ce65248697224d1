/*
 * Collects positions from a mesh: facet centroids, vertex positions, midpoints of edges, and the
 * polylines of its laminar fins. Apart from the laminar fins, the kernel walks the mesh and calls
 * a visitor, which reaches its output through an untyped context pointer. CollectPositions serves
 * the walks whose context is a plain list of positions, while the midpoint walk passes a
 * MidpointCollector, since it must also remember fins between calls.
 */
#include "core/kernel/mesh.h"

#include <optional>
#include <set>

#include "core/kernel/conventions.h"

namespace qmr {
namespace {

// The cast is unchecked, so a visitor that uses this must be given the address of a vector of
// Vector3 as its context.
std::vector<Vector3>& PositionsOf(void* context) {
  return *static_cast<std::vector<Vector3>*>(context);
}

// A visitor that fails would end the walk, so these two pass over what they cannot ask.
int AppendFacetCentroid(QK_MFACET_t mfacet, void* centroids, int* status) {
  *status = QK_mesh_iteration_continue;
  Vector3 corners[3];
  // A facet whose corners cannot be asked adds nothing, so there may be fewer centroids than
  // facets.
  if (QK_MFACET_ask_positions(mfacet, AsKernel(corners)) == QK_ERROR_none)
    PositionsOf(centroids).push_back((corners[0] + corners[1] + corners[2]) * (1.0 / 3));
  return QK_ERROR_none;
}

int AppendMeshVertexPosition(QK_MVERTEX_t mvertex, void* positions, int* status) {
  // CollectMeshVertex does the work and its code is dropped, which keeps the walk going.
  CollectMeshVertex(mvertex, positions, status);
  return QK_ERROR_none;
}

// State shared by the calls of one midpoint walk. It refers to the caller's list and does not own
// it, and it starts with no fins visited.
struct MidpointCollector {
  std::vector<Vector3>& midpoints;
  bool include_boundary;
  std::set<int> visited_fins = {};
};

std::optional<Vector3> HeadOf(QK_MFIN_t mfin) {
  QK_MVERTEX_t head;
  Vector3 position;
  if (AskValue(head, QK_MFIN_ask_mvertex, mfin) ||
      AskValue(position, QK_MVERTEX_ask_position, head))
    return std::nullopt;
  return position;
}

std::optional<Vector3> MidpointOf(QK_MFIN_t mfin) {
  QK_MFIN_t previous;
  if (AskValue(previous, QK_MFIN_ask_previous_in_mfacet, mfin)) return std::nullopt;
  // A fin gives its head vertex, so the tail is taken from the head of the fin before it in the
  // facet. In a facet with corners A, B, C, the fin from B to C has head C, its predecessor has
  // head B, and the midpoint lies between them.
  const std::optional head = HeadOf(mfin), tail = HeadOf(previous);
  if (!head || !tail) return std::nullopt;
  return PointMidpoint(*head, *tail);
}

int AppendMeshEdgeMidpoint(QK_MVERTEX_t mvertex, void* context, int* status) {
  *status = QK_mesh_iteration_continue;
  auto& [midpoints, include_boundary, visited_fins] = *static_cast<MidpointCollector*>(context);
  QK_MFIN_t mfin, adjacent;
  // A vertex is asked for one fin, so one call adds at most one midpoint.
  if (AskValue(mfin, QK_MVERTEX_ask_mfin, mvertex) || visited_fins.contains(mfin.key) ||
      AskValue(adjacent, QK_MFIN_ask_mfin_adjacent, mfin))
    return QK_ERROR_none;

  const bool on_boundary = adjacent.mesh == kNullTag && adjacent.key == 0;
  // An inner edge has two fins, and either may turn up. If fin 7 was recorded and its neighbour 9
  // comes later, 7 is found as the adjacent fin and the edge is skipped. On the boundary there is
  // no adjacent fin to look up, so the caller's choice decides.
  if (on_boundary ? !include_boundary : visited_fins.contains(adjacent.key)) return QK_ERROR_none;
  visited_fins.insert(mfin.key);
  if (const std::optional midpoint = MidpointOf(mfin)) midpoints.push_back(*midpoint);
  return QK_ERROR_none;
}

// Walks the facets or the vertices with a visitor that appends one position for each.
int CollectPositions(Tag mesh, const auto& count, const auto& walk, const auto& visitor,
                     std::vector<Vector3>& positions, bool append) {
  if (!append) positions.clear();
  int n_more;
  if (int code = count(mesh, n_more)) return code;
  // The reserve allows for positions already held: 100 kept and 40 to come make room for 140.
  positions.reserve(positions.size() + n_more);
  return walk(mesh, visitor, &positions);
}

}  // namespace

// Returns the failure of the inquiry, unlike AppendMeshVertexPosition, so a walk that uses this
// visitor directly ends there.
int CollectMeshVertex(QK_MVERTEX_t mvertex, void* positions, int* status) {
  *status = QK_mesh_iteration_continue;
  Vector3 position;
  const int code = AskValue(position, QK_MVERTEX_ask_position, mvertex);
  if (code == QK_ERROR_none) PositionsOf(positions).push_back(position);
  return code;
}

int CollectMeshFacetCentre(QK_MFACET_t mfacet, void* positions, int* status) {
  *status = QK_mesh_iteration_continue;
  Vector3 corners[3];
  const int code = QK_MFACET_ask_positions(mfacet, AsKernel(corners));
  if (code == QK_ERROR_none) PositionsOf(positions).push_back(PointsCentroid(corners));
  return code;
}

namespace ToQKApi {

int CountMeshFacets(Tag mesh, int& count) { return AskValue(count, QK_MESH_ask_n_mfacets, mesh); }

int CountMeshVertices(Tag mesh, int& count) {
  return AskValue(count, QK_MESH_ask_n_mvertices, mesh);
}

int AskMeshFacets(Tag mesh, std::vector<Vector3>& centroids, bool append) {
  return CollectPositions(mesh, CountMeshFacets, QK_MESH_do_for_all_mfacets, AppendFacetCentroid,
                          centroids, append);
}

int AskMeshVertices(Tag mesh, std::vector<Vector3>& positions, bool append) {
  return CollectPositions(mesh, CountMeshVertices, QK_MESH_do_for_all_mvertices,
                          AppendMeshVertexPosition, positions, append);
}

int CollectMeshEdgeMidpoints(Tag mesh, std::vector<Vector3>& midpoints, bool include_boundary,
                             bool append) {
  if (!append) midpoints.clear();
  // The collector lives on the stack, which suffices because its address is used during the walk
  // below and not kept by the visitor.
  MidpointCollector collector{midpoints, include_boundary};
  return CallOn(QK_MESH_do_for_all_mvertices, mesh, AppendMeshEdgeMidpoint, &collector);
}

int FindLaminarMeshFins(Tag mesh, std::span<const Vector3> positions, std::vector<Tag>& plines) {
  QK_MESH_find_laminar_mfins_o_t options = QK_MESH_find_laminar_mfins_o_default();
  if (!positions.empty()) {
    options.n_positions = Count(positions);
    options.positions = AsKernel(positions.data());
  }
  KernelResult<QK_MESH_find_laminar_mfins_r_t, QK_MESH_find_laminar_mfins_r_f> result;
  const int code = CallOn(QK_MESH_find_laminar_mfins, mesh, &options, &result);
  // Tags are added behind what `plines` already holds; the list is not cleared first.
  for (Tag pline : ArrayOf(result.n_plines, result.plines)) plines.push_back(pline);
  return code;
}

}  // namespace ToQKApi
}  // namespace qmr
