/*
 * Edits the topology of existing bodies: splits edges, imprints points, deletes edges, loops,
 * faces and redundant topology, and puts faces into bodies of their own. Where faces are deleted
 * and the body may fall apart, OpenBody decides whether to split it, and OpenSheet adds the rule
 * that the body has no solid region. Lists of bodies go back through HandBackBodies as arrays that
 * run in parallel. Argument checks come before the edits, since the editing routines work on the
 * body in place.
 */
#include "qk/topology_edit.h"

#include "qdkernel/edit/split_edge.h"
#include "qdkernel/edit/topology/bodies.h"
#include "qdkernel/edit/topology/redundancy.h"
#include "qdkernel/entry/results.h"
#include "qdkernel/entry/topol/arguments.h"
#include "qdkernel/topol/removal.h"
#include "qdkernel/topol/shells.h"

using namespace qk;

namespace {

// Deletes some of a body's faces, and returns the bodies that are left.
std::vector<Body> OpenBody(const std::vector<Face>& faces, bool keep_together) {
  // The list must not be empty and its faces must share one body, which the callers ensure with
  // ArgsOfOneBody or by passing a single face.
  const Body body = faces.front().body();
  // At least one face has to stay: a body with six faces can lose five, but not six.
  Require(std::ssize(faces) < body.CountReferrers(Role::kFaceBody), QK_ERROR_cannot_remove,
          body.tag());
  // Counted before the deletion, because the body is changed by it. With keep_together the count
  // isn't needed, and the 0 is never compared.
  const std::size_t pieces = keep_together ? 0 : PiecesOf(body).size();
  DeleteFaces(faces);
  // Splits only if the deletion itself made more pieces. A body that goes from one piece to two is
  // disjoined, while one that had two before and still has two comes back whole.
  return keep_together || PiecesOf(body).size() <= pieces ? std::vector{body} : Disjoin(body);
}

std::vector<Body> OpenSheet(const std::vector<Face>& faces, bool keep_together) {
  const Body body = faces.front().body();
  // Tested before OpenBody deletes anything, so a refused body is unchanged.
  Require(std::ranges::none_of(body.regions(), &Region::solid), QK_ERROR_unsuitable_entity,
          body.tag());
  return OpenBody(faces, keep_together);
}

// Entry i of each array describes the same body. Callers that have no solid flags to report leave
// `are_solid` at null. The flags come from the type each body has at this moment, so call this
// after the edit.
void HandBackBodies(const std::vector<Body>& bodies, int* count, QK_BODY_t** tags,
                    QK_LOGICAL_t** are_solid = nullptr) {
  const auto is_solid = [](Body body) { return TypeOf(body) == QK_BODY_type_solid; };
  HandBackParallel(bodies, tags);
  HandBackParallel(bodies | std::views::transform(is_solid), are_solid);
  HandBackIfWanted(static_cast<int>(bodies.size()), count);
}

// Deleted faces leave their gaps open; a request for any kind of healing is refused up front.
void RequireNoHealing(int heal) { Require(heal == QK_FACE_heal_none, QK_ERROR_unsupported); }

}  // namespace

QK_ERROR_code_t QK_EDGE_imprint_point(QK_EDGE_t edge, QK_POINT_t point, QK_VERTEX_t* new_vertex,
                                      QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    const Edge owner = Arg<Edge>(edge);
    // The edge is resolved first because the point is checked as geometry for that owner.
    HandBackSplit(ImprintPoint(owner, GeometryArgFor<PointEntity>(owner, point)), new_vertex,
                  new_edge);
  });
}

QK_ERROR_code_t QK_EDGE_split_at_param(QK_EDGE_t edge, double param, QK_VERTEX_t* new_vertex,
                                       QK_EDGE_t* new_edge) {
  return Entry(__func__, [&] {
    HandBackSplit(SplitEdgeAt(Arg<Edge>(edge), FromApi(param)), new_vertex, new_edge);
  });
}

QK_ERROR_code_t QK_FACE_imprint_point(QK_FACE_t face, QK_POINT_t point, QK_VERTEX_t* new_vertex) {
  return Entry(__func__, [&] {
    const Face owner = Arg<Face>(face);
    HandBackIfWanted(ImprintPoint(owner, GeometryArgFor<PointEntity>(owner, point)), new_vertex);
  });
}

QK_ERROR_code_t QK_EDGE_delete(int n_edges, const QK_EDGE_t* edges,
                               const QK_EDGE_delete_o_t* /*options*/, QK_TOPOL_track_r_t* tracking,
                               QK_TOPOL_local_r_t* result) {
  return Entry(__func__, [&] {
    std::vector<Edge> doomed = Args<Edge>(n_edges, edges);
    // An edge listed twice must be deleted only once: {a, b, a} comes down to two edges.
    SortUnique(doomed);
    Tracking records;
    // DeleteEdges fills `records` as it works, so they can be handed back only after it.
    HandBack(DeleteEdges(doomed, records), result);
    HandBack(records, tracking);
  });
}

QK_ERROR_code_t QK_LOOP_delete_from_sheet_body(int n_loops, const QK_LOOP_t* loops) {
  // The whole list is resolved before the first hole goes, so a bad tag is found while the body is
  // still intact.
  return Entry(__func__,
               [&] { std::ranges::for_each(ArgsOfOneBody<Loop>(n_loops, loops), DeleteHole); });
}

