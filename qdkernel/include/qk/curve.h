/* Evaluating and measuring curves of every class. A 2-D curve behaves as a curve in z = 0; an
 * SP-curve is measured in model space. A periodic curve takes parameters of any period. Any other
 * continues a little beyond its ends; far beyond them is QK_ERROR_bad_parameter. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* The range of a curve's parameter, or of one parameter of a surface. */
typedef struct {
  QK_INTERVAL_t range;       /* [-2000, 2000] where unbounded */
  int low_bound, high_bound; /* QK_bound_* */
  int periodic;              /* QK_periodic_*; of B-geometry, its flag whatever its shape */
  QK_LOGICAL_t closed;       /* periodic or not */
} QK_PARAM_sf_t;

QK_ERROR_code_t QK_CURVE_ask_param(QK_CURVE_t curve, QK_PARAM_sf_t* param);
QK_ERROR_code_t QK_CURVE_ask_interval(QK_CURVE_t curve, QK_INTERVAL_t* interval);

/* The parameter as the older interface (CRTRCU) wants it, which is the same. */
QK_ERROR_code_t QK_CURVE_convert_parm_to_ki(QK_CURVE_t curve, double t, double* converted);

/* The position and then n_derivs <= 3 raw derivatives. The high end uses the last span. */
QK_ERROR_code_t QK_CURVE_eval(QK_CURVE_t curve, double t, int n_derivs, QK_VECTOR_t* values);

/* The same with the unit tangent, which is its limit where the derivative vanishes. */
QK_ERROR_code_t QK_CURVE_eval_with_tangent(QK_CURVE_t curve, double t, int n_derivs,
                                           QK_VECTOR_t* values, QK_VECTOR_t* tangent);

/* The same from below (QK_hand_left) or above (QK_hand_right) a corner. Either tangent points
   towards rising parameter. */
QK_ERROR_code_t QK_CURVE_eval_with_tan_handed(QK_CURVE_t curve, double t, int n_derivs, int hand,
                                              QK_VECTOR_t* values, QK_VECTOR_t* tangent);

/* The parameter, in the base range, of a position within 1e-7 of the curve; farther off is
   QK_ERROR_not_on_curve. Where an end touches the inside of the curve, the inside wins. */
QK_ERROR_code_t QK_CURVE_parameterise_vector(QK_CURVE_t curve, QK_VECTOR_t position, double* t);

/* The length over the interval and, if wanted, bounds on it. QK_ERROR_empty_interval for an empty
   or backward interval, QK_ERROR_zero_length where the curve stands still, QK_ERROR_bad_parameter
   for an interval that reaches an unbounded end. */
QK_ERROR_code_t QK_CURVE_find_length(QK_CURVE_t curve, QK_INTERVAL_t interval, double* length,
                                     QK_INTERVAL_t* bounds);

/* The least radius of curvature over the interval, with its place: n_radii is 1, or 0 where the
   curve is straight. The radius is positive even at a cusp. */
QK_ERROR_code_t QK_CURVE_find_min_radius(QK_CURVE_t curve, QK_INTERVAL_t interval, int* n_radii,
                                         double* radius, QK_VECTOR_t* position, double* t);

/* Points along the interval, ascending and with both ends, whose chords keep within a height, a
   turning angle and a length. A limit of 0 is none; with all three 0 the kernel chooses, and a
   polyline gives its own points. The interval (0, 0) is the whole curve. QK_ERROR_empty_interval or
   QK_ERROR_zero_length where there is nothing to sample. */
QK_ERROR_code_t QK_CURVE_output_vectors(QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        QK_LOGICAL_t want_parameters, double chord_height,
                                        double chord_angle, double chord_length, int* n_vectors,
                                        QK_VECTOR_t** vectors, double** parameters);

#define QK_find_vectors_by_distance 24880 /* measures are lengths from the low end */
#define QK_find_vectors_by_ratio 24881    /* measures are fractions of the whole length */
#define QK_find_vectors_reserved_default 24950

typedef struct {
  int o_t_version;
  int n_measures;
  const double* measures;
  int measure_type; /* QK_find_vectors_by_* */
  int reserved_1;
} QK_CURVE_find_vectors_o_t;

static inline QK_CURVE_find_vectors_o_t QK_CURVE_find_vectors_o_default(void) {
  const QK_CURVE_find_vectors_o_t options = {1, 0, NULL, QK_find_vectors_by_ratio,
                                             QK_find_vectors_reserved_default};
  return options;
}

typedef struct {
  int n_vectors;
  QK_VECTOR_t* vectors;
  double* parameters;
} QK_CURVE_find_vectors_r_t;

/* The point at each measure along the interval, well within the tolerance. */
QK_ERROR_code_t QK_CURVE_find_vectors(QK_CURVE_t curve, QK_INTERVAL_t interval, double tolerance,
                                      const QK_CURVE_find_vectors_o_t* options,
                                      QK_CURVE_find_vectors_r_t* result);
QK_ERROR_code_t QK_CURVE_find_vectors_r_f(QK_CURVE_find_vectors_r_t* result);

#define QK_isoparam_no 25310
#define QK_isoparam_yes 25319
#define QK_isoparam_sense_with 25320 /* the other parameter rises along the curve */
#define QK_isoparam_sense_against 25321
#define QK_isoparam_sense_unset 25322

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_1, reserved_2; /* false */
} QK_CURVE_is_isoparam_o_t;

static inline QK_CURVE_is_isoparam_o_t QK_CURVE_is_isoparam_o_default(void) {
  const QK_CURVE_is_isoparam_o_t options = {1, QK_LOGICAL_false, QK_LOGICAL_false};
  return options;
}

/* Whether the curve, over the interval, runs along a line of one constant parameter of the surface.
   Only if so are the other outputs written, each of which may be null: the constant value, which
   parameter it is (QK_direction_*), the values that the other takes, and the sense. */
QK_ERROR_code_t QK_CURVE_is_isoparam(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                     const QK_CURVE_is_isoparam_o_t* options, int* result,
                                     double* value, int* direction, QK_INTERVAL_t* extent,
                                     int* sense);

QK_END_DECLS
