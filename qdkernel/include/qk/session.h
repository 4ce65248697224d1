/* The session: its life, its settings and the application's callbacks. No setting is rolled back.
 */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  QK_LOGICAL_t rollback; /* off: making or going to a mark is QK_ERROR_rollback_off */
} QK_SESSION_start_o_t;

static inline QK_SESSION_start_o_t QK_SESSION_start_o_default(void) {
  QK_SESSION_start_o_t options = {1, QK_LOGICAL_true};
  return options;
}

/* Starts the session, with default settings and one empty partition, which is current. Null
 * options are the defaults, with rollback on. */
QK_ERROR_code_t QK_SESSION_start(const QK_SESSION_start_o_t* options);

/* Ends the session with all its entities, partitions and reports. Callbacks stay registered, and
   returned arrays stay the caller's. */
QK_ERROR_code_t QK_SESSION_stop(void);

typedef struct {
  int major_revision, minor_revision, build_number;
} QK_SESSION_kernel_version_t;

QK_ERROR_code_t QK_SESSION_ask_kernel_version(QK_SESSION_kernel_version_t* version);

/* QK_LINEAR_RESOLUTION and QK_ANGULAR_RESOLUTION. */
QK_ERROR_code_t QK_SESSION_ask_precision(double* precision);
QK_ERROR_code_t QK_SESSION_ask_angle_precision(double* precision);

QK_ERROR_code_t QK_SESSION_is_rollback_on(QK_LOGICAL_t* on);

/* True with rollback: marks left ahead by going back can be gone to. */
QK_ERROR_code_t QK_SESSION_is_roll_forward_on(QK_LOGICAL_t* on);

/* Adds a line to the journal, which holds the latest comments; see QK_DEBUG_ask_comments. */
QK_ERROR_code_t QK_SESSION_comment(const char* comment);

/* ---- Switches ---- */

/* At first on. Arguments are checked whatever it says. */
QK_ERROR_code_t QK_SESSION_set_check_arguments(QK_LOGICAL_t on);
QK_ERROR_code_t QK_SESSION_ask_check_arguments(QK_LOGICAL_t* on);

/* At first off. On, making an SP-curve, embedding and attaching may refuse kinked geometry. */
QK_ERROR_code_t QK_SESSION_set_check_continuity(QK_LOGICAL_t on);
QK_ERROR_code_t QK_SESSION_ask_check_continuity(QK_LOGICAL_t* on);

/* At first off. On, attaching, parameterising and finding a face's uv box may refuse geometry that
   intersects itself. */
QK_ERROR_code_t QK_SESSION_set_check_self_int(QK_LOGICAL_t on);
QK_ERROR_code_t QK_SESSION_ask_check_self_int(QK_LOGICAL_t* on);

/* At first off. On, B-geometry with knots closer than the resolution can be worked on. */
QK_ERROR_code_t QK_SESSION_set_close_knots(QK_LOGICAL_t on);
QK_ERROR_code_t QK_SESSION_ask_close_knots(QK_LOGICAL_t* on);

/* At first off. On, gluing and uniting may make non-manifold bodies. */
QK_ERROR_code_t QK_SESSION_set_general_topology(QK_LOGICAL_t on);
QK_ERROR_code_t QK_SESSION_ask_general_topology(QK_LOGICAL_t* on);

/* ---- Settings that this kernel only keeps, or that have one value here ---- */

#define QK_SESSION_behaviour_latest 25840
#define QK_SESSION_behaviour_as_of 25842 /* as of the release given */
#define QK_SESSION_behaviour_accepted 25910

typedef struct {
  int type;
  int version;
} QK_SESSION_behaviour_t;

typedef struct {
  int o_t_version;
} QK_SESSION_behaviour_o_t;

static inline QK_SESSION_behaviour_o_t QK_SESSION_behaviour_o_default(void) {
  QK_SESSION_behaviour_o_t options = {1};
  return options;
}

/* Accepts every release. `now` and `before` may be null. */
QK_ERROR_code_t QK_SESSION_set_behaviour(QK_SESSION_behaviour_t behaviour,
                                         const QK_SESSION_behaviour_o_t* options,
                                         QK_SESSION_behaviour_t* now,
                                         QK_SESSION_behaviour_t* before, int* status);
QK_ERROR_code_t QK_SESSION_ask_behaviour(const QK_SESSION_behaviour_o_t* options,
                                         QK_SESSION_behaviour_t* behaviour);

/* The releases whose changes apply on top of the behaviour. None is ever refused. */
QK_ERROR_code_t QK_SESSION_set_rebuild_history(int n_releases, const int* releases, int* n_refused,
                                               int** refused);
QK_ERROR_code_t QK_SESSION_ask_rebuild_history(int* n_releases, int** releases);

/* An option that was never set is 0. */
typedef int QK_SESSION_software_option_t;
QK_ERROR_code_t QK_SESSION_set_software_option(QK_SESSION_software_option_t option, int value);
QK_ERROR_code_t QK_SESSION_ask_software_option(QK_SESSION_software_option_t option, int* value);

