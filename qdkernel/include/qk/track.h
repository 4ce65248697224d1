/* What became of the entities that an edit touched. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

typedef int QK_TOPOL_track_t; /* a QK_track_ token */

typedef struct {
  QK_TOPOL_track_t track;
  int n_original_topols;
  QK_TOPOL_t* original_topols; /* may be dead */
  QK_CLASS_t* original_classes;
  int n_product_topols;
  QK_TOPOL_t* product_topols;
} QK_TOPOL_track_record_r_t;

/* Every array, those inside the records too, is a block of its own. The three `internal` arrays
   have an entry for each record, which means nothing to the caller. */
typedef struct {
  int n_track_records;
  QK_TOPOL_track_record_r_t* track_records;
  int* internal_origs;
  int* internal_classes;
  int* internal_prods;
} QK_TOPOL_track_r_t;

/* The same record, for calls whose originals or products may be geometry. */
typedef QK_TOPOL_track_record_r_t QK_ENTITY_track_record_r_t;
typedef QK_TOPOL_track_r_t QK_ENTITY_track_r_t;

/* The outcome of a local operation, and the entities that its status speaks of. */
typedef struct {
  int status; /* a QK_local_ token */
  int n_topols;
  QK_TOPOL_t* topols;
} QK_TOPOL_local_r_t;

/* Each frees the arrays of a result and leaves it empty. An empty result is no error. */
QK_ERROR_code_t QK_TOPOL_track_r_f(QK_TOPOL_track_r_t* tracking);
QK_ERROR_code_t QK_ENTITY_track_r_f(QK_ENTITY_track_r_t* tracking);
QK_ERROR_code_t QK_TOPOL_local_r_f(QK_TOPOL_local_r_t* result);

QK_END_DECLS
