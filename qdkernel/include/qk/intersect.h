/* Intersections of curves and surfaces. Geometry meets where it comes within the linear
 * resolution. Finding nothing is a success. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version; /* 1 */
  QK_LOGICAL_t have_box;
  QK_BOX_t box;             /* only meetings inside it are wanted */
  QK_SURF_t common_surface; /* a surface that both curves lie in, or null; only a hint */
} QK_CURVE_intersect_curve_o_t;

static inline QK_CURVE_intersect_curve_o_t QK_CURVE_intersect_curve_o_default(void) {
  QK_CURVE_intersect_curve_o_t options = {1, QK_LOGICAL_false, {0, 0, 0, 0, 0, 0}, QK_ENTITY_null};
  return options;
}

/* Where two stretches of curve meet, each place once, ascending on the first curve. Ends and
 * touching contacts count. An isolated meeting is one result, of type QK_intersection_crossing or
 * _tangent; a shared stretch gives two, _overlap_start and _overlap_end. A 2-D curve lies in the
 * plane z = 0. Each array has `n_meetings` elements. */
QK_ERROR_code_t QK_CURVE_intersect_curve(QK_CURVE_t curve_1, QK_INTERVAL_t interval_1,
                                         QK_CURVE_t curve_2, QK_INTERVAL_t interval_2,
                                         const QK_CURVE_intersect_curve_o_t* options,
                                         int* n_meetings, QK_VECTOR_t** positions, double** ts_1,
                                         double** ts_2, int** types);

typedef struct {
  int o_t_version; /* 1 */
  QK_LOGICAL_t have_box;
  QK_BOX_t box; /* only meetings inside it are wanted */
} QK_SURF_intersect_curve_o_t;

static inline QK_SURF_intersect_curve_o_t QK_SURF_intersect_curve_o_default(void) {
  QK_SURF_intersect_curve_o_t options = {1, QK_LOGICAL_false, {0, 0, 0, 0, 0, 0}};
  return options;
}

/* Where a stretch of curve meets a surface, ascending on the curve, with the types of
 * QK_CURVE_intersect_curve: a stretch that lies in the surface gives its two ends. */
QK_ERROR_code_t QK_SURF_intersect_curve(QK_SURF_t surface, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        const QK_SURF_intersect_curve_o_t* options, int* n_meetings,
                                        QK_VECTOR_t** positions, QK_UV_t** uvs, double** ts,
                                        int** types);

/* The only value of `curve_form`: a line, circle or ellipse wherever analytic surfaces meet in one,
   and an intersection curve otherwise. */
#define QK_intersect_form_natural 26650

typedef struct {
  int o_t_version; /* 3 */
  QK_LOGICAL_t have_box;
  QK_BOX_t box; /* only branches that enter it are wanted */
  QK_LOGICAL_t have_uvboxes;
  QK_UVBOX_t uvbox_1; /* only branches that enter these parts of the surfaces; all zero: no limit */
  QK_UVBOX_t uvbox_2;
  QK_LOGICAL_t have_position;
  QK_VECTOR_t position; /* only the branches that pass nearest to it, within `tolerance` of a tie */
  int curve_form;
  double tolerance; /* no curve is less accurate for it */
} QK_SURF_intersect_surf_o_t;

static inline QK_SURF_intersect_surf_o_t QK_SURF_intersect_surf_o_default(void) {
  QK_SURF_intersect_surf_o_t options = {3,
                                        QK_LOGICAL_false,
                                        {0, 0, 0, 0, 0, 0},
                                        QK_LOGICAL_false,
                                        {0, 0, 0, 0},
                                        {0, 0, 0, 0},
                                        QK_LOGICAL_false,
                                        {0, 0, 0},
                                        QK_intersect_form_natural,
                                        1e-5};
  return options;
}

/* The isolated points and the curves in which two surfaces meet. Each curve is a new orphan, one
 * unbroken branch, with its interval and its type, QK_intersection_crossing or _tangent. The
 * options select branches and never clip them. Surfaces that coincide give nothing.
 * QK_ERROR_not_for_meshes for a mesh. */
QK_ERROR_code_t QK_SURF_intersect_surf(QK_SURF_t surface_1, QK_SURF_t surface_2,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_points,
                                       QK_VECTOR_t** points, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types);

QK_END_DECLS
