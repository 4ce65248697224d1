/* Replacing free-form geometry by planes, cylinders, cones, spheres, tori, lines, circles and
 * ellipses where those fit. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  /* make an SP-curve that follows an iso line exactly that line */
  QK_LOGICAL_t make_const_uv;
  QK_LOGICAL_t merge_segments; /* give an SP-curve fewer segments */
} QMR_SPCURVE_simplify_o_t;

static inline QMR_SPCURVE_simplify_o_t QMR_SPCURVE_simplify_o_default(void) {
  QMR_SPCURVE_simplify_o_t o;
  o.o_t_version = 1;
  o.make_const_uv = QK_LOGICAL_true;
  o.merge_segments = QK_LOGICAL_true;
  return o;
}

typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  /* null leaves SP-curves alone */
  const QMR_SPCURVE_simplify_o_t* spcurve_simplification;
  double tolerance; /* how far the result may lie from the original */
} QMR_GEOM_simplify_o_t;

static inline QMR_GEOM_simplify_o_t QMR_GEOM_simplify_o_default(void) {
  QMR_GEOM_simplify_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.spcurve_simplification = NULL;
  o.tolerance = 1e-6;
  return o;
}

/* Makes a simpler form of a B-curve, an SP-curve, a B-surface or a swept or spun surface, which is
 * itself left alone. `simplified_geom` is null when there is none; `sense` tells whether a
 * surface's normal is kept. */
QMR_ERROR_code_t QMR_GEOM_simplify(QK_GEOM_t geom, const QMR_GEOM_simplify_o_t* options,
                                   QK_GEOM_t* simplified_geom, QK_LOGICAL_t* sense);

/* Whether faces that no analytic surface fits are turned into rolling-ball blends. */
typedef int QMR_BODY_simplify_to_blends_t;
#define QMR_BODY_simplify_to_blends_no 10080
#define QMR_BODY_simplify_to_blends_single 10081 /* face by face */
#define QMR_BODY_simplify_to_blends_chain 10082  /* the faces of one blend together */

typedef int QMR_SURF_normal_constraint_t;
#define QMR_SURF_normal_constraint_none 10220
#define QMR_SURF_normal_constraint_smooth 10221 /* smooth edges stay smooth */

/* Layouts 2 and 3 are the same. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [6] */
  QK_LOGICAL_t simplify_bsurfs;
  QK_LOGICAL_t simplify_swept_spun_surfs;
  QK_LOGICAL_t simplify_bcurves;
  QK_LOGICAL_t simplify_rational_bgeometry;
  /* also remake B-geometry as simpler B-geometry [2] */
  QK_LOGICAL_t simplify_bgeometry;
  /* null means its defaults */
  const QMR_SPCURVE_simplify_o_t* spcurve_simplification;
  double tolerance;                                 /* how far new geometry may lie from the old */
  QK_LOGICAL_t use_repair_tolerance;                /* not read [4] */
  double repair_tolerance;                          /* not read: `tolerance` serves [4] */
  QMR_BODY_simplify_to_blends_t simplify_to_blends; /* [4] */
  QMR_SURF_normal_constraint_t normal_constraint;   /* [5] */
  /* the angle within which an edge is smooth [5] */
  double normal_tolerance;
  QK_PMARK_t shared_pmark; /* [7] */
} QMR_BODY_simplify_geom_o_t;

static inline QMR_BODY_simplify_geom_o_t QMR_BODY_simplify_geom_o_default(void) {
  QMR_BODY_simplify_geom_o_t o;
  o.o_t_version = 7;
  o.qmr_version = QMR_version_latest;
  o.simplify_bsurfs = QK_LOGICAL_true;
  o.simplify_swept_spun_surfs = QK_LOGICAL_true;
  o.simplify_bcurves = QK_LOGICAL_true;
  o.simplify_rational_bgeometry = QK_LOGICAL_true;
  o.simplify_bgeometry = QK_LOGICAL_false;
  o.spcurve_simplification = NULL;
  o.tolerance = 1e-6;
  o.use_repair_tolerance = QK_LOGICAL_false;
  o.repair_tolerance = 1e-6;
  o.simplify_to_blends = QMR_BODY_simplify_to_blends_no;
  o.normal_constraint = QMR_SURF_normal_constraint_none;
  o.normal_tolerance = 0.008726646;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* Simplifies the surfaces and curves of a body in place, and returns the new geometry. `new_geoms`
 * may be null, and is not written when there is none.
 * A success leaves the body with no kernel-check fault that it did not have; otherwise the step
 * that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the body as it was. */
QMR_ERROR_code_t QMR_BODY_simplify_geom(QK_BODY_t body, const QMR_BODY_simplify_geom_o_t* options,
                                        int* n_new_geoms, QK_GEOM_t** new_geoms);

QK_END_DECLS
