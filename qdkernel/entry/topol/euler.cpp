/*
 * Offers the small steps by which topology is built up and taken apart: splitting, merging,
 * joining, zipping and gluing. Each call checks its tags and the conditions that tell it apart
 * from its neighbours, then leaves the change to a function of the kernel. Four of the calls that
 * delete an edge end in the same DeleteEdgeJoinLoops and differ only in what FinArg and RingArg
 * demand of the edge. New entities are handed back only to callers who pass a pointer for them.
 * Gluing also decides whether the shells of the body have to be grouped afresh.
 */
#include "qk/euler.h"

#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/topol/euler.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"

using namespace qk;

namespace {

// Where the fins of an edge lie.
enum class Across { kOneFace, kTwoFaces };

// Picks the edge's fin of the wanted direction and requires that it and its mate lie as `across`
// says. For an edge between faces 7 and 8, kTwoFaces passes and kOneFace fails.
Fin FinArg(Edge edge, bool positive, Across across) {
  const std::vector<Fin> fins = edge.fins();
  const auto fin = std::ranges::find(fins, positive, &Fin::positive);
  // The test against the end comes first, as an edge without a fin of that direction leaves
  // nothing to dereference.
  const bool suits =
      fin != fins.end() && (fin->face() == fin->mate().face()) == (across == Across::kOneFace);
  Require(suits, QK_ERROR_unsuitable_entity, edge.tag());
  return *fin;
}

// For the calls that remove a ring; any other edge is refused before its fins are looked at.
Edge RingArg(Tag tag) {
  const Edge edge = Arg<Edge>(tag);
  Require(edge.is_ring(), QK_ERROR_unsuitable_entity, tag);
  return edge;
}

// Whether a boundary still passes through one of the edge's vertices.
bool TouchesBoundary(Edge edge) {
  // Settles rings first, so that the lines below ask only edges with vertices for their start and
  // end.
  if (edge.is_ring()) return false;
  return std::ranges::any_of(edge.start().edges(), &Edge::is_laminar) ||
         std::ranges::any_of(edge.end().edges(), &Edge::is_laminar);
}

}  // namespace

QK_ERROR_code_t QK_EDGE_euler_split(QK_EDGE_t edge, QK_LOGICAL_t new_at_end,
                                    QK_VERTEX_t* new_vertex, QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    HandBackSplit(SplitEdge(Arg<Edge>(edge), new_at_end), new_vertex, new_edge);
  });
}

QK_ERROR_code_t QK_VERTEX_euler_merge_edges(QK_VERTEX_t vertex, QK_EDGE_t edge) {
  return Entry(__func__, [&] { MergeEdges(Arg<Vertex>(vertex), Arg<Edge>(edge)); });
}

QK_ERROR_code_t QK_EDGE_euler_merge_vertices(QK_EDGE_t edge, QK_VERTEX_t vertex) {
  return Entry(__func__, [&] { MergeVertices(Arg<Edge>(edge), Arg<Vertex>(vertex)); });
}

QK_ERROR_code_t QK_VERTEX_euler_delete(QK_VERTEX_t vertex) {
  return Entry(__func__, [&] {
    const Vertex tip = Arg<Vertex>(vertex);
    // The vertex must be the loose tip of a single edge. A closed edge counts with both its ends,
    // so its vertex has 2 and is refused.
    Require(tip.edge_end_count() == 1, QK_ERROR_unsuitable_entity, vertex);
    MergeVertices(tip.edges().front(), tip);
  });
}

QK_ERROR_code_t QK_VERTEX_delete_acorn(int n_vertices, const QK_VERTEX_t* vertices) {
  return Entry(__func__, [&] {
    std::vector<Vertex> acorns = Args<Vertex>(n_vertices, vertices);
    // A vertex named twice would otherwise be deleted twice, the second time when it is already
    // gone.
    SortUnique(acorns);
    std::ranges::for_each(acorns, DeleteLoneVertex);
  });
}

QK_ERROR_code_t QK_EDGE_reverse(QK_EDGE_t edge) {
  return Entry(__func__, [&] { ReverseEdge(Arg<Edge>(edge)); });
}

QK_ERROR_code_t QK_LOOP_euler_make_edge_face(QK_LOOP_t loop, QK_FIN_t fin1, QK_FIN_t fin2,
                                             QK_FACE_t* new_face, QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    // Only the first fin is tied to the loop here; the second is checked for being a fin and then
    // left to MakeEdgeFace.
    Require(Arg<Fin>(fin1).loop() == Arg<Loop>(loop), QK_ERROR_unsuitable_entity, fin1);
    const FaceSplit split = MakeEdgeFace(Fin(fin1), Arg<Fin>(fin2));
    HandBackIfWanted(split.face, new_face);
    HandBackIfWanted(split.edge, new_edge);
  });
}

