// Inquiries of bodies, regions, shells, faces and loops.

#include "qdkernel/entry/entry.h"
#include "qdkernel/topol/shells.h"
#include "qk/topology.h"

using namespace qk;

QK_ERROR_code_t QK_BODY_ask_type(QK_BODY_t body, int* type) {
  return Entry(__func__, [&] { HandBack(TypeOf(Arg<Body>(body)), type); });
}

QK_ERROR_code_t QK_BODY_ask_config(QK_BODY_t body, int* config) {
  return Entry(__func__, [&] {
    // Called for its check alone. The answer is the same for every body, but a tag that is not a
    // body must still fail.
    Arg<Body>(body);
    HandBack(QK_BODY_config_standard, config);
  });
}

// The inquiries for lists share this form: Arg checks the tag, the entity gathers its members, and
// HandBack writes the count and the array.
QK_ERROR_code_t QK_BODY_ask_regions(QK_BODY_t body, int* n_regions, QK_REGION_t** regions) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).regions(), n_regions, regions); });
}

QK_ERROR_code_t QK_BODY_ask_shells(QK_BODY_t body, int* n_shells, QK_SHELL_t** shells) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).shells(), n_shells, shells); });
}

QK_ERROR_code_t QK_BODY_ask_faces(QK_BODY_t body, int* n_faces, QK_FACE_t** faces) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).faces(), n_faces, faces); });
}

// Looks up one referrer in place of gathering all the faces. With QK_FACE_ask_next_in_body, which
// reads the same role, a caller can walk the faces of a body without an array.
QK_ERROR_code_t QK_BODY_ask_first_face(QK_BODY_t body, QK_FACE_t* face) {
  return Entry(__func__,
               [&] { HandBack(Arg<Body>(body).FirstReferrer<Face>(Role::kFaceBody), face); });
}

QK_ERROR_code_t QK_BODY_ask_loops(QK_BODY_t body, int* n_loops, QK_LOOP_t** loops) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).loops(), n_loops, loops); });
}

QK_ERROR_code_t QK_BODY_ask_fins(QK_BODY_t body, int* n_fins, QK_FIN_t** fins) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).fins(), n_fins, fins); });
}

QK_ERROR_code_t QK_BODY_ask_edges(QK_BODY_t body, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).edges(), n_edges, edges); });
}

QK_ERROR_code_t QK_BODY_ask_vertices(QK_BODY_t body, int* n_vertices, QK_VERTEX_t** vertices) {
  return Entry(__func__, [&] { HandBack(Arg<Body>(body).vertices(), n_vertices, vertices); });
}

// Turns each boundary that FindBoundaries gives into a record with its own array of edges.
// Boundaries of 4 and 1 edges give two records, with `n_edges` 4 and 1, and a count of 2.
QK_ERROR_code_t QK_BODY_find_laminar_edges(QK_BODY_t body, int* n_boundaries,
                                           QK_BODY_boundary_t** boundaries) {
  return Entry(__func__, [&] {
    std::vector<QK_BODY_boundary_t> records;
    for (const std::vector<Edge>& edges : FindBoundaries(Arg<Body>(body))) {
      // The reference holds only until the next emplace_back, which may move the records, so each
      // one is filled within its own turn.
      QK_BODY_boundary_t& record = records.emplace_back();
      // A caller who passes no `boundaries` wants the count alone. The arrays of edges are then
      // not asked for, as there would be no record through which the caller could reach or free
      // them.
      HandBack(edges, &record.n_edges, boundaries ? &record.edges : nullptr);
    }
    HandBack(records, n_boundaries, boundaries);
  });
}

QK_ERROR_code_t QK_REGION_ask_body(QK_REGION_t region, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Region>(region).body(), body); });
}

QK_ERROR_code_t QK_REGION_ask_shells(QK_REGION_t region, int* n_shells, QK_SHELL_t** shells) {
  return Entry(__func__, [&] { HandBack(Arg<Region>(region).shells(), n_shells, shells); });
}

