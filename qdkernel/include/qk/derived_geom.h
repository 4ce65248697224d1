/* Geometry made from other geometry: reversed curves, iso-curves, SP-curves, projections, spun and
 * swept surfaces, helices. The results are new orphans and the inputs stay as they are. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* A curve of the same class that runs the other way: on the interval [a, b] of both, its parameter
   is a + b - t. An SP-curve keeps its surface; a trimmed curve trims its reversed basis. */
QK_ERROR_code_t QK_CURVE_make_curve_reversed(QK_CURVE_t curve, QK_CURVE_t* reversed);

/* ---- Iso-curves: of CONSTANT u, with v as their parameter, and the other way round ---- */

/* Exact B-curves. */
QK_ERROR_code_t QK_BSURF_make_bcurve_u_isoparam(QK_BSURF_t bsurf, double u, QK_BCURVE_t* bcurve);
QK_ERROR_code_t QK_BSURF_make_bcurve_v_isoparam(QK_BSURF_t bsurf, double v, QK_BCURVE_t* bcurve);

/* A line, a circle, a B-curve or a copy of the profile where the iso-curve is one, else an
   SP-curve. A circle that has shrunk to a point gives QK_ERROR_zero_length. */
QK_ERROR_code_t QK_SURF_make_curve_u_isoparam(QK_SURF_t surf, double u, QK_CURVE_t* curve);
QK_ERROR_code_t QK_SURF_make_curve_v_isoparam(QK_SURF_t surf, double v, QK_CURVE_t* curve);

#define QK_isoparam_any_class 24550

typedef struct {
  int o_t_version;
  int output;
  QK_LOGICAL_t have_interval;
  QK_INTERVAL_t interval; /* the stretch wanted, in the parameter that varies */
} QK_SURF_make_curve_isoparam_o_t;

static inline QK_SURF_make_curve_isoparam_o_t QK_SURF_make_curve_isoparam_o_default(void) {
  const QK_SURF_make_curve_isoparam_o_t options = {
      1, QK_isoparam_any_class, QK_LOGICAL_false, {0.0, 0.0}};
  return options;
}

/* The same for either direction; `interval` is the stretch of the curve that was asked for, by
   default all that lies on the surface. */
QK_ERROR_code_t QK_SURF_make_curve_isoparam(QK_SURF_t surf, double parameter, int direction,
                                            const QK_SURF_make_curve_isoparam_o_t* options,
                                            QK_CURVE_t* curve, QK_INTERVAL_t* interval);

/* A sheet of one face, bounded by the iso-curves along the sides of the box; it takes over the
   surface, which must be an orphan. A side that is one point has no edge, and a whole period needs
   no seam. */
QK_ERROR_code_t QK_SURF_make_sheet_body(QK_SURF_t surf, QK_UVBOX_t box, QK_BODY_t* body);

/* ---- SP-curves ---- */

#define QK_embed_split_at_kinks_no 24772
#define QK_embed_extend_no 26750
#define QK_embed_update_default 26800

typedef struct {
  int o_t_version;
  QK_LOGICAL_t have_interval;
  QK_INTERVAL_t interval;
  int split;
  int extend;
  QK_LOGICAL_t reserved_1; /* false */
  double reserved_2;       /* 0.0 */
  int update;
} QK_CURVE_embed_in_surf_2_o_t;

static inline QK_CURVE_embed_in_surf_2_o_t QK_CURVE_embed_in_surf_2_o_default(void) {
  const QK_CURVE_embed_in_surf_2_o_t options = {3,
                                                QK_LOGICAL_false,
                                                {0.0, 1.0},
                                                QK_embed_split_at_kinks_no,
                                                QK_embed_extend_no,
                                                QK_LOGICAL_false,
                                                0.0,
                                                QK_embed_update_default};
  return options;
}

/* One SP-curve on the surface, over a copy of the 2-D B-curve. A kink is refused with
   QK_ERROR_not_smooth while the session checks continuity. */
QK_ERROR_code_t QK_CURVE_embed_in_surf_2(QK_CURVE_t curve, QK_SURF_t surf,
                                         const QK_CURVE_embed_in_surf_2_o_t* options,
                                         int* n_spcurves, QK_SPCURVE_t** spcurves);

/* SP-curves within the tolerance of a curve that lies on or near the surface, in travel order,
   each to be used whole. There is one, across seams too, unless the curve passes through a pole.
   With `same_sense` false they run against the curve. The interval (0, 0) means that of the
   curve's edge or fin, or else the whole curve. QK_ERROR_tolerance_not_met where the curve strays
   farther from the surface. */
QK_ERROR_code_t QK_CURVE_make_spcurves(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                       QK_LOGICAL_t reserved, QK_LOGICAL_t same_sense,
                                       double tolerance, int* n_spcurves, QK_SPCURVE_t** spcurves);

#define QK_spcurves_split_at_poles 23670
#define QK_spcurves_continuity_any 23641

typedef struct {
  int o_t_version;
  int degenerate; /* QK_spcurves_split_at_poles */
  QK_LOGICAL_t same_sense;
  int continuity; /* QK_spcurves_continuity_any */
} QK_CURVE_make_spcurves_2_o_t;