// Either fin may be left null, which is how a loop without fins can be named at all.
QK_ERROR_code_t QK_LOOP_euler_delete_make_edge(QK_LOOP_t loop1, QK_FIN_t fin1, QK_LOOP_t loop2,
                                               QK_FIN_t fin2, QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    const Edge bridge = JoinLoops(Arg<Loop>(loop1), OptionalArg<Fin>(fin1), Arg<Loop>(loop2),
                                  OptionalArg<Fin>(fin2));
    HandBackIfWanted(bridge, new_edge);
  });
}

QK_ERROR_code_t QK_EDGE_euler_delete_make_loop(QK_EDGE_t edge, QK_LOGICAL_t new_at_end,
                                               QK_LOOP_t* new_loop) {
  return Entry(__func__, [&] {
    HandBackIfWanted(DeleteEdgeMakeLoop(Arg<Edge>(edge), new_at_end), new_loop);
  });
}

// The edge must have the same face on both sides; QK_EDGE_euler_delete_with_face takes the
// opposite case. `positive` chooses the fin that is passed on.
QK_ERROR_code_t QK_EDGE_euler_delete_with_loop(QK_EDGE_t edge, QK_LOGICAL_t positive) {
  return Entry(__func__,
               [&] { DeleteEdgeJoinLoops(FinArg(Arg<Edge>(edge), positive, Across::kOneFace)); });
}

QK_ERROR_code_t QK_EDGE_euler_delete_with_face(QK_EDGE_t edge, QK_LOGICAL_t positive) {
  return Entry(__func__,
               [&] { DeleteEdgeJoinLoops(FinArg(Arg<Edge>(edge), positive, Across::kTwoFaces)); });
}

QK_ERROR_code_t QK_FACE_euler_make_ring_face(QK_FACE_t face, QK_FACE_t* new_face) {
  return Entry(__func__, [&] { HandBackIfWanted(MakeRingFace(Arg<Face>(face)).face, new_face); });
}

// The case of two faces again, but for a ring only.
QK_ERROR_code_t QK_EDGE_euler_delete_ring_face(QK_EDGE_t edge, QK_LOGICAL_t positive) {
  return Entry(__func__,
               [&] { DeleteEdgeJoinLoops(FinArg(RingArg(edge), positive, Across::kTwoFaces)); });
}

// The caller has no choice of side here: the positive fin is the one passed on.
QK_ERROR_code_t QK_EDGE_euler_delete_ring_loop(QK_EDGE_t edge) {
  return Entry(__func__,
               [&] { DeleteEdgeJoinLoops(FinArg(RingArg(edge), true, Across::kOneFace)); });
}

QK_ERROR_code_t QK_LOOP_euler_delete_isolated(QK_LOOP_t loop) {
  return Entry(__func__, [&] { DeleteIsolatedLoop(Arg<Loop>(loop)); });
}

QK_ERROR_code_t QK_LOOP_euler_transfer(QK_LOOP_t loop, QK_FACE_t face) {
  return Entry(__func__, [&] { TransferLoop(Arg<Loop>(loop), Arg<Face>(face)); });
}

QK_ERROR_code_t QK_EDGE_euler_close_zip(QK_EDGE_t edge1, QK_EDGE_t edge2) {
  return Entry(__func__, [&] { CloseZip(Arg<Edge>(edge1), Arg<Edge>(edge2)); });
}

QK_ERROR_code_t QK_EDGE_euler_open_zip(QK_EDGE_t edge, QK_FIN_t fin, QK_VERTEX_t* new_vertex,
                                       QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    HandBackSplit(OpenZip(Arg<Edge>(edge), Arg<Fin>(fin)), new_vertex, new_edge);
  });
}

QK_ERROR_code_t QK_FACE_euler_unslit(QK_FACE_t face, QK_EDGE_t edge) {
  return Entry(__func__, [&] { Unslit(Arg<Face>(face), Arg<Edge>(edge)); });
}

QK_ERROR_code_t QK_FIN_euler_glue(int n_fins, const QK_FIN_t* fins, QK_LOGICAL_t same_direction) {
  return Entry(__func__, [&] {
    const std::vector<Fin> pair = Args<Fin>(n_fins, fins);
    // The count is open in the call but fixed in practice: 0, 1 or 3 fins are all refused.
    Require(pair.size() == 2, QK_ERROR_cannot_glue);
    // Taken before the gluing and still used after it, so the edge of the first fin has to be the
    // one that survives.
    const Edge edge = pair[0].edge();
    GlueEdges(edge, pair[1].edge(), same_direction);
    const bool joins_shells = pair[0].face().front_shell() != pair[1].face().front_shell();
    // Grouping is put off while a boundary still passes through an end of the glued edge. When a
    // seam is glued edge by edge, the steps that leave a laminar edge at either vertex skip it,
    // and the one that closes the last gap does it. Faces in different front shells, or a ring,
    // call for it at once.
    if (joins_shells || !TouchesBoundary(edge)) RegroupShells(edge.body());
  });
}