// The neighbours are worked out by AdjacentRegions and not read from the region itself.
QK_ERROR_code_t QK_REGION_ask_regions_adjacent(QK_REGION_t region, int* n_regions,
                                               QK_REGION_t** regions) {
  return Entry(__func__,
               [&] { HandBack(AdjacentRegions(Arg<Region>(region)), n_regions, regions); });
}

QK_ERROR_code_t QK_REGION_is_solid(QK_REGION_t region, QK_LOGICAL_t* is_solid) {
  return Entry(__func__, [&] { HandBack(Arg<Region>(region).solid(), is_solid); });
}

QK_ERROR_code_t QK_SHELL_ask_body(QK_SHELL_t shell, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Shell>(shell).body(), body); });
}

QK_ERROR_code_t QK_SHELL_ask_region(QK_SHELL_t shell, QK_REGION_t* region) {
  return Entry(__func__, [&] { HandBack(Arg<Shell>(shell).region(), region); });
}

// The list is one of sides, not of faces: each entry pairs a face with a flag that is true for its
// front. A face with both sides in the shell can thus appear twice, with different flags.
QK_ERROR_code_t QK_SHELL_ask_oriented_faces(QK_SHELL_t shell, int* n_faces, QK_FACE_t** faces,
                                            QK_LOGICAL_t** orientations) {
  return Entry(__func__, [&] {
    const std::vector<FaceSide> sides = Arg<Shell>(shell).sides();
    // Both arrays come from the same `sides`, which is what keeps entry i of one in step with
    // entry i of the other.
    HandBack(sides | std::views::transform(&FaceSide::face), n_faces, faces);
    // There is no count to write here, since it equals the one already handed back in `n_faces`.
    HandBackParallel(sides | std::views::transform(&FaceSide::front), orientations);
  });
}

QK_ERROR_code_t QK_SHELL_ask_wireframe_edges(QK_SHELL_t shell, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] { HandBack(Arg<Shell>(shell).wire_edges(), n_edges, edges); });
}

QK_ERROR_code_t QK_FACE_ask_body(QK_FACE_t face, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Face>(face).body(), body); });
}

// The order is fixed: the shell at the back goes to shells[0] and the one at the front to
// shells[1]. The caller provides room for both.
QK_ERROR_code_t QK_FACE_ask_shells(QK_FACE_t face, QK_SHELL_t shells[2]) {
  return Entry(__func__, [&] {
    const Face asked = Arg<Face>(face);
    HandBack(asked.back_shell(), shells);
    HandBack(asked.front_shell(), shells + 1);
  });
}

// Steps through the faces of a body in the order of their tags. With faces 12, 15 and 20, the one
// after 15 is 20, and after 20 comes the null tag, which ends the walk.
QK_ERROR_code_t QK_FACE_ask_next_in_body(QK_FACE_t face, QK_FACE_t* next) {
  return Entry(__func__, [&] {
    const auto faces = store.Referrers(Arg<Face>(face).body().tag(), Role::kFaceBody);
    // A binary search, so it relies on the referrers being in ascending order of tag. It finds the
    // first tag greater than that of the given face.
    const auto later = std::ranges::upper_bound(faces, face);
    HandBack(later == faces.end() ? kNullTag : *later, next);
  });
}

QK_ERROR_code_t QK_FACE_ask_loops(QK_FACE_t face, int* n_loops, QK_LOOP_t** loops) {
  return Entry(__func__, [&] { HandBack(Arg<Face>(face).loops(), n_loops, loops); });
}

QK_ERROR_code_t QK_FACE_ask_edges(QK_FACE_t face, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] { HandBack(Arg<Face>(face).edges(), n_edges, edges); });
}

