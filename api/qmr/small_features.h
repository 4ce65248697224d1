/* Finding and removing small and narrow features. What the find operations return can be handed
 * back to QMR_BODY_remove_small_entity. Their _r_f functions release the arrays inside one record;
 * the array of records is released with QK_MEMORY_free. */
#pragma once

#include "qk/track.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double tolerance; /* a shorter edge is small */
} QMR_BODY_find_small_edges_o_t;

static inline QMR_BODY_find_small_edges_o_t QMR_BODY_find_small_edges_o_default(void) {
  QMR_BODY_find_small_edges_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  return o;
}

typedef struct {
  int n_edges;
  QK_EDGE_t* edges;
  double* length; /* of each edge */
} QMR_BODY_edge_chain_r_t;

/* Finds the chains of connected small edges. */
QMR_ERROR_code_t QMR_BODY_find_small_edges(QK_BODY_t body,
                                           const QMR_BODY_find_small_edges_o_t* options,
                                           int* n_returned_edge_chains,
                                           QMR_BODY_edge_chain_r_t** returned_edge_chains);
QMR_ERROR_code_t QMR_BODY_edge_chain_r_f(QMR_BODY_edge_chain_r_t* chain);

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double face_size; /* a face that is smaller every way is small */
} QMR_BODY_find_small_faces_o_t;

static inline QMR_BODY_find_small_faces_o_t QMR_BODY_find_small_faces_o_default(void) {
  QMR_BODY_find_small_faces_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.face_size = 1e-6;
  return o;
}

/* Finds the small faces of a solid or sheet, with the size of each. */
QMR_ERROR_code_t QMR_BODY_find_small_faces(QK_BODY_t body,
                                           const QMR_BODY_find_small_faces_o_t* options,
                                           int* n_returned_faces, QK_FACE_t** returned_faces,
                                           double** face_sizes);

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double tolerance; /* a narrower face is a sliver */
} QMR_BODY_find_sliver_faces_o_t;

static inline QMR_BODY_find_sliver_faces_o_t QMR_BODY_find_sliver_faces_o_default(void) {
  QMR_BODY_find_sliver_faces_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  return o;
}

/* Finds the long, narrow faces of a solid or sheet, with the width of each. */
QMR_ERROR_code_t QMR_BODY_find_sliver_faces(QK_BODY_t body,
                                            const QMR_BODY_find_sliver_faces_o_t* options,
                                            int* n_returned_faces, QK_FACE_t** returned_faces,
                                            double** sliver_widths);

typedef struct {
  int o_t_version;
  int qmr_version;  /* [2] */
  double tolerance; /* a narrower point of a face is a spike */
} QMR_BODY_find_spikes_o_t;

static inline QMR_BODY_find_spikes_o_t QMR_BODY_find_spikes_o_default(void) {
  QMR_BODY_find_spikes_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  return o;
}

typedef struct {
  int n_edges;
  QK_EDGE_t* edges; /* that bound the spike */
  double width;
} QMR_BODY_spikes_r_t;

/* Finds the narrow, pointed parts of faces. */
QMR_ERROR_code_t QMR_BODY_find_spikes(QK_BODY_t body, const QMR_BODY_find_spikes_o_t* options,
                                      int* n_returned_spikes,
                                      QMR_BODY_spikes_r_t** returned_spikes);
QMR_ERROR_code_t QMR_BODY_spikes_r_f(QMR_BODY_spikes_r_t* spike);

typedef struct {
  int o_t_version;
  int qmr_version;
  double gash_width_bound;  /* the widest gash */
  double gash_aspect_bound; /* the greatest ratio of width to length */
  int n_seed_edges;         /* 0 searches the whole body */
  const QK_EDGE_t* seed_edges;
} QMR_BODY_find_gashes_o_t;

static inline QMR_BODY_find_gashes_o_t QMR_BODY_find_gashes_o_default(void) {
  QMR_BODY_find_gashes_o_t o;
  o.o_t_version = 1;
  o.qmr_version = QMR_version_latest;
  o.gash_width_bound = 1e-6;
  o.gash_aspect_bound = 0.1;
  o.n_seed_edges = 0;
  o.seed_edges = NULL;
  return o;
}

