/* Adding and removing topology without changing the shape of what remains.

   Geometry that a deletion leaves unused is deleted. Outputs may be null. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Splitting ---- */

/* Splits the edge at a point on it, which becomes the new vertex's. The old edge keeps the stretch
   from its start; the new edge runs on to the old end with the same curves and precision. A ring
   only gains the vertex: the new edge is 0. Refuses a point off the edge (67) and one within the
   precision of either of its vertices (957). */
QK_ERROR_code_t QK_EDGE_imprint_point(QK_EDGE_t edge, QK_POINT_t point, QK_VERTEX_t* new_vertex,
                                      QK_EDGE_t* new_edge);
/* The same at a parameter inside the interval of QK_EDGE_ask_geometry, with no test of distance. */
QK_ERROR_code_t QK_EDGE_split_at_param(QK_EDGE_t edge, double param, QK_VERTEX_t* new_vertex,
                                       QK_EDGE_t* new_edge);
/* Adds a vertex at a point of the face: an isolated one inside it, or else by splitting the edge
   that the point lies on. */
QK_ERROR_code_t QK_FACE_imprint_point(QK_FACE_t face, QK_POINT_t point, QK_VERTEX_t* new_vertex);

/* ---- Deleting edges and loops ---- */

typedef struct {
  int o_t_version;
  int update; /* all values act alike */
} QK_EDGE_delete_o_t;

static inline QK_EDGE_delete_o_t QK_EDGE_delete_o_default(void) {
  const QK_EDGE_delete_o_t options = {2, QK_update_default};
  return options;
}

/* Deletes wire edges, edges with one face on both sides, edges between faces on the same surface,
   which merge, and laminar rings that bound a hole or have no extent. If any edge is of another
   kind nothing changes: the code is 0, and the result has the status "failed" and lists it. */
QK_ERROR_code_t QK_EDGE_delete(int n_edges, const QK_EDGE_t* edges,
                               const QK_EDGE_delete_o_t* options, QK_TOPOL_track_r_t* tracking,
                               QK_TOPOL_local_r_t* result);

/* Removes holes, each a loop of laminar edges, so that their faces cover them. Refuses any loop
   that is not a hole. */
QK_ERROR_code_t QK_LOOP_delete_from_sheet_body(int n_loops, const QK_LOOP_t* loops);

/* ---- Deleting redundant topology ---- */

/* Removes what does not shape the body: an edge between faces on the same surface, which merge; a
   spur, bridge or seam; a vertex between two edges on the same curve; an isolated vertex at a
   smooth place. Meshes merge with meshes, and polylines with polylines. A face or body stands for
   its edges and vertices; an edge takes along the vertices that its removal leaves redundant.
   Finding nothing to remove is no error. */
QK_ERROR_code_t QK_TOPOL_delete_redundant(QK_TOPOL_t topol);

#define QK_redundant_vertices_all 24343 /* vertices go as well as edges */
#define QK_redundant_scope_on 24351     /* the boundary of the listed entities is included */

typedef struct {
  int o_t_version;
  int max_dimension; /* QK_redundant_vertices_all */
  int scope;         /* QK_redundant_scope_on */
  /* With `have_angle`, mesh faces and polyline edges merge only where
     they meet within `angle` radians. Other geometry must be the same on both sides in any case. */
  int continuity;
  QK_LOGICAL_t have_angle;
  double angle;
  int n_protected;
  const QK_TOPOL_t* protected_topols; /* edges and vertices to spare, and faces not to merge */
} QK_TOPOL_delete_redundant_o_t;

static inline QK_TOPOL_delete_redundant_o_t QK_TOPOL_delete_redundant_o_default(void) {
  const QK_TOPOL_delete_redundant_o_t options = {
      2, QK_redundant_vertices_all, QK_redundant_scope_on, QK_continuity_unset, 0, 0.0, 0, 0};
  return options;
}

/* As QK_TOPOL_delete_redundant for a list. Faces merge only with other listed faces, unless their
   common edge is listed. The oldest of a merged set survives. Tracks each merged set, and what was
   deleted. */