QK_ERROR_code_t QK_FACE_ask_vertices(QK_FACE_t face, int* n_vertices, QK_VERTEX_t** vertices) {
  return Entry(__func__, [&] { HandBack(Arg<Face>(face).vertices(), n_vertices, vertices); });
}

QK_ERROR_code_t QK_FACE_ask_surf(QK_FACE_t face, QK_SURF_t* surf) {
  return Entry(__func__, [&] { HandBack(Arg<Face>(face).surface(), surf); });
}

QK_ERROR_code_t QK_FACE_ask_oriented_surf(QK_FACE_t face, QK_SURF_t* surf, QK_LOGICAL_t* sense) {
  return Entry(__func__, [&] {
    const Face asked = Arg<Face>(face);
    // Both pointers are checked before either is written, so a null `sense` does not leave the
    // caller with half an answer.
    RequirePointers(surf, sense);
    HandBack(asked.surface(), surf);
    HandBack(asked.sense(), sense);
  });
}

// Starts from the edges of the first face and drops those that the second does not share, so the
// order is that of the first. If that face has edges 5, 6 and 7 and only 6 also borders the
// second, the result is 6 alone.
QK_ERROR_code_t QK_FACE_find_edges_common(QK_FACE_t face1, QK_FACE_t face2, int* n_edges,
                                          QK_EDGE_t** edges) {
  return Entry(__func__, [&] {
    std::vector<Edge> common = Arg<Face>(face1).edges();
    // Checked outside the filter, so that a bad second tag fails even when the first face has no
    // edges.
    const Face other = Arg<Face>(face2);
    std::erase_if(common, [&](Edge edge) { return std::ranges::count(edge.faces(), other) == 0; });
    HandBack(common, n_edges, edges);
  });
}

QK_ERROR_code_t QK_FACE_ask_faces_adjacent(int n_faces, const QK_FACE_t* faces,
                                           const QK_FACE_ask_faces_adjacent_o_t* options,
                                           int* n_adjacent, QK_FACE_t** adjacent) {
  return Entry(__func__, [&] {
    // Null options stand for the defaults. The flag decides whether AdjacentFaces also counts
    // faces that meet the given ones at a vertex.
    const bool by_vertices =
        OptionsOr(options, QK_FACE_ask_faces_adjacent_o_default()).include_vertex_connected;
    HandBack(AdjacentFaces(Args<Face>(n_faces, faces), by_vertices), n_adjacent, adjacent);
  });
}

QK_ERROR_code_t QK_LOOP_ask_body(QK_LOOP_t loop, QK_BODY_t* body) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).body(), body); });
}

QK_ERROR_code_t QK_LOOP_ask_face(QK_LOOP_t loop, QK_FACE_t* face) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).face(), face); });
}

QK_ERROR_code_t QK_LOOP_ask_fins(QK_LOOP_t loop, int* n_fins, QK_FIN_t** fins) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).fins(), n_fins, fins); });
}

// A loop without fins has no first one; QK_LOOP_is_isolated reads its answer from the same member.
QK_ERROR_code_t QK_LOOP_ask_first_fin(QK_LOOP_t loop, QK_FIN_t* fin) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).first_fin(), fin); });
}

QK_ERROR_code_t QK_LOOP_ask_edges(QK_LOOP_t loop, int* n_edges, QK_EDGE_t** edges) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).edges(), n_edges, edges); });
}

QK_ERROR_code_t QK_LOOP_ask_vertices(QK_LOOP_t loop, int* n_vertices, QK_VERTEX_t** vertices) {
  return Entry(__func__, [&] { HandBack(Arg<Loop>(loop).vertices(), n_vertices, vertices); });
}

// Isolated means here that the loop has no fin at all, so looking for the first one is enough and
// no list is built.
QK_ERROR_code_t QK_LOOP_is_isolated(QK_LOOP_t loop, QK_LOGICAL_t* is_isolated) {
  return Entry(__func__, [&] { HandBack(!Arg<Loop>(loop).first_fin(), is_isolated); });
}