static inline QK_CURVE_make_spcurves_2_o_t QK_CURVE_make_spcurves_2_o_default(void) {
  const QK_CURVE_make_spcurves_2_o_t options = {1, QK_spcurves_split_at_poles, QK_LOGICAL_true,
                                                QK_spcurves_continuity_any};
  return options;
}

QK_ERROR_code_t QK_CURVE_make_spcurves_2(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_SURF_t surf,
                                         double tolerance,
                                         const QK_CURVE_make_spcurves_2_o_t* options,
                                         int* n_spcurves, QK_SPCURVE_t** spcurves);

/* ---- Projection ---- */

#define QK_project_function_project 26523 /* make free curves; imprint nothing */
#define QK_project_max_distance_none 25160
#define QK_project_max_distance_whole 25161 /* drop a curve that strays beyond max_distance */
/* The two values that callers pass in reserved_3. */
#define QK_project_reserved_3_default 25170
#define QK_project_reserved_3_other 25172

/* The fields named `reserved_` take any value; the defaults are those that callers pass. */
typedef struct {
  int o_t_version;
  int function;
  QK_LOGICAL_t have_direction; /* must be false: the projection is along the surface's normal */
  int use_max_distance;
  double max_distance;
  int reserved_1;            /* 25152 */
  int reserved_2;            /* 25140 */
  const QK_CLASS_t* classes; /* classes that the caller welcomes beside SP-curves */
  int n_classes;
  int reserved_3; /* QK_project_reserved_3_* */
  int reserved_4; /* 25180 */
  QK_LOGICAL_t have_tolerance;
  double tolerance;        /* how closely the result follows the true projection */
  int reserved_5[4];       /* 25360, 25380, 25351, 25340 */
  int reserved_6;          /* 26210 */
  double reserved_7;       /* 0.0 */
  int reserved_8[3];       /* 25370, 25520, 25000 */
  QK_LOGICAL_t reserved_9; /* false */
} QK_CURVE_project_o_t;

static inline QK_CURVE_project_o_t QK_CURVE_project_o_default(void) {
  const QK_CURVE_project_o_t options = {6,
                                        QK_project_function_project,
                                        QK_LOGICAL_false,
                                        QK_project_max_distance_none,
                                        0.0,
                                        25152,
                                        25140,
                                        NULL,
                                        0,
                                        QK_project_reserved_3_default,
                                        25180,
                                        QK_LOGICAL_false,
                                        1e-6,
                                        {25360, 25380, 25351, 25340},
                                        26210,
                                        0.0,
                                        {25370, 25520, 25000},
                                        QK_LOGICAL_false};
  return options;
}

typedef struct {
  QK_CURVE_t curve;
  QK_INTERVAL_t interval;
  QK_ENTITY_t target;
} QK_CURVE_projection_t;

typedef struct {
  int n_projections;
  QK_CURVE_projection_t* projections;
} QK_CURVE_project_r_t;

/* The SP-curves of the nearest points of each curve on each target surface. `tracking` derives each
   from its curve and its surface. */
QK_ERROR_code_t QK_CURVE_project(int n_curves, const QK_CURVE_t* curves,
                                 const QK_INTERVAL_t* intervals, int n_targets,
                                 const QK_ENTITY_t* targets, const QK_CURVE_project_o_t* options,
                                 QK_CURVE_project_r_t* results, QK_ENTITY_track_r_t* tracking);

/* Frees the record's array and empties it. The curves stay. */
QK_ERROR_code_t QK_CURVE_project_r_f(QK_CURVE_project_r_t* results);

/* ---- Spinning and sweeping. The surface refers to the curve itself. ---- */

/* A full turn of the whole curve about the axis. */
QK_ERROR_code_t QK_CURVE_spin(QK_CURVE_t curve, const QK_AXIS_t* axis, QK_SURF_t* surf);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t simplify; /* must be false */
  QK_LOGICAL_t have_interval;
  QK_INTERVAL_t interval; /* the range of the PROFILE to use */
} QK_CURVE_spin_2_o_t;

static inline QK_CURVE_spin_2_o_t QK_CURVE_spin_2_o_default(void) {
  const QK_CURVE_spin_2_o_t options = {1, QK_LOGICAL_false, QK_LOGICAL_false, {0.0, 0.0}};
  return options;
}

QK_ERROR_code_t QK_CURVE_spin_2(QK_CURVE_t curve, const QK_AXIS_t* axis,
                                const QK_CURVE_spin_2_o_t* options, QK_SURF_t* surf);

/* The curve swept along the direction, without bound to either side. */
QK_ERROR_code_t QK_CURVE_sweep(QK_CURVE_t curve, QK_VECTOR_t direction, QK_SURF_t* surf);

/* A B-curve within the tolerance of the helix about the axis that is at the point at 0 turns. Each
   turn, in the given hand, advances it by `pitch` along the axis and `spiral_pitch` away from it.
   Its parameter counts turns, and `interval` is `turns`. */
QK_ERROR_code_t QK_POINT_make_helical_curve(QK_POINT_t point, const QK_AXIS_t* axis, int hand,
                                            QK_INTERVAL_t turns, double pitch, double spiral_pitch,
                                            double tolerance, QK_CURVE_t* curve,
                                            QK_INTERVAL_t* interval);

QK_END_DECLS
