/* Aids to testing a program that uses the kernel. These calls need no session, are not counted and
   never fail by injection. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* What happens in one future call, as it starts. */
typedef struct {
  const char* function; /* only calls of this name count; null: every call */
  int n_calls_before;   /* how many of them pass first */
  int n_times;          /* how many in a row are then hit; negative: all */

  /* In this order, each where it is set: */
  void (*callback)(void* context); /* runs inside the call; may throw, or call the kernel */
  void* context;
  int signal;           /* raised inside the call */
  QK_ERROR_code_t code; /* the call fails with it */
  int severity;
} QK_DEBUG_fault_t;

/* The next call is hit, once, to no effect. */
static inline QK_DEBUG_fault_t QK_DEBUG_fault_default(void) {
  QK_DEBUG_fault_t fault = {NULL, 0, 1, NULL, NULL, 0, 0, 1};
  return fault;
}

/* Arms a fault in place of any other; null disarms, and so does stopping the session. The calls by
   which a program recovers are never hit: QK_MEMORY_free, QK_SESSION_abort, QK_ERROR_raise,
   QK_THREAD_tidy, QK_THREAD_is_in_kernel, QK_THREAD_ask_function and QK_THREAD_ask_last_error. */
QK_ERROR_code_t QK_DEBUG_inject_fault(const QK_DEBUG_fault_t* fault);

typedef struct {
  long n_calls;   /* that a fault could have hit, since the program started */
  int n_hits;     /* by the fault last armed */
  int n_blocks;   /* allocated or returned, and not yet freed */
  int n_entities; /* alive, attribute definitions apart */
  int n_chains;   /* open */
  int n_partitions;
  int n_pmarks; /* initial marks included */
} QK_DEBUG_counts_t;

QK_ERROR_code_t QK_DEBUG_ask_counts(QK_DEBUG_counts_t* counts);

/* The session's latest journal comments, oldest first, each ended by a line feed. The text is the
   kernel's own and lasts until this is next asked. */
QK_ERROR_code_t QK_DEBUG_ask_comments(const char** comments);

QK_END_DECLS
