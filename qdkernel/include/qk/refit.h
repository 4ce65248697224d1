/* Giving topology new geometry of the same shape: fitted, reparameterised or simpler. */
#pragma once

#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- One curve along a chain of edges ---- */

#define QK_EDGE_make_curve_as_chain 25240 /* the curve runs from the first edge to the last */
#define QK_EDGE_make_curve_as_fin 25241   /* it runs as `fin` does */

typedef struct {
  int o_t_version;
  int direction;
  QK_EDGE_t edge;       /* an edge of the chain; without a fin, the curve runs as it does */
  QK_FIN_t fin;         /* a fin of that edge */
  double reserved_1[6]; /* 0, 0, 0, 1, 0, 0 */
} QK_EDGE_make_curve_o_t;

static inline QK_EDGE_make_curve_o_t QK_EDGE_make_curve_o_default(void) {
  const QK_EDGE_make_curve_o_t options = {
      2, QK_EDGE_make_curve_as_chain, QK_ENTITY_null, QK_ENTITY_null, {0, 0, 0, 1, 0, 0}};
  return options;
}

/* A new, smooth orphan B-curve within the tolerance of edges that form one chain, open or closed.
   `tracking` has one record, which derives it from the edges. */
QK_ERROR_code_t QK_EDGE_make_curve(int n_edges, const QK_EDGE_t* edges, double tolerance,
                                   const QK_EDGE_make_curve_o_t* options,
                                   QK_ENTITY_track_r_t* tracking);

/* ---- Gaps between fin curves ---- */

#define QK_close_gaps_keep_vertices 23680
#define QK_close_gaps_move_vertices 23681 /* to where the curves now meet */

#define QK_close_gaps_trim 23690      /* the tolerance is a distance in model space */
#define QK_close_gaps_in_uv 23691     /* and for these three in parameter space */
#define QK_close_gaps_unwrapped 23692 /* fin curves also move by whole periods to join up */
#define QK_close_gaps_in_range 23693  /* and the loop as a whole into the surface's own range */

#define QK_close_gaps_update_default 24200
#define QK_close_gaps_update_older 24201 /* acts alike */

typedef struct {
  int o_t_version;
  int vertices;
  int method;
  double tolerance; /* the gap that may be left */
  int update;
} QK_LOOP_close_gaps_o_t;

static inline QK_LOOP_close_gaps_o_t QK_LOOP_close_gaps_o_default(void) {
  const QK_LOOP_close_gaps_o_t options = {4, QK_close_gaps_keep_vertices, QK_close_gaps_trim, 1e-6,
                                          QK_close_gaps_update_default};
  return options;
}

/* Bends the ends of the loop's fin curves until each meets the next. Jumps across a seam or along a
   pole stay, and exact edges are left alone. Precisions grow where the curves need it. Gives the
   vertices that were moved. */
QK_ERROR_code_t QK_LOOP_close_gaps(QK_LOOP_t loop, const QK_LOOP_close_gaps_o_t* options,
                                   int* n_vertices, QK_VERTEX_t** vertices);

/* ---- Surfaces of faces ---- */

/* Gives a face without surface one that passes through the curves of its edges: a plane or another
   analytic surface where they allow it, else a B-surface. Edges that it misses become tolerant.
   `local_check` is accepted and not acted on. */
QK_ERROR_code_t QK_FACE_attach_surf_fitting(QK_FACE_t face, QK_LOGICAL_t local_check,
                                            QK_SURF_t* surf);

#define QK_reparameterise_by_arc_length 25732

#define QK_reparameterise_done 25740
#define QK_reparameterise_unchanged 25742

typedef struct {
  int o_t_version;
  int method;
} QK_FACE_reparameterise_surf_o_t;

static inline QK_FACE_reparameterise_surf_o_t QK_FACE_reparameterise_surf_o_default(void) {
  const QK_FACE_reparameterise_surf_o_t options = {1, QK_reparameterise_by_arc_length};
  return options;
}

typedef struct {
  int n_faces; /* each face once */
  QK_FACE_t* faces;
  int* statuses; /* QK_reparameterise_done or _unchanged */
} QK_FACE_reparameterise_surf_r_t;

/* Rescales the knots of the B-geometry under the faces (a B-surface, or the profile of a swept or
   spun surface, also beneath an offset) so that a unit step in a parameter is on average a unit of
   length. Shape and sharing are kept, and fin curves follow. Faces may be listed twice. */
QK_ERROR_code_t QK_FACE_reparameterise_surf(int n_faces, const QK_FACE_t* faces,
                                            const QK_FACE_reparameterise_surf_o_t* options,
                                            QK_FACE_reparameterise_surf_r_t* results);

/* Frees the record's arrays and empties it. */
QK_ERROR_code_t QK_FACE_reparameterise_surf_r_f(QK_FACE_reparameterise_surf_r_t* results);

/* ---- Simplification ---- */

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_1; /* either value */
} QK_BODY_simplify_geom_o_t, QK_FACE_simplify_geom_o_t;

static inline QK_BODY_simplify_geom_o_t QK_BODY_simplify_geom_o_default(void) {
  const QK_BODY_simplify_geom_o_t options = {1, QK_LOGICAL_false};
  return options;
}
static inline QK_FACE_simplify_geom_o_t QK_FACE_simplify_geom_o_default(void) {
  return QK_BODY_simplify_geom_o_default();
}

/* Replaces each B-surface of a face and B-curve of an edge that is a plane, cylinder, cone, sphere,
   torus, line, circle or ellipse within the linear resolution by that. The topology is kept. Gives
   the new geometry; none is no failure. */
QK_ERROR_code_t QK_BODY_simplify_geom(QK_BODY_t body, const QK_BODY_simplify_geom_o_t* options,
                                      int* n_geoms, QK_GEOM_t** geoms);

/* The same for the faces and their edges. */
QK_ERROR_code_t QK_FACE_simplify_geom(int n_faces, const QK_FACE_t* faces,
                                      const QK_FACE_simplify_geom_o_t* options, int* n_geoms,
                                      QK_GEOM_t** geoms);

QK_END_DECLS