typedef struct {
  int n_tip_edges;
  QK_EDGE_t* tip_edges; /* across the closed end */
  int n_edges_on_inward_side;
  QK_EDGE_t* edges_on_inward_side;
  int n_edges_on_outward_side;
  QK_EDGE_t* edges_on_outward_side;
  int n_tail_edges;
  QK_EDGE_t* tail_edges; /* across the other end */
  double width;
} QMR_BODY_gashes_r_t;

/* Finds the long, narrow openings between laminar edges. */
QMR_ERROR_code_t QMR_BODY_find_gashes(QK_BODY_t body, const QMR_BODY_find_gashes_o_t* options,
                                      int* n_returned_gashes,
                                      QMR_BODY_gashes_r_t** returned_gashes);
QMR_ERROR_code_t QMR_BODY_gashes_r_f(QMR_BODY_gashes_r_t* gash);

/* Whether the geometry round a removed feature is refitted to close up. */
typedef int QMR_EDGE_heal_wound_t;
#define QMR_EDGE_heal_wound_no 10350
#define QMR_EDGE_heal_wound_yes 10351

/* Each kind of feature has a switch and a bound, and may have a list found earlier, which is then
 * used in place of a search. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  QK_LOGICAL_t remove_spikes;
  double spike_tolerance;
  int n_spikes;
  const QMR_BODY_spikes_r_t* spikes;
  QK_LOGICAL_t remove_small_edges;
  double min_length;
  int n_edge_chains;
  const QMR_BODY_edge_chain_r_t* edge_chains;
  QK_LOGICAL_t remove_small_faces;
  double face_size;
  int n_small_faces;
  const QK_FACE_t* small_faces;
  QK_LOGICAL_t remove_sliver_faces;
  double sliver_tolerance;
  int n_sliver_faces;
  const QK_FACE_t* sliver_faces;
  QK_LOGICAL_t remove_edge_pinches; /* has no effect */
  double edge_pinch_tolerance;
  QK_LOGICAL_t remove_gashes;        /* [3] */
  double gash_width_bound;           /* [3] */
  double gash_aspect_bound;          /* [3] */
  int n_gashes;                      /* [3] */
  const QMR_BODY_gashes_r_t* gashes; /* [3] */
  QMR_EDGE_heal_wound_t heal_wound;  /* [4] */
  /* of the curves that replace small edges [5] */
  double fitting_tolerance;
} QMR_BODY_remove_small_entity_o_t;

static inline QMR_BODY_remove_small_entity_o_t QMR_BODY_remove_small_entity_o_default(void) {
  QMR_BODY_remove_small_entity_o_t o;
  o.o_t_version = 5;
  o.qmr_version = QMR_version_latest;
  o.remove_spikes = QK_LOGICAL_true;
  o.spike_tolerance = 1e-6;
  o.n_spikes = 0;
  o.spikes = NULL;
  o.remove_small_edges = QK_LOGICAL_true;
  o.min_length = 1e-6;
  o.n_edge_chains = 0;
  o.edge_chains = NULL;
  o.remove_small_faces = QK_LOGICAL_true;
  o.face_size = 1e-6;
  o.n_small_faces = 0;
  o.small_faces = NULL;
  o.remove_sliver_faces = QK_LOGICAL_true;
  o.sliver_tolerance = 1e-6;
  o.n_sliver_faces = 0;
  o.sliver_faces = NULL;
  o.remove_edge_pinches = QK_LOGICAL_true;
  o.edge_pinch_tolerance = 1e-6;
  o.remove_gashes = QK_LOGICAL_false;
  o.gash_width_bound = 1e-6;
  o.gash_aspect_bound = 0.1;
  o.n_gashes = 0;
  o.gashes = NULL;
  o.heal_wound = QMR_EDGE_heal_wound_no;
  o.fitting_tolerance = 1e-6;
  return o;
}

typedef int QMR_small_entity_type_t;
#define QMR_small_entity_edge_chain 1001
#define QMR_small_entity_small_face 1002
#define QMR_small_entity_sliver_face 1003
#define QMR_small_entity_spike 1004
#define QMR_small_entity_gash 1007
#define QMR_small_entity_compact_face 1009 /* narrow, but not long */

