/* Sewing sheets into solids. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  int qmr_version;          /* [3] */
  double angular_tolerance; /* as for QMR_BODY_clean_sheet */
  /* fill the holes that sewing leaves */
  QK_LOGICAL_t replace_missing_geometry;
  QMR_ENTITY_copy_input_t heal_and_sew_copies; /* [2] */
  QK_PMARK_t shared_pmark;                     /* [4] */
} QMR_BODY_heal_and_sew_o_t;

static inline QMR_BODY_heal_and_sew_o_t QMR_BODY_heal_and_sew_o_default(void) {
  QMR_BODY_heal_and_sew_o_t o;
  o.o_t_version = 4;
  o.qmr_version = QMR_version_latest;
  o.angular_tolerance = 0.1;
  o.replace_missing_geometry = QK_LOGICAL_true;
  o.heal_and_sew_copies = QMR_ENTITY_copy_input_yes;
  o.shared_pmark = QMR_PMARK_none;
  return o;
}

/* Why entities were left unsewn. */
typedef int QMR_BODY_fault_type_t;
#define QMR_BODY_fault_unknown 0
#define QMR_BODY_fault_not_orientable 10060     /* edges whose faces cannot be oriented alike */
#define QMR_BODY_fault_non_manifold_edges 10061 /* more than two edges match */
#define QMR_BODY_fault_not_joined 10062         /* the precision needed cannot be given */
#define QMR_BODY_fault_overlapping 10063        /* sheets overlap along these edges */
#define QMR_BODY_fault_non_manifold_vertex 10064

typedef struct {
  QMR_BODY_fault_type_t type;
  int n_entities;
  QK_ENTITY_t* entities;
  QK_BOX_t location; /* zero */
  double value;      /* zero */
} QMR_BODY_fault_r_t;

typedef struct {
  int n_faults;
  QMR_BODY_fault_r_t* faults;
} QMR_BODY_fault_list_r_t;

/* Cleans sheets of one partition, sews them along edges that lie within `tolerance` of each other,
 * and turns closed sheets into solids. There is one list of faults for each returned body. A sheet
 * whose cleaning parts it from its neighbours, so that the sewn bodies would have checker faults
 * that the sheets lacked, is sewn as it came.
 * A success leaves the returned bodies, together, with no more kernel-check faults of any state
 * than the given sheets had; otherwise the step that made the fault is undone and the work goes
 * on, or the call fails with QMR_ERROR_internal_error, leaves the sheets as they were and returns
 * no bodies. */
QMR_ERROR_code_t QMR_BODY_heal_and_sew(int n_bodies, const QK_BODY_t bodies[], double tolerance,
                                       const QMR_BODY_heal_and_sew_o_t* options,
                                       int* n_returned_bodies, QK_BODY_t** returned_bodies,
                                       QMR_BODY_fault_list_r_t** faults_list);

/* Releases the `faults` array of one list. Release each fault's `entities` first. */
QMR_ERROR_code_t QMR_BODY_fault_list_r_f(QMR_BODY_fault_list_r_t* faults);

QK_END_DECLS
