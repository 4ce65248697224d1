/* Inquiries about edges that look at topology and geometry together. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* The vertex of the edge, or else the edge, that the position is within the precision of; null when
 * it is off the edge. */
QK_ERROR_code_t QK_EDGE_contains_vector(QK_EDGE_t edge, QK_VECTOR_t position, QK_TOPOL_t* topol);

/* The ends of the edge's curve and the unit tangents there, all in the direction of the edge. */
QK_ERROR_code_t QK_EDGE_find_end_tangents(QK_EDGE_t edge, QK_VECTOR_t* start,
                                          QK_VECTOR_t* start_tangent, QK_VECTOR_t* end,
                                          QK_VECTOR_t* end_tangent);

/* Whether the normals of the edge's two faces agree within the angle all along it.
 * QK_ERROR_unsuitable_entity unless the edge has two fins. */
QK_ERROR_code_t QK_EDGE_is_smooth(QK_EDGE_t edge, double max_angle, QK_LOGICAL_t* is_smooth);

/* A stretch over which two edges run side by side. */
typedef struct {
  /* Pairs of facing points, in order along the stretch, with both its ends and its widest place. */
  int n_samples;
  double* distances;
  QK_VECTOR_t* positions_1;
  QK_VECTOR_t* positions_2;
  QK_INTERVAL_t interval_1, interval_2; /* on the geometry of each edge */
} QK_EDGE_overlap_t;

typedef struct {
  int n_overlaps;
  QK_EDGE_overlap_t* overlaps;
} QK_EDGE_find_deviation_r_t;

typedef struct {
  int o_t_version;
  int reserved_1;
} QK_EDGE_find_deviation_o_t;

static inline QK_EDGE_find_deviation_o_t QK_EDGE_find_deviation_o_default(void) {
  QK_EDGE_find_deviation_o_t options = {1, 0};
  return options;
}

/* The stretches over which two edges, of any bodies, run side by side, however far apart. Edges
 * that only meet end to end, or at a right or obtuse angle, have none. */
QK_ERROR_code_t QK_EDGE_find_deviation_2(QK_EDGE_t edge_1, QK_EDGE_t edge_2,
                                         const QK_EDGE_find_deviation_o_t* options,
                                         QK_EDGE_find_deviation_r_t* result);

/* Frees the arrays of the result and empties it. */
QK_ERROR_code_t QK_EDGE_find_deviation_r_f(QK_EDGE_find_deviation_r_t* result);

/* Samples of those stretches: for `n_wanted` 1 the widest place, otherwise that many spread along
 * them. None when the edges do not run side by side. */
QK_ERROR_code_t QK_EDGE_find_deviation(QK_EDGE_t edge_1, QK_EDGE_t edge_2, int n_wanted,
                                       int* n_samples, double** distances,
                                       QK_VECTOR_t** positions_1, QK_VECTOR_t** positions_2);

QK_END_DECLS
