/* Fitting B-curves and B-surfaces to points and to other geometry. The results are new orphans. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Curves through points ---- */

#define QK_splinewise_end_free 18511 /* no derivative is supplied */
#define QK_splinewise_knots_by_chord 18520

typedef struct {
  int degree;
  int n_positions;
  const QK_VECTOR_t* positions;
  int start_condition, end_condition; /* QK_splinewise_end_free */
  int parameterisation;               /* QK_splinewise_knots_by_chord */
} QK_BCURVE_splinewise_sf_t;

static inline QK_BCURVE_splinewise_sf_t QK_BCURVE_splinewise_sf_default(void) {
  const QK_BCURVE_splinewise_sf_t form = {
      3, 0, NULL, QK_splinewise_end_free, QK_splinewise_end_free, QK_splinewise_knots_by_chord};
  return form;
}

/* The 3-D B-curve through the positions in order, over [0, 1]. QK_ERROR_too_few_points below two,
   QK_ERROR_coincident_points for equal neighbours, QK_ERROR_bad_position outside the size box. */
QK_ERROR_code_t QK_BCURVE_create_splinewise(const QK_BCURVE_splinewise_sf_t* form,
                                            QK_BCURVE_t* bcurve);

#define QK_spline_method_fit 24181
#define QK_spline_output_single 23110
#define QK_spline_overdefined_allow 24010
#define QK_spline_update_default 24302

#define QK_spline_ok 23090
#define QK_spline_failed 23091

typedef struct {
  int o_t_version;
  QK_INTERVAL_t range; /* of the result; a periodic one includes the closing stretch */
  /* Rising parameters for all positions, or none, for parameters by chord length. */
  int n_parameters;
  const double* parameters;
  const int* parameter_indices; /* the position of each parameter: 0, 1, ... */
  /* First derivatives at the first and last position; only their directions count. Where
     n_derivatives is 0 and `derivatives` is set, there are two. */
  int n_derivatives;
  const QK_VECTOR_t* derivatives;
  const int* derivative_orders;  /* each 1 */
  const int* derivative_indices; /* the position of each derivative */
  int method;
  QK_LOGICAL_t have_tolerance; /* false: interpolate */
  double tolerance;
  QK_LOGICAL_t periodic; /* the first position is not repeated */
  int output;
  int overdefined;
  int update;
} QK_BCURVE_create_spline_2_o_t;

static inline QK_BCURVE_create_spline_2_o_t QK_BCURVE_create_spline_2_o_default(void) {
  const QK_BCURVE_create_spline_2_o_t options = {2,
                                                 {0.0, 1.0},
                                                 0,
                                                 NULL,
                                                 NULL,
                                                 0,
                                                 NULL,
                                                 NULL,
                                                 NULL,
                                                 QK_spline_method_fit,
                                                 QK_LOGICAL_false,
                                                 0.0,
                                                 QK_LOGICAL_false,
                                                 QK_spline_output_single,
                                                 QK_spline_overdefined_allow,
                                                 QK_spline_update_default};
  return options;
}

typedef struct {
  QK_BCURVE_t bcurve;
  double deviation; /* the greatest distance of a position from it */
} QK_BCURVE_spline_t;

typedef struct {
  int n_splines; /* 1, or 0 with QK_spline_failed */
  QK_BCURVE_spline_t* splines;
  int status;
} QK_BCURVE_spline_r_t;

/* A smooth cubic with few spans that passes within the tolerance of the positions in order, and
   through the first and last unless it is periodic. */
QK_ERROR_code_t QK_BCURVE_create_spline_2(int n_positions, const QK_VECTOR_t* positions,
                                          const QK_BCURVE_create_spline_2_o_t* options,
                                          QK_BCURVE_spline_r_t* results);

/* Frees the record's array and empties it. The curves stay. */
QK_ERROR_code_t QK_BCURVE_spline_r_f(QK_BCURVE_spline_r_t* results);

/* ---- Smooth fits to geometry ---- */

