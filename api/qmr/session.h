/* Questions about the library itself. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

typedef struct {
  int major_revision;
  int minor_revision;
  int build_number;
  int year;
  int month;
  int day;
} QMR_SESSION_version_t;

QMR_ERROR_code_t QMR_SESSION_ask_version(QMR_SESSION_version_t* version);

/* The release whose behaviour an operation shows when its `qmr_version` is `requested`: the newest
 * that is not newer, and for 0 the newest of all, 34.0.5. There are releases from 13.0 to 16.1 and
 * from 26.0 to 34.0.5. A request below 13.0, from 17.0 up to 26.0, or from 34.1 on names none of
 * them (QMR_ERROR_unsupported_version); one below 1.0 but for 0, or above 99.99.99, is no version
 * (QMR_ERROR_invalid_version). On failure `update_version` is 0. */
QMR_ERROR_code_t QMR_SESSION_ask_update_version(int requested, int* update_version);

/* The language binding through which the library is called. */
typedef int QMR_SESSION_binding_t;
#define QMR_binding_default 23480
#define QMR_binding_c 23481
#define QMR_binding_cpp 23482
#define QMR_binding_managed 23483 /* not implemented */

/* The binding that a request stands for. */
QMR_ERROR_code_t QMR_SESSION_ask_binding(QMR_SESSION_binding_t requested,
                                         QMR_SESSION_binding_t* binding);

QK_END_DECLS
