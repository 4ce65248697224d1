/* Making a valid body more exact: consistent analytic surfaces, accurate edges, fewer faces. */
#pragma once

#include "qk/track.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double tolerance; /* how far a surface may be moved */
  /* join edges that come to lie on one curve */
  QK_LOGICAL_t merge_edges;
  QK_PMARK_t shared_pmark; /* [3] */
} QMR_BODY_heal_edges_o_t;

static inline QMR_BODY_heal_edges_o_t QMR_BODY_heal_edges_o_default(void) {
  QMR_BODY_heal_edges_o_t o;
  o.o_t_version = 3;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  o.merge_edges = QK_LOGICAL_true;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* The edges whose curves the rebuild replaced. */
typedef struct {
  int n_healed_edges;
  QK_EDGE_t* healed_edges;
} QMR_BODY_heal_edges_r_t;

/* Adjusts the analytic surfaces round the faulty and tolerant edges of a solid or sheet until they
 * meet exactly, and rebuilds those edges. Works in place.
 * A success leaves the body with no kernel-check fault that it did not have; otherwise the step
 * that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the body as it was. */
QMR_ERROR_code_t QMR_BODY_heal_edges(QK_BODY_t body, const QMR_BODY_heal_edges_o_t* options,
                                     QMR_BODY_heal_edges_r_t* results,
                                     QK_TOPOL_track_r_t* tracking);
QMR_ERROR_code_t QMR_BODY_heal_edges_r_f(QMR_BODY_heal_edges_r_t* results);

/* Whether free-form surfaces are replaced by analytic ones. */
typedef int QMR_optimise_simplify_t;
#define QMR_optimise_simplify_no 10250
#define QMR_optimise_simplify_yes 10251

/* Whether inaccurate edges are rebuilt. */
typedef int QMR_optimise_edge_acc_t;
#define QMR_optimise_edge_acc_no 10260
#define QMR_optimise_edge_acc_yes 10261

typedef int QMR_optimise_blend_t;
#define QMR_optimise_blend_ignore 10270   /* treat blend faces like any other */
#define QMR_optimise_blend_preserve 10271 /* recognise them and leave them alone */
#define QMR_optimise_blend_rebuild 10272  /* turn them into exact blends */

typedef int QMR_optimise_merge_t;
#define QMR_optimise_merge_no 10280
#define QMR_optimise_merge_geoms 10281  /* faces share surfaces that are the same */
#define QMR_optimise_merge_topols 10282 /* redundant edges and vertices go */
#define QMR_optimise_merge_both 10283

/* Whether a change that makes faces clash is refused. */
typedef int QMR_avoid_fa_fa_t;
#define QMR_avoid_fa_fa_no 10320
#define QMR_avoid_fa_fa_yes 10321

/* Whether neighbouring faces are fitted with one surface. */
typedef int QMR_GEOM_share_t;
#define QMR_GEOM_share_no 10360
#define QMR_GEOM_share_yes 10361

/* Whether badly parameterised B-surfaces are remade. */
typedef int QMR_SURF_reparam_t;
#define QMR_SURF_reparam_no 10410
#define QMR_SURF_reparam_yes 10411

/* Whether mesh faces are given analytic surfaces. */
typedef int QMR_mesh_simplify_t;
#define QMR_mesh_simplify_no 10700
#define QMR_mesh_simplify_yes 10701

typedef struct {
  int o_t_version;
  int qmr_version; /* [3] */
  QMR_optimise_simplify_t simplify_faces;
  double surface_fit_tolerance; /* how far a surface may move */
  QMR_optimise_edge_acc_t improve_edge_accuracy;
  double edge_tolerance; /* how far an edge may move */
  QMR_optimise_merge_t merge_geoms_topols;
  QMR_optimise_blend_t blend_treatment;
  QMR_avoid_fa_fa_t avoid_fa_fa;       /* [2] */
  QK_PMARK_t shared_pmark;             /* [4] */
  QMR_GEOM_share_t surface_sharing;    /* from release 26.0 [5] */
  QMR_SURF_reparam_t reparam_surfaces; /* from release 28.1 [6] */
  QMR_mesh_simplify_t simplify_mesh;   /* from release 33.1 [7] */
  double mesh_fit_tolerance;           /* [7] */
} QMR_TOPOL_optimise_o_t;

static inline QMR_TOPOL_optimise_o_t QMR_TOPOL_optimise_o_default(void) {
  QMR_TOPOL_optimise_o_t o;
  o.o_t_version = 7;
  o.qmr_version = QMR_version_latest;
  o.simplify_faces = QMR_optimise_simplify_yes;
  o.surface_fit_tolerance = 1e-5;
  o.improve_edge_accuracy = QMR_optimise_edge_acc_yes;
  o.edge_tolerance = 1e-5;
  o.merge_geoms_topols = QMR_optimise_merge_both;
  o.blend_treatment = QMR_optimise_blend_rebuild;
  o.avoid_fa_fa = QMR_avoid_fa_fa_no;
  o.shared_pmark = QMR_PMARK_none;
  o.surface_sharing = QMR_GEOM_share_no;
  o.reparam_surfaces = QMR_SURF_reparam_no;
  o.simplify_mesh = QMR_mesh_simplify_no;
  o.mesh_fit_tolerance = 1e-5;
  return o;
}

typedef int QMR_optimise_status_t;
#define QMR_optimise_status_ok 10290

/* Three parallel arrays: the edges that were changed, then the faces. */
typedef struct {
  int n_optimised_entities;
  QMR_optimise_status_t* optimisation_statuses;
  QK_ENTITY_t* optimised_entities;
  QK_CLASS_t* entity_classes;
} QMR_TOPOL_optimise_r_t;

/* Optimises one body, or some faces of one body, in place. Null options mean the defaults. What
 * became of the topology is written to the library's report.
 * A success leaves the body with no kernel-check fault that it did not have; otherwise the step
 * that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the body as it was. */
QMR_ERROR_code_t QMR_TOPOL_optimise(int n_topols, const QK_TOPOL_t topols[],
                                    const QMR_TOPOL_optimise_o_t* options,
                                    QMR_TOPOL_optimise_r_t* results);
QMR_ERROR_code_t QMR_TOPOL_optimise_r_f(QMR_TOPOL_optimise_r_t* results);

QK_END_DECLS
