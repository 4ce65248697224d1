/*
 * Takes topology apart from fins and edges up to faces, discarding geometry once its last user has
 * gone. DeleteFaces first joins the regions that the faces divide, while the faces still tell what
 * lies on either side. It then deletes loops and faces, and leaves it to RegroupShells to make the
 * shells fit what remains.
 */
#include "qdkernel/topol/removal.h"

#include <set>

#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

// The entity goes first, so that it no longer counts as a user of the geometry. Callers read the
// geometry handles from it beforehand.
void EraseWith(Topol topol, std::initializer_list<GeomEntity> geometry) {
  store.Destroy(topol.tag());
  for (const GeomEntity geom : geometry) DiscardIfUnused(geom);
}

bool LeavesHole(Face face, const std::set<Face>& doomed) {
  return std::ranges::any_of(face.fins(),
                             [&](Fin fin) { return !doomed.contains(fin.mate().face()); });
}

void JoinRegionsAcross(const std::set<Face>& doomed, Body body) {
  std::vector<Shell> drained;
  std::vector<Face> dividers;
  for (const Face face : doomed) {
    const Region front = face.front_shell().region();
    const Region back = face.back_shell().region();
    if (front == back) continue;
    dividers.push_back(face);
    if (front.solid() != back.solid() && LeavesHole(face, doomed)) {
      // Keeps the shell rather than its region, which may be merged away below; the shell then
      // leads to the survivor.
      drained.push_back(face.front_shell());
    }
  }
  if (dividers.empty()) return;

  std::unordered_map<Region, int> depths = RegionDepths(body);
  // Regions are read anew for each face, since an earlier merge may have replaced them. Of two
  // faces between the same two regions, the second finds them equal.
  for (const Face face : dividers) {
    Region outer = face.front_shell().region();
    Region inner = face.back_shell().region();
    if (depths[inner] < depths[outer]) std::swap(outer, inner);
    if (outer != inner) MergeRegions(outer, inner);
  }
  for (const Shell shell : drained) shell.region().set_solid(false);
}

}  // namespace

void Erase(Vertex vertex) { EraseWith(vertex, {vertex.point()}); }
void Erase(Edge edge) { EraseWith(edge, {edge.curve(), edge.nominal()}); }
void Erase(Fin fin) { EraseWith(fin, {fin.curve()}); }
void Erase(Face face) { EraseWith(face, {face.surface()}); }

bool IsHeld(Vertex vertex) {
  return vertex.edge_end_count() > 0 || vertex.CountReferrers(Role::kLoopVertex) > 0 ||
         vertex.lone_shell();
}

void EraseIfLoose(Vertex vertex) {
  if (vertex.alive() && !IsHeld(vertex)) Erase(vertex);
}

void DeleteLoop(Loop loop) {
  std::vector<Vertex> vertices{loop.isolated_vertex()};
  for (const Fin fin : loop.fins()) {
    const Edge edge = fin.edge();
    // Start and edge are read before the fin goes. An edge with two fins in this loop goes with
    // the second, and vertices wait until no edge holds them.
    vertices.push_back(fin.start());
    Erase(fin);
    if (edge.is_wire()) Erase(edge);
  }
  store.Destroy(loop.tag());
  for (const Vertex vertex : vertices) EraseIfLoose(vertex);
}

void DeleteFaces(std::span<const Face> faces) {
  if (faces.empty()) return;
  const Body body = faces.front().body();
  const std::set<Face> doomed(faces.begin(), faces.end());
  JoinRegionsAcross(doomed, body);
  for (const Face face : doomed) {
    for (const Loop loop : face.loops()) DeleteLoop(loop);
    Erase(face);
  }
  RegroupShells(body);
  // TypeOf calls a body without shells empty whatever the flag, but a flag left on would make
  // later contents general.
  if (body.shells().empty()) body.set_flagged_general(false);
}

void DeleteLoneVertex(Vertex vertex) {
  // Read first, as the link goes with the vertex.
  const Shell shell = vertex.lone_shell();
  Require(static_cast<bool>(shell), QK_ERROR_unsuitable_entity, vertex.tag());
  Erase(vertex);
  if (shell.empty()) store.Destroy(shell.tag());
}

}  // namespace qk
