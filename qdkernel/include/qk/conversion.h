/* Converting curves and surfaces to B-geometry. Every result is a new, independent orphan that
 * runs as its source does: the same direction, or the same side for the normal. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Curves ---- */

/* A B-curve along the curve, whose range is the interval. A B-curve is cut exactly, keeping its
   parameters and its dimension; lines, circles and ellipses convert exactly. Anything else, and
   whatever the two logicals rule out, is fitted: QK_ERROR_tolerance_not_met if that fails. */
QK_ERROR_code_t QK_CURVE_make_bcurve(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                     QK_LOGICAL_t force_cubic, QK_LOGICAL_t force_non_rational,
                                     double tolerance, QK_BCURVE_t* bcurve, QK_LOGICAL_t* exact);

#define QK_CURVE_make_bcurve_update_default 25580

typedef struct {
  int o_t_version;
  double tolerance;
  QK_LOGICAL_t have_degree;
  int degree;
  int conversion; /* QK_convert_keep_exact, _meet_level or _refit */
  int continuity; /* QK_continuity_ */
  QK_LOGICAL_t force_non_rational;
  QK_LOGICAL_t reserved_1; /* false */
  int update;
} QK_CURVE_make_bcurve_2_o_t, QK_CURVE_make_bcurve_array_o_t;

static inline QK_CURVE_make_bcurve_2_o_t QK_CURVE_make_bcurve_2_o_default(void) {
  const QK_CURVE_make_bcurve_2_o_t options = {2,
                                              1e-5,
                                              QK_LOGICAL_false,
                                              3,
                                              QK_convert_keep_exact,
                                              QK_continuity_c1,
                                              QK_LOGICAL_false,
                                              QK_LOGICAL_false,
                                              QK_CURVE_make_bcurve_update_default};
  return options;
}
static inline QK_CURVE_make_bcurve_array_o_t QK_CURVE_make_bcurve_array_o_default(void) {
  QK_CURVE_make_bcurve_array_o_t options = QK_CURVE_make_bcurve_2_o_default();
  options.o_t_version = 1;
  return options;
}

/* As QK_CURVE_make_bcurve, with a degree and a continuity level. `accuracy` is
   QK_convert_curve_exact or _approximate, `deviation` the distance from the source, and `level`
   QK_convert_level_met or _not_met. */
QK_ERROR_code_t QK_CURVE_make_bcurve_2(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                       const QK_CURVE_make_bcurve_2_o_t* options, int* accuracy,
                                       QK_BCURVE_t* bcurve, double* deviation, int* level);

#define QK_convert_curve_failed 24902

typedef struct {
  int accuracy;       /* QK_convert_curve_ */
  QK_BCURVE_t bcurve; /* null where the conversion failed */
  double deviation;
  int level;
} QK_CURVE_make_bcurve_r_t;

/* Converts each curve by itself and fills the caller's `results`, one record a curve. */
QK_ERROR_code_t QK_CURVE_make_bcurve_array(int n_curves, const QK_CURVE_t* curves,
                                           const QK_INTERVAL_t* intervals,
                                           const QK_CURVE_make_bcurve_array_o_t* options,
                                           QK_CURVE_make_bcurve_r_t* results,
                                           QK_LOGICAL_t* all_converted);

#define QK_CURVE_make_approx_by_arc_length 22120

typedef struct {
  int o_t_version;
  int method;
  double tolerance;
} QK_CURVE_make_approx_o_t;

static inline QK_CURVE_make_approx_o_t QK_CURVE_make_approx_o_default(void) {
  const QK_CURVE_make_approx_o_t options = {1, QK_CURVE_make_approx_by_arc_length, 1e-5};
  return options;
}

/* A smooth B-curve of nearly constant speed, refitted from the curve's positions alone, so that
   stationary points and flaws smaller than the tolerance are gone. */
QK_ERROR_code_t QK_CURVE_make_approx(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                     const QK_CURVE_make_approx_o_t* options, QK_BCURVE_t* bcurve,
                                     QK_INTERVAL_t* range, QK_LOGICAL_t* exact);

/* ---- Surfaces ---- */

typedef struct {
  int o_t_version;
  double tolerance;
  QK_LOGICAL_t force_cubic;
  QK_LOGICAL_t force_non_rational;
  int conversion; /* QK_convert_keep_exact, _meet_level or _refit */
  int continuity; /* QK_continuity_ */
  int update;     /* QK_update_make_bsurf */
} QK_SURF_make_bsurf_2_o_t;

static inline QK_SURF_make_bsurf_2_o_t QK_SURF_make_bsurf_2_o_default(void) {
  const QK_SURF_make_bsurf_2_o_t options = {2,
                                            1e-5,
                                            QK_LOGICAL_false,
                                            QK_LOGICAL_false,
                                            QK_convert_keep_exact,
                                            QK_continuity_c1,
                                            QK_update_make_bsurf};
  return options;
}

/* A B-surface of the surface over the box, which becomes its range; the box may cross a seam or
   touch a pole. An exact cut of a B-surface keeps its parameters. `accuracy` is one of
   QK_convert_surf_: a fit that misses the tolerance still comes back, with its deviation. */
QK_ERROR_code_t QK_SURF_make_bsurf_2(QK_SURF_t surf, QK_UVBOX_t box,
                                     const QK_SURF_make_bsurf_2_o_t* options, int* accuracy,
                                     QK_BSURF_t* bsurf, double* deviation, int* level);

typedef struct {
  QK_LOGICAL_t have_degree;
  int degree;
} QK_SURF_degree_t;

typedef struct {
  int o_t_version;
  double tolerance;
  QK_SURF_degree_t u, v;
  QK_LOGICAL_t force_non_rational;
  int conversion;
  int continuity;
  int reserved_1; /* 0 */
} QK_SURF_make_bsurf_array_o_t;

static inline QK_SURF_make_bsurf_array_o_t QK_SURF_make_bsurf_array_o_default(void) {
  const QK_SURF_degree_t any = {QK_LOGICAL_false, 0};
  const QK_SURF_make_bsurf_array_o_t options = {
      1, 1e-5, any, any, QK_LOGICAL_false, QK_convert_keep_exact, QK_continuity_c1, 0};
  return options;
}

#define QK_convert_surf_failed 23623

typedef struct {
  int accuracy;     /* QK_convert_surf_ */
  QK_BSURF_t bsurf; /* null where the conversion failed */
  double deviation;
  int level;
} QK_SURF_make_bsurf_r_t;

/* Converts each surface by itself and fills the caller's `results`, one record a surface. */
QK_ERROR_code_t QK_SURF_make_bsurf_array(int n_surfs, const QK_SURF_t* surfs,
                                         const QK_UVBOX_t* boxes,
                                         const QK_SURF_make_bsurf_array_o_t* options,
                                         QK_SURF_make_bsurf_r_t* results,
                                         QK_LOGICAL_t* all_converted);

QK_END_DECLS
