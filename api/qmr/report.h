/* What operations tell beyond their results: the library's kernel report, and tracking. */
#pragma once

#include "qk/track.h"
#include "qmr/types.h"

QK_BEGIN_DECLS

/* The handle of the kernel report "NRV/QMRREPORT", which is created on first use. Read it with
 * QK_REPORT_ask after an operation. */
QMR_ERROR_code_t QMR_REPORT_identify(int* report);

/* The types of the report's track records. */
#define QMR_track_deleted 60001 /* originals only */
#define QMR_track_merged 60002  /* several originals, of which the product survives */
#define QMR_track_created 60003 /* products only */
#define QMR_track_split 60004   /* one original and its pieces, or what replaces it */
#define QMR_track_derived 60005 /* any other change of many to many */
#define QMR_track_transferred 60006
#define QMR_track_new_geometry 60007 /* a face whose surface was replaced */
#define QMR_track_replaced 60008     /* a body and its cleaned copy, or a face and its successors */

/* The kind of the tag-list record of output preprocessing. Its three lists are the edges whose
 * nominal curve was not rebuilt, whose curve could not be fitted, and whose curve could not be
 * converted. */
#define QMR_report_preprocess_failures 70001

/* The kinds of the general records. */
#define QMR_report_no_faults 80001 /* cleaning left none */
/* The faults that cleaning left. One int list has the QMR_inspect_state_t of each. Each has a tag
 * list of its entities, and a real list with the position and parameter box of each entity. */
#define QMR_report_faults 80002
#define QMR_report_version_matched 80004 /* ints: the version requested, the release used */
#define QMR_report_version_adjusted                             \
  80005 /* ints: the kernel version asked for, the one in force \
         */
/* The call's work would have left a body with a kernel-check fault that it did not have, and was
 * undone: the records of that work are gone. ints: the code that the call returned. */
#define QMR_report_work_undone 80006
#define QMR_report_unset 80010

/* Releases the four arrays of a tracking result that an operation returned, and leaves it empty.
 * The arrays inside its records stay the caller's; QK_TOPOL_track_r_f releases those as well. */
QMR_ERROR_code_t QMR_ENTITY_track_r_f(QK_TOPOL_track_r_t* tracking);

QK_END_DECLS
