/* Reports: named lists of records that say what a call did. They are not rolled back. Adding to a
   closed report drops its old records and opens it. */
#pragma once

#include "qk/thread.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

typedef int QK_REPORT_t;
#define QK_REPORT_null (-1)

/* The kernel's own report, made when it first has something to say. It holds the records of the
   last call that wrote any, even if that call failed. */
#define QK_REPORT_repair_name "NRV/RURA00"

#define QK_REPORT_record_track 23850     /* data: QK_TOPOL_track_record_r_t */
#define QK_REPORT_record_tag_lists 23851 /* QK_REPORT_tag_lists_t */
#define QK_REPORT_record_general 23852   /* QK_REPORT_general_t */
#define QK_REPORT_record_fault 23853     /* QK_REPORT_fault_t */

#define QK_REPORT_fault_blockers 25922 /* the tag lists hold what blocks an edge's precision */

typedef struct {
  const int* values; /* numbers or tags */
  int count;
} QK_REPORT_ints_t;

typedef struct {
  const double* values;
  int count;
} QK_REPORT_reals_t;

/* In the three kinds of data, reserved fields are not kept and come back as zero. */
typedef struct {
  int kind;
  int reserved_1;
  const void* reserved_2;
  const void* reserved_3;
  int n_lists;
  const QK_REPORT_ints_t* lists;
} QK_REPORT_tag_lists_t;

typedef struct {
  int kind;
  int n_int_lists;
  const QK_REPORT_ints_t* int_lists;
  int n_real_lists;
  const QK_REPORT_reals_t* real_lists;
  int reserved_1;
  const void* reserved_2;
  int reserved_3;
  const void* reserved_4;
  const void* reserved_5;
  int n_tag_lists;
  const QK_REPORT_ints_t* tag_lists;
} QK_REPORT_general_t;

typedef struct {
  int kind;
  int n_int_lists;
  const QK_REPORT_ints_t* int_lists;
  int n_real_lists;
  const QK_REPORT_reals_t* real_lists;
  int reserved_1;
  const void* reserved_2;
  int reserved_3;
  const void* reserved_4;
  int n_pair_lists; /* of each of the two parallel arrays */
  const QK_REPORT_ints_t* pair_firsts;
  const QK_REPORT_ints_t* pair_seconds;
  int n_tag_lists;
  const QK_REPORT_ints_t* tag_lists;
} QK_REPORT_fault_t;

typedef struct {
  char function[QK_NAME_SIZE];
  int type; /* a QK_REPORT_record_ token, which says what `data` points at */
  const void* data;
} QK_REPORT_record_t;

typedef struct {
  int n_records;
  QK_REPORT_record_t* records;
  char function[QK_NAME_SIZE]; /* as last set */
} QK_REPORT_r_t;

/* A new, closed report. A name can be used once: QK_ERROR_name_in_use. */
QK_ERROR_code_t QK_REPORT_create(const char* name, QK_REPORT_t* report);

/* QK_REPORT_null, and no error, for an unknown name. */
QK_ERROR_code_t QK_REPORT_find(const char* name, QK_REPORT_t* report);

/* Copies the records with all their lists. Kinds and tags are not looked at. */
QK_ERROR_code_t QK_REPORT_add_records(QK_REPORT_t report, int n_records,
                                      const QK_REPORT_record_t* records);

QK_ERROR_code_t QK_REPORT_is_open(QK_REPORT_t report, QK_LOGICAL_t* is_open);
QK_ERROR_code_t QK_REPORT_set_function(QK_REPORT_t report, const char* function);
QK_ERROR_code_t QK_REPORT_close(QK_REPORT_t report);
QK_ERROR_code_t QK_REPORT_clear(QK_REPORT_t report);

/* A copy of the records, for QK_REPORT_r_f. An empty result holds nothing to free. */
QK_ERROR_code_t QK_REPORT_ask(QK_REPORT_t report, QK_REPORT_r_t* result);
QK_ERROR_code_t QK_REPORT_r_f(QK_REPORT_r_t* result);

QK_END_DECLS
