/*
 * Parts joined topology by making a second edge or vertex and moving some users of the old one to
 * it. TearOff chooses them by a given set of faces, TearIntoManifolds by how faces and material
 * lie round each edge and vertex. Both part the edges before the vertices, since what hangs
 * together at a vertex depends on the edges that its faces still share.
 */
#include "qdkernel/topol/tear.h"

#include <unordered_set>

#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/fans.h"
#include "qdkernel/topol/shells.h"
#include "qk/errors.h"

namespace qk {
namespace {

void ShareCurve(CurveSlot from, CurveSlot to) {
  if (!from.curve()) return;
  const bool bounded = from.attached() != from.curve();
  AttachCurve(to, from.curve(), from.sense(),
              bounded ? std::optional(from.attached().value().interval()) : std::nullopt);
}

bool HasMaterial(FaceSide side) { return side.shell().region().solid(); }

// Whether the faces of two fins that follow each other round an edge belong together: they have
// material between them or, where neither has any, lie back to back.
bool AreSkinOfOneWedge(Fin left, Fin met) {
  // Neighbours that run the same way along the edge turn a front and a back side to the gap
  // between them, so they cannot bound one wedge.
  if (left.positive() == met.positive()) return false;
  const FaceSide wedge{left.face(), left.positive()};
  if (HasMaterial(wedge)) return true;
  // A gap without material joins two faces only if their backs are turned to it and their fronts
  // are void too.
  return !wedge.front && !HasMaterial(wedge.opposite()) && !HasMaterial({met.face(), true});
}

std::vector<std::vector<Fin>> PairFins(Edge edge) {
  const std::vector<Fin> fins = FinsAround(edge);
  // Such a face is skin of the wedges on both its sides, and no doubling parts them.
  const auto has_material_both_sides = [](Fin fin) {
    return HasMaterial({fin.face(), true}) && HasMaterial({fin.face(), false});
  };
  Require(std::ranges::none_of(fins, has_material_both_sides), QK_ERROR_unsupported, edge.tag());
  std::vector<Fin> single = fins;
  std::vector<std::vector<Fin>> groups;
  // Two blocks with outward normals that touch along an edge have four fins, with gaps that are
  // solid, void, solid, void. Fin 0 pairs with 1 and 2 with 3; the void gaps lie in front of the
  // faces and pair nothing.
  for (std::size_t i = 0; i < fins.size(); ++i) {
    const Fin met = fins[(i + 1) % fins.size()];
    if (!AreSkinOfOneWedge(fins[i], met)) continue;
    // The erasures add up to 2 only if neither fin has a partner yet; a fin claimed from both
    // sides is refused.
    const bool both_free = std::erase(single, fins[i]) + std::erase(single, met) == 2;
    Require(both_free, QK_ERROR_unsupported, edge.tag());
    groups.push_back({fins[i], met});
  }
  for (const Fin fin : single) groups.push_back({fin});
  return groups;
}

// What has to part at a vertex. All its wire edges stay together.
std::vector<std::vector<EdgeEnd>> Bundles(Vertex vertex) {
  // Bundles with faces come first and the wires last, because the caller leaves the first bundle
  // on the old vertex.
  std::vector<std::vector<EdgeEnd>> bundles;
  std::vector<EdgeEnd> wires;
  const bool faces_may_stay = IsManifold(vertex);
  for (const Fan& fan : FansAt(vertex)) {
    if (fan.ends.front().edge.is_wire()) {
      Append(wires, fan.ends);
    } else if (faces_may_stay && !bundles.empty()) {
      Append(bundles.back(), fan.ends);
    } else {
      bundles.push_back(fan.ends);
    }
  }
  if (!wires.empty()) bundles.push_back(wires);
  return bundles;
}

}  // namespace

Edge DoubleEdge(Edge edge, std::span<const Fin> fins) {
  const Edge twin = Edge::Create(edge.body(), edge.start(), edge.end());
  twin.set_precision(edge.precision());
  ShareCurve(edge, twin);
  ShareCurve(CurveSlot::Nominal(edge), CurveSlot::Nominal(twin));
  for (const Fin fin : fins) fin.set_edge(twin, fin.positive());
  InheritOnSplit(edge, twin);
  return twin;
}

Vertex DoubleVertex(Vertex vertex, std::span<const EdgeEnd> ends) {
  const Vertex twin = Vertex::Create(vertex.body());
  twin.set_precision(vertex.precision());
  if (vertex.point()) PlaceVertex(twin, vertex.position());
  for (const EdgeEnd end : ends) end.edge.set_vertex(end.at_end, twin);
  InheritOnSplit(vertex, twin);
  return twin;
}

void TearOff(std::span<const Face> faces) {
  const std::unordered_set<Face> torn(faces.begin(), faces.end());
  const auto stays = [&](auto fin_or_loop) { return !torn.contains(fin_or_loop.face()); };
  for (const Face face : faces) {
    for (const Edge edge : face.edges()) {
      std::vector<Fin> fins = edge.fins();
      // If A and B are torn from C at one edge, the visit to A moves both their fins to the twin.
      // B then lists the twin, where nothing stays, so it is not doubled again.
      if (std::erase_if(fins, stays) > 0) DoubleEdge(edge, fins);
    }
  }
  for (const Face face : faces) {
    for (const Vertex vertex : face.vertices()) {
      std::vector<EdgeEnd> ends = vertex.edge_ends();
      std::vector<Loop> loops = vertex.isolated_loops();
      // With the edges parted, the fins of an edge are all torn or all staying, so the first one
      // speaks for it. A wire edge has no fin to ask and counts as staying.
      const auto staying = std::erase_if(loops, stays) + std::erase_if(ends, [&](EdgeEnd end) {
                             return end.edge.is_wire() || stays(end.edge.first_fin());
                           });
      if (staying == 0) continue;
      const Vertex twin = DoubleVertex(vertex, ends);
      for (const Loop loop : loops) loop.set_isolated_vertex(twin);
    }
  }
}

bool TearIntoManifolds(Body body) {
  const Revision before = store.revision();
  for (const Edge edge : body.edges()) {
    if (IsManifold(edge)) continue;
    const std::vector<std::vector<Fin>> groups = PairFins(edge);
    for (const std::vector<Fin>& fins : groups | std::views::drop(1)) DoubleEdge(edge, fins);
  }
  for (const Vertex vertex : body.vertices()) {
    const std::vector<std::vector<EdgeEnd>> bundles = Bundles(vertex);
    for (const auto& ends : bundles | std::views::drop(1)) DoubleVertex(vertex, ends);
    const std::vector<Loop> loops = vertex.isolated_loops();
    // Edge ends, if there are any, keep the old vertex; otherwise the first loop does. Three
    // isolated loops thus need two new vertices without edges and three with them.
    for (const Loop loop : loops | std::views::drop(bundles.empty() ? 1 : 0)) {
      loop.set_isolated_vertex(DoubleVertex(vertex, {}));
    }
  }
  return store.revision() != before;
}

}  // namespace qk
