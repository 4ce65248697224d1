/* Finding and mending faults in curves and surfaces. The searches work on orphans and 2-D curves
 * too, whatever the session's check flags. Ordinary seams and poles are no faults. A fix leaves its
 * input alone and makes new orphans. */
#pragma once

#include "qk/check.h"

QK_BEGIN_DECLS

/* ---- The geometry check ---- */

typedef struct {
  int o_t_version;
  int max_faults; /* at least one fault is always reported */
  int geom;       /* QK_check_geom_* */
  int reserved_1;
  int states; /* QK_check_states_* */
} QK_GEOM_check_o_t;

static inline QK_GEOM_check_o_t QK_GEOM_check_o_default(void) {
  const QK_GEOM_check_o_t options = {3, 20, QK_check_geom_lazy, QK_check_reserved_default,
                                     QK_check_states_summary};
  return options;
}

/* The faults of one geometry, gravest first: invalid data (QK_check_bad_geometry, once, then its
   details if wanted), close knots, degeneracies, self-intersections. The last two are not looked
   for at QK_check_geom_basic, nor in data that describes no shape. A trimmed curve is checked for
   its bounds alone.
 */
QK_ERROR_code_t QK_GEOM_check(QK_GEOM_t geom, const QK_GEOM_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults);

/* ---- Discontinuities ---- */

/* The knots, bit for bit and ascending, at which the tangent direction jumps. The seam of a curve
   flagged periodic counts, as the low end of the range; the ends of any other do not. */
QK_ERROR_code_t QK_BCURVE_find_g1_discontinuity(QK_BCURVE_t bcurve, int* n_parameters,
                                                double** parameters);

/* The same for the knot lines of each direction; a break anywhere on a line counts. */
QK_ERROR_code_t QK_BSURF_find_g1_discontinuity(QK_BSURF_t bsurf, int* n_u, double** u, int* n_v,
                                               double** v);

typedef struct {
  int o_t_version;
  int level; /* QK_continuity_* */
  QK_LOGICAL_t have_interval;
  QK_INTERVAL_t interval;
} QK_CURVE_find_discontinuity_o_t;

static inline QK_CURVE_find_discontinuity_o_t QK_CURVE_find_discontinuity_o_default(void) {
  const QK_CURVE_find_discontinuity_o_t options = {
      1, QK_continuity_g1, QK_LOGICAL_false, {0.0, 1.0}};
  return options;
}

/* The parameters, ascending, at which a curve of any class falls short of the level, and for each
   the weakest level that it breaks. With an interval, those strictly inside it. */
QK_ERROR_code_t QK_CURVE_find_discontinuity(QK_CURVE_t curve,
                                            const QK_CURVE_find_discontinuity_o_t* options,
                                            int* n_parameters, double** parameters, int** levels);

typedef struct {
  int o_t_version;
  int level;
  QK_LOGICAL_t have_uvbox;
  QK_UVBOX_t uvbox;
} QK_SURF_find_discontinuity_o_t;

static inline QK_SURF_find_discontinuity_o_t QK_SURF_find_discontinuity_o_default(void) {
  const QK_SURF_find_discontinuity_o_t options = {
      1, QK_continuity_g1, QK_LOGICAL_false, {0.0, 0.0, 0.0, 0.0}};
  return options;
}

/* The same for a surface: the lines of constant u (QK_direction_u), then those of constant v. */
QK_ERROR_code_t QK_SURF_find_discontinuity(QK_SURF_t surf,
                                           const QK_SURF_find_discontinuity_o_t* options,
                                           int* n_parameters, double** parameters, int** directions,
                                           int** levels);

/* ---- Finding degeneracies and self-intersections ---- */

typedef struct {
  int o_t_version;
} QK_CURVE_find_degens_o_t, QK_CURVE_find_self_int_o_t, QK_SURF_find_degens_o_t,
    QK_SURF_find_self_int_o_t;

