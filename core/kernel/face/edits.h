// Changes to faces. Those that give a face another surface and mend its edges are in
// replace_surfs.h. Nothing is rolled back unless a comment says so.
#pragma once

#include <list>
#include <span>
#include <vector>

#include "core/math/interval.h"
#include "core/math/tag.h"
#include "qk/face_change.h"
#include "qk/report.h"
#include "qk/track.h"

namespace qmr::ToQKApi::Face {

// ---- Geometry ----

// For a face without one. From 30.1.0 the surface is not checked for self-intersection.
int AttachSurf(Tag face, Tag surf, bool sense);

// Takes off the surface and the curves of the fins. QMR_ERROR_unsuitable_entity when any is left.
int DetachAllGeom(Tag face, bool delete_geometry);

// Shrinks the precision of each vertex that passes its check: to `target` if that is to be used,
// and else as far as it goes.
int OptimiseVertexPrecisions(Tag face, double target, bool use_target);

// ---- Imprinting ----

// `point` is a point entity, which becomes that of the new vertex.
int ImprintPoint(Tag face, Tag point);
int ImprintPointRaw(Tag face, Tag point, Tag& new_vertex);

// Splits each edge that passes within the tolerance of the position. A split that fails is no
// error.
int SplitEdgesAtPosition(Tag face, const Vector3& position, double tolerance);

// For a curve that lies on the face.
int ImprintCurve(Tag face, Tag curve, const Interval& interval);
int ImprintCurveWithResults(Tag face, Tag curve, const Interval& interval,
                            std::vector<Tag>& new_edges, std::vector<Tag>& new_faces);

// Projects whole curves onto the face along its normals. `faces` are the pieces of a split face,
// and those beside the new edges other than the face and its former neighbours. Both lists are in
// ascending order, and untouched on failure.
int ImprintCurvesByNormal(Tag face, std::span<const Tag> curves, double tolerance,
                          std::vector<Tag>& new_edges, std::vector<Tag>& faces);

// ---- Deleting. A body that comes apart into several gives QK_ERROR_body_falls_apart. ----

// These leave the hole open, in a body of any type.
int Delete(Tag face);
int DeleteFaces(std::span<const Tag> faces);

// Closes the hole from the faces round it.
int DeleteWithTracking(Tag face);

// May take a body's last face.
int DeleteFromGenBody(std::span<const Tag> faces);

// What remains of the sheet stays one body. An empty list is no error.
int DeleteListFromSheet(std::span<const Tag> faces);
int DeleteFromSheetBody(Tag face, bool via_options);

// With `allow_last_face` the only face of a body may go too, and the body is then a general one.
int DeleteFromSheet(Tag face, bool keep_together, bool allow_last_face);

// ---- Euler operations ----

int MakeRingFace(Tag face, Tag& new_face);
int EulerUnslit(Tag face, Tag edge);

// Closes a face of two edges up into one edge; QMR_ERROR_unsuitable_entity for any other face. With
// a tolerance of at least the linear resolution, exact edges are first given that precision.
int Unslit(Tag face, double tolerance);

// ---- Bodies from faces ----

// A sheet of copies.
int MakeSheetBody(std::span<const Tag> faces, Tag& body);
int MakeSheetBodyOfFace(Tag face, Tag& body);

// One for each connected set, of which only the first is returned. The caller releases `tracking`.
int MakeSheetBodies(std::span<const Tag> faces, Tag& body, QK_TOPOL_track_r_t* tracking = nullptr);

// Moves the faces out into a new body for each connected set, voids its regions and appends it.
int RemoveToSolidBodies(std::span<const Tag> faces, std::vector<Tag>& bodies);

// ---- Rebuilding faces ----

// These rebuild faces as exact blends, and roll back on any failure: kFailed when the kernel makes
// no sound change, QK_ERROR_not_smooth when one of `smooth_edges` is no longer smooth within the
// angle. With `require_bsurf`, a face on another surface gives kFailed.
int ChangeFaces(std::span<const Tag> faces, double tolerance, const std::list<Tag>* smooth_edges,
                double smooth_angle, bool merge);
int ChangeSingleFace(Tag face, double tolerance, const std::list<Tag>* smooth_edges,
                     double smooth_angle, bool require_bsurf);

// These keep the surfaces and recompute the edges and vertices. A change that is unsound, or from
// 30.0.1 one that loses a face, gives QK_ERROR_face_change_refused. A failure is rolled back only
// with `make_mark`. `report` takes the records of the kernel's repair report, which is cleared; the
// caller releases them with QK_REPORT_r_f.
int ChangeFacesWithReport(std::span<const Tag> faces, double tolerance, bool make_mark,
                          const QK_held_edges_t* held_edges, const QK_vertex_data_t* held_vertices,
                          QK_REPORT_r_t* report, bool avoid_clashes);
int ChangeFace(Tag face, double tolerance, bool make_mark,
               const QK_held_edges_t* held_edges = nullptr,
               const QK_vertex_data_t* held_vertices = nullptr, QK_REPORT_r_t* report = nullptr);

// ---- Repairs, each a ProtectedCall ----

// Gives the face a surface fitted to its edges, in place of any that it has; a failure is rolled
// back. QK_ERROR_missing_geometry when an edge has no curve.
int AttachSurfFitting(Tag face);

// Splits a face where its surface is not smooth, or crosses itself. `faces` are the faces that
// resulted. Tracking that has records is appended to `kept_tracking`, for the caller to release.
int Repair(Tag face, std::vector<Tag>& faces);
int RepairWithOptions(Tag face, bool split_at_creases, bool remove_self_intersections,
                      std::vector<Tag>& faces,
                      std::vector<QK_TOPOL_track_r_t>* kept_tracking = nullptr);

// A tolerance below the linear resolution leaves it to the kernel.
int FixMeshDefects(Tag face, double tolerance);
int FixMeshDefectsOfFaces(std::span<const Tag> faces, double tolerance);

// ---- A repair by the body cleaner ----

// Mends each pair of consecutive fins that touch and meet in a hair-pin. `repaired` says that there
// was such a pair, and that no fault can be found in the face afterwards.
int RepairIntersectingFins(Tag face, bool& repaired);

}  // namespace qmr::ToQKApi::Face
