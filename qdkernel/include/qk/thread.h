/* Errors, and the state of the one thread that calls the kernel. These calls need no session. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_NAME_SIZE 32 /* a name in a record, with its terminator; longer names are cut */

typedef struct {
  char function[QK_NAME_SIZE]; /* the public call that failed */
  QK_ERROR_code_t code;
  char code_token[QK_NAME_SIZE];
  int severity; /* QK_ERROR_mild, _serious or _fatal */
  int reserved_1;
  char detail[QK_NAME_SIZE]; /* for a refused part file: what is wrong */
  int line;                  /* for a refused part file: where, counted from 1 */
  QK_ENTITY_t entity;        /* the offender, or null */
} QK_ERROR_sf_t;

/* Runs last in every failing call, with the call already undone. It may call the kernel, return
   (the result is ignored and the call returns its code), throw, or jump out. */
typedef QK_ERROR_code_t (*QK_ERROR_handler_t)(QK_ERROR_sf_t* error);

/* The error callback; null is none. */
QK_ERROR_code_t QK_THREAD_register_error_cbs(QK_ERROR_handler_t handler);
QK_ERROR_code_t QK_THREAD_ask_error_cbs(QK_ERROR_handler_t* handler);

/* Makes `error` the last error and hands it to the error callback, whose exceptions pass through.
   Returns 0. */
QK_ERROR_code_t QK_ERROR_raise(const QK_ERROR_sf_t* error);

/* The last error stays readable, whatever succeeds later, until it is cleared or replaced. Without
   one, `error` is all zero. Clearing tells whether there was one; `was_error` may be null there. */
QK_ERROR_code_t QK_THREAD_ask_last_error(QK_LOGICAL_t* was_error, QK_ERROR_sf_t* error);
QK_ERROR_code_t QK_THREAD_clear_last_error(QK_LOGICAL_t* was_error);

/* Undoes the calls that were abandoned by a jump, and forgets a pending abort. Harmless when there
   are none. A callback that runs in the midst of a call must leave that call by a jump or an
   exception once it has tidied. */
QK_ERROR_code_t QK_THREAD_tidy(void);

/* Whether a call is running, and its name (empty when none is; the text is the kernel's own). Both
   are safe in a signal handler. The error callback runs outside the call that failed. */
#define QK_THREAD_current (-1)
QK_ERROR_code_t QK_THREAD_is_in_kernel(QK_LOGICAL_t* in_kernel);
QK_ERROR_code_t QK_THREAD_ask_function(int thread, const char** name);

/* A chain keeps other threads out between calls. With one thread, chains only nest. */
#define QK_THREAD_chain_exclusive 24920
#define QK_THREAD_chain_keep_level 26151

typedef struct {
  int o_t_version;
  int length; /* calls before other threads get a turn; 0 is no limit */
  int level;
} QK_THREAD_chain_start_o_t;

static inline QK_THREAD_chain_start_o_t QK_THREAD_chain_start_o_default(void) {
  QK_THREAD_chain_start_o_t options = {2, 0, QK_THREAD_chain_keep_level};
  return options;
}

typedef struct {
  int o_t_version;
} QK_THREAD_chain_stop_o_t;

static inline QK_THREAD_chain_stop_o_t QK_THREAD_chain_stop_o_default(void) {
  QK_THREAD_chain_stop_o_t options = {1};
  return options;
}

QK_ERROR_code_t QK_THREAD_chain_start(int type, const QK_THREAD_chain_start_o_t* options);

/* QK_ERROR_bad_value when no chain is open. */
QK_ERROR_code_t QK_THREAD_chain_stop(const QK_THREAD_chain_stop_o_t* options);

/* An exclusion keeps other threads out after a serious error. This kernel never has one. */
#define QK_THREAD_exclusion_none 24560
#define QK_THREAD_exclusion_clearable 24561
QK_ERROR_code_t QK_THREAD_ask_exclusion(int* exclusion, QK_LOGICAL_t* by_this_thread);
QK_ERROR_code_t QK_THREAD_clear_exclusion(int exclusion, QK_LOGICAL_t by_this_thread);

QK_END_DECLS
