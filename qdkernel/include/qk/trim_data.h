/* The boundary of a trimmed surface, as curves without topology. */
#pragma once

#include "qk/types.h"

/* Four parallel arrays; from the kernel, each is a block of its own. Every curve runs, over its
 * interval, with the surface kept on its left when seen from the natural normal. */
typedef struct {
  int n_spcurves;
  QK_SPCURVE_t* spcurves;
  QK_INTERVAL_t* intervals;
  int* trim_loop; /* the loop that each curve belongs to, from 0 */
  int* trim_set;  /* the connected piece of surface that each curve bounds, from 0 */
} QK_SURF_trim_data_t;