typedef int QMR_small_entity_status_t;
#define QMR_small_entity_removed 1005
#define QMR_small_entity_not_removed 1006
#define QMR_small_entity_not_small 1008 /* listed by the caller, but no such feature */

typedef struct {
  int n_topols;
  QK_TOPOL_t* topols;
} QMR_small_entity_topols_r_t;

/* Four parallel arrays, with an entry for each feature. */
typedef struct {
  int n_small_entities;
  QMR_small_entity_type_t* entity_type;
  QMR_small_entity_topols_r_t* small_entity_topols;
  double* size;
  QMR_small_entity_status_t* status;
} QMR_BODY_remove_small_entity_r_t;

/* Removes the small and narrow features of a solid or sheet in place. `tracking` comes back empty.
 * A success leaves the body with no kernel-check fault that it did not have; otherwise the step
 * that made the fault is undone and the work goes on, or the call fails with
 * QMR_ERROR_internal_error and leaves the body as it was. */
QMR_ERROR_code_t QMR_BODY_remove_small_entity(QK_BODY_t body,
                                              const QMR_BODY_remove_small_entity_o_t* options,
                                              QK_TOPOL_track_r_t* tracking,
                                              QMR_BODY_remove_small_entity_r_t* results);
QMR_ERROR_code_t QMR_BODY_remove_small_entity_r_f(QMR_BODY_remove_small_entity_r_t* results);

typedef int QMR_find_small_face_t;
#define QMR_find_small_face_no 10380
#define QMR_find_small_face_yes 10381

typedef int QMR_find_sliver_face_t;
#define QMR_find_sliver_face_no 10370
#define QMR_find_sliver_face_yes 10371

typedef int QMR_find_small_edge_t;
#define QMR_find_small_edge_no 10400
#define QMR_find_small_edge_yes 10401

/* How sliver faces are recognised. */
typedef int QMR_find_small_method_t;
#define QMR_find_small_method_features \
  10390 /* by their narrow features, with the edges of each side */
#define QMR_find_small_method_whole_faces 10391 /* by the width of the whole face */

/* The operation exists from release 26.0. */
typedef struct {
  int o_t_version;
  int qmr_version;
  double tolerance; /* the bound on sizes and widths */
  QMR_find_small_face_t identify_small_faces;
  QMR_find_sliver_face_t identify_sliver_faces;
  /* from release 27.0 [2] */
  QMR_find_small_edge_t identify_small_edges;
  QMR_find_small_method_t method;
  QK_PMARK_t shared_pmark;
} QMR_TOPOL_find_small_ents_o_t;

static inline QMR_TOPOL_find_small_ents_o_t QMR_TOPOL_find_small_ents_o_default(void) {
  QMR_TOPOL_find_small_ents_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  o.identify_small_faces = QMR_find_small_face_yes;
  o.identify_sliver_faces = QMR_find_sliver_face_yes;
  o.identify_small_edges = QMR_find_small_edge_no;
  o.method = QMR_find_small_method_features;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* A feature, with lists of the edges that make it up: four for a sliver face (its ends and sides),
 * one for a chain, else none. */
typedef struct {
  QMR_small_entity_type_t feature_type;
  QK_TOPOL_t topol;
  double scale;
  double tolerance;
  int n_sub_topol_arrays;
  int* n_sub_topol_array;        /* the length of each list */
  QK_TOPOL_t** sub_topol_array;  /* each list; null when empty */
  QK_TOPOL_t* sub_topol_storage; /* the block that the lists point into */
} QMR_small_feature_r_t;

typedef struct {
  int n_faults;
  QMR_small_feature_r_t* small_features;
  int* feature_cluster; /* null */
} QMR_TOPOL_find_small_ents_r_t;

/* Finds the small features of bodies, or of faces of one body, and leaves the model as it was. Null
 * options mean the defaults. */
QMR_ERROR_code_t QMR_TOPOL_find_small_ents(int n_topols, const QK_TOPOL_t topols[],
                                           const QMR_TOPOL_find_small_ents_o_t* options,
                                           QMR_TOPOL_find_small_ents_r_t* results);
/* Releases the whole result. */
QMR_ERROR_code_t QMR_TOPOL_find_small_ents_r_f(QMR_TOPOL_find_small_ents_r_t* results);

QK_END_DECLS
