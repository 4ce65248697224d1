/* Tolerant modelling: the precision of edges and vertices, and the repair of edges.
 *
 * A precision is a radius, and QK_EXACT_PRECISION means exact. An edge's precision bounds the whole
 * distance between any two of its curves, and from each to the surface of each of its faces. A
 * vertex's ball holds the ends of all its curves and is at least as large as its edges' precisions.
 * Every refusal is mild. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_precision_curves_plain 23550
#define QK_precision_curves_smooth 23551 /* free of QK_continuity_c2 breaks */

#define QK_precision_report_no 23730
#define QK_precision_report_blockers 23731

#define QK_precision_reach_free 23740  /* the edge may reach across gaps narrower than it */
#define QK_precision_reach_clear 23741 /* it keeps clear of other edges, and takes no kink */

typedef struct {
  int o_t_version; /* 3 */
  int fin_curves;  /* QK_precision_curves_ */
  int report;      /* QK_precision_report_ */
  int reach;       /* QK_precision_reach_ */
} QK_EDGE_set_precision_o_t;

static inline QK_EDGE_set_precision_o_t QK_EDGE_set_precision_o_default(void) {
  QK_EDGE_set_precision_o_t options = {3, QK_precision_curves_plain, QK_precision_report_no,
                                       QK_precision_reach_free};
  return options;
}

/* Makes an exact edge tolerant, or raises or lowers the precision of a tolerant one. Every fin
 * that lacks a curve gets an SP-curve; the edge's own curve goes, or becomes its nominal curve if
 * the body keeps those; the vertices grow to at least the precision. An edge with no geometry
 * merely takes the value. The edge is never split, so `new_edges` comes back empty.
 *
 * By default a raised precision may bring the edge within reach of other edges across a gap
 * narrower than it, as closing such a gap needs. With QK_precision_reach_clear a precision is a
 * bound instead: where it would bring the edge within reach of another edge of the body that it
 * did not touch, the edge takes the largest of a few narrower precisions, down to 1/32 of the one
 * asked, that keeps clear (QK_EDGE_ask_precision tells which); and a fin curve may take no kink
 * that the edge's curves did not have, as one traced over a creased face would.
 *
 * QK_ERROR_bad_tolerance when the edge's gap exceeds the precision, or with
 * QK_precision_reach_clear when no narrower precision keeps the edge clear or a fin curve would
 * take a kink. QK_ERROR_blocked_by_short_edges when the grown vertices would swallow an edge;
 * with QK_precision_report_blockers the repair report then names those edges. */
QK_ERROR_code_t QK_EDGE_set_precision_2(QK_EDGE_t edge, double precision,
                                        const QK_EDGE_set_precision_o_t* options, int* n_new_edges,
                                        QK_EDGE_t** new_edges);

/* The same with the default options. */
QK_ERROR_code_t QK_EDGE_set_precision(QK_EDGE_t edge, double precision, int* n_new_edges,
                                      QK_EDGE_t** new_edges);

#define QK_EDGE_optimise_within_present 22880 /* the precision may only fall */
#define QK_EDGE_optimise_within_given 22881   /* it may also rise, up to `max_precision` */

#define QK_EDGE_optimise_success 22870
#define QK_EDGE_optimise_failure 22871

typedef struct {
  int o_t_version; /* 2 */
  double max_precision;
  int ceiling; /* QK_EDGE_optimise_within_ */
  int update;  /* QK_update_edge_optimise */
} QK_EDGE_optimise_o_t;

static inline QK_EDGE_optimise_o_t QK_EDGE_optimise_o_default(void) {
  QK_EDGE_optimise_o_t options = {2, 0.0, QK_EDGE_optimise_within_present, QK_update_edge_optimise};
  return options;
}

/* Gives a tolerant edge the least precision that covers its gap, and returns that. The edge stays
 * tolerant, and an exact edge stays as it is; both are successes. On _failure nothing has changed
 * and `precision` is what the edge would need. */
QK_ERROR_code_t QK_EDGE_optimise(QK_EDGE_t edge, const QK_EDGE_optimise_o_t* options, int* status,
                                 double* precision);

