/* Fidelity information: test points kept on vertices, edges and faces, as attributes that follow
 * them through repairs, so that a changed model can be tested against its original shape. */
#pragma once

#include "qk/classes.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int application_entity_id; /* the application's own name for the entity */
  int n_test_points;
  QK_VECTOR_t* test_points;
  double* test_parameters; /* two a point on a face, one on an edge; may be null */
} QMR_TOPOL_fidelity_info_t;

/* Attaches test points to a vertex, edge or face. With a count but null points, that many are
 * generated. */
QMR_ERROR_code_t QMR_TOPOL_attach_fidelity_info(QK_TOPOL_t topol, int application_entity_id,
                                                int n_test_points, const QK_VECTOR_t test_points[]);
/* The same, with the parameters of the points. */
QMR_ERROR_code_t QMR_TOPOL_attach_fidelity_info_2(QK_TOPOL_t topol,
                                                  const QMR_TOPOL_fidelity_info_t* fidelity_info);

typedef struct {
  int o_t_version;
  int qmr_version;          /* [2] */
  int quantity_lower_bound; /* the fewest points; 0 for no bound */
  int quantity_upper_bound; /* the most; 0 for no bound */
  /* points to a centimetre of an edge, or to a square centimetre of a face */
  double preferred_density;
} QMR_TOPOL_generate_fidelity_info_o_t;

static inline QMR_TOPOL_generate_fidelity_info_o_t QMR_TOPOL_generate_fidelity_info_o_default(
    void) {
  QMR_TOPOL_generate_fidelity_info_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.quantity_lower_bound = 0;
  o.quantity_upper_bound = 0;
  o.preferred_density = 10.0;
  return o;
}

/* Spreads test points over a vertex, edge or face and attaches them. */
QMR_ERROR_code_t QMR_TOPOL_generate_fidelity_info(
    QK_TOPOL_t topol, int application_entity_id,
    const QMR_TOPOL_generate_fidelity_info_o_t* options);

/* The information on a vertex, edge or face, or null. The record and its two arrays are the
 * caller's. */
QMR_ERROR_code_t QMR_TOPOL_ask_fidelity_info(QK_TOPOL_t topol,
                                             QMR_TOPOL_fidelity_info_t** fidelity_info);

typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  /* false also clears its edges and vertices */
  QK_LOGICAL_t specified_topol_only;
} QMR_TOPOL_delete_fidelity_o_t;

static inline QMR_TOPOL_delete_fidelity_o_t QMR_TOPOL_delete_fidelity_o_default(void) {
  QMR_TOPOL_delete_fidelity_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.specified_topol_only = QK_LOGICAL_true;
  return o;
}

/* QMR_TOPOL_delete_fidelity_info removes the information from a vertex, edge, face or body, and as
 * `specified_topol_only` says from what lies below it; QMR_BODY_delete_fidelity_info removes it
 * from all of a body. */
QMR_ERROR_code_t QMR_TOPOL_delete_fidelity_info(QK_TOPOL_t topol,
                                                const QMR_TOPOL_delete_fidelity_o_t* options);
QMR_ERROR_code_t QMR_BODY_delete_fidelity_info(QK_BODY_t body);

/* Which of the points that lie off the model are returned. */
typedef int QMR_BODY_find_infidelity_t;
#define QMR_BODY_find_infidelity_first 1010
#define QMR_BODY_find_infidelity_worst 1011
#define QMR_BODY_find_infidelity_worst_of_each 1012 /* application entity */
#define QMR_BODY_find_infidelity_all 1013

typedef int QMR_BODY_infidelity_type_t;
#define QMR_BODY_infidelity_off_model 1020
#define QMR_BODY_infidelity_missing_info 1021 /* the id is -1 and the positions zero */

typedef struct {
  QMR_BODY_infidelity_type_t type;
  QK_TOPOL_t quendrite_tag; /* the entity of the model */
  int application_entity_id;
  QK_VECTOR_t quendrite_position;   /* the nearest point of the model */
  QK_VECTOR_t application_position; /* the test point */
} QMR_BODY_check_fidelity_r_t;

typedef struct {
  int o_t_version;
  int qmr_version;           /* [2] */
  double tolerance;          /* how far a test point may lie from the model */
  QK_CLASS_t topology_class; /* face, edge, vertex, or topol for all */
  QMR_BODY_find_infidelity_t find_infidelity;
  /* do not report entities that have none */
  QK_LOGICAL_t ignore_missing_info;
  /* measure to curves and surfaces, unbounded */
  QK_LOGICAL_t check_geometrically_only;
} QMR_BODY_check_fidelity_o_t;

static inline QMR_BODY_check_fidelity_o_t QMR_BODY_check_fidelity_o_default(void) {
  QMR_BODY_check_fidelity_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  o.topology_class = QK_CLASS_topol;
  o.find_infidelity = QMR_BODY_find_infidelity_first;
  o.ignore_missing_info = QK_LOGICAL_true;
  o.check_geometrically_only = QK_LOGICAL_false;
  return o;
}

/* Tests a body against the test points that it carries. */
QMR_ERROR_code_t QMR_BODY_check_fidelity(QK_BODY_t body, const QMR_BODY_check_fidelity_o_t* options,
                                         int* n_infidelities,
                                         QMR_BODY_check_fidelity_r_t** infidelities);

/* The fields are those of QMR_BODY_check_fidelity_o_t. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  double tolerance;
  QMR_BODY_find_infidelity_t find_infidelity;
  QK_LOGICAL_t ignore_missing_info;
  QK_LOGICAL_t check_geometrically_only;
} QMR_TOPOL_check_fidelity_o_t;

static inline QMR_TOPOL_check_fidelity_o_t QMR_TOPOL_check_fidelity_o_default(void) {
  QMR_TOPOL_check_fidelity_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.tolerance = 1e-6;
  o.find_infidelity = QMR_BODY_find_infidelity_first;
  o.ignore_missing_info = QK_LOGICAL_true;
  o.check_geometrically_only = QK_LOGICAL_false;
  return o;
}

/* The same for one vertex, edge or face. */
QMR_ERROR_code_t QMR_TOPOL_check_fidelity(QK_TOPOL_t topol,
                                          const QMR_TOPOL_check_fidelity_o_t* options,
                                          int* n_infidelities,
                                          QMR_BODY_check_fidelity_r_t** infidelities);

/* Clears one record, which holds no memory. The array is released with QK_MEMORY_free. */
QMR_ERROR_code_t QMR_BODY_check_fidelity_r_f(QMR_BODY_check_fidelity_r_t* infidelity);

QK_END_DECLS
