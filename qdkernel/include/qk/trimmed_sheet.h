/* Making a sheet from a surface and the curves that bound it. */
#pragma once

#include "qk/trim_data.h"
#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_trimmed_sheet_ok 16401
#define QK_trimmed_sheet_faulty 16402 /* a body was made, but fails a check that was asked for */
#define QK_trimmed_sheet_faulty_last 16406 /* 16403, 16405 and 16406 say the same */

/* Which checks decide the status. The library passes {false, false, true, false} or all of the
   first three. */
typedef struct {
  int o_t_version;
  QK_LOGICAL_t check_loops;        /* their direction and nesting */
  QK_LOGICAL_t check_self_contact; /* loops that touch or cross */
  QK_LOGICAL_t check_fit;          /* edges and vertices against the geometry */
  QK_LOGICAL_t nominal_curves;     /* false */
} QK_SURF_make_sheet_trimmed_o_t;

static inline QK_SURF_make_sheet_trimmed_o_t QK_SURF_make_sheet_trimmed_o_default(void) {
  const QK_SURF_make_sheet_trimmed_o_t options = {2, QK_LOGICAL_true, QK_LOGICAL_true,
                                                  QK_LOGICAL_true, QK_LOGICAL_false};
  return options;
}

/* A sheet on the very surface, bounded by the very curves, as tolerant edges of the given
   precision. The curves may come in any order: they are chained by their ends, across gaps of up to
   that precision, and 984 refuses a chain that does not close. A curve on another surface is moved
   to this one with its parameters. A curve without length is left out; two that run against each
   other along a seam or slit become one edge. Short edges get less precision. No curves at all mean
   the whole surface. The face runs with the surface. */
QK_ERROR_code_t QK_SURF_make_sheet_trimmed(QK_SURF_t surf, QK_SURF_trim_data_t trim_data,
                                           double precision,
                                           const QK_SURF_make_sheet_trimmed_o_t* options,
                                           QK_BODY_t* body, int* status);

QK_END_DECLS
