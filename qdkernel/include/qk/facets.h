/* Faceting: triangles that follow trimmed faces. */
#pragma once

#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* A limit applies when it is set, positive and finite. */
typedef struct {
  QK_LOGICAL_t is_set;
  double value;
} QK_facet_limit_t;

/* The eleven limits of the faceter, in their fixed order. Without any, facets follow the faces to
 * about a fifteenth of a turn. */
typedef struct {
  QK_facet_limit_t reserved_0;
  QK_facet_limit_t max_width;         /* 1: the longest side of a facet */
  QK_facet_limit_t chord_tolerance;   /* 2: from an edge to its chords */
  QK_facet_limit_t max_chord_length;  /* 3 */
  QK_facet_limit_t chord_angle;       /* 4: the turn of an edge along one chord */
  QK_facet_limit_t surface_tolerance; /* 5: from a face to its facets; else the chord tolerance */
  QK_facet_limit_t surface_angle;     /* 6: the turn of the normal along a side of a facet */
  QK_facet_limit_t reserved_7, reserved_8, reserved_9, reserved_10;
} QK_facet_limits_t;

/* Facets are always triangles, and neighbouring faces always share the points of their edges. */
#define QK_facet_shape_convex 20502
#define QK_facet_match_geometry 20521
#define QK_facet_match_topology 20522

typedef struct {
  int o_t_version;
  int shape;
  int match;
  int max_sides;
  QK_facet_limits_t limits;
} QK_TOPOL_facet_o_t;

static inline QK_facet_limits_t QK_facet_limits_none(void) {
  QK_facet_limits_t limits = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                              {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  return limits;
}

static inline QK_TOPOL_facet_o_t QK_TOPOL_facet_o_default(void) {
  QK_TOPOL_facet_o_t options = {15, QK_facet_shape_convex, QK_facet_match_geometry, 3,
                                QK_facet_limits_none()};
  return options;
}

typedef struct {
  QK_EDGE_t edge;
  int fin;
} QK_facet_edge_fin_t;

/* Facet i has the fins 3i to 3i + 2, counter-clockwise about the face's normal. A fin names the
 * facet vertex at its head, and that names a position and a pair of parameters, which lie in the
 * surface's base range. The caller may write to the arrays. */
typedef struct {
  int n_points;
  QK_VECTOR_t* points;
  int n_params;
  QK_UV_t* params;
  int n_vertices;
  int* vertex_point;
  int* vertex_param;
  int n_fins;
  int* fin_vertex;
  int n_edge_fins;
  QK_facet_edge_fin_t* edge_fins; /* the fins that lie along edges of the model */
} QK_TOPOL_facet_r_t;

/* Facets faces and the faces of bodies. `transforms` must be null. QK_ERROR_cannot_facet when a
 * face has no surface or no finite area. */
QK_ERROR_code_t QK_TOPOL_facet(int n_topols, const QK_TOPOL_t* topols,
                               const QK_TRANSF_t* transforms, const QK_TOPOL_facet_o_t* options,
                               QK_TOPOL_facet_r_t* result);

/* Frees the arrays of the result and empties it. */
QK_ERROR_code_t QK_TOPOL_facet_r_f(QK_TOPOL_facet_r_t* result);

#define QK_facet_degenerate_ignore 24570
#define QK_facet_degenerate_report 24571     /* points at poles get QK_facet_status_unreliable */
#define QK_facet_degenerate_report_all 24572 /* acts alike */

#define QK_facet_table_params 22463

typedef struct {
  int o_t_version;
  int shape;
  int match;
  int max_sides;
  QK_facet_limits_t limits;
  int degenerate;
  QK_LOGICAL_t want_points;
  QK_LOGICAL_t want_params;
  QK_LOGICAL_t want_entities;
  QK_LOGICAL_t want_statuses;
} QK_TOPOL_facet_2_o_t;

static inline QK_TOPOL_facet_2_o_t QK_TOPOL_facet_2_o_default(void) {
  QK_TOPOL_facet_2_o_t options = {21,
                                  QK_facet_shape_convex,
                                  QK_facet_match_topology,
                                  3,
                                  QK_facet_limits_none(),
                                  QK_facet_degenerate_ignore,
                                  1,
                                  0,
                                  0,
                                  1};
  return options;
}

typedef struct {
  int status;
  int point; /* an index into the points; -1 for a face that failed */
} QK_facet_status_t;

/* A point on the boundary of its face. */
typedef struct {
  int point;        /* an index into the points */
  QK_TOPOL_t topol; /* the edge or vertex that it lies on */
} QK_facet_entity_t;

typedef struct {
  int token; /* a QK_facet_table_ token, which says which member of `data` holds */
  union {
    QK_VECTOR_t* points;
    QK_facet_status_t* statuses;
    QK_facet_entity_t* entities;
    QK_UV_t* params; /* one pair a point, within the face's uv box */
  } data;
  int length;
} QK_facet_table_t;

typedef struct {
  int n_tables;
  QK_facet_table_t* tables;
} QK_TOPOL_facet_2_r_t;

/* The corners of the facets as a cloud of points, in the tables asked for: points, statuses,
 * entities, parameters, in that order. A face that cannot be faceted, or would need too many
 * points, gives no points and the status QK_facet_status_failed. `transforms` must be null. */
QK_ERROR_code_t QK_TOPOL_facet_2(int n_topols, const QK_TOPOL_t* topols,
                                 const QK_TRANSF_t* transforms, const QK_TOPOL_facet_2_o_t* options,
                                 QK_TOPOL_facet_2_r_t* result);

/* Frees the tables of the result and empties it. */
QK_ERROR_code_t QK_TOPOL_facet_2_r_f(QK_TOPOL_facet_2_r_t* result);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t have_angular_tolerance;
  double angular_tolerance;
  QK_LOGICAL_t have_max_chord_length;
  double max_chord_length;
  QK_LOGICAL_t have_max_facet_width;
  double max_facet_width;
  QK_LOGICAL_t store_normals; /* meshes of this kernel take their normals from their facets */
  QK_LOGICAL_t reserved_1;
  int reserved_2; /* 23981 */
  int reserved_3;
} QK_TOPOL_make_facet_topol_o_t;

static inline QK_TOPOL_make_facet_topol_o_t QK_TOPOL_make_facet_topol_o_default(void) {
  QK_TOPOL_make_facet_topol_o_t options = {1, 0, 0.0, 0, 0.0, 0, 0.0, 0, 0, 23981, 0};
  return options;
}

/* Gives faces meshes, and their edges and the given wire edges polylines, within the tolerance of
 * the geometry that these replace. All topology keeps its tags, so `topol_tracking` is empty;
 * `geom_tracking` leads from old geometry to new. `changed` lists the faces and edges changed. */
QK_ERROR_code_t QK_TOPOL_make_facet_topol(int n_topols, const QK_TOPOL_t* topols, double tolerance,
                                          const QK_TOPOL_make_facet_topol_o_t* options,
                                          QK_ENTITY_track_r_t* geom_tracking,
                                          QK_TOPOL_track_r_t* topol_tracking, int* n_changed,
                                          QK_TOPOL_t** changed);

QK_END_DECLS
