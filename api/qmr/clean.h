/* Repairing the faults that the kernel's checks find in a body. */
#pragma once

#include "qk/track.h"
#include "qmr/simplify.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

typedef int QMR_BODY_clean_self_int_t;
#define QMR_BODY_clean_self_int_basic 10230
#define QMR_BODY_clean_self_int_extended 10231 /* also try the kernel's repair, and more refits */

/* Whether a face with a faulty surface may be turned into a rolling-ball blend. */
typedef int QMR_BODY_clean_to_blends_t;
#define QMR_BODY_clean_to_blends_no 10090
#define QMR_BODY_clean_to_blends_single 10091
#define QMR_BODY_clean_to_blends_chain 10092 /* with the other faces of the same blend */

/* Whether the nominal curves of tolerant edges are healed too. */
typedef int QMR_BODY_clean_nmnl_geom_t;
#define QMR_BODY_clean_nmnl_geom_no 10110
#define QMR_BODY_clean_nmnl_geom_yes 10111

typedef int QMR_clean_tracking_t;
#define QMR_clean_tracking_no 10300
/* The kernel's track records: in the tracking result, or for a sheet in the library's report. */
#define QMR_clean_tracking_basic 10301
/* Those and the library's own, in the library's report. */
#define QMR_clean_tracking_full 10302

/* Whether the faults that remain are written to the library's report. */
typedef int QMR_clean_report_t;
#define QMR_clean_report_no 10330
#define QMR_clean_report_yes 10331

typedef struct {
  int o_t_version;
  int qmr_version; /* [11] */
  QK_LOGICAL_t remove_small_edges;
  double min_length;                 /* a shorter edge is small */
  double tolerance;                  /* how far a repair may move the shape */
  QK_LOGICAL_t use_repair_tolerance; /* [2] */
  /* a larger bound, for the repairs that need one [2] */
  double repair_tolerance;
  QK_LOGICAL_t remove_self_intersections;
  QMR_BODY_clean_self_int_t self_int_repair; /* [9] */
  /* smooth or split kinked geometry */
  QK_LOGICAL_t remove_discontinuity;
  /* leave the surfaces as they are [3] */
  QK_LOGICAL_t suppress_surf_modification;
  /* keep nominal curves on edges made tolerant [3] */
  QK_LOGICAL_t preserve_nominal_geom;
  /* a smaller kink is smoothed, a larger one split */
  double angular_tolerance;
  QK_LOGICAL_t clean_fa_fa_error; /* also repair faces that clash [4] */
  QK_LOGICAL_t simplify;          /* also simplify the geometry [5] */
  /* may be null [5] */
  const QMR_BODY_simplify_geom_o_t* simplify_geometry_options;
  QMR_BODY_clean_to_blends_t clean_to_blends; /* [6] */
  QMR_BODY_clean_nmnl_geom_t clean_nmnl_geom; /* [7] */
  QMR_ENTITY_copy_input_t clean_copy;         /* [8] */
  QMR_clean_tracking_t tracking_type;         /* [10] */
  QMR_clean_report_t clean_report;            /* [12] */
  QK_PMARK_t shared_pmark;                    /* [13] */
} QMR_BODY_clean_o_t;

