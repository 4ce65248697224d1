/* Changing the form of B-curves and B-surfaces: knots, degrees, joining and extending.
 *
 * The calls that work in place keep the entity's tag, also while topology or other geometry uses
 * it, and every old parameter keeps its point. They take 2-D curves too. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Knots ---- */

/* Inserts a knot inside the range, in place, keeping the shape. Weights may have any sign.
   QK_ERROR_bad_parameter outside the range; QK_ERROR_bad_knots where the knot's multiplicity is
   already the degree. */
QK_ERROR_code_t QK_BCURVE_add_knot(QK_BCURVE_t bcurve, double knot);
QK_ERROR_code_t QK_BSURF_add_u_knot(QK_BSURF_t bsurf, double knot);
QK_ERROR_code_t QK_BSURF_add_v_knot(QK_BSURF_t bsurf, double knot);

typedef struct {
  int o_t_version;
} QK_BCURVE_clamp_knots_o_t, QK_BSURF_clamp_knots_o_t;

static inline QK_BCURVE_clamp_knots_o_t QK_BCURVE_clamp_knots_o_default(void) {
  const QK_BCURVE_clamp_knots_o_t options = {1};
  return options;
}
static inline QK_BSURF_clamp_knots_o_t QK_BSURF_clamp_knots_o_default(void) {
  return QK_BCURVE_clamp_knots_o_default();
}

/* Gives the end knots the multiplicity degree + 1, in place. Shape and flags are kept. */
QK_ERROR_code_t QK_BCURVE_clamp_knots(QK_BCURVE_t bcurve, const QK_BCURVE_clamp_knots_o_t* options);
QK_ERROR_code_t QK_BSURF_clamp_knots(QK_BSURF_t bsurf, const QK_BSURF_clamp_knots_o_t* options);

typedef struct {
  int o_t_version;
  int n_knots;
  const double* knots; /* values of inner knots; any other value is passed over */
  double tolerance;    /* how far the surface may move; 0 for no limit */
} QK_BSURF_remove_knots_o_t;

static inline QK_BSURF_remove_knots_o_t QK_BSURF_remove_knots_o_default(void) {
  const QK_BSURF_remove_knots_o_t options = {1, 0, NULL, 0.0};
  return options;
}

/* Removes each listed knot of a direction (QK_direction_u or _v) as often as it takes to make the
   first derivative continuous there, and at least once, in place. The surface becomes the nearest
   one on the knots that are left. Gives the knots that were removed, and how often. */
QK_ERROR_code_t QK_BSURF_remove_knots(QK_BSURF_t bsurf, int direction,
                                      const QK_BSURF_remove_knots_o_t* options, int* n_knots,
                                      double** knots, int** multiplicities);

/* ---- Degrees ---- */

typedef struct {
  int o_t_version;
} QK_BCURVE_raise_degree_o_t, QK_BSURF_raise_degree_o_t;

static inline QK_BCURVE_raise_degree_o_t QK_BCURVE_raise_degree_o_default(void) {
  const QK_BCURVE_raise_degree_o_t options = {1};
  return options;
}
static inline QK_BSURF_raise_degree_o_t QK_BSURF_raise_degree_o_default(void) {
  return QK_BCURVE_raise_degree_o_default();
}

/* Raises the degree BY the amount, exactly and in place. The knots come out clamped. */
QK_ERROR_code_t QK_BCURVE_raise_degree(QK_BCURVE_t bcurve, int amount,
                                       const QK_BCURVE_raise_degree_o_t* options);
QK_ERROR_code_t QK_BSURF_raise_degree(QK_BSURF_t bsurf, int direction, int amount,
                                      const QK_BSURF_raise_degree_o_t* options);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_1; /* false */
  double tolerance;        /* 0 is the linear resolution */
} QK_BCURVE_lower_degree_o_t, QK_BSURF_lower_degree_o_t;

static inline QK_BCURVE_lower_degree_o_t QK_BCURVE_lower_degree_o_default(void) {
  const QK_BCURVE_lower_degree_o_t options = {1, QK_LOGICAL_false, 0.0};
  return options;
}
static inline QK_BSURF_lower_degree_o_t QK_BSURF_lower_degree_o_default(void) {
  return QK_BCURVE_lower_degree_o_default();
}

/* Lowers the degree BY the amount, in place and over the same spans. QK_ERROR_tolerance_not_met
   where that would move the shape by more than the tolerance. */
