/* Surfaces by their standard forms. Creation, inquiry and frames are as for curves
 * (curve_forms.h). L is a frame's location, A its axis and X its reference direction. The natural
 * normal is along d/du x d/dv. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* L + u X + v Y, unbounded; the normal is A. */
typedef struct {
  QK_FRAME_t frame;
} QK_PLANE_sf_t;

QK_ERROR_code_t QK_PLANE_create(const QK_PLANE_sf_t* form, QK_PLANE_t* plane);
QK_ERROR_code_t QK_PLANE_ask(QK_PLANE_t plane, QK_PLANE_sf_t* form);

/* L + radius e(u) + v A; the normal points outwards. */
typedef struct {
  QK_FRAME_t frame;
  double radius;
} QK_CYL_sf_t;

QK_ERROR_code_t QK_CYL_create(const QK_CYL_sf_t* form, QK_CYL_t* cyl);
QK_ERROR_code_t QK_CYL_ask(QK_CYL_t cyl, QK_CYL_sf_t* form);

/* L + (radius + v tan half_angle) e(u) + v A: one nappe, widening along the axis. */
typedef struct {
  QK_FRAME_t frame;
  double radius;     /* at the location; may be 0 */
  double half_angle; /* between 0 and pi / 2 */
} QK_CONE_sf_t;

QK_ERROR_code_t QK_CONE_create(const QK_CONE_sf_t* form, QK_CONE_t* cone);
QK_ERROR_code_t QK_CONE_ask(QK_CONE_t cone, QK_CONE_sf_t* form);

/* L + radius (cos v e(u) + sin v A), v in [-pi / 2, pi / 2]. */
typedef struct {
  QK_FRAME_t frame;
  double radius;
} QK_SPHERE_sf_t;

QK_ERROR_code_t QK_SPHERE_create(const QK_SPHERE_sf_t* form, QK_SPHERE_t* sphere);
QK_ERROR_code_t QK_SPHERE_ask(QK_SPHERE_t sphere, QK_SPHERE_sf_t* form);

/* L + (major + minor cos v) e(u) + minor sin v A, v periodic over [-pi, pi]. With major <= minor
   only the outer sheet exists, between two poles; major may then be negative, down to -minor. */
typedef struct {
  QK_FRAME_t frame;
  double major_radius, minor_radius;
} QK_TORUS_sf_t;

QK_ERROR_code_t QK_TORUS_create(const QK_TORUS_sf_t* form, QK_TORUS_t* torus);
QK_ERROR_code_t QK_TORUS_ask(QK_TORUS_t torus, QK_TORUS_sf_t* form);

/* A B-spline surface; each direction is as for a B-curve. */
typedef struct {
  int u_degree, v_degree;
  int n_u_vertices, n_v_vertices;
  int vertex_dim; /* 3, or 4 if rational */
  QK_LOGICAL_t is_rational;
  double* vertices; /* v varies fastest */
  int form;         /* QK_BSURF_form_unset */
  int n_u_knots, n_v_knots;
  int *u_multiplicities, *v_multiplicities;
  double *u_knots, *v_knots;
  int u_knot_type, v_knot_type; /* QK_knots_unset */
  QK_LOGICAL_t is_u_periodic, is_v_periodic;
  QK_LOGICAL_t is_u_closed, is_v_closed;
  int self_intersecting; /* QK_self_intersecting_* */
  int convexity;         /* QK_convexity_unknown */
} QK_BSURF_sf_t;

static inline QK_BSURF_sf_t QK_BSURF_sf_default(void) {
  const QK_BSURF_sf_t form = {0,
                              0,
                              0,
                              0,
                              0,
                              QK_LOGICAL_false,
                              NULL,
                              QK_BSURF_form_unset,
                              0,
                              0,
                              NULL,
                              NULL,
                              NULL,
                              NULL,
                              QK_knots_unset,
                              QK_knots_unset,
                              QK_LOGICAL_false,
                              QK_LOGICAL_false,
                              QK_LOGICAL_false,
                              QK_LOGICAL_false,
                              QK_self_intersecting_unset,
                              QK_convexity_unknown};
  return form;
}

/* Stores any shape, however faulty, as QK_BCURVE_create does. */
QK_ERROR_code_t QK_BSURF_create(const QK_BSURF_sf_t* form, QK_BSURF_t* bsurf);

/* The five arrays are the caller's, to edit and to free. */
QK_ERROR_code_t QK_BSURF_ask(QK_BSURF_t bsurf, QK_BSURF_sf_t* form);

/* curve(u) + v direction, unbounded to both sides. */
typedef struct {
  QK_CURVE_t curve;
  QK_VECTOR_t direction;
} QK_SWEPT_sf_t;

QK_ERROR_code_t QK_SWEPT_create(const QK_SWEPT_sf_t* form, QK_SWEPT_t* swept);
QK_ERROR_code_t QK_SWEPT_ask(QK_SWEPT_t swept, QK_SWEPT_sf_t* form);

/* curve(u), turned right-handedly by v about the axis, through a full turn. */
typedef struct {
  QK_CURVE_t curve;
  QK_AXIS_t axis;
} QK_SPUN_sf_t;

QK_ERROR_code_t QK_SPUN_create(const QK_SPUN_sf_t* form, QK_SPUN_t* spun);
QK_ERROR_code_t QK_SPUN_ask(QK_SPUN_t spun, QK_SPUN_sf_t* form);

/* underlying_surf(u, v) + distance x its unit natural normal. */
typedef struct {
  QK_SURF_t underlying_surf;
  double distance;
} QK_OFFSET_sf_t;

QK_ERROR_code_t QK_OFFSET_create(const QK_OFFSET_sf_t* form, QK_OFFSET_t* offset);
QK_ERROR_code_t QK_OFFSET_ask(QK_OFFSET_t offset, QK_OFFSET_sf_t* form);

/* The surface that a ball sweeps as it rolls on two supports. u is the spine's parameter; v runs
   round the ball from 0, on the first support, to 1, on the second. */
typedef struct {
  QK_SURF_t supports[2];
  double offsets[2]; /* of the ball's centre along each natural normal: plus or minus its radius */
  QK_CURVE_t spine;  /* the path of the centre */
} QK_BLENDSF_sf_t;

/* QK_ERROR_bad_value unless the spine lies at those offsets from the supports. */
QK_ERROR_code_t QK_BLENDSF_create(const QK_BLENDSF_sf_t* form, QK_BLENDSF_t* blend);
QK_ERROR_code_t QK_BLENDSF_ask(QK_BLENDSF_t blend, QK_BLENDSF_sf_t* form);

QK_END_DECLS
