/* Closing a hole in a sheet. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

#define QK_fill_hole_trim_sheet 22100 /* with the part of a given sheet that spans the hole */
#define QK_fill_hole_make_patch 22102 /* with a face on a surface fitted to its edges */

#define QK_fill_hole_ok 22080
#define QK_fill_hole_no_patch 22091
#define QK_fill_hole_faulty_patch 22092 /* or it clashes with other faces */

/* The library changes no field from its default but `method`, `sheet` and `update`. The reserved
   ones change nothing. */
typedef struct {
  int o_t_version;
  int method;          /* QK_fill_hole_trim_sheet or QK_fill_hole_make_patch */
  QK_BODY_t sheet;     /* for QK_fill_hole_trim_sheet: reaches or overruns the hole's edges */
  int face_face;       /* QK_check_face_face_ */
  QK_LOGICAL_t attach; /* true */
  int reserved_1;      /* 22370 */
  int continuity;      /* QK_continuity_g1 */
  int reserved_2[2];   /* 25540, 25540 */
  int update;          /* QK_update_fill_hole */
  int reserved_3[6];   /* 22740, 24510, 24980, 24910, 24961, 26580 */
} QK_BODY_fill_hole_o_t;

static inline QK_BODY_fill_hole_o_t QK_BODY_fill_hole_o_default(void) {
  const QK_BODY_fill_hole_o_t options = {15,
                                         QK_fill_hole_trim_sheet,
                                         QK_ENTITY_null,
                                         QK_check_face_face_yes,
                                         QK_LOGICAL_true,
                                         22370,
                                         QK_continuity_g1,
                                         {25540, 25540},
                                         QK_update_fill_hole,
                                         {22740, 24510, 24980, 24910, 24961, 26580}};
  return options;
}

/* Closes the hole that laminar edges of the body bound, in any order, with faces that meet them
   within the tolerance. The edges keep their tags. A given sheet is used up. Closing the last hole
   makes the body solid. `faces` are the new ones, which are also tracked as created. A failure
   gives both the code 999 and a status that says why. */
QK_ERROR_code_t QK_BODY_fill_hole(QK_BODY_t body, int n_edges, const QK_EDGE_t* edges,
                                  double tolerance, const QK_BODY_fill_hole_o_t* options,
                                  QK_TOPOL_track_r_t* tracking, int* status, int* n_faces,
                                  QK_FACE_t** faces);

QK_END_DECLS