static inline QK_CURVE_find_degens_o_t QK_CURVE_find_degens_o_default(void) {
  const QK_CURVE_find_degens_o_t options = {1};
  return options;
}
static inline QK_CURVE_find_self_int_o_t QK_CURVE_find_self_int_o_default(void) {
  return QK_CURVE_find_degens_o_default();
}
static inline QK_SURF_find_degens_o_t QK_SURF_find_degens_o_default(void) {
  return QK_CURVE_find_degens_o_default();
}
static inline QK_SURF_find_self_int_o_t QK_SURF_find_self_int_o_default(void) {
  return QK_CURVE_find_degens_o_default();
}

/* A place or a stretch where a curve stands still. */
typedef struct {
  QK_VECTOR_t position;
  double t;
  QK_INTERVAL_t interval; /* the curve's own if it is wholly collapsed */
} QK_CURVE_degen_t;

typedef struct {
  int n_degens;
  QK_CURVE_degen_t* degens;
} QK_CURVE_degens_t;

QK_ERROR_code_t QK_CURVE_find_degens(QK_CURVE_t curve, const QK_CURVE_find_degens_o_t* options,
                                     QK_CURVE_degens_t* degens);
QK_ERROR_code_t QK_CURVE_degens_f(QK_CURVE_degens_t* degens);

typedef struct {
  QK_VECTOR_t position;
  int n_pairs;
  QK_INTERVAL_t* pairs; /* the two parameters that meet there, the lower first */
} QK_CURVE_self_int_t;

typedef struct {
  int n_self_ints;
  QK_CURVE_self_int_t* self_ints;
} QK_CURVE_self_ints_t;

QK_ERROR_code_t QK_CURVE_find_self_int(QK_CURVE_t curve, const QK_CURVE_find_self_int_o_t* options,
                                       QK_CURVE_self_ints_t* self_ints);
QK_ERROR_code_t QK_CURVE_self_ints_f(QK_CURVE_self_ints_t* self_ints);

/* A region, often a single place, where a surface has no tangent plane and no legal pole. */
typedef struct {
  QK_VECTOR_t position;
  QK_UVBOX_t uvbox;
} QK_SURF_degen_t;

typedef struct {
  int n_degens;
  QK_SURF_degen_t* degens;
} QK_SURF_degens_t;

QK_ERROR_code_t QK_SURF_find_degens(QK_SURF_t surf, const QK_SURF_find_degens_o_t* options,
                                    QK_SURF_degens_t* degens);
QK_ERROR_code_t QK_SURF_degens_f(QK_SURF_degens_t* degens);

typedef struct {
  QK_VECTOR_t position;
  int n_uvboxes;
  QK_UVBOX_t* uvboxes; /* the regions that meet, or the one that folds over */
} QK_SURF_self_int_t;

typedef struct {
  int n_self_ints;
  QK_SURF_self_int_t* self_ints;
} QK_SURF_self_ints_t;

QK_ERROR_code_t QK_SURF_find_self_int(QK_SURF_t surf, const QK_SURF_find_self_int_o_t* options,
                                      QK_SURF_self_ints_t* self_ints);
QK_ERROR_code_t QK_SURF_self_ints_f(QK_SURF_self_ints_t* self_ints);

/* ---- Mending them ----
 * Each fix takes the result of its search, on this geometry or on the one that it is a copy of. */

#define QK_fix_may_split 24020 /* where reshaping fails, cut the geometry into sound pieces */
#define QK_fix_reshape 24021   /* give one result */
#define QK_fix_reserved_default 24050

#define QK_fix_succeeded 24030
#define QK_fix_failed 24031
#define QK_fix_all_removed 24040
#define QK_fix_some_remain 24041
#define QK_fix_surf_usable 24060
#define QK_fix_surf_unusable 24062

typedef struct {
  int o_t_version;
  double tolerance;
  double reserved_1; /* 0 */
} QK_CURVE_fix_degens_o_t, QK_SURF_fix_degens_o_t;

static inline QK_CURVE_fix_degens_o_t QK_CURVE_fix_degens_o_default(void) {
  const QK_CURVE_fix_degens_o_t options = {1, 1e-5, 0.0};
  return options;
}
static inline QK_SURF_fix_degens_o_t QK_SURF_fix_degens_o_default(void) {
  return QK_CURVE_fix_degens_o_default();
}

typedef struct {
  int n_curves;
  QK_CURVE_t* curves;
} QK_CURVE_fix_degens_r_t;

