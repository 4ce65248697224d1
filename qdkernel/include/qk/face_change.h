/* Local operations: faces get other surfaces, and their edges and vertices are rebuilt to suit.
 *
 * The faces of one call are of one body. Each call empties `tracking` and `result` before anything
 * else, so both can be released whatever it returns; either may be null. A result status other than
 * QK_local_ok, QK_local_faulty_faces and QK_local_clashing_faces means that nothing has changed. */
#pragma once

#include "qk/tokens.h"
#include "qk/topology_edit.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- What a caller may say of the boundary ---- */

#define QK_edge_curves_as_given 22660 /* a curve that is supplied is the edge's course */
#define QK_edge_curves_guide 22661    /* it only says where to look, within the tolerance */

/* Parallel arrays; `curves` and `tolerances` may be null. Edges that the change does not reach are
   ignored. */
typedef struct {
  int n_edges;
  const QK_EDGE_t* edges;
  const QK_CURVE_t* curves; /* 0 asks for a new one */
  const double* tolerances; /* the most that the precision may become; 0.0 is the call's */
  int curve_use;            /* QK_edge_curves_ */
} QK_edge_data_t;

typedef struct {
  int n_vertices;
  const QK_VERTEX_t* vertices;
  const QK_VECTOR_t* positions; /* where each belongs */
  const double* tolerances;     /* likewise; may be null */
} QK_vertex_data_t;

/* ---- Replacing surfaces ---- */

#define QK_replace_merge_no 22300
#define QK_replace_merge_yes 22302 /* neighbours that end up on one surface become one face */

#define QK_replace_edges_normal 22650
#define QK_replace_edges_lenient 22651 /* edges stay where they are, tolerant if need be */

#define QK_replace_keep_none 23280
#define QK_replace_keep_between                                    \
  23281 /* unlisted edges between `kept_faces` stay where they are \
         */

typedef struct {
  int o_t_version;     /* 6 */
  int check_face_face; /* QK_check_face_face_ */
  QK_edge_data_t edge_data;
  QK_vertex_data_t vertex_data;
  const void* reserved_1[6];
  int merge;   /* QK_replace_merge_ */
  int rebuild; /* QK_replace_edges_; the library's retry token */
  int update;  /* QK_update_default */
  int keep;    /* QK_replace_keep_; the library's face-list token */
  int n_kept_faces;
  const QK_FACE_t* kept_faces;
} QK_FACE_replace_surfs_o_t;

static inline QK_FACE_replace_surfs_o_t QK_FACE_replace_surfs_o_default(void) {
  const QK_FACE_replace_surfs_o_t options = {6,
                                             QK_check_face_face_no,
                                             {0, 0, 0, 0, QK_edge_curves_as_given},
                                             {0, 0, 0, 0},
                                             {0, 0, 0, 0, 0, 0},
                                             QK_replace_merge_no,
                                             QK_replace_edges_normal,
                                             QK_update_default,
                                             QK_replace_keep_none,
                                             0,
                                             0};
  return options;
}

/* Puts each face on its new surface, that very tag, with the given sense on it; the fins keep their
 * directions. A surface may be the face's own, a neighbour's, or repeated. An old surface that
 * nothing uses any more is deleted.
 *
 * An edge keeps a curve that still fits. Otherwise it becomes the intersection of its faces where
 * they cross nearby, and else tolerant, with a precision no greater than its tolerance or than it
 * was. Edges keep their tags, though one that shrinks to nothing vanishes. A vertex appears at a
 * sharp tip of a new surface. Tracking lists what was merged, deleted and created.
 *
 * A change that would make a face clash with a face that it did not clash with before is not made:
 * the status is QK_local_failed and lists the faces of the clashes. With `check_face_face` the
 * change is made, and every clash of the faces is reported as QK_local_clashing_faces.
 *
 * Statuses: QK_local_no_edge_curve and QK_local_bad_edge_data list edges, QK_local_failed lists
 * vertices or faces. With QK_local_faulty_faces and QK_local_clashing_faces THE CHANGE IS MADE. */
