/* The allocator behind every array that the kernel returns. These calls need no session. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* One link of a chain of bytes. The first link is the caller's own variable. */
typedef struct QK_MEMORY_block_s {
  struct QK_MEMORY_block_s* next;
  size_t n_bytes;
  const char* bytes;
} QK_MEMORY_block_t;

/* Allocates a block; size 0 gives null. */
QK_ERROR_code_t QK_MEMORY_alloc(size_t n_bytes, void** block);

/* Frees a block that the kernel returned or allocated. Null is no error; any other pointer that is
   not a live block is QK_ERROR_bad_value. */
QK_ERROR_code_t QK_MEMORY_free(void* block);

/* Frees a chain that the kernel returned, and leaves its first link empty. */
QK_ERROR_code_t QK_MEMORY_block_f(QK_MEMORY_block_t* chain);

QK_END_DECLS
