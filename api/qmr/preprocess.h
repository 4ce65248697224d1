/* Preparing a body for systems that accept less than the kernel does. */
#pragma once

#include "qmr/simplify.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

/* Which geometry is converted to B-curves and B-surfaces. */
typedef struct {
  int o_t_version;
  double tolerance; /* of an approximation */
  QK_LOGICAL_t blend_surf_to_bsurf;
  QK_LOGICAL_t offset_surf_to_bsurf;
  QK_LOGICAL_t foreign_surf_to_bsurf;
  QK_LOGICAL_t swept_and_spun_surf_to_bsurf;
  QK_LOGICAL_t surfs_to_bsurfs; /* every surface */
  QK_LOGICAL_t foreign_curves_to_bcurves;
  QK_LOGICAL_t intersection_curves_to_bcurves;
  QK_LOGICAL_t curves_to_bcurves; /* every curve */
  QK_LOGICAL_t nominal_geom;      /* nominal curves too [2] */
  /* tori that meet their axis [3] */
  QK_LOGICAL_t degenerate_tori_to_bsurf;
} QMR_GEOM_convert_to_bspline_o_t;

static inline QMR_GEOM_convert_to_bspline_o_t QMR_GEOM_convert_to_bspline_o_default(void) {
  QMR_GEOM_convert_to_bspline_o_t o;
  o.o_t_version = 3;
  o.tolerance = 1e-6;
  o.blend_surf_to_bsurf = QK_LOGICAL_false;
  o.offset_surf_to_bsurf = QK_LOGICAL_false;
  o.foreign_surf_to_bsurf = QK_LOGICAL_false;
  o.swept_and_spun_surf_to_bsurf = QK_LOGICAL_false;
  o.surfs_to_bsurfs = QK_LOGICAL_false;
  o.foreign_curves_to_bcurves = QK_LOGICAL_false;
  o.intersection_curves_to_bcurves = QK_LOGICAL_false;
  o.curves_to_bcurves = QK_LOGICAL_false;
  o.nominal_geom = QK_LOGICAL_false;
  o.degenerate_tori_to_bsurf = QK_LOGICAL_false;
  return o;
}

typedef int QMR_GEOM_continuity_level_t;
#define QMR_GEOM_continuity_c2 10100
#define QMR_GEOM_continuity_any 10101

/* The continuity that geometry must have. */
typedef struct {
  int o_t_version;
  double tolerance; /* how far a refit may move it */
  double angular_tolerance;
  QMR_GEOM_continuity_level_t level;
  QK_LOGICAL_t nominal_geom; /* nominal curves too */
  QK_LOGICAL_t trim; /* cut a curve down to the part in use, where that avoids a discontinuity */
  QK_LOGICAL_t smooth_piecewise; /* not read */
  /* split curves at their discontinuities */
  QK_LOGICAL_t split_last;
} QMR_GEOM_ensure_continuity_o_t;

static inline QMR_GEOM_ensure_continuity_o_t QMR_GEOM_ensure_continuity_o_default(void) {
  QMR_GEOM_ensure_continuity_o_t o;
  o.o_t_version = 1;
  o.tolerance = 1e-6;
  o.angular_tolerance = 0.1;
  o.level = QMR_GEOM_continuity_c2;
  o.nominal_geom = QK_LOGICAL_false;
  o.trim = QK_LOGICAL_false;
  o.smooth_piecewise = QK_LOGICAL_false;
  o.split_last = QK_LOGICAL_false;
  return o;
}

/* The form that B-geometry must have. */
typedef struct {
  int o_t_version;
  double constraint_tolerance;
  QK_LOGICAL_t impose_clamping; /* end knots of full multiplicity */
  /* a face stays within its B-surface's own parameter range */
  QK_LOGICAL_t fully_explicit;
  QK_LOGICAL_t degree_bounded;
  int degree_bounds[2]; /* least, greatest */
  QK_LOGICAL_t weights_bounded;
  double weights_bounds[2]; /* least, greatest */
} QMR_GEOM_rep_constraints_o_t;