#define QK_SESSION_threads_disabled 21010
#define QK_SESSION_threads_absolute 21011

typedef struct {
  int thread_format;
  int n_threads;
  QK_LOGICAL_t on_single_processor;
} QK_SESSION_smp_t;

typedef struct {
  int o_t_version;
  int thread_format;
  int n_threads;
  QK_LOGICAL_t on_single_processor;
} QK_SESSION_smp_o_t;

static inline QK_SESSION_smp_o_t QK_SESSION_smp_o_default(void) {
  QK_SESSION_smp_o_t options = {1, QK_SESSION_threads_disabled, 0, QK_LOGICAL_false};
  return options;
}

/* The multi-processing settings. The kernel itself works on the calling thread alone. */
QK_ERROR_code_t QK_SESSION_set_smp(const QK_SESSION_smp_o_t* options);
QK_ERROR_code_t QK_SESSION_ask_smp(QK_SESSION_smp_t* smp);

#define QK_SESSION_facet_geometry_no 25830

QK_ERROR_code_t QK_SESSION_ask_smp_stacksize(size_t* size);         /* 0: the system's */
QK_ERROR_code_t QK_SESSION_ask_tag_limit(int* limit);               /* 0: none */
QK_ERROR_code_t QK_SESSION_ask_user_field_len(int* length);         /* 0 */
QK_ERROR_code_t QK_SESSION_ask_unicode(QK_LOGICAL_t* on);           /* false */
QK_ERROR_code_t QK_SESSION_ask_facet_geometry(int* facet_geometry); /* _no */

/* The bulletin board. There is one, and only its status is kept. */
#define QK_BB_session 14501
#define QK_BB_status_off 14501
#define QK_BB_status_on 14502
QK_ERROR_code_t QK_BB_set_status(int board, int status);
QK_ERROR_code_t QK_BB_ask_status(int board, int* status);

/* ---- The application's callbacks. Registering and asking need no session. ---- */

#define QK_FILE_kind_debug_report 10
#define QK_FILE_format_text 4
#define QK_FILE_close_normal 1
#define QK_FILE_close_abandon 2

/* File callbacks take every argument by address; status 0 is success. */
typedef void (*QK_FILE_open_read_f_t)(const int* kind, const int* format, const char* name,
                                      const int* name_length, const int* skip_header, int* key,
                                      int* status);
typedef void (*QK_FILE_open_write_f_t)(const int* kind, const int* format, const char* name,
                                       const int* name_length, const char* header,
                                       const int* header_length, int* key, int* status);
typedef void (*QK_FILE_close_f_t)(const int* kind, const int* key, const int* action, int* status);
typedef void (*QK_FILE_write_f_t)(const int* kind, const int* key, const int* n_bytes,
                                  const char* bytes, int* status);

/* Called when a call has been undone after an abort. It may throw or jump out; if it returns, the
   call fails with QK_ERROR_aborted. */
typedef void (*QK_SESSION_abort_f_t)(void);

/* The file callbacks, which the kernel keeps for the libraries above it; null where there is none.
 */
typedef struct {
  QK_FILE_open_read_f_t open_read;
  QK_FILE_open_write_f_t open_write;
  QK_FILE_close_f_t close;
  QK_FILE_write_f_t write;
} QK_SESSION_frustrum_t;

QK_ERROR_code_t QK_SESSION_register_frustrum(const QK_SESSION_frustrum_t* frustrum);
QK_ERROR_code_t QK_SESSION_ask_frustrum(QK_SESSION_frustrum_t* frustrum);

/* Single callbacks. Each field that is not null points at a cell: registering reads the callback
   from it (a cell that holds null removes the callback) and asking fills it. A null field leaves
   its callback alone. */
typedef struct {
  int o_t_version;
  QK_FILE_open_read_f_t* open_read;
  QK_FILE_open_write_f_t* open_write;
  QK_FILE_close_f_t* close;
  QK_FILE_write_f_t* write;
  QK_SESSION_abort_f_t* abort_entry;
} QK_SESSION_fru_2_o_t;

static inline QK_SESSION_fru_2_o_t QK_SESSION_fru_2_o_default(void) {
  QK_SESSION_fru_2_o_t options = {2, NULL, NULL, NULL, NULL, NULL};
  return options;
}

QK_ERROR_code_t QK_SESSION_register_fru_2(const QK_SESSION_fru_2_o_t* callbacks);
QK_ERROR_code_t QK_SESSION_ask_fru_2(const QK_SESSION_fru_2_o_t* callbacks);

#define QK_abort_interrupt 1
#define QK_abort_fault 2

/* For a signal handler that has interrupted a call. An interrupt is answered with
   QK_ERROR_abort_accepted: the call will be undone when it next looks, at the latest as it ends,
   and the abort entry called. After a fault the call cannot go on, so the abort entry is called at
   once and must jump out. QK_ERROR_cannot_abort when no call is running, or after a fault without
   an entry that jumps. Runs no error callback. */
QK_ERROR_code_t QK_SESSION_abort(int reason);

QK_END_DECLS
