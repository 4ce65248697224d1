/*
 * Finds the faces and edges round a face, and grows connected regions from it. The common pattern
 * is to collect the vertices and ring edges of a face, ask each for its faces, and filter out what
 * is already known. VisitFacesOf does the asking both for the direct neighbours and for
 * ExpandRegionStep, which AskConnectedFacesWhere repeats layer by layer until no new face is
 * accepted. What a region holds is decided by the Predicate passed in.
 */
#include "core/kernel/face/neighbours.h"

#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/vertex.h"
#include "qk/topology.h"

namespace qmr::ToQKApi::Face {
namespace {

// Visits the faces of each vertex or edge, passing over one that fails. Returns the last code, or
// `code` when there is nothing to ask.
int VisitFacesOf(const auto& entities, int (*list)(Tag, int*, Tag**), const auto& visit,
                 int code = QK_ERROR_none) {
  // A face that touches several of the entities is visited once for each, so `visit` has to cope
  // with repeats.
  for (Tag entity : entities) {
    std::set<Tag> faces;
    code = AskList(faces, list, entity);
    for (Tag face : faces) visit(face);
  }
  return code;
}

}  // namespace

int AskAdjacentFaces(Tag face, std::vector<Tag>& faces) {
  const auto options = QK_FACE_ask_faces_adjacent_o_default();
  const auto ask = [&](Tag subject, int* count, Tag** adjacent) {
    return QK_FACE_ask_faces_adjacent(1, &subject, &options, count, adjacent);
  };
  return AskList(faces, ask, face);
}

int AddNeighbourFaces(Tag face, std::set<Tag>& faces) {
  const auto add = [&](Tag other) {
    // Every vertex and ring edge of the face lists the face itself too, so it is filtered out
    // here.
    if (other != face) faces.insert(other);
  };
  std::vector<Tag> vertices;
  AskVertices(face, vertices);
  VisitFacesOf(vertices, QK_VERTEX_ask_faces, add);
  // Faces that meet along a ring edge need not share a vertex, so the pass over the vertices can
  // miss them. The side of a plain cylinder, bounded by two rings, finds both end faces only here.
  std::set<Tag> rings;
  AskType3652EdgeSet(face, rings);
  return VisitFacesOf(rings, QK_EDGE_ask_faces, add);
}

int AskNeighbourFaceSet(Tag face, std::set<Tag>& faces) {
  faces.clear();
  return AddNeighbourFaces(face, faces);
}

int AskEdgeNeighbourFaceSet(Tag face, std::set<Tag>& faces) {
  std::vector<Tag> edges;
  // Collected apart and moved into `faces` at the end, which is what leaves the caller's set
  // untouched on failure.
  std::set<Tag> found;
  if (int code = AskEdges(face, edges)) return code;
  if (int code = Edge::AskFacesOfEdgeList(edges, found, /*keep=*/false)) return code;
  found.erase(face);
  faces = std::move(found);
  return QK_ERROR_none;
}

int AskEdgesAtVerticesOfFaceList(std::span<const Tag> faces, std::set<Tag>& edges) {
  edges.clear();
  std::set<Tag> vertices;
  AskVertexSetOfFaceList(faces, vertices);
  return Vertex::AskEdgeSetOfVertices(vertices, edges);
}

int AskEdgesAtFace(Tag face, std::set<Tag>& edges) {
  edges.clear();
  std::set<Tag> vertices;
  if (int code = AskVertexSet(face, vertices)) return code;
  if (int code = Vertex::AskEdgeSetOfVertices(vertices, edges)) return code;
  // Edges that end at a vertex are already in the set, so this can add only those without one.
  // Appending matters: replacing would lose the edges gathered above.
  return AskEdgeSet(face, edges, /*append=*/true);
}

int AskOuterEdgesAtVertices(std::span<const Tag> faces, std::set<Tag>& edges) {
  edges.clear();
  std::set<Tag> own_edges;
  if (int code = AskEdgeSetOfFaceList(faces, own_edges)) return code;
  const int code = AskEdgesAtVerticesOfFaceList(faces, edges);
  // For the top face of a box, the four corners bring eight edges; taking away the face's own four
  // leaves the four upright ones. This is done even when the inquiry above failed, so no own edge
  // stays in the set.
  for (Tag edge : own_edges) edges.erase(edge);
  return code;
}

int AskConnectedFaceSet(Tag face, std::set<Tag>& faces) {
  // The base class accepts every face, so the region spreads as far as faces are connected.
  Predicate any_face;
  return AskConnectedFacesWhere(face, faces, any_face);
}

int AskConnectedFaces(Tag face, std::vector<Tag>& faces) {
  std::set<Tag> region;
  const int code = AskConnectedFaceSet(face, region);
  faces.assign(region.begin(), region.end());
  return code;
}

// The layers are those of a breadth-first search, so what a layer shares with earlier ones it
// shares with the one before it, and only that need be remembered.
int AskConnectedFacesWhere(Tag face, std::set<Tag>& faces, Predicate& predicate) {
  faces.clear();
  if (!predicate.Test(face)) return QK_ERROR_none;
  // `rejected` lives through the whole search, so a face refused in one layer is not tested again
  // when a later one touches it.
  std::set<Tag> frontier = {face}, vertices, rings, rejected;
  while (!frontier.empty()) {
    faces.insert(frontier.begin(), frontier.end());
    // The last layer's vertices and rings are set aside so that this layer asks only at new ones.
    // In a strip of faces 1, 2, 3, the second layer skips what 2 shares with 1 and so finds only
    // 3.
    const std::set<Tag> old_vertices = std::move(vertices), old_rings = std::move(rings);
    AskVertexSetOfFaceSetExcept(frontier, old_vertices, vertices);
    AskType3652EdgeSetOfFaceSetExcept(frontier, old_rings, rings);
    std::set<Tag> next;
    ExpandRegionStep(vertices, rings, frontier, rejected, next, predicate);
    // A failed inquiry breaks the layering; the search must end all the same.
    std::erase_if(next, [&](Tag found) { return faces.contains(found); });
    frontier = std::move(next);
  }
  return QK_ERROR_none;
}

int ExpandRegionStep(const std::set<Tag>& vertices, const std::set<Tag>& edges,
                     const std::set<Tag>& frontier, std::set<Tag>& rejected,
                     std::set<Tag>& accepted, Predicate& predicate) {
  const auto sort = [&](Tag face) {
    // This check precedes the test because Test is virtual and may be costly or keep state. Faces
    // of layers before the frontier are not known here; the caller removes them.
    if (frontier.contains(face) || rejected.contains(face) || accepted.contains(face)) return;
    (predicate.Test(face) ? accepted : rejected).insert(face);
  };
  const int code = VisitFacesOf(vertices, QK_VERTEX_ask_faces, sort);
  // The code of the first visit is handed on, so it survives when there are no edges to ask.
  return VisitFacesOf(edges, QK_EDGE_ask_faces, sort, code);
}

}  // namespace qmr::ToQKApi::Face
