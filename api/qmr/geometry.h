/* Healing and making free-standing curves, surfaces and trim data. */
#pragma once

#include "qk/trim_data.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double tolerance; /* how far the result may lie from the original */
  QK_LOGICAL_t remove_self_intersections;
  /* smooth kinks, and split at those that remain */
  QK_LOGICAL_t remove_discontinuity;
  double angular_tolerance; /* a smaller kink is smoothed */
} QMR_GEOM_heal_o_t;

static inline QMR_GEOM_heal_o_t QMR_GEOM_heal_o_default(void) {
  QMR_GEOM_heal_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  o.remove_self_intersections = QK_LOGICAL_true;
  o.remove_discontinuity = QK_LOGICAL_true;
  o.angular_tolerance = 0.1;
  return o;
}

/* Makes valid geometry to replace a B-curve, an SP-curve, a B-surface or an offset or spun surface,
 * which is itself left alone. There are several results when it has to be split. */
QMR_ERROR_code_t QMR_GEOM_heal(QK_GEOM_t geom, const QMR_GEOM_heal_o_t* options, int* n_new_geoms,
                               QK_GEOM_t** new_geoms);

typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  QK_LOGICAL_t remove_small_spcurves;
  double min_length;       /* a shorter SP-curve is small */
  QK_LOGICAL_t close_gaps; /* extend consecutive SP-curves to meet */
  /* cut consecutive SP-curves where they cross */
  QK_LOGICAL_t remove_intersections;
  /* SP-curves that run back along each other */
  QK_LOGICAL_t remove_spikes;
  double spike_tolerance; /* not read: the call's tolerance serves */
} QMR_SURF_heal_trim_data_o_t;

static inline QMR_SURF_heal_trim_data_o_t QMR_SURF_heal_trim_data_o_default(void) {
  QMR_SURF_heal_trim_data_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.remove_small_spcurves = QK_LOGICAL_true;
  o.min_length = 1e-6;
  o.close_gaps = QK_LOGICAL_true;
  o.remove_intersections = QK_LOGICAL_true;
  o.remove_spikes = QK_LOGICAL_true;
  o.spike_tolerance = 1e-6;
  return o;
}

/* Repairs the loops of SP-curves that are to trim a surface, changing or deleting the SP-curves as
 * needed. The four arrays of `healed_trim_data` are the caller's. */
QMR_ERROR_code_t QMR_SURF_heal_trim_data(QK_SURF_t surf, const QK_SURF_trim_data_t* trim_data,
                                         double tolerance,
                                         const QMR_SURF_heal_trim_data_o_t* options,
                                         QK_SURF_trim_data_t* healed_trim_data);

typedef struct {
  int o_t_version;
  int qmr_version;           /* [2] */
  QK_LOGICAL_t use_line_fit; /* join the points by straight pieces */
  /* otherwise, pass a cubic through them */
  QK_LOGICAL_t use_interpolation;
} QMR_VECTOR_fit_bcurve_o_t;

static inline QMR_VECTOR_fit_bcurve_o_t QMR_VECTOR_fit_bcurve_o_default(void) {
  QMR_VECTOR_fit_bcurve_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.use_line_fit = QK_LOGICAL_true;
  o.use_interpolation = QK_LOGICAL_false;
  return o;
}

/* Makes a B-curve through two or more points in order. It is null when neither method is asked for,
 * or when the straight pieces cannot be joined. */
QMR_ERROR_code_t QMR_VECTOR_fit_bcurve(int n_vectors, const QK_VECTOR_t vectors[],
                                       const QMR_VECTOR_fit_bcurve_o_t* options,
                                       QK_BCURVE_t* bcurve);

QK_END_DECLS
