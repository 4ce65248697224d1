/* Evaluating and measuring surfaces of every class. Parameters are treated as on curves (curve.h).
 * A mesh's (u, v) only names a place that a range call has found. */
#pragma once

#include "qk/curve.h"

QK_BEGIN_DECLS

typedef struct {
  QK_PARAM_sf_t u, v;
} QK_SURF_params_t;

/* A side whose bound is QK_bound_degenerate is one point: a pole or an apex. */
QK_ERROR_code_t QK_SURF_ask_params(QK_SURF_t surf, QK_SURF_params_t* params);

/* Finite, and can be evaluated, even for an unbounded surface. */
QK_ERROR_code_t QK_SURF_ask_uvbox(QK_SURF_t surf, QK_UVBOX_t* uvbox);

/* The position and raw derivatives, the count in u varying fastest: with one each way, position,
   d/du, d/dv and d/dudv. `triangular` leaves out those of a total order above the two counts, which
   must then be equal. The total order may not exceed 3. */
QK_ERROR_code_t QK_SURF_eval(QK_SURF_t surf, QK_UV_t uv, int n_u_derivs, int n_v_derivs,
                             QK_LOGICAL_t triangular, QK_VECTOR_t* values);

/* The same with the unit natural normal, which is its limit at a pole. */
QK_ERROR_code_t QK_SURF_eval_with_normal(QK_SURF_t surf, QK_UV_t uv, int n_u_derivs, int n_v_derivs,
                                         QK_LOGICAL_t triangular, QK_VECTOR_t* values,
                                         QK_VECTOR_t* normal);

/* QK_SURF_eval at every pair of the values, u varying fastest. */
QK_ERROR_code_t QK_SURF_eval_grid(QK_SURF_t surf, int n_u, const double* u, int n_v,
                                  const double* v, int n_u_derivs, int n_v_derivs,
                                  QK_LOGICAL_t triangular, QK_VECTOR_t* values);

/* The parameters, in the base range, of a position within 1e-7 of the surface; farther off is
   QK_ERROR_not_on_surface. */
QK_ERROR_code_t QK_SURF_parameterise_vector(QK_SURF_t surf, QK_VECTOR_t position, QK_UV_t* uv);

/* A close box round the surface over `uvbox`, along its principal axes: the centre, three unit axes
   and the HALF extent along each. A mesh ignores `uvbox`, and its box is not padded. */
QK_ERROR_code_t QK_SURF_find_non_aligned_box(QK_SURF_t surf, QK_UVBOX_t uvbox, QK_VECTOR_t* centre,
                                             QK_VECTOR_t axes[3], double half_extents[3]);

QK_END_DECLS
