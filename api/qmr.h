/* Geometry and topology repair for the bodies of a running kernel session.
 *
 * The library holds no model of its own. Start a kernel session with rollback on, then pass the
 * tags of its entities. Make one call at a time. Lengths are metres and angles radians.
 *
 * Errors. Every function returns QMR_ERROR_no_errors, a code of qmr/error.h, or a code of the
 * kernel's. Most failures are also raised to the application's kernel error handler. A fatal kernel
 * error, a lack of memory, an abort or a processor fault inside an operation ends it with an error
 * code and with its changes undone. A null pointer where data is needed, or a negative count, gives
 * QMR_ERROR_bad_value.
 *
 * Options. Start from the structure's initialiser and change what you need:
 *
 *   QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
 *   options.tolerance = 1e-6;
 *
 * `o_t_version` names the layout of the structure, so that programs built against earlier releases
 * go on working. A field marked [n] first appears in layout n; a structure of an earlier layout
 * lacks it, holds the other fields in the same order, and is given the default for it.
 * `qmr_version` asks for the behaviour of an earlier release: see qmr/session.h.
 *
 * Results. Returned arrays come from the kernel's allocator and are the caller's. Release a result
 * structure with its function ending in _r_f, and any other array with QK_MEMORY_free. */
#pragma once

#include "qmr/clean.h"
#include "qmr/debug.h"
#include "qmr/error.h"
#include "qmr/fidelity.h"
#include "qmr/geometry.h"
#include "qmr/inspect.h"
#include "qmr/optimise.h"
#include "qmr/preprocess.h"
#include "qmr/report.h"
#include "qmr/session.h"
#include "qmr/sew.h"
#include "qmr/simplify.h"
#include "qmr/small_features.h"
#include "qmr/types.h"
