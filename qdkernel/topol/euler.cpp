/*
 * Edits the graph of vertices, edges, fins, loops and faces in place, by small steps that split,
 * merge, cut, join, zip or glue its parts. Preconditions are checked before the first change, so a
 * refused one leaves the topology as it was. Runs of fins are collected with Between and written
 * back as cycles with Reform; this order matters, because Between follows the live links.
 * Attributes are passed on while both partners still exist, hence before the erasing.
 */
#include "qdkernel/topol/euler.h"

#include "qdkernel/store/attribute.h"
#include "qdkernel/topol/attachment.h"
#include "qdkernel/topol/removal.h"
#include "qk/errors.h"

namespace qk {
namespace {

void RequireSuitable(bool condition, Topol topol) {
  Require(condition, QK_ERROR_unsuitable_entity, topol.tag());
}

// ---- Loop surgery ----

using Fins = std::vector<Fin>;

Fins Joined(std::initializer_list<Fins> runs) {
  Fins fins;
  for (const Fins& run : runs) fins.insert(fins.end(), run.begin(), run.end());
  return fins;
}

// The fins strictly between two of one loop; all the others when they are the same.
Fins Between(Fin after, Fin before) {
  // Both fins must be in one loop, or the walk would not end. In the cycle a b c, Between(a, a)
  // gives b c and Between(a, b) nothing.
  Fins fins;
  for (Fin fin = after.next(); fin != before; fin = fin.next()) fins.push_back(fin);
  return fins;
}

// The whole loop, ending with `last`; nothing for null.
Fins EndingWith(Fin last) { return last ? Joined({Between(last, last), {last}}) : Fins(); }

// Makes `fins` the loop's cycle, keeping its first fin if that is among them. Without fins the loop
// is the vertex alone.
void Reform(Loop loop, Fins fins, Vertex vertex = {}) {
  // If the first fin is not in the list, find gives the end and the rotation changes nothing, so
  // the list's own front leads, as in a new loop.
  std::ranges::rotate(fins, std::ranges::find(fins, loop.first_fin()));
  loop.SetFins(fins);
  loop.set_isolated_vertex(fins.empty() ? vertex : Vertex());
}

void InsertAfter(Fin before, Fin fin) {
  fin.set_loop(before.loop());
  fin.set_next(before.next());
  before.set_next(fin);
}

// Takes the fin out of its loop and deletes it. A loop that had no other is left as `vertex` alone.
void Excise(Fin fin, Vertex vertex = {}) {
  const Loop loop = fin.loop();
  if (fin.next() == fin) {
    Reform(loop, {}, vertex);
  } else {
    if (loop.first_fin() == fin) loop.set_first_fin(fin.next());
    fin.previous().set_next(fin.next());
  }
  Erase(fin);
}

// Hands the fins of `doomed` to `survivor`, and deletes it.
void FuseEdges(Edge survivor, Edge doomed, bool same_direction) {
  // Equal directions keep the flag and opposite ones flip it, so that a fin still runs the same
  // way through its loop.
  for (const Fin fin : doomed.fins()) fin.set_edge(survivor, fin.positive() == same_direction);
  InheritOnMerge(survivor, doomed);
  Erase(doomed);
}

Face MakeFaceBeside(Face face) {
  const Face made = Face::Create(face.body());
  made.set_shells(face.front_shell(), face.back_shell());
  made.set_sense(face.sense());
  InheritOnSplit(face, made);
  return made;
}

// The positive and the negative fin of an edge that has just those two.
std::pair<Fin, Fin> OpposedFins(Edge edge) {
  RequireSuitable(edge.fin_count() == 2, edge);
  const Fin first = edge.first_fin();
  const Fin second = first.mate();
  RequireSuitable(first.positive() != second.positive(), edge);
  return first.positive() ? std::pair(first, second) : std::pair(second, first);
}

// ---- Merging edges ----

// The fin that continues `fin` beyond that end of its edge.
Fin Beyond(Fin fin, bool at_end) { return fin.positive() == at_end ? fin.next() : fin.previous(); }

// The course of `slot` grown over `other`, which carries on from one of its ends on the same curve.
struct GrownCourse {
  CurveSlot slot;
  Course course;
};

std::optional<GrownCourse> GrowOver(CurveSlot slot, CurveSlot other, Vertex joint) {
  if (!slot.curve() || slot.curve() != other.curve() || !joint.point()) return std::nullopt;
  Course course = *OwnCourse(slot);
  const Interval more = OwnCourse(other)->interval;
  // The joint is at the high bound if it is the slot's end and the curve runs with the slot, or
  // neither holds.
  const bool upwards = (slot.vertex(true) == joint) == course.sense;
  double& bound = upwards ? course.interval.high : course.interval.low;
  const double near = upwards ? more.low : more.high;
  // On a periodic curve the intervals can be whole periods apart. With 5 to 6 here, 0 to 1 there
  // and a period of 6, the shift is 6 and the result 5 to 7.
  const double shift = course.curve->range().Near(near, bound) - near;
  const double far = (upwards ? more.high : more.low) + shift;
  // The far bound must lie beyond the joint; otherwise `other` doubles back over the slot's own
  // part, and the two do not add up to one interval.
  if (upwards != (far > bound)) return std::nullopt;
  bound = far;
  return GrownCourse{slot, course};
}

void MakeRing(Edge edge) {
  const Vertex vertex = edge.start();
  edge.set_vertex(false, Vertex());
  edge.set_vertex(true, Vertex());
  Erase(vertex);
}

// ---- Zips ----

// Two fins of the edges that follow each other in a loop at `pivot`; the survivor's comes first.
std::pair<Fin, Fin> CornerAt(Vertex pivot, Edge survivor, Edge doomed) {
  Fins fins = survivor.fins();
  std::ranges::stable_partition(fins, &Fin::positive);
  for (const Fin fin : fins) {
    const Fin beyond = Beyond(fin, survivor.end() == pivot);
    if (beyond.edge() == doomed) return {fin, beyond};
  }
  Refuse(QK_ERROR_unsuitable_entity, doomed.tag());
}

// The edge ends that are passed when turning about a vertex from one fin to the edge, and the fin
// by which that is met. `fin` starts at the vertex when `leaving`, and otherwise ends there.
struct Sector {
  std::vector<EdgeEnd> ends;
  Fin last;  // null when a boundary is in the way
};

// Crosses from face to face through the mates. A laminar edge, one with more than two fins, mates
// of equal direction or a full turn ends the walk with `last` null.
Sector SectorUpTo(Edge edge, Fin fin, bool leaving) {
  Sector sector;
  const Fin first = fin;
  while (fin.edge() != edge) {
    sector.ends.push_back({fin.edge(), fin.positive() != leaving});
    const Fin mate = fin.mate();
    if (fin.edge().fin_count() != 2 || mate.positive() == fin.positive()) return sector;
    // The mate runs the other way, so it arrives where `fin` left, and the next corner is at its
    // successor.
    fin = leaving ? mate.next() : mate.previous();
    if (fin == first) return sector;
  }
  sector.last = fin;
  return sector;
}

// What lies between the successor of `fin` and the edge. Where the faces have a gap on that side,
// it is all that does not lie on the other.
Sector SectorAfter(Fin fin, Edge edge) {
  Sector after = SectorUpTo(edge, fin.next(), true);
  if (after.last) return after;
  const Sector before = SectorUpTo(edge, fin, false);
  RequireSuitable(static_cast<bool>(before.last), fin);
  // Starts from the full set of edge ends at the vertex and strikes out the other side, so fans
  // not connected to this one move too. A laminar edge has no second fin to hand over.
  Sector rest{fin.end().edge_ends(), edge.is_laminar() ? Fin() : before.last.mate()};
  std::erase_if(rest.ends, [&](const EdgeEnd& end) {
    return end.edge == edge || std::ranges::count(before.ends, end) > 0;
  });
  return rest;
}

}  // namespace

EdgeSplit SplitEdge(Edge edge, bool new_at_end) {
  const Vertex vertex = Vertex::Create(edge.body());
  if (edge.is_ring()) {
    edge.set_vertex(false, vertex);
    edge.set_vertex(true, vertex);
    return {vertex, Edge()};
  }

  const Edge piece = Edge::Create(edge.body(), edge.start(), edge.end());
  // The piece gives up the old vertex at the cut. With new_at_end, an edge from A to B becomes A
  // to V, and the piece runs from V to B.
  piece.set_vertex(!new_at_end, vertex);
  piece.set_wire_shell(edge.wire_shell());
  edge.set_vertex(new_at_end, vertex);
  for (const Fin fin : edge.fins()) {
    const Fin twin = Fin::Create(piece, fin.positive());
    // With new_at_end, a positive fin runs on into the piece, while a negative one comes out of
    // it, so its twin goes before it. This also works for a fin alone in its loop.
    InsertAfter(fin.positive() == new_at_end ? fin : fin.previous(), twin);
    InheritOnSplit(fin, twin);
  }
  InheritOnSplit(edge, piece);
  return {vertex, piece};
}

// Both ends may belong to one closed edge, which must then be alone in its loops. With two edges,
// equal counts and matching neighbours pair off the fins; wire edges have none and pass.
bool CanMergeEdges(Vertex vertex) {
  if (vertex.edge_end_count() != 2 || !vertex.isolated_loops().empty()) return false;
  const std::vector<EdgeEnd> ends = vertex.edge_ends();
  if (ends[0].edge.fin_count() != ends[1].edge.fin_count()) return false;
  return std::ranges::all_of(ends[0].edge.fins(), [&](Fin fin) {
    const Fin beyond = Beyond(fin, ends[0].at_end);
    return ends[0].edge == ends[1].edge ? beyond == fin : beyond.edge() == ends[1].edge;
  });
}

void MergeEdges(Vertex vertex, Edge survivor) {
  RequireSuitable(CanMergeEdges(vertex), vertex);
  RequireSuitable(survivor.start() == vertex || survivor.end() == vertex, survivor);
  if (survivor.is_closed()) return MakeRing(survivor);

  const std::vector<Edge> edges = vertex.edges();
  const Edge doomed = edges[0] == survivor ? edges[1] : edges[0];
  const bool at_end = survivor.end() == vertex;
  // The grown courses are worked out first, because they need the joint vertex and the doomed
  // edge's slots, which the steps below remove.
  std::vector<std::optional<GrownCourse>> grown{
      GrowOver(survivor, doomed, vertex),
      GrowOver(CurveSlot::Nominal(survivor), CurveSlot::Nominal(doomed), vertex)};
  for (const Fin fin : survivor.fins()) {
    const Fin beyond = Beyond(fin, at_end);
    grown.push_back(GrowOver(fin, beyond, vertex));
    InheritOnMerge(fin, beyond);
    Excise(beyond);
  }
  survivor.set_vertex(at_end, doomed.OtherVertex(vertex));
  // The doomed edge has lost its fins by now, so the direction given has no effect; this call
  // passes on the attributes and erases the edge.
  FuseEdges(survivor, doomed, true);
  Erase(vertex);
  for (const std::optional<GrownCourse>& use : grown) {
    if (use)
      AttachCurveOver(use->slot, use->course.entity, use->course.sense, use->course.interval);
  }
}

void MergeVertices(Edge edge, Vertex doomed) {
  RequireSuitable(edge.is_open(), edge);
  RequireSuitable(edge.start() == doomed || edge.end() == doomed, doomed);
  const Vertex survivor = edge.OtherVertex(doomed);
  const Shell wire_shell = edge.wire_shell();
  // If the edge is a whole loop, with both fins in it, the second excision leaves that loop as the
  // surviving vertex.
  for (const Fin fin : edge.fins()) Excise(fin, survivor);
  Erase(edge);
  FuseVertices(survivor, doomed);
  // After a lone wire edge nothing holds the vertex, so it takes over the shell, which was read
  // before the edge died.
  if (!IsHeld(survivor)) survivor.set_lone_shell(wire_shell);
}

void FuseVertices(Vertex survivor, Vertex doomed) {
  if (survivor == doomed) return;
  for (const EdgeEnd end : doomed.edge_ends()) end.edge.set_vertex(end.at_end, survivor);
  for (const Loop loop : doomed.isolated_loops()) loop.set_isolated_vertex(survivor);
  InheritOnMerge(survivor, doomed);
  Erase(doomed);
}

void ReverseEdge(Edge edge) {
  const Vertex start = edge.start();
  edge.set_vertex(false, edge.end());
  edge.set_vertex(true, start);
  if (edge.curve()) edge.set_curve(edge.curve(), !edge.curve_sense());
  if (edge.nominal()) edge.set_nominal(edge.nominal(), !edge.nominal_sense());
  // Flipping the flags keeps the fins running as before through their loops. Their own curves are
  // stored against the fin and need no change.
  for (const Fin fin : edge.fins()) fin.set_edge(edge, !fin.positive());
}

FaceSplit MakeEdgeFace(Fin first, Fin second) {
  const Loop loop = first.loop();
  RequireSuitable(second.loop() == loop && first.end(), second);
  const Edge edge = Edge::Create(loop.body(), first.end(), second.end());
  const Face face = MakeFaceBeside(loop.face());
  // With loop a b c d, first a and second c, the new face gets b c and the negative fin, and the
  // old loop keeps the positive fin, d and a. Equal fins cut off nothing, whereas Between would
  // return the rest of the loop.
  const Fins cut_off = first == second ? Fins() : Joined({Between(first, second), {second}});
  const Fins kept = Joined({{Fin::Create(edge, true)}, Between(second, first), {first}});
  Reform(Loop::Create(face), Joined({cut_off, {Fin::Create(edge, false)}}));
  Reform(loop, kept);
  return {face, edge};
}

Edge JoinLoops(Loop loop, Fin fin, Loop doomed, Fin doomed_fin) {
  RequireSuitable(loop != doomed && loop.face() == doomed.face(), doomed);
  const auto vertex_of = [](Loop in, Fin place) {
    const Vertex vertex = place ? place.end() : in.isolated_vertex();
    RequireSuitable(vertex && (!place || place.loop() == in), in);
    return vertex;
  };
  const Edge edge = Edge::Create(loop.body(), vertex_of(loop, fin), vertex_of(doomed, doomed_fin));
  // The new edge is run along twice: loops a b and c d, joined after b and d, become a b + c d -.
  // Two isolated loops give just + -.
  Reform(loop, Joined({EndingWith(fin),
                       {Fin::Create(edge, true)},
                       EndingWith(doomed_fin),
                       {Fin::Create(edge, false)}}));
  InheritOnMerge(loop, doomed);
  store.Destroy(doomed.tag());
  return edge;
}

Loop DeleteEdgeMakeLoop(Edge edge, bool new_at_end) {
  auto [towards, away] = OpposedFins(edge);
  if (!new_at_end) std::swap(towards, away);
  const Loop loop = towards.loop();
  RequireSuitable(away.loop() == loop, edge);

  // Taken before the first Reform relinks the fins. In the cycle towards X away Y, the new loop
  // gets X and the old one Y; an empty run leaves its loop as a vertex.
  const Fins kept = Between(away, towards);
  const Loop made = Loop::Create(loop.face());
  Reform(made, Between(towards, away), towards.end());
  Reform(loop, kept, away.end());
  InheritOnSplit(loop, made);
  Erase(towards);
  Erase(away);
  Erase(edge);
  return made;
}

void DeleteEdgeJoinLoops(Fin doomed) {
  const Edge edge = doomed.edge();
  const Fin mate = doomed.positive() ? OpposedFins(edge).second : OpposedFins(edge).first;
  const Loop loop = mate.loop();
  const Loop doomed_loop = doomed.loop();
  RequireSuitable(loop != doomed_loop, edge);
  const Face face = loop.face();
  const Face doomed_face = doomed_loop.face();

  if (edge.is_ring()) {
    store.Destroy(loop.tag());
  } else {
    // Both runs are empty when a closed edge was alone on both sides; the loop then becomes its
    // vertex.
    Reform(loop, Joined({Between(mate, mate), Between(doomed, doomed)}), edge.start());
  }
  store.Destroy(doomed_loop.tag());
  Erase(doomed);
  Erase(mate);
  Erase(edge);
  if (doomed_face == face) return;
  for (const Loop other : doomed_face.loops()) other.set_face(face);
  Erase(doomed_face);
}

void UnlinkClosedEdge(Edge edge) {
  RequireSuitable(edge.is_closed() && !edge.is_wire(), edge);
  for (const Fin fin : edge.fins()) Excise(fin, edge.start());
  Erase(edge);
}

FaceSplit MakeRingFace(Face face) {
  const Edge ring = Edge::Create(face.body(), Vertex(), Vertex());
  const Face made = MakeFaceBeside(face);
  Reform(Loop::Create(made), {Fin::Create(ring, true)});
  Reform(Loop::Create(face), {Fin::Create(ring, false)});
  return {made, ring};
}

Vertex MakeIsolatedVertex(Face face) {
  const Vertex vertex = Vertex::Create(face.body());
  Loop::Create(face).set_isolated_vertex(vertex);
  return vertex;
}

void DeleteIsolatedLoop(Loop loop) {
  RequireSuitable(!loop.first_fin(), loop);
  DeleteLoop(loop);
}

void TransferLoop(Loop loop, Face face) {
  const Face from = loop.face();
  RequireSuitable(
      from.front_shell() == face.front_shell() && from.back_shell() == face.back_shell(), face);
  loop.set_face(face);
}

void CloseZip(Edge survivor, Edge doomed) {
  const auto is_shared = [&](Vertex v) { return v == doomed.start() || v == doomed.end(); };
  RequireSuitable(survivor.is_open() && doomed.is_open(), doomed);
  // Exactly one common vertex. With two, the corner could be a whole loop, and the excisions would
  // leave it without a fin or a vertex.
  RequireSuitable(is_shared(survivor.start()) != is_shared(survivor.end()), doomed);
  // Two fins go at the corner; at least one must remain, or the survivor would turn into a wire
  // edge.
  RequireSuitable(survivor.fin_count() + doomed.fin_count() > 2, doomed);

  const Vertex pivot = survivor.vertex(is_shared(survivor.end()));
  const Vertex doomed_far = doomed.OtherVertex(pivot);
  const auto [fin, doomed_fin] = CornerAt(pivot, survivor, doomed);
  Excise(fin);
  Excise(doomed_fin);
  FuseEdges(survivor, doomed, (survivor.end() == pivot) == (doomed.end() == pivot));
  FuseVertices(survivor.OtherVertex(pivot), doomed_far);
}

EdgeSplit OpenZip(Edge edge, Fin fin) {
  const Vertex vertex = fin.end();
  RequireSuitable(edge.is_open() && (edge.start() == vertex || edge.end() == vertex), edge);
  RequireSuitable(!edge.is_wire() && edge.fin_count() <= 2, edge);
  RequireSuitable(fin.edge() != edge && fin.next().edge() != edge, fin);
  const Sector sector = SectorAfter(fin, edge);
  const bool at_end = edge.end() == vertex;

  const Vertex twin_vertex = Vertex::Create(edge.body());
  twin_vertex.set_precision(vertex.precision());
  const Edge twin = Edge::Create(edge.body(), edge.start(), edge.end());
  twin.set_precision(edge.precision());
  twin.set_vertex(at_end, twin_vertex);
  for (const EdgeEnd end : sector.ends) end.edge.set_vertex(end.at_end, twin_vertex);
  if (sector.last) sector.last.set_edge(twin, sector.last.positive());
  // Inserted in reverse: the loop then runs `fin`, the old edge outwards, the twin back to the new
  // vertex, and the old successor. If the edge ends at the vertex, its negative fin leaves there.
  InsertAfter(fin, Fin::Create(twin, at_end));
  InsertAfter(fin, Fin::Create(edge, !at_end));
  InheritOnSplit(vertex, twin_vertex);
  InheritOnSplit(edge, twin);
  return {twin_vertex, twin};
}

void Unslit(Face face, Edge survivor) {
  const Fins fins = face.fins();
  const std::vector<Loop> loops = face.loops();
  RequireSuitable(fins.size() == 2 && fins[0].edge() != fins[1].edge(), face);
  RequireSuitable(std::ranges::none_of(loops, [](Loop loop) { return !loop.first_fin(); }), face);
  RequireSuitable(fins[0].edge() == survivor || fins[1].edge() == survivor, survivor);
  Require(!survivor.is_laminar(), QK_ERROR_laminar_edge, survivor.tag());

  const Edge doomed = fins[fins[0].edge() == survivor ? 1 : 0].edge();
  const Vertex doomed_vertex = loops.size() == 2 ? doomed.start() : Vertex();
  // In one loop the two fins follow each other, so edges with equal signs run against each other,
  // and those with opposite signs run alike.
  const bool same_direction = fins[0].positive() != fins[1].positive();
  for (const Fin fin : fins) Erase(fin);
  for (const Loop loop : loops) store.Destroy(loop.tag());
  Erase(face);
  FuseEdges(survivor, doomed, same_direction);

  // In a single loop the edges already share their vertices. With two loops, a ring survivor stays
  // a ring unless something else still holds the doomed vertex, which it then takes at both ends.
  if (!doomed_vertex) return;
  if (!survivor.is_ring()) return FuseVertices(survivor.start(), doomed_vertex);
  if (!IsHeld(doomed_vertex)) return Erase(doomed_vertex);
  survivor.set_vertex(false, doomed_vertex);
  survivor.set_vertex(true, doomed_vertex);
}

void GlueEdges(Edge survivor, Edge doomed, bool same_direction) {
  const auto require = [&](bool ok) { Require(ok, QK_ERROR_cannot_glue, doomed.tag()); };
  require(survivor != doomed && survivor.body() == doomed.body());
  require(survivor.is_laminar() && doomed.is_laminar());
  require(survivor.is_open() == doomed.is_open() && survivor.is_ring() == doomed.is_ring());
  // The merged edge must end up with opposed fins: signs that differ now stay, and equal ones are
  // parted by the flip in FuseEdges.
  require((survivor.first_fin().positive() != doomed.first_fin().positive()) == same_direction);
  const Vertex meets_start = doomed.vertex(!same_direction);
  const Vertex meets_end = doomed.vertex(same_direction);
  // Such a pairing would fuse the survivor's own two ends.
  require(!survivor.is_open() || (meets_start != survivor.end() && meets_end != survivor.start()));

  DetachCurve(CurveSlot::Nominal(doomed));
  FuseEdges(survivor, doomed, same_direction);
  // For rings both vertices are null, and FuseVertices returns at once.
  FuseVertices(survivor.start(), meets_start);
  if (survivor.is_open()) FuseVertices(survivor.end(), meets_end);
}

}  // namespace qk