/* Curves of the same kind, end to end in the curve's direction, that never stand still and lie
   within the tolerance of it. QK_ERROR_tolerance_not_met if there are none. */
QK_ERROR_code_t QK_CURVE_fix_degens(QK_CURVE_t curve, const QK_CURVE_degens_t* degens,
                                    const QK_CURVE_fix_degens_o_t* options,
                                    QK_CURVE_fix_degens_r_t* result);
QK_ERROR_code_t QK_CURVE_fix_degens_r_f(QK_CURVE_fix_degens_r_t* result);

typedef struct {
  int o_t_version;
  int method;            /* QK_fix_may_split or QK_fix_reshape */
  QK_LOGICAL_t extended; /* cut where reshaping fails, whatever the method */
  double tolerance;
  QK_LOGICAL_t reserved_1; /* false */
  double reserved_2;       /* 0 */
  int update;              /* QK_update_curve_self_int, or an older token; all act alike */
} QK_CURVE_fix_self_int_o_t;

static inline QK_CURVE_fix_self_int_o_t QK_CURVE_fix_self_int_o_default(void) {
  const QK_CURVE_fix_self_int_o_t options = {
      2, QK_fix_may_split, QK_LOGICAL_false, 1e-5, QK_LOGICAL_false, 0.0, QK_update_curve_self_int};
  return options;
}

typedef struct {
  int status;       /* QK_fix_succeeded or QK_fix_failed */
  int completeness; /* QK_fix_all_removed or QK_fix_some_remain */
  int n_curves;
  QK_CURVE_t* curves;
} QK_CURVE_fix_self_int_r_t;

/* Sound curves for a B-curve or an SP-curve, of its kind and on its surface, end to end in its
   direction and within the tolerance of it: one where that is possible. A failure to find any is a
   status, not an error. */
QK_ERROR_code_t QK_CURVE_fix_self_int(QK_CURVE_t curve, const QK_CURVE_self_ints_t* self_ints,
                                      const QK_CURVE_fix_self_int_o_t* options,
                                      QK_CURVE_fix_self_int_r_t* result);
QK_ERROR_code_t QK_CURVE_fix_self_int_r_f(QK_CURVE_fix_self_int_r_t* result);

typedef struct {
  QK_SURF_t surf;   /* null if unusable */
  int status;       /* QK_fix_surf_* */
  double tolerance; /* how far it lies from the original, away from the faults */
} QK_SURF_fixed_t;

/* One sound B-surface with the same side as its normal, within the tolerance of the surface except
   within ten times that of a fault. A failure to find one is a status, not an error. */
QK_ERROR_code_t QK_SURF_fix_degens(QK_SURF_t surf, const QK_SURF_degens_t* degens,
                                   const QK_SURF_fix_degens_o_t* options, QK_SURF_fixed_t* result);

typedef struct {
  int o_t_version;
  int method;              /* QK_fix_may_split or QK_fix_reshape */
  int reserved_1;          /* QK_fix_reserved_default */
  QK_LOGICAL_t reserved_2; /* false */
  double tolerance;
  QK_LOGICAL_t reserved_3; /* false */
} QK_SURF_fix_self_int_o_t;

static inline QK_SURF_fix_self_int_o_t QK_SURF_fix_self_int_o_default(void) {
  const QK_SURF_fix_self_int_o_t options = {
      1, QK_fix_may_split, QK_fix_reserved_default, QK_LOGICAL_false, 1e-5, QK_LOGICAL_false};
  return options;
}

typedef struct {
  int status; /* QK_fix_succeeded or QK_fix_failed */
  int n_surfs;
  QK_SURF_fixed_t* surfs;
} QK_SURF_fix_self_int_r_t;

/* As QK_SURF_fix_degens: one surface where that is possible, else, if it may split, patches in
   order that together cover the surface. */
QK_ERROR_code_t QK_SURF_fix_self_int(QK_SURF_t surf, const QK_SURF_self_ints_t* self_ints,
                                     const QK_SURF_fix_self_int_o_t* options,
                                     QK_SURF_fix_self_int_r_t* result);
QK_ERROR_code_t QK_SURF_fix_self_int_r_f(QK_SURF_fix_self_int_r_t* result);

QK_END_DECLS