static inline QMR_GEOM_rep_constraints_o_t QMR_GEOM_rep_constraints_o_default(void) {
  QMR_GEOM_rep_constraints_o_t o;
  o.o_t_version = 1;
  o.constraint_tolerance = 1e-6;
  o.impose_clamping = QK_LOGICAL_false;
  o.fully_explicit = QK_LOGICAL_false;
  o.degree_bounded = QK_LOGICAL_false;
  o.degree_bounds[0] = 1;
  o.degree_bounds[1] = 32;
  o.weights_bounded = QK_LOGICAL_false;
  o.weights_bounds[0] = -1000.0;
  o.weights_bounds[1] = 1000.0;
  return o;
}

/* How well a loop must join up in the parameters of its surface. From _split up, periodic faces are
 * split at their seams. */
typedef int QMR_LOOP_2d_continuity_t;
#define QMR_LOOP_2d_continuity_none 10190
#define QMR_LOOP_2d_continuity_gaps 10191     /* close gaps, but not jumps across a seam */
#define QMR_LOOP_2d_continuity_split 10192    /* the same */
#define QMR_LOOP_2d_continuity_joined 10193   /* also shift fin curves by whole periods */
#define QMR_LOOP_2d_continuity_in_range 10194 /* also keep within the surface's range */

/* Whether periodic faces are split so that each loop lies within one period. */
typedef int QMR_LOOP_2d_confinement_t;
#define QMR_LOOP_2d_confinement_no 10200
#define QMR_LOOP_2d_confinement_yes 10201

typedef struct {
  int o_t_version;
  QMR_LOOP_2d_continuity_t continuity;
  QMR_LOOP_2d_confinement_t confinement;
  double gap_limit_in_2_space; /* above 1e-8 [2] */
} QMR_LOOP_2d_constraints_o_t;

static inline QMR_LOOP_2d_constraints_o_t QMR_LOOP_2d_constraints_o_default(void) {
  QMR_LOOP_2d_constraints_o_t o;
  o.o_t_version = 2;
  o.continuity = QMR_LOOP_2d_continuity_none;
  o.confinement = QMR_LOOP_2d_confinement_no;
  o.gap_limit_in_2_space = 1e-6;
  return o;
}

typedef int QMR_GEOM_make_facet_t;
#define QMR_GEOM_make_facet_no 10600
#define QMR_GEOM_make_facet_yes 10601

/* Turning the surfaces into meshes. When this is asked for, nothing else is done. */
typedef struct {
  int o_t_version;
  QMR_GEOM_make_facet_t make_facet;
  double distance_tolerance; /* between a facet and the surface */
  QK_LOGICAL_t have_angular_tolerance;
  double angular_tolerance;
  QK_LOGICAL_t have_max_chord_length;
  double max_chord_length;
  QK_LOGICAL_t have_max_facet_width;
  double max_facet_width;
  QK_LOGICAL_t store_normals;
} QMR_GEOM_convert_to_facet_o_t;

static inline QMR_GEOM_convert_to_facet_o_t QMR_GEOM_convert_to_facet_o_default(void) {
  QMR_GEOM_convert_to_facet_o_t o;
  o.o_t_version = 1;
  o.make_facet = QMR_GEOM_make_facet_yes;
  o.distance_tolerance = 1e-4;
  o.have_angular_tolerance = QK_LOGICAL_false;
  o.angular_tolerance = 0.0;
  o.have_max_chord_length = QK_LOGICAL_false;
  o.max_chord_length = 0.0;
  o.have_max_facet_width = QK_LOGICAL_false;
  o.max_facet_width = 0.0;
  o.store_normals = QK_LOGICAL_false;
  return o;
}

/* Where a periodic edge or face is split. */
typedef int QMR_periodic_split_type_t;
#define QMR_periodic_split_seam 10180
#define QMR_periodic_split_seam_and_middle 10181 /* wherever it crosses either */
#define QMR_periodic_split_middle_if_seam 10182  /* at the middle only after a split at the seam */

/* Whether fin curves are trimmed to meet each other. */
typedef int QMR_LOOP_trim_geom_t;
#define QMR_LOOP_trim_geom_no 10240
#define QMR_LOOP_trim_geom_yes 10241

/* Whether a surface is turned about its axis, where that takes its seam out of the face. */
typedef int QMR_seam_conceal_t;
#define QMR_seam_conceal_no 10310
#define QMR_seam_conceal_yes 10311

/* Whether a face without loops, such as a whole sphere, is given one. */
typedef int QMR_FACE_trim_loop_t;
#define QMR_FACE_trim_loop_no 10332
#define QMR_FACE_trim_loop_yes 10333

