/* Points and curves by their standard forms. A creator copies the form, makes an orphan in the
 * current partition and shares the geometry that the form names. A form comes back bit for bit, and
 * the tags in it are the live ones. Asking another class gives QK_ERROR_wrong_class.
 *
 * A frame that is unit and square within the angular resolution is stored as given. One that is
 * nearly so, or whose vectors are not unit, is tidied; a zero or oblique one is
 * QK_ERROR_bad_direction. With Y = axis x ref_direction, e(t) = cos t ref_direction + sin t Y. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

typedef struct {
  QK_VECTOR_t position;
} QK_POINT_sf_t;

QK_ERROR_code_t QK_POINT_create(const QK_POINT_sf_t* form, QK_POINT_t* point);
QK_ERROR_code_t QK_POINT_ask(QK_POINT_t point, QK_POINT_sf_t* form);

/* location + t direction, unbounded. Creation normalises the direction. */
typedef struct {
  QK_VECTOR_t location, direction;
} QK_LINE_sf_t;

QK_ERROR_code_t QK_LINE_create(const QK_LINE_sf_t* form, QK_LINE_t* line);
QK_ERROR_code_t QK_LINE_ask(QK_LINE_t line, QK_LINE_sf_t* form);

/* location + radius e(t), periodic over [0, 2 pi]. */
typedef struct {
  QK_FRAME_t frame;
  double radius;
} QK_CIRCLE_sf_t;

QK_ERROR_code_t QK_CIRCLE_create(const QK_CIRCLE_sf_t* form, QK_CIRCLE_t* circle);
QK_ERROR_code_t QK_CIRCLE_ask(QK_CIRCLE_t circle, QK_CIRCLE_sf_t* form);

/* location + major cos t ref_direction + minor sin t Y, periodic over [0, 2 pi]. */
typedef struct {
  QK_FRAME_t frame;
  double major_radius, minor_radius;
} QK_ELLIPSE_sf_t;

QK_ERROR_code_t QK_ELLIPSE_create(const QK_ELLIPSE_sf_t* form, QK_ELLIPSE_t* ellipse);
QK_ERROR_code_t QK_ELLIPSE_ask(QK_ELLIPSE_t ellipse, QK_ELLIPSE_sf_t* form);

/* A B-spline curve, in model space or in parameter space. The multiplicities add up to
   n_vertices + degree + 1, and the ends need not be clamped. Periodic data is given unwrapped.
   The three tokens are accepted whatever they hold, and come back unset. */
typedef struct {
  int degree;
  int n_vertices;
  int vertex_dim; /* 2 or 3, and one more if rational */
  QK_LOGICAL_t is_rational;
  double* vertices; /* if rational, multiplied by the weight, which comes last */
  int form;         /* QK_BCURVE_form_unset */
  int n_knots;
  int* multiplicities;
  double* knots; /* distinct, ascending */
  int knot_type; /* QK_knots_* */
  QK_LOGICAL_t is_periodic;
  QK_LOGICAL_t is_closed;
  int self_intersecting; /* QK_self_intersecting_* */
} QK_BCURVE_sf_t;

static inline QK_BCURVE_sf_t QK_BCURVE_sf_default(void) {
  const QK_BCURVE_sf_t form = {0,
                               0,
                               0,
                               QK_LOGICAL_false,
                               NULL,
                               QK_BCURVE_form_unset,
                               0,
                               NULL,
                               NULL,
                               QK_knots_unset,
                               QK_LOGICAL_false,
                               QK_LOGICAL_false,
                               QK_self_intersecting_unset};
  return form;
}

/* Stores any shape, however faulty, whatever the session's check flags: kinks, crossings, weights
   of any sign, false flags. Knots that do not fit the counts or are out of order:
   QK_ERROR_bad_knots. */
QK_ERROR_code_t QK_BCURVE_create(const QK_BCURVE_sf_t* form, QK_BCURVE_t* bcurve);

/* The three arrays are the caller's, to edit and to free. */
QK_ERROR_code_t QK_BCURVE_ask(QK_BCURVE_t bcurve, QK_BCURVE_sf_t* form);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_1; /* false */
} QK_BCURVE_ask_knots_o_t;

static inline QK_BCURVE_ask_knots_o_t QK_BCURVE_ask_knots_o_default(void) {
  const QK_BCURVE_ask_knots_o_t options = {1, QK_LOGICAL_false};
  return options;
}

/* The distinct knots of a B-curve, or of an SP-curve's 2-D curve, with their multiplicities. */
QK_ERROR_code_t QK_BCURVE_ask_knots(QK_CURVE_t curve, const QK_BCURVE_ask_knots_o_t* options,
                                    int* n_knots, double** knots, int** multiplicities);

/* surf(curve(t)): a 2-D B-curve carried into model space, with that curve's parameter. */
typedef struct {
  QK_SURF_t surf;
  QK_BCURVE_t curve;
} QK_SPCURVE_sf_t;

/* While the session checks continuity, a kinked 2-D curve is QK_ERROR_not_smooth. */
QK_ERROR_code_t QK_SPCURVE_create(const QK_SPCURVE_sf_t* form, QK_SPCURVE_t* spcurve);
QK_ERROR_code_t QK_SPCURVE_ask(QK_SPCURVE_t spcurve, QK_SPCURVE_sf_t* form);

/* A part of another curve, with the same parameter. */
typedef struct {
  QK_CURVE_t basis_curve;
  QK_INTERVAL_t interval;
} QK_TRCURVE_sf_t;

/* The interval must run forwards, within the basis's range or within one period. */
QK_ERROR_code_t QK_TRCURVE_create(const QK_TRCURVE_sf_t* form, QK_TRCURVE_t* trcurve);
QK_ERROR_code_t QK_TRCURVE_ask(QK_TRCURVE_t trcurve, QK_TRCURVE_sf_t* form);

/* QK_TRCURVE_create in the older interface, which passes everything by pointer. */
void CRTRCU(const QK_CURVE_t* basis_curve, const double* low, const double* high,
            QK_TRCURVE_t* trcurve, QK_ERROR_code_t* failure);

/* Straight segments, parameterised by length. A closed one does not repeat its first position. */
typedef struct {
  int n_positions;
  QK_VECTOR_t* positions;
  QK_LOGICAL_t closed;
  double base_parameter; /* of the first position */
} QK_PLINE_sf_t;

QK_ERROR_code_t QK_PLINE_create(const QK_PLINE_sf_t* form, QK_PLINE_t* pline);

/* The positions are the caller's to free. */
QK_ERROR_code_t QK_PLINE_ask(QK_PLINE_t pline, QK_PLINE_sf_t* form);

QK_END_DECLS
