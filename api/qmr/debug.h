/* The debug report: an XML journal of every operation called between a start and a stop, with the
 * session's settings, its arguments, the bodies it received, and its results or its error. It lets
 * a fault be reproduced away from the application. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  /* embed the parts in binary form rather than as text */
  QK_LOGICAL_t output_binary_parts;
} QMR_DEBUG_report_start_o_t;

static inline QMR_DEBUG_report_start_o_t QMR_DEBUG_report_start_o_default(void) {
  QMR_DEBUG_report_start_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.output_binary_parts = QK_LOGICAL_false;
  return o;
}

/* Opens the report, through the application's file callbacks if it has registered any. The name has
 * 1 to 255 printable ASCII characters, of which the first is not a blank. Until the report ends,
 * every call behaves as the release that this `qmr_version` asks for rather than its own (which
 * still says which fields of its options an older release did not know), and leaves the kernel
 * session's behaviour as the start set it. A fatal error, or an exception of the application's,
 * ends the report. */
QMR_ERROR_code_t QMR_DEBUG_report_start(const char* file_name,
                                        const QMR_DEBUG_report_start_o_t* options);

typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
} QMR_DEBUG_report_stop_o_t;

static inline QMR_DEBUG_report_stop_o_t QMR_DEBUG_report_stop_o_default(void) {
  QMR_DEBUG_report_stop_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  return o;
}

/* Completes and closes the report. */
QMR_ERROR_code_t QMR_DEBUG_report_stop(const QMR_DEBUG_report_stop_o_t* options);

QK_END_DECLS
