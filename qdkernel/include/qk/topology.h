/* Inquiries that walk a body: what bounds what, and which geometry it carries.

   All of them answer on invalid bodies too. Missing geometry is tag 0 with code 0. Lists come in a
   repeatable order, and name each entity once unless the call says otherwise. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Bodies ---- */

/* The type follows from the content and the solid regions, unless the body is declared general. */
QK_ERROR_code_t QK_BODY_ask_type(QK_BODY_t body, int* type);
/* Always the standard configuration: this kernel has no compound bodies. */
QK_ERROR_code_t QK_BODY_ask_config(QK_BODY_t body, int* config);
/* The unbounded outside region comes first. */
QK_ERROR_code_t QK_BODY_ask_regions(QK_BODY_t body, int* n_regions, QK_REGION_t** regions);
/* Region by region. */
QK_ERROR_code_t QK_BODY_ask_shells(QK_BODY_t body, int* n_shells, QK_SHELL_t** shells);
QK_ERROR_code_t QK_BODY_ask_faces(QK_BODY_t body, int* n_faces, QK_FACE_t** faces);
/* The first of QK_BODY_ask_faces, or 0. */
QK_ERROR_code_t QK_BODY_ask_first_face(QK_BODY_t body, QK_FACE_t* face);
/* Face by face. */
QK_ERROR_code_t QK_BODY_ask_loops(QK_BODY_t body, int* n_loops, QK_LOOP_t** loops);
/* Loop by loop. */
QK_ERROR_code_t QK_BODY_ask_fins(QK_BODY_t body, int* n_fins, QK_FIN_t** fins);
QK_ERROR_code_t QK_BODY_ask_edges(QK_BODY_t body, int* n_edges, QK_EDGE_t** edges);
QK_ERROR_code_t QK_BODY_ask_vertices(QK_BODY_t body, int* n_vertices, QK_VERTEX_t** vertices);

/* One connected open boundary of a body. `edges` is a block of its own for QK_MEMORY_free. */
typedef struct {
  QK_EDGE_t* edges;
  int n_edges;
} QK_BODY_boundary_t;

/* The one-fin edges, one list for each connected boundary, in order along it. Boundaries that touch
   at a vertex count as one. A closed body has none. */
QK_ERROR_code_t QK_BODY_find_laminar_edges(QK_BODY_t body, int* n_boundaries,
                                           QK_BODY_boundary_t** boundaries);

/* ---- Regions and shells ---- */

QK_ERROR_code_t QK_REGION_ask_body(QK_REGION_t region, QK_BODY_t* body);
QK_ERROR_code_t QK_REGION_ask_shells(QK_REGION_t region, int* n_shells, QK_SHELL_t** shells);
/* The other regions that lie across a face from this one. */
QK_ERROR_code_t QK_REGION_ask_regions_adjacent(QK_REGION_t region, int* n_regions,
                                               QK_REGION_t** regions);
QK_ERROR_code_t QK_REGION_is_solid(QK_REGION_t region, QK_LOGICAL_t* is_solid);

QK_ERROR_code_t QK_SHELL_ask_body(QK_SHELL_t shell, QK_BODY_t* body);
QK_ERROR_code_t QK_SHELL_ask_region(QK_SHELL_t shell, QK_REGION_t* region);
/* The face sides of the shell. The flag is true where the face normal points into the shell's
   region. A face with both sides in the shell is listed twice, once with each flag. */
QK_ERROR_code_t QK_SHELL_ask_oriented_faces(QK_SHELL_t shell, int* n_faces, QK_FACE_t** faces,
                                            QK_LOGICAL_t** orientations);
/* The shell's edges that bound no face. */
QK_ERROR_code_t QK_SHELL_ask_wireframe_edges(QK_SHELL_t shell, int* n_edges, QK_EDGE_t** edges);

/* ---- Faces ---- */

QK_ERROR_code_t QK_FACE_ask_body(QK_FACE_t face, QK_BODY_t* body);
/* The shell behind the face (on a solid, that of the material), then the shell that its normal
   points into. They are the same on an open sheet. */