QK_ERROR_code_t QK_TOPOL_delete_redundant_2(int n_topols, const QK_TOPOL_t* topols,
                                            const QK_TOPOL_delete_redundant_o_t* options,
                                            QK_TOPOL_track_r_t* tracking);

/* ---- Deleting faces ---- */

/* The faces of one call are of one body. They take along the edges and vertices that only they use;
   shared edges keep their tags and become laminar. A region that is opened joins its neighbour, and
   is then void. */

#define QK_FACE_heal_none 18080       /* leave the hole open */
#define QK_FACE_heal_neighbours 18084 /* close it from the neighbouring faces */

/* `heal` must be QK_FACE_heal_none, and a face must be left. What remains stays one body when
   `keep_together`; otherwise, if it falls apart, each piece after the first becomes a body of its
   own. `bodies` starts with the original, and `are_solid` runs parallel to it. `local_check` has
   nothing to act on, as no geometry changes. */
QK_ERROR_code_t QK_FACE_delete(int n_faces, const QK_FACE_t* faces, int heal,
                               QK_LOGICAL_t keep_together, QK_LOGICAL_t local_check, int* n_bodies,
                               QK_BODY_t** bodies, QK_LOGICAL_t** are_solid);

/* Deletes any faces of any body. Without its last face the body lives on, empty. */
QK_ERROR_code_t QK_FACE_delete_from_gen_body(int n_faces, const QK_FACE_t* faces);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t keep_together; /* as in QK_FACE_delete */
} QK_FACE_delete_from_sheet_o_t;

static inline QK_FACE_delete_from_sheet_o_t QK_FACE_delete_from_sheet_o_default(void) {
  const QK_FACE_delete_from_sheet_o_t options = {1, 1};
  return options;
}

/* Deletes faces of a body that has no solid region, but not all its faces. */
QK_ERROR_code_t QK_FACE_delete_from_sheet(int n_faces, const QK_FACE_t* faces,
                                          const QK_FACE_delete_from_sheet_o_t* options,
                                          int* n_bodies, QK_BODY_t** bodies);
/* The same for one face; what remains stays one body. */
QK_ERROR_code_t QK_FACE_delete_from_sheet_body(QK_FACE_t face);

/* ---- Bodies from faces ---- */

/* Copies faces of one body, with their geometry and attributes, into one new sheet. */
QK_ERROR_code_t QK_FACE_make_sheet_body(int n_faces, const QK_FACE_t* faces, QK_BODY_t* body);

typedef struct {
  int o_t_version;
  /* The library passes the defaults below. Other values change nothing. */
  QK_LOGICAL_t reserved_1;
  int reserved_2;
  QK_LOGICAL_t reserved_3;
  int reserved_4;
  int reserved_5;
  int reserved_6;
} QK_FACE_make_sheet_bodies_o_t;

static inline QK_FACE_make_sheet_bodies_o_t QK_FACE_make_sheet_bodies_o_default(void) {
  const QK_FACE_make_sheet_bodies_o_t options = {4, 1, 26510, 1, 26551, 23981, 23991};
  return options;
}

/* As QK_FACE_make_sheet_body, with one sheet for each set of faces connected by edges or vertices.
   Tracks each face, edge and vertex to its copy. */
QK_ERROR_code_t QK_FACE_make_sheet_bodies(int n_faces, const QK_FACE_t* faces,
                                          const QK_FACE_make_sheet_bodies_o_t* options,
                                          int* n_bodies, QK_BODY_t** bodies,
                                          QK_TOPOL_track_r_t* tracking);

/* Takes faces out of their body, tags and all, into one new body for each connected set: a solid
   where the set is closed, else a sheet. Both kinds of healing must be QK_FACE_heal_none. `parents`
   is the original body. The flags run parallel to the bodies. */
QK_ERROR_code_t QK_FACE_remove_to_solid_bodies(int n_faces, const QK_FACE_t* faces, int heal_parent,
                                               int heal_children, QK_LOGICAL_t local_check,
                                               int* n_parents, QK_BODY_t** parents,
                                               QK_LOGICAL_t** parents_solid, int* n_children,
                                               QK_BODY_t** children, QK_LOGICAL_t** children_solid);

QK_END_DECLS