static inline QMR_BODY_clean_o_t QMR_BODY_clean_o_default(void) {
  QMR_BODY_clean_o_t o;
  o.o_t_version = 13;
  o.qmr_version = QMR_version_latest;
  o.remove_small_edges = QK_LOGICAL_false;
  o.min_length = 0.0;
  o.tolerance = 1e-5;
  o.use_repair_tolerance = QK_LOGICAL_false;
  o.repair_tolerance = 1e-5;
  o.remove_self_intersections = QK_LOGICAL_true;
  o.self_int_repair = QMR_BODY_clean_self_int_basic;
  o.remove_discontinuity = QK_LOGICAL_true;
  o.suppress_surf_modification = QK_LOGICAL_false;
  o.preserve_nominal_geom = QK_LOGICAL_false;
  o.angular_tolerance = 0.1;
  o.clean_fa_fa_error = QK_LOGICAL_false;
  o.simplify = QK_LOGICAL_false;
  o.simplify_geometry_options = NULL;
  o.clean_to_blends = QMR_BODY_clean_to_blends_no;
  o.clean_nmnl_geom = QMR_BODY_clean_nmnl_geom_no;
  o.clean_copy = QMR_ENTITY_copy_input_yes;
  o.tracking_type = QMR_clean_tracking_basic;
  o.clean_report = QMR_clean_report_no;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* Cleans a solid, sheet or wire body. `cleaned_body` is a copy or the body itself, as `clean_copy`
 * says. Faults that cannot be repaired are no error: ask for `clean_report`, or inspect the result.
 * `tracking` holds the kernel's track records when `tracking_type` is QMR_clean_tracking_basic, to
 * be released with QK_TOPOL_track_r_f, and comes back empty otherwise.
 * A success leaves the cleaned body with no kernel-check fault that the body did not have;
 * otherwise the step that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error, leaves the body as it was and hands back no copy. */
QMR_ERROR_code_t QMR_BODY_clean(QK_BODY_t body, const QMR_BODY_clean_o_t* options,
                                QK_BODY_t* cleaned_body, QK_TOPOL_track_r_t* tracking);

/* Fields shared with QMR_BODY_clean_o_t mean the same. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [10] */
  QK_LOGICAL_t remove_small_edges;
  double min_length;
  QK_LOGICAL_t remove_self_intersections;
  QMR_BODY_clean_self_int_t self_int_repair; /* [8] */
  QK_LOGICAL_t remove_spikes;
  double spike_tolerance; /* a narrower point of a face is a spike */
  double tolerance;
  QK_LOGICAL_t use_repair_tolerance; /* [2] */
  double repair_tolerance;           /* [2] */
  QK_LOGICAL_t remove_discontinuity;
  QK_LOGICAL_t suppress_surf_modification; /* [3] */
  QK_LOGICAL_t preserve_nominal_geom;      /* [3] */
  double angular_tolerance;
  QK_LOGICAL_t simplify; /* also simplify the geometry [4] */
  /* may be null [4] */
  const QMR_BODY_simplify_geom_o_t* simplify_geometry_options;
  QMR_BODY_clean_to_blends_t clean_to_blends; /* [5] */
  QMR_BODY_clean_nmnl_geom_t clean_nmnl_geom; /* [6] */
  QMR_ENTITY_copy_input_t clean_copy;         /* [7] */
  QMR_clean_tracking_t tracking_type;         /* [9] */
  QMR_clean_report_t clean_report;            /* [11] */
  QK_PMARK_t shared_pmark;                    /* [12] */
} QMR_BODY_clean_sheet_o_t;

static inline QMR_BODY_clean_sheet_o_t QMR_BODY_clean_sheet_o_default(void) {
  QMR_BODY_clean_sheet_o_t o;
  o.o_t_version = 12;
  o.qmr_version = QMR_version_latest;
  o.remove_small_edges = QK_LOGICAL_false;
  o.min_length = 0.0;
  o.remove_self_intersections = QK_LOGICAL_true;
  o.self_int_repair = QMR_BODY_clean_self_int_basic;
  o.remove_spikes = QK_LOGICAL_true;
  o.spike_tolerance = 1e-6;
  o.tolerance = 1e-6;
  o.use_repair_tolerance = QK_LOGICAL_false;
  o.repair_tolerance = 1e-6;
  o.remove_discontinuity = QK_LOGICAL_true;
  o.suppress_surf_modification = QK_LOGICAL_false;
  o.preserve_nominal_geom = QK_LOGICAL_false;
  o.angular_tolerance = 0.1;
  o.simplify = QK_LOGICAL_false;
  o.simplify_geometry_options = NULL;
  o.clean_to_blends = QMR_BODY_clean_to_blends_no;
  o.clean_nmnl_geom = QMR_BODY_clean_nmnl_geom_no;
  o.clean_copy = QMR_ENTITY_copy_input_yes;
  o.tracking_type = QMR_clean_tracking_no;
  o.clean_report = QMR_clean_report_no;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* Cleans a sheet body and removes small features from its boundary. `body` is the cleaned sheet,
 * and null when the sheet cannot be cleaned.
 * A success leaves the cleaned sheet with no kernel-check fault that the sheet did not have;
 * otherwise the step that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the sheet as it was. */
QMR_ERROR_code_t QMR_BODY_clean_sheet(QK_BODY_t sheet, const QMR_BODY_clean_sheet_o_t* options,
                                      QK_BODY_t* body);

/* Cleans the description of a topology, before any body is made from it: orders its relations and
 * orients its shells consistently. Relation r makes entity `children[r]` a child of `parents[r]`
 * with the sense token `senses[r]`; entities are indexes into `classes`. The outputs are the
 * caller's storage, as long as the inputs. A description that is not that of a body gives
 * QMR_ERROR_bad_description. */
QMR_ERROR_code_t QMR_TOPOL_clean(int n_topols, const QK_CLASS_t classes[], int n_relations,
                                 const int parents[], const int children[], const int senses[],
                                 int* clean_n_topols, QK_CLASS_t clean_classes[],
                                 int* clean_n_relations, int clean_parents[], int clean_children[],
                                 int clean_senses[]);

QK_END_DECLS
