/* Putting geometry on topology, taking it off again, and asking geometry where it is used.

   Attached geometry belongs to the topology's body, and so does whatever it is made from. Geometry
   of another body is refused, and so is topology that has geometry already. Unless a call says so,
   nothing tests whether the geometry fits. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Attaching and detaching ---- */

/* A point serves one vertex only. The vertex keeps its precision. */
QK_ERROR_code_t QK_VERTEX_attach_points(int n_vertices, const QK_VERTEX_t* vertices,
                                        const QK_POINT_t* points);

/* Each curve is taken to run with its edge, and is bounded by the edge's vertices. */
QK_ERROR_code_t QK_EDGE_attach_curves(int n_edges, const QK_EDGE_t* edges,
                                      const QK_CURVE_t* curves);

#define QK_EDGE_attach_vertices_check_yes 24760 /* refuse a curve that misses a vertex's ball */
#define QK_EDGE_attach_vertices_check_no 24761
#define QK_EDGE_attach_copy_never 24772 /* attach the very curve given */

typedef struct {
  int o_t_version;
  int n_intervals;
  const QK_INTERVAL_t* intervals; /* bounds to store; they stay when the vertices move */
  const int* interval_edges;      /* for each interval, the index of its edge */
  QK_LOGICAL_t have_senses;
  const QK_LOGICAL_t* senses; /* for each edge, whether its curve runs with it */
  int copy_curves;
  int vertices_check;
  int geom_check; /* a QK_check_geom_ token; the curve itself is never checked */
  int update;
} QK_EDGE_attach_curves_o_t;

static inline QK_EDGE_attach_curves_o_t QK_EDGE_attach_curves_o_default(void) {
  const QK_EDGE_attach_curves_o_t options = {2,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             QK_EDGE_attach_copy_never,
                                             QK_EDGE_attach_vertices_check_yes,
                                             QK_check_geom_full,
                                             QK_update_attach_curves};
  return options;
}

/* As QK_EDGE_attach_curves, with optional bounds and senses. No curve is ever copied, so the
   tracking comes back empty. */
QK_ERROR_code_t QK_EDGE_attach_curves_2(int n_edges, const QK_EDGE_t* edges,
                                        const QK_CURVE_t* curves,
                                        const QK_EDGE_attach_curves_o_t* options,
                                        QK_ENTITY_track_r_t* tracking);

/* Each curve is taken to run with its fin over the interval, except where its ends lie in the balls
   of the fin's two vertices only when swapped. One curve may serve several fins. */
QK_ERROR_code_t QK_FIN_attach_curves(int n_fins, const QK_FIN_t* fins, const QK_CURVE_t* curves,
                                     const QK_INTERVAL_t* intervals);

/* A sense is true when the face normal is to be the surface's natural normal. Fin curves stay on
   whatever surface they had. */
QK_ERROR_code_t QK_FACE_attach_surfs(int n_faces, const QK_FACE_t* faces, const QK_SURF_t* surfs,
                                     const QK_LOGICAL_t* senses);

/* Takes the geometry off a vertex, edge, fin or face; it lives on, with its attributes. An edge
   releases its fins' curves too, but keeps its nominal curve. Precisions stay as they are. */
QK_ERROR_code_t QK_TOPOL_detach_geom(QK_TOPOL_t topol);

/* ---- Nominal curves ---- */

/* The state is QK_nominal_curves_off or QK_nominal_curves_on. Switching it off keeps the curves. */
QK_ERROR_code_t QK_BODY_ask_curve_nmnl_state(QK_BODY_t body, int* state);
QK_ERROR_code_t QK_BODY_set_curve_nmnl_state(QK_BODY_t body, int state);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t have_interval; /* otherwise the vertices bound the curve */
  QK_INTERVAL_t interval;
} QK_EDGE_attach_curve_nmnl_o_t;

static inline QK_EDGE_attach_curve_nmnl_o_t QK_EDGE_attach_curve_nmnl_o_default(void) {
  const QK_EDGE_attach_curve_nmnl_o_t options = {1, 0, {0.0, 1.0}};
  return options;
}

/* Gives a tolerant edge a nominal curve, in a body whose state allows it. Refuses a curve that runs
   against the edge, or stops more than 5e-8 short of a vertex's ball. */
QK_ERROR_code_t QK_EDGE_attach_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t curve,
                                          const QK_EDGE_attach_curve_nmnl_o_t* options);
/* The curve lives on. Does nothing to an edge that has none. */
QK_ERROR_code_t QK_EDGE_detach_curve_nmnl(QK_EDGE_t edge);

/* ---- From geometry to its users ---- */

/* The body that the geometry belongs to; 0 for an orphan. */
QK_ERROR_code_t QK_POINT_ask_part(QK_POINT_t point, QK_PART_t* part);
QK_ERROR_code_t QK_CURVE_ask_part(QK_CURVE_t curve, QK_PART_t* part);
QK_ERROR_code_t QK_SURF_ask_part(QK_SURF_t surf, QK_PART_t* part);

/* 0 when the point is free. */
QK_ERROR_code_t QK_POINT_ask_vertex(QK_POINT_t point, QK_VERTEX_t* vertex);
/* The edges whose own curve this is, directly or as the basis of their stored bounds. */
QK_ERROR_code_t QK_CURVE_ask_edges(QK_CURVE_t curve, int* n_edges, QK_EDGE_t** edges);
/* Those, and the edges that have it as their nominal curve. */
QK_ERROR_code_t QK_CURVE_ask_edges_nmnl(QK_CURVE_t curve, int* n_edges, QK_EDGE_t** edges);
/* The first fin whose own curve this is, or 0. The trimmed curve that holds a fin's bounds answers
   with that fin. */
QK_ERROR_code_t QK_CURVE_ask_fin(QK_CURVE_t curve, QK_FIN_t* fin);
QK_ERROR_code_t QK_SURF_ask_faces(QK_SURF_t surf, int* n_faces, QK_FACE_t** faces);

/* The geometry that this one is directly made from: a basis, a profile, supporting surfaces. */
QK_ERROR_code_t QK_GEOM_ask_dependents(QK_GEOM_t geom, int* n_dependents, QK_GEOM_t** dependents);
/* The geometry directly made from this one, with a trimmed curve for each use that stores
   bounds. */
QK_ERROR_code_t QK_GEOM_ask_geom_owners(QK_GEOM_t geom, int* n_owners, QK_GEOM_t** owners);

QK_END_DECLS
