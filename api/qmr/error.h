/* Error codes, and what becomes of exceptions thrown by the application. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

#define QMR_ERROR_no_errors 0
#define QMR_ERROR_has_parent 28 /* the geometry already belongs to a part */
#define QMR_ERROR_unsuitable_entity 914
#define QMR_ERROR_not_on_surface 915
#define QMR_ERROR_bad_sharing 921
#define QMR_ERROR_bad_tolerance 1043 /* not a finite number, or an angle too small to resolve */
#define QMR_ERROR_wrong_entity \
  9001 /* a dead tag, or an entity of a class or type that is not accepted */
#define QMR_ERROR_rollback_not_started 9002 /* the kernel session has rollback off */
#define QMR_ERROR_kernel_rte 9003           /* a kernel repair failed seriously and was undone */
#define QMR_ERROR_kernel_mild 9004
#define QMR_ERROR_kernel_serious 9005
#define QMR_ERROR_kernel_fatal 9006
#define QMR_ERROR_run_time_error 9007 /* a processor fault in the library */
#define QMR_ERROR_fatal_error 9008    /* an unexpected exception */
#define QMR_ERROR_not_implemented 9009
#define QMR_ERROR_insufficient_memory 9010
#define QMR_ERROR_bad_value 9011 /* also an unknown o_t_version */
#define QMR_ERROR_compound_body 9012
#define QMR_ERROR_cant_remove_discontinuity 9101
#define QMR_ERROR_cant_remove_selfintersection 9102
#define QMR_ERROR_geom_heal_failure 9103
#define QMR_ERROR_valid_geom 9104 /* there was nothing to heal */
#define QMR_ERROR_cant_simplify 9201
#define QMR_ERROR_cant_clean_body 9301 /* the body is non-manifold or corrupt */
/* Also what a call returns when its work would have left a body with a kernel-check fault that the
 * body did not have (docs/operations.md): the work is undone and nothing is handed back. */
#define QMR_ERROR_internal_error 9302
#define QMR_ERROR_bad_filename 9310
#define QMR_ERROR_cant_open_file 9311
#define QMR_ERROR_dbg_rprt_not_started 9312
#define QMR_ERROR_dbg_rprt_not_stopped 9313
#define QMR_ERROR_cant_create_report 9314  /* no library report: as when no kernel session runs */
#define QMR_ERROR_invalid_version 9315     /* qmr_version is not a version number */
#define QMR_ERROR_unsupported_version 9316 /* qmr_version names no release of this library */
#define QMR_ERROR_find_gashes_failure 9317
#define QMR_ERROR_remove_gashes_failure 9318
#define QMR_ERROR_incompatible_bdry_conds 9319
#define QMR_ERROR_bad_derivative 9320
#define QMR_ERROR_bad_bdry_cond 9321
#define QMR_ERROR_insufficient_points 9322
#define QMR_ERROR_coincident_points 9323
#define QMR_ERROR_bad_position 9324
#define QMR_ERROR_repeated_knots 9325
#define QMR_ERROR_bad_knots 9326
#define QMR_ERROR_unsuitable_pmark 9327 /* see QMR_PMARK_none */
#define QMR_ERROR_not_in_same_partition 9328
#define QMR_ERROR_failed_to_facet 9329
#define QMR_ERROR_cant_generate_test_points 9401

/* These have no token in error records or in the debug report. */
#define QMR_ERROR_client_exception 9013 /* a callback of the application's threw */
#define QMR_ERROR_instanced_body 9014   /* an assembly refers to the body */
#define QMR_ERROR_bad_description 15106 /* see QMR_TOPOL_clean */

/* The severities of an error record. */
#define QMR_ERROR_none 0
#define QMR_ERROR_mild 1
#define QMR_ERROR_serious 2
#define QMR_ERROR_fatal 3

/* What happens to an exception that the application's error handler throws while the library
 * raises an error to it. */
typedef int QMR_ERROR_exception_policy_t;
#define QMR_ERROR_policy_swallow 10500 /* it is dropped and the call returns its code */
#define QMR_ERROR_policy_rethrow 10501 /* it leaves the call; the initial policy */

QMR_ERROR_code_t QMR_ERROR_ask_exception_policy(QMR_ERROR_exception_policy_t* policy);
QMR_ERROR_code_t QMR_ERROR_set_exception_policy(QMR_ERROR_exception_policy_t policy);

QK_END_DECLS

#ifdef __cplusplus
/* Throw this, or a class derived from it, from a kernel callback to have it pass through the
 * library whatever the policy. The library undoes its work on the way out. Any other exception
 * thrown during an operation is turned into an error code. */
class CClientEndogenousException {
 public:
  virtual ~CClientEndogenousException() {}
};
#endif