QK_ERROR_code_t QK_FACE_replace_surfs_3(int n_faces, const QK_FACE_t faces[],
                                        const QK_SURF_t surfs[], const QK_LOGICAL_t senses[],
                                        double tolerance, const QK_FACE_replace_surfs_o_t* options,
                                        QK_TOPOL_track_r_t* tracking, QK_TOPOL_local_r_t* result);

/* ---- Changing faces ---- */

#define QK_FACE_change_kind_none 22060  /* keep the surface and recompute the boundary */
#define QK_FACE_change_kind_blend 22065 /* rebuild the face as an exact blend */

#define QK_blend_rolling_ball 22201
#define QK_blend_side_outer 22320    /* the ball rolls outside the under-face: a concave blend */
#define QK_blend_side_material 22321 /* on its material side: a convex blend */

typedef struct {
  int o_t_version;         /* 5 */
  int shape;               /* QK_blend_rolling_ball */
  double radius;           /* 0.0: find it from the face */
  int n_unders;            /* 0: find them from the face; 3: the ball rests in a corner */
  const QK_FACE_t* unders; /* the faces on which the ball rolls */
  const int* sides;        /* QK_blend_side_ for each, or null */
  const void* reserved_1;
  int reserved_2; /* 18441 */
} QK_FACE_change_blend_t;

static inline QK_FACE_change_blend_t QK_FACE_change_blend_default(void) {
  const QK_FACE_change_blend_t blend = {5, QK_blend_rolling_ball, 0.0, 0, 0, 0, 0, 18441};
  return blend;
}

typedef struct {
  int kind; /* QK_FACE_change_kind_ */
  int reserved_1;
  const QK_FACE_change_blend_t* blend; /* for a blend; null means the defaults */
} QK_FACE_change_t;

#define QK_FACE_change_behaviour_older 24120
#define QK_FACE_change_behaviour_current 24123 /* both act alike */

#define QK_local_clashes_ignore 24360
#define QK_local_clashes_avoid 24361 /* a clash between faces fails the call */

/* Values of a field without effect; the library passes the second. */
#define QK_FACE_change_reserved_4_default 24280
#define QK_FACE_change_reserved_4_other 24281

#define QK_FACE_change_report_no 25000
#define QK_FACE_change_report_yes 25001 /* a refusal names its causes in the repair report */

/* Edges that must stay in place, each within its tolerance. */
typedef struct {
  int n_edges;
  const QK_EDGE_t* edges;
  const double* tolerances;
  const QK_CURVE_t* curves; /* the library's one int 0 for each edge; may be null */
  int curve_use;            /* QK_edge_curves_as_given */
} QK_held_edges_t;

/* The reserved fields have no effect. */
typedef struct {
  int o_t_version;                /* 16 */
  QK_LOGICAL_t merge;             /* the library's first flag; no effect: every face survives */
  QK_LOGICAL_t reserved_1;        /* false */
  int check_face_face;            /* QK_check_face_face_ */
  QK_held_edges_t held_edges;     /* the library's 40-byte record */
  QK_vertex_data_t held_vertices; /* the library's 32-byte record */
  int reserved_2;                 /* 22731 */
  int update;                     /* QK_update_default */
  int reserved_3;                 /* 23840 */
  int behaviour;                  /* QK_FACE_change_behaviour_ */
  int reserved_4;                 /* QK_FACE_change_reserved_4_ */
  int reserved_5;                 /* 24320 */
  int clashes;                    /* QK_local_clashes_ */
  QK_LOGICAL_t reserved_6;        /* false */
  int reserved_7;                 /* 24820 */
  int report;                     /* QK_FACE_change_report_ */
  int reserved_8;                 /* 25490 */
} QK_FACE_change_o_t;