#define QK_BCURVE_fit_source_curve 23191
#define QK_BCURVE_fit_ok 23200
#define QK_BCURVE_fit_failed 23201 /* no curve is made */

typedef struct {
  int o_t_version;
  int source; /* QK_BCURVE_fit_source_curve */
  QK_CURVE_t curve;
  QK_INTERVAL_t interval;
  double tolerance;
  double angular_tolerance; /* not enforced: the fit is smooth where the source is not */
  QK_LOGICAL_t reserved_1;  /* the caller's logical */
} QK_BCURVE_create_fitted_o_t;

static inline QK_BCURVE_create_fitted_o_t QK_BCURVE_create_fitted_o_default(void) {
  const QK_BCURVE_create_fitted_o_t options = {
      2, QK_BCURVE_fit_source_curve, QK_ENTITY_null, {0.0, 0.0}, 1e-5, 0.0, QK_LOGICAL_false};
  return options;
}

typedef struct {
  int status;
  double deviation;
} QK_fit_result_t;

/* A cubic with continuous curvature within the tolerance of the curve, over the same interval and
   with the same ends. Kinks are rounded. A 2-D curve gives a 2-D curve. */
QK_ERROR_code_t QK_BCURVE_create_fitted(const QK_BCURVE_create_fitted_o_t* options,
                                        QK_BCURVE_t* bcurve, QK_fit_result_t* result);

#define QK_BSURF_fit_source_surf 23221
#define QK_BSURF_fit_ok 23230
#define QK_BSURF_fit_failed 23231 /* no surface is made */

typedef struct {
  int o_t_version;
  int source; /* QK_BSURF_fit_source_surf */
  QK_SURF_t surf;
  QK_INTERVAL_t u_interval, v_interval;
  double tolerance;
  double angular_tolerance; /* not enforced, as for curves */
} QK_BSURF_create_fitted_o_t;

static inline QK_BSURF_create_fitted_o_t QK_BSURF_create_fitted_o_default(void) {
  const QK_BSURF_create_fitted_o_t options = {
      1, QK_BSURF_fit_source_surf, QK_ENTITY_null, {0.0, 0.0}, {0.0, 0.0}, 1e-5, 0.0};
  return options;
}

/* The same for a surface: a bicubic over the same box, with the normal on the same side. */
QK_ERROR_code_t QK_BSURF_create_fitted(const QK_BSURF_create_fitted_o_t* options, QK_BSURF_t* bsurf,
                                       QK_fit_result_t* result);

/* ---- Surfaces through scattered points ---- */

#define QK_constrained_stage_coarse 24870 /* the two stages act alike */
#define QK_constrained_stage_fine 24871
#define QK_constrained_update_default 24861

#define QK_constrained_ok 24000
#define QK_constrained_missed 24001 /* the best surface found still comes back */

typedef struct {
  int o_t_version;
  int n_positions;
  const QK_VECTOR_t* positions; /* in any order */
  const QK_VECTOR_t* normals;   /* null, or one a position: they choose the normal's side */
  QK_SURF_t base_surf;          /* null, or a surface near the positions that gives their (u, v) */
  const QK_UV_t* uvs;           /* null, or one a position, in place of a base */
  double tolerance;
  double reserved_1; /* 0.0 */
  int stage;
  int update;
} QK_BSURF_create_constrained_o_t;

static inline QK_BSURF_create_constrained_o_t QK_BSURF_create_constrained_o_default(void) {
  const QK_BSURF_create_constrained_o_t options = {2,
                                                   0,
                                                   NULL,
                                                   NULL,
                                                   QK_ENTITY_null,
                                                   NULL,
                                                   1e-5,
                                                   0.0,
                                                   QK_constrained_stage_coarse,
                                                   QK_constrained_update_default};
  return options;
}

/* A fair bicubic that passes within the tolerance of three or more positions and reaches a little
   beyond them. Its normal is on the side of the base's unless normals are given. */
QK_ERROR_code_t QK_BSURF_create_constrained(const QK_BSURF_create_constrained_o_t* options,
                                            QK_BSURF_t* bsurf, QK_fit_result_t* result);

QK_END_DECLS