#define QK_reset_method_ordinary 25090  /* a nominal curve that fits, else the intersection */
#define QK_reset_method_intersect 25091 /* the intersection first */
#define QK_reset_method_recompute 25092 /* the same, and for a sound exact edge too */

#define QK_reset_done 17201
#define QK_reset_no_gain 17202      /* already exact and sound, or the faces are tangent */
#define QK_reset_no_surface 17203   /* a face of the edge has none */
#define QK_reset_out_of_reach 17204 /* no exact curve within the precision; a larger one may do */

typedef struct {
  int o_t_version; /* 1 */
  int method;      /* QK_reset_method_ */
} QK_EDGE_reset_precision_o_t;

static inline QK_EDGE_reset_precision_o_t QK_EDGE_reset_precision_o_default(void) {
  QK_EDGE_reset_precision_o_t options = {1, QK_reset_method_ordinary};
  return options;
}

/* Makes an edge exact: gives it the curve, near its present ones, in which the surfaces of its
 * faces meet, and drops its fin curves and nominal curve. A one-fin edge gets a curve in its one
 * surface. A bare or faulty exact edge is treated alike. The vertices may grow. Any status but
 * QK_reset_done means that nothing has changed. */
QK_ERROR_code_t QK_EDGE_reset_precision_2(QK_EDGE_t edge,
                                          const QK_EDGE_reset_precision_o_t* options, int* status);

typedef struct {
  int o_t_version;                /* 3 */
  QK_LOGICAL_t reserved_1;        /* the library's second flag; no effect */
  double tolerance;               /* the widest gap that a precision may be raised to cover */
  QK_LOGICAL_t may_discard_curve; /* the library's first flag; false keeps a nominal curve */
  QK_LOGICAL_t reserved_2;        /* true; no effect */
} QK_EDGE_repair_o_t;

static inline QK_EDGE_repair_o_t QK_EDGE_repair_o_default(void) {
  QK_EDGE_repair_o_t options = {3, QK_LOGICAL_true, 1e-5, QK_LOGICAL_true, QK_LOGICAL_true};
  return options;
}

/* Makes each edge consistent with its faces and vertices, by a new exact curve where the surfaces
 * meet within the tolerance and otherwise by making it tolerant. The list may repeat edges. A sound
 * edge is left alone; each changed edge has a QK_track_derived record from itself to itself.
 *
 * QK_ERROR_bad_tolerance when a gap exceeds the tolerance or a short edge is in the way, and
 * QK_ERROR_failed_at_vertices when a vertex lies too far from the edge. */
QK_ERROR_code_t QK_EDGE_repair(int n_edges, const QK_EDGE_t edges[],
                               const QK_EDGE_repair_o_t* options, QK_TOPOL_track_r_t* tracking);

/* Raises or lowers the precision, without moving the point or looking at the curves.
 * QK_ERROR_bad_tolerance when a grown ball would reach that of the vertex at the far end of one of
 * its edges. */
QK_ERROR_code_t QK_VERTEX_set_precision(QK_VERTEX_t vertex, double precision);

#define QK_VERTEX_optimise_within_present 22420 /* the precision may only fall */
#define QK_VERTEX_optimise_within_given 22421   /* it may also rise, up to `max_precision` */

#define QK_VERTEX_optimise_success 22410
#define QK_VERTEX_optimise_failure 22411

typedef struct {
  int o_t_version; /* 2 */
  double max_precision;
  int ceiling; /* QK_VERTEX_optimise_within_ */
  int update;  /* QK_update_default */
} QK_VERTEX_optimise_o_t;

static inline QK_VERTEX_optimise_o_t QK_VERTEX_optimise_o_default(void) {
  QK_VERTEX_optimise_o_t options = {2, 0.0, QK_VERTEX_optimise_within_present, QK_update_default};
  return options;
}

/* Gives the vertex the smallest ball that holds the ends of its curves, meets its faces and covers
 * its edges' precisions, moving the point if that helps. `precision` is the radius needed. Having
 * nothing to change is a success; on _failure nothing has changed. */
QK_ERROR_code_t QK_VERTEX_optimise(QK_VERTEX_t vertex, const QK_VERTEX_optimise_o_t* options,
                                   int* status, double* precision);

QK_END_DECLS