QK_ERROR_code_t QK_BCURVE_lower_degree(QK_BCURVE_t bcurve, int amount,
                                       const QK_BCURVE_lower_degree_o_t* options);
QK_ERROR_code_t QK_BSURF_lower_degree(QK_BSURF_t bsurf, int direction, int amount,
                                      const QK_BSURF_lower_degree_o_t* options);

/* ---- Joining ---- */

typedef struct {
  int o_t_version;
  int reserved_1;   /* 0 */
  int reserved_2;   /* 0 */
  double tolerance; /* the greatest gap at a joint; 0 is the linear resolution */
} QK_BCURVE_join_o_t;

static inline QK_BCURVE_join_o_t QK_BCURVE_join_o_default(void) {
  const QK_BCURVE_join_o_t options = {1, 0, 0, 0.0};
  return options;
}

/* A new curve over B-curves that meet end to start in the order given; they stay as they are. It
   has the highest of their degrees, and each joint is a knot of that multiplicity; `joints` are
   those knots. The first curve keeps its parameters. QK_ERROR_curves_dont_meet at a gap. */
QK_ERROR_code_t QK_BCURVE_join(int n_bcurves, const QK_BCURVE_t* bcurves,
                               const QK_BCURVE_join_o_t* options, QK_BCURVE_t* joined,
                               int* n_joints, double** joints);

/* ---- Extending ---- */

#define QK_extension_linear 22750 /* along the end tangent; the curvature may jump */
#define QK_extension_smooth 22751 /* the second derivative carries on too */

#define QK_BCURVE_extend_by_parameter 23080
#define QK_BCURVE_extend_by_distance 23081
#define QK_BCURVE_extend_by_ratio 23083 /* a fraction of the curve's length */

#define QK_BCURVE_extend_closed_no 23450 /* a closed curve is not extended */

#define QK_BCURVE_extend_ok 23070
#define QK_BCURVE_extend_failed 23073 /* the curve is unchanged */

typedef struct {
  int shape;     /* QK_extension_ */
  int measure;   /* QK_BCURVE_extend_by_ */
  double amount; /* 0 leaves the end alone; a negative amount shortens the curve */
} QK_BCURVE_extension_t;

typedef struct {
  int o_t_version;
  QK_BCURVE_extension_t low, high;
  int extend_closed;
} QK_BCURVE_extend_o_t;

static inline QK_BCURVE_extend_o_t QK_BCURVE_extend_o_default(void) {
  const QK_BCURVE_extension_t none = {QK_extension_linear, QK_BCURVE_extend_by_parameter, 0.0};
  const QK_BCURVE_extend_o_t options = {2, none, none, QK_BCURVE_extend_closed_no};
  return options;
}

/* Extends the ends of an open B-curve, in place. */
QK_ERROR_code_t QK_BCURVE_extend(QK_BCURVE_t bcurve, const QK_BCURVE_extend_o_t* options,
                                 int* status);

#define QK_SURF_extend_by_ratio 22034 /* the amounts are fractions of the parameter range */
#define QK_SURF_extend_precision_any 24810

#define QK_SURF_extend_ok 22010
#define QK_SURF_extend_partial 22012 /* extended by less than asked */
#define QK_SURF_extend_failed 22013  /* the surface is unchanged */
#define QK_SURF_extend_nothing 22014 /* no side that was asked for can be extended */

typedef struct {
  int o_t_version;
  int measure;                         /* QK_SURF_extend_by_ratio */
  double u_low, u_high, v_low, v_high; /* 0 leaves a side alone */
  QK_LOGICAL_t allow_partial;
  int shape; /* QK_extension_ */
  int precision;
} QK_SURF_extend_o_t;

static inline QK_SURF_extend_o_t QK_SURF_extend_o_default(void) {
  const QK_SURF_extend_o_t options = {3,
                                      QK_SURF_extend_by_ratio,
                                      0.0,
                                      0.0,
                                      0.0,
                                      0.0,
                                      QK_LOGICAL_true,
                                      QK_extension_linear,
                                      QK_SURF_extend_precision_any};
  return options;
}

/* Extends the sides of a surface that are bounded, open and not collapsed, in place. A swept, spun
   or offset surface comes to rest on an extended copy of its profile or base. */
QK_ERROR_code_t QK_SURF_extend(QK_SURF_t surf, const QK_SURF_extend_o_t* options, int* status);

QK_END_DECLS