static inline QK_FACE_change_o_t QK_FACE_change_o_default(void) {
  const QK_FACE_change_o_t options = {16,
                                      QK_LOGICAL_false,
                                      QK_LOGICAL_false,
                                      QK_check_face_face_no,
                                      {0, 0, 0, 0, QK_edge_curves_as_given},
                                      {0, 0, 0, 0},
                                      22731,
                                      QK_update_default,
                                      23840,
                                      QK_FACE_change_behaviour_older,
                                      QK_FACE_change_reserved_4_default,
                                      24320,
                                      QK_local_clashes_ignore,
                                      QK_LOGICAL_false,
                                      24820,
                                      QK_FACE_change_report_no,
                                      25490};
  return options;
}

/* Applies `changes[mapping[i]]` to `faces[i]`, then rebuilds the edges and vertices within the
 * tolerance; tangent edges stay smooth. A blend gets the simplest surface that is exact: a
 * cylinder, torus or sphere, else a blend surface. A face that already has it keeps its surface
 * tag. Vertices whose precision grew are in the repair report as QK_track_vertex_precision.
 *
 * What cannot be solved gives QK_ERROR_face_change_refused, and on request QK_track_unsolved_
 * records. The statuses QK_local_faulty_faces and QK_local_clashing_faces leave the change made. */
QK_ERROR_code_t QK_FACE_change(int n_faces, const QK_FACE_t faces[], const int mapping[],
                               int n_changes, const QK_FACE_change_t changes[], double tolerance,
                               const QK_FACE_change_o_t* options, QK_TOPOL_track_r_t* tracking,
                               QK_TOPOL_local_r_t* result);

/* ---- Offsetting faces ---- */

/* The reserved fields have no effect; the library passes the defaults. */
typedef struct {
  int o_t_version; /* 11 */
  QK_LOGICAL_t reserved_1;
  int check_face_face; /* QK_check_face_face_ */
  int reserved_2;
  QK_LOGICAL_t reserved_3;
  int reserved_4;
  QK_LOGICAL_t reserved_5;
  int reserved_6;
  QK_LOGICAL_t reserved_7;
  int reserved_8;
  int reserved_9;
  double reserved_10;
  int reserved_11;
  int reserved_12;
  int reserved_13;
  int update; /* QK_update_default */
} QK_FACE_offset_o_t;

static inline QK_FACE_offset_o_t QK_FACE_offset_o_default(void) {
  const QK_FACE_offset_o_t options = {
      11,    0,     QK_check_face_face_yes, 22150, 0, 24850, 0, 22312, 0, 24140, 22640, 0.0, 24120,
      24280, 24320, QK_update_default};
  return options;
}

/* Moves each face along its normal by its distance, negative being into the material, and rebuilds
 * the boundary as QK_FACE_replace_surfs_3 does, with the same statuses. The offset must be small
 * enough to need no change of topology. */
QK_ERROR_code_t QK_FACE_offset_2(int n_faces, const QK_FACE_t faces[], const double distances[],
                                 double tolerance, const QK_FACE_offset_o_t* options,
                                 QK_TOPOL_track_r_t* tracking, QK_TOPOL_local_r_t* result);

/* ---- Deleting faces and closing the wound ---- */

typedef struct {
  int o_t_version;         /* 3 */
  int update;              /* QK_update_default */
  int heal;                /* QK_FACE_heal_ */
  QK_LOGICAL_t reserved_1; /* the library's bytes 2, 1 and 0; no effect */
  QK_LOGICAL_t reserved_2;
  QK_LOGICAL_t reserved_3;
  int clashes;    /* QK_local_clashes_ */
  int reserved_4; /* 26340 */
} QK_FACE_delete_o_t;

static inline QK_FACE_delete_o_t QK_FACE_delete_o_default(void) {
  const QK_FACE_delete_o_t options = {
      3, QK_update_default, QK_FACE_heal_neighbours, 2, 1, 0, QK_local_clashes_ignore, 26340};
  return options;
}

/* Deletes the faces one by one and, with QK_FACE_heal_neighbours, closes each wound from the faces
 * around it. QK_ERROR_failed when one cannot be closed so that those faces pass their check. */
QK_ERROR_code_t QK_FACE_delete_2(int n_faces, const QK_FACE_t faces[],
                                 const QK_FACE_delete_o_t* options, QK_TOPOL_track_r_t* tracking);

QK_END_DECLS