/* Whether every tolerant edge is given a nominal curve. */
typedef int QMR_EDGE_ensure_3d_curve_t;
#define QMR_EDGE_ensure_3d_curve_no 10340
#define QMR_EDGE_ensure_3d_curve_yes 10341

/* A null sub-structure leaves its stage out. Asking both to simplify and to convert the same
 * geometry gives QK_ERROR_bad_option. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [8] */
  QK_LOGICAL_t remove_small_edges;
  double min_length; /* a shorter edge is small */
  QK_LOGICAL_t split_ring_edges;
  QMR_periodic_split_type_t split_ring_edge_method; /* [4] */
  /* put a vertex where an edge passes a pole [3] */
  QK_LOGICAL_t split_singular_edges;
  double singular_tolerance; /* [3] */
  QK_LOGICAL_t split_periodic_faces;
  QMR_periodic_split_type_t split_periodic_face_method; /* [4] */
  const QMR_BODY_simplify_geom_o_t* simplify_spline_geometry;
  const QMR_GEOM_convert_to_bspline_o_t* spline_conversion;
  const QMR_GEOM_ensure_continuity_o_t* ensure_continuity; /* [2] */
  /* [3] */
  const QMR_GEOM_rep_constraints_o_t* representation_constraints;
  const QMR_LOOP_2d_constraints_o_t* constraints_in_2d; /* [4] */
  QK_LOGICAL_t ensure_pspace_loops;                     /* give every fin an SP-curve [4] */
  double pspace_curve_tolerance;                        /* [4] */
  /* retry the edges that fail [5] */
  QK_LOGICAL_t use_fallback_tolerance;
  /* the largest tolerance to retry with [5] */
  double fallback_tolerance;
  QMR_LOOP_trim_geom_t trim_fin_geom;                    /* [6] */
  QMR_seam_conceal_t conceal_face_seam;                  /* [7] */
  QK_PMARK_t shared_pmark;                               /* [9] */
  QMR_FACE_trim_loop_t force_trim_loop;                  /* [10] */
  QMR_EDGE_ensure_3d_curve_t ensure_3d_curve;            /* [11] */
  const QMR_GEOM_convert_to_facet_o_t* facet_conversion; /* [12] */
} QMR_BODY_output_preprocess_o_t;

static inline QMR_BODY_output_preprocess_o_t QMR_BODY_output_preprocess_o_default(void) {
  QMR_BODY_output_preprocess_o_t o;
  o.o_t_version = 12;
  o.qmr_version = QMR_version_latest;
  o.remove_small_edges = QK_LOGICAL_false;
  o.min_length = 1e-6;
  o.split_ring_edges = QK_LOGICAL_true;
  o.split_ring_edge_method = QMR_periodic_split_seam_and_middle;
  o.split_singular_edges = QK_LOGICAL_false;
  o.singular_tolerance = 1e-6;
  o.split_periodic_faces = QK_LOGICAL_true;
  o.split_periodic_face_method = QMR_periodic_split_seam_and_middle;
  o.simplify_spline_geometry = NULL;
  o.spline_conversion = NULL;
  o.ensure_continuity = NULL;
  o.representation_constraints = NULL;
  o.constraints_in_2d = NULL;
  o.ensure_pspace_loops = QK_LOGICAL_false;
  o.pspace_curve_tolerance = 1e-6;
  o.use_fallback_tolerance = QK_LOGICAL_false;
  o.fallback_tolerance = 1e-5;
  o.trim_fin_geom = QMR_LOOP_trim_geom_no;
  o.conceal_face_seam = QMR_seam_conceal_no;
  o.shared_pmark = QMR_PMARK_none;
  o.force_trim_loop = QMR_FACE_trim_loop_no;
  o.ensure_3d_curve = QMR_EDGE_ensure_3d_curve_no;
  o.facet_conversion = NULL;
  return o;
}

/* Changes a solid, sheet or wire body in place to meet the options. A stage that cannot do its work
 * leaves the body as it is; edges whose curves could not be remade are in the library's report.
 * A success leaves the body with no kernel-check fault that it did not have; otherwise the step
 * that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the body as it was. */
QMR_ERROR_code_t QMR_BODY_output_preprocess(QK_BODY_t body,
                                            const QMR_BODY_output_preprocess_o_t* options);

QK_END_DECLS