QK_ERROR_code_t QK_TOPOL_delete_redundant(QK_TOPOL_t topol) {
  return Entry(__func__, [&] { DeleteRedundant(std::array{Arg<Topol>(topol)}); });
}

QK_ERROR_code_t QK_TOPOL_delete_redundant_2(int n_topols, const QK_TOPOL_t* topols,
                                            const QK_TOPOL_delete_redundant_o_t* options,
                                            QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    const auto given = OptionsOr(options, QK_TOPOL_delete_redundant_o_default());
    const std::vector<Topol> spared = Args<Topol>(given.n_protected, given.protected_topols);
    // The caller's angle is read only if have_angle is set; otherwise the limit is kPi. The
    // protected topology is passed along as the entities to spare.
    const RedundancyOptions settings{given.have_angle ? FromApi(given.angle) : kPi,
                                     {spared.begin(), spared.end()}};
    HandBack(DeleteRedundant(Args<Topol>(n_topols, topols), settings), tracking);
  });
}

QK_ERROR_code_t QK_FACE_delete(int n_faces, const QK_FACE_t* faces, int heal,
                               QK_LOGICAL_t keep_together, QK_LOGICAL_t /*local_check*/,
                               int* n_bodies, QK_BODY_t** bodies, QK_LOGICAL_t** are_solid) {
  return Entry(__func__, [&] {
    RequireNoHealing(heal);
    HandBackBodies(OpenBody(ArgsOfOneBody<Face>(n_faces, faces), keep_together), n_bodies, bodies,
                   are_solid);
  });
}

QK_ERROR_code_t QK_FACE_delete_from_gen_body(int n_faces, const QK_FACE_t* faces) {
  // Goes straight to DeleteFaces, without OpenBody's rule that a face must remain and without
  // splitting the body afterwards.
  return Entry(__func__, [&] { DeleteFaces(ArgsOfOneBody<Face>(n_faces, faces)); });
}

QK_ERROR_code_t QK_FACE_delete_from_sheet(int n_faces, const QK_FACE_t* faces,
                                          const QK_FACE_delete_from_sheet_o_t* options,
                                          int* n_bodies, QK_BODY_t** bodies) {
  return Entry(__func__, [&] {
    const bool keep_together =
        OptionsOr(options, QK_FACE_delete_from_sheet_o_default()).keep_together;
    HandBackBodies(OpenSheet(ArgsOfOneBody<Face>(n_faces, faces), keep_together), n_bodies, bodies);
  });
}

QK_ERROR_code_t QK_FACE_delete_from_sheet_body(QK_FACE_t face) {
  // With keep_together the body stays one and keeps its tag, so the returned list can be dropped.
  // The only face of a sheet is refused, as none would remain.
  return Entry(__func__, [&] { OpenSheet({Arg<Face>(face)}, /*keep_together=*/true); });
}

QK_ERROR_code_t QK_FACE_make_sheet_body(int n_faces, const QK_FACE_t* faces, QK_BODY_t* body) {
  return Entry(__func__, [&] {
    // CopyToSheet needs somewhere to record, but this call has no tracking result to pass on. All
    // the faces go into one sheet, connected or not.
    Tracking unwanted;
    HandBack(CopyToSheet(ArgsOfOneBody<Face>(n_faces, faces), unwanted), body);
  });
}

QK_ERROR_code_t QK_FACE_make_sheet_bodies(int n_faces, const QK_FACE_t* faces,
                                          const QK_FACE_make_sheet_bodies_o_t* /*options*/,
                                          int* n_bodies, QK_BODY_t** bodies,
                                          QK_TOPOL_track_r_t* tracking) {
  return Entry(__func__, [&] {
    Tracking records;
    std::vector<Body> sheets;
    // Makes one sheet for each connected group: three faces of which two touch give two sheets.
    // The groups share `records`, so a single tracking result serves them all.
    for (const std::vector<Face>& group : ConnectedGroups(ArgsOfOneBody<Face>(n_faces, faces))) {
      sheets.push_back(CopyToSheet(group, records));
    }
    HandBackBodies(sheets, n_bodies, bodies);
    HandBack(records, tracking);
  });
}

QK_ERROR_code_t QK_FACE_remove_to_solid_bodies(int n_faces, const QK_FACE_t* faces, int heal_parent,
                                               int heal_children, QK_LOGICAL_t /*local_check*/,
                                               int* n_parents, QK_BODY_t** parents,
                                               QK_LOGICAL_t** parents_solid, int* n_children,
                                               QK_BODY_t** children,
                                               QK_LOGICAL_t** children_solid) {
  return Entry(__func__, [&] {
    RequireNoHealing(heal_parent);
    RequireNoHealing(heal_children);
    const std::vector<Face> removed = ArgsOfOneBody<Face>(n_faces, faces);
    // Noted before the removal, after which the faces may no longer lead back to this body.
    const Body parent = removed.front().body();
    HandBackBodies(RemoveToBodies(removed), n_children, children, children_solid);
    // The parent list always has one entry, and its solid flag shows the type the body has after
    // losing the faces.
    HandBackBodies({parent}, n_parents, parents, parents_solid);
  });
}