QK_ERROR_code_t QK_FACE_ask_shells(QK_FACE_t face, QK_SHELL_t shells[2]);
/* 0 after the last face. Deleting a face does not disturb the order of the others. */
QK_ERROR_code_t QK_FACE_ask_next_in_body(QK_FACE_t face, QK_FACE_t* next);
QK_ERROR_code_t QK_FACE_ask_loops(QK_FACE_t face, int* n_loops, QK_LOOP_t** loops);
/* Loop by loop, in fin order. */
QK_ERROR_code_t QK_FACE_ask_edges(QK_FACE_t face, int* n_edges, QK_EDGE_t** edges);
/* Loop by loop, isolated vertices included. */
QK_ERROR_code_t QK_FACE_ask_vertices(QK_FACE_t face, int* n_vertices, QK_VERTEX_t** vertices);
QK_ERROR_code_t QK_FACE_ask_surf(QK_FACE_t face, QK_SURF_t* surf);
/* `sense` is true when the face normal is the surface's natural normal. */
QK_ERROR_code_t QK_FACE_ask_oriented_surf(QK_FACE_t face, QK_SURF_t* surf, QK_LOGICAL_t* sense);
/* The edges that have a fin in each of the two faces. */
QK_ERROR_code_t QK_FACE_find_edges_common(QK_FACE_t face1, QK_FACE_t face2, int* n_edges,
                                          QK_EDGE_t** edges);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t include_vertex_connected; /* also faces that share no more than a vertex */
} QK_FACE_ask_faces_adjacent_o_t;

static inline QK_FACE_ask_faces_adjacent_o_t QK_FACE_ask_faces_adjacent_o_default(void) {
  const QK_FACE_ask_faces_adjacent_o_t options = {1, 1};
  return options;
}

/* The faces that touch any of the given ones, those themselves excepted. */
QK_ERROR_code_t QK_FACE_ask_faces_adjacent(int n_faces, const QK_FACE_t* faces,
                                           const QK_FACE_ask_faces_adjacent_o_t* options,
                                           int* n_adjacent, QK_FACE_t** adjacent);

/* ---- Loops ---- */

QK_ERROR_code_t QK_LOOP_ask_body(QK_LOOP_t loop, QK_BODY_t* body);
QK_ERROR_code_t QK_LOOP_ask_face(QK_LOOP_t loop, QK_FACE_t* face);
/* In order round the loop. */
QK_ERROR_code_t QK_LOOP_ask_fins(QK_LOOP_t loop, int* n_fins, QK_FIN_t** fins);
/* 0 for an isolated vertex. */
QK_ERROR_code_t QK_LOOP_ask_first_fin(QK_LOOP_t loop, QK_FIN_t* fin);
/* In fin order. */
QK_ERROR_code_t QK_LOOP_ask_edges(QK_LOOP_t loop, int* n_edges, QK_EDGE_t** edges);
/* In fin order, from the start of the first fin; or the isolated vertex. */
QK_ERROR_code_t QK_LOOP_ask_vertices(QK_LOOP_t loop, int* n_vertices, QK_VERTEX_t** vertices);
/* Whether the loop is one vertex without fins. */
QK_ERROR_code_t QK_LOOP_is_isolated(QK_LOOP_t loop, QK_LOGICAL_t* is_isolated);

/* ---- Fins ---- */

#define QK_FIN_type_wire 3601 /* the same face lies on both sides of the edge */

QK_ERROR_code_t QK_FIN_ask_body(QK_FIN_t fin, QK_BODY_t* body);
QK_ERROR_code_t QK_FIN_ask_face(QK_FIN_t fin, QK_FACE_t* face);
QK_ERROR_code_t QK_FIN_ask_loop(QK_FIN_t fin, QK_LOOP_t* loop);
QK_ERROR_code_t QK_FIN_ask_edge(QK_FIN_t fin, QK_EDGE_t* edge);
QK_ERROR_code_t QK_FIN_ask_type(QK_FIN_t fin, int* type);
QK_ERROR_code_t QK_FIN_ask_next_in_loop(QK_FIN_t fin, QK_FIN_t* next);
QK_ERROR_code_t QK_FIN_ask_previous_in_loop(QK_FIN_t fin, QK_FIN_t* previous);
/* Cyclic: the fin of a laminar edge is its own next. */
QK_ERROR_code_t QK_FIN_ask_next_of_edge(QK_FIN_t fin, QK_FIN_t* next);
/* Whether the fin runs with its edge. */
QK_ERROR_code_t QK_FIN_is_positive(QK_FIN_t fin, QK_LOGICAL_t* is_positive);
/* The fin's own curve, so 0 on an exact edge. */
QK_ERROR_code_t QK_FIN_ask_curve(QK_FIN_t fin, QK_CURVE_t* curve);
/* As QK_FIN_ask_curve; `sense` is true when the curve runs with the fin. */
QK_ERROR_code_t QK_FIN_ask_oriented_curve(QK_FIN_t fin, QK_CURVE_t* curve, QK_LOGICAL_t* sense);
/* As QK_EDGE_ask_geometry for the fin's own curve, or else its edge's; `sense` is against the
   fin. */
QK_ERROR_code_t QK_FIN_ask_geometry(QK_FIN_t fin, QK_LOGICAL_t want_interval, QK_CURVE_t* curve,
                                    QK_CLASS_t* curve_class, QK_VECTOR_t ends[2],
                                    QK_INTERVAL_t* interval, QK_LOGICAL_t* sense);
