/* The types and tokens that several families of operations share. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

typedef int QMR_ERROR_code_t;

/* A behaviour version: major * 10000 + minor * 100 + build. */
#define QMR_version_latest 0

typedef int QMR_ENTITY_copy_input_t;
#define QMR_ENTITY_copy_input_no 10120  /* work on the given bodies */
#define QMR_ENTITY_copy_input_yes 10121 /* work on copies */

/* The operations that clean, sew, heal, simplify, optimise or preprocess a body, and
 * QMR_TOPOL_find_small_ents, take a `shared_pmark`: a mark of the application's that the
 * operation may use as its own, and that it advances to the finished state. It must be the current
 * and last mark of the body's partition, and not its initial mark. */
#define QMR_PMARK_none 0

QK_END_DECLS