/* The interval of QK_FIN_ask_geometry. Fails when there is no curve. */
QK_ERROR_code_t QK_FIN_find_interval(QK_FIN_t fin, QK_INTERVAL_t* interval);

/* ---- Edges ---- */

typedef struct {
  int vertex_type; /* open, closed or ring */
  int reserved_1;
  int fins_type; /* wire, laminar, manifold or general */
} QK_EDGE_type_t;

QK_ERROR_code_t QK_EDGE_ask_body(QK_EDGE_t edge, QK_BODY_t* body);
QK_ERROR_code_t QK_EDGE_ask_type(QK_EDGE_t edge, QK_EDGE_type_t* type);
QK_ERROR_code_t QK_EDGE_ask_faces(QK_EDGE_t edge, int* n_faces, QK_FACE_t** faces);
QK_ERROR_code_t QK_EDGE_ask_fins(QK_EDGE_t edge, int* n_fins, QK_FIN_t** fins);
/* 0 for a wire edge. */
QK_ERROR_code_t QK_EDGE_ask_first_fin(QK_EDGE_t edge, QK_FIN_t* fin);
/* Start, then end; both 0 for a ring. */
QK_ERROR_code_t QK_EDGE_ask_vertices(QK_EDGE_t edge, QK_VERTEX_t vertices[2]);
/* The radius of the edge's tube: exactly 5e-9 when the edge is exact. */
QK_ERROR_code_t QK_EDGE_ask_precision(QK_EDGE_t edge, double* precision);
/* The edge's own curve, so 0 on a tolerant edge. */
QK_ERROR_code_t QK_EDGE_ask_curve(QK_EDGE_t edge, QK_CURVE_t* curve);
/* As QK_EDGE_ask_curve; `sense` is true when the curve runs with the edge. */
QK_ERROR_code_t QK_EDGE_ask_oriented_curve(QK_EDGE_t edge, QK_CURVE_t* curve, QK_LOGICAL_t* sense);
/* The nominal curve of a tolerant edge, the own curve of an exact one. */
QK_ERROR_code_t QK_EDGE_ask_curve_nmnl(QK_EDGE_t edge, QK_CURVE_t* curve);
/* The edge's curve, or else its first fin's, or else 0; its class; and whether it runs with the
   edge. With `want_interval` also the ascending interval and the curve's points at its two bounds.
   Bounds are those stored on attaching, or else follow the vertices. Any output may be null. */
QK_ERROR_code_t QK_EDGE_ask_geometry(QK_EDGE_t edge, QK_LOGICAL_t want_interval, QK_CURVE_t* curve,
                                     QK_CLASS_t* curve_class, QK_VECTOR_t ends[2],
                                     QK_INTERVAL_t* interval, QK_LOGICAL_t* sense);
/* As QK_EDGE_ask_geometry for the curve of QK_EDGE_ask_curve_nmnl. */
QK_ERROR_code_t QK_EDGE_ask_geometry_nmnl(QK_EDGE_t edge, QK_LOGICAL_t want_interval,
                                          QK_CURVE_t* curve, QK_CLASS_t* curve_class,
                                          QK_VECTOR_t ends[2], QK_INTERVAL_t* interval,
                                          QK_LOGICAL_t* sense);
/* The interval of QK_EDGE_ask_geometry, but backwards where the curve runs against the vertices.
   Fails when there is no curve. */
QK_ERROR_code_t QK_EDGE_find_interval(QK_EDGE_t edge, QK_INTERVAL_t* interval);

/* ---- Vertices ---- */

QK_ERROR_code_t QK_VERTEX_ask_body(QK_VERTEX_t vertex, QK_BODY_t* body);
QK_ERROR_code_t QK_VERTEX_ask_faces(QK_VERTEX_t vertex, int* n_faces, QK_FACE_t** faces);
/* One entry for each edge end, so a closed edge comes twice. The flag is true where the edge ends
   at the vertex, false where it starts there. */
QK_ERROR_code_t QK_VERTEX_ask_oriented_edges(QK_VERTEX_t vertex, int* n_edges, QK_EDGE_t** edges,
                                             QK_LOGICAL_t** ends_here);
/* The loops that consist of this vertex alone. */
QK_ERROR_code_t QK_VERTEX_ask_isolated_loops(QK_VERTEX_t vertex, int* n_loops, QK_LOOP_t** loops);
QK_ERROR_code_t QK_VERTEX_ask_point(QK_VERTEX_t vertex, QK_POINT_t* point);
/* The radius of the vertex's ball: exactly 5e-9 when the vertex is exact. */
QK_ERROR_code_t QK_VERTEX_ask_precision(QK_VERTEX_t vertex, double* precision);

QK_END_DECLS
