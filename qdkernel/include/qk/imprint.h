/* Cutting faces along curves.

   A curve becomes edges wherever it runs inside a face; where it runs along an edge that is there
   already, nothing is added. Edges are split where the curve meets them. A face that falls apart
   keeps its tag on one piece; the others share its surface and sense. Outputs may be null. */
#pragma once

#include "qk/tokens.h"
#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* Imprints a stretch of a curve that lies in the face's surface (915 if it does not). The new edges
   run with it, on a copy unless it belongs to the body. A closed curve along the border of the
   surface splits off a face without area, so that it, too, has a face on either side. A stretch
   that crosses itself is QK_ERROR_unsupported, here and in the projecting calls below. */
QK_ERROR_code_t QK_FACE_imprint_curve(QK_FACE_t face, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                      int* n_new_edges, QK_EDGE_t** new_edges, int* n_new_faces,
                                      QK_FACE_t** new_faces);

#define QK_imprint_complete_no 22780
#define QK_imprint_complete_edge 22781 /* an end just short of the boundary is taken to it */
#define QK_imprint_both_sides 23330    /* a curve may lie before or behind the face */
#define QK_imprint_track_basic 23430

typedef struct {
  int o_t_version;
  int complete;        /* QK_imprint_complete_ */
  int sides;           /* QK_imprint_both_sides */
  int tracking;        /* QK_imprint_track_basic */
  double max_distance; /* of a curve from the face, with `have_max_distance` */
  QK_LOGICAL_t have_max_distance;
  int continuity; /* QK_continuity_g1 */
} QK_FACE_imprint_cus_normal_o_t;

static inline QK_FACE_imprint_cus_normal_o_t QK_FACE_imprint_cus_normal_o_default(void) {
  const QK_FACE_imprint_cus_normal_o_t options = {
      6,   QK_imprint_complete_edge, QK_imprint_both_sides, QK_imprint_track_basic,
      0.0, QK_LOGICAL_false,         QK_continuity_g1};
  return options;
}

/* Projects stretches of curves onto faces along the surface normals, within the tolerance, and
   imprints the projections. Tracks the new edges as created, and the new faces as derived. An end
   within the tolerance of the boundary always meets it, so QK_imprint_complete_no is refused. */
QK_ERROR_code_t QK_FACE_imprint_cus_normal(int n_faces, const QK_FACE_t* faces, int n_curves,
                                           const QK_CURVE_t* curves, const QK_INTERVAL_t* intervals,
                                           double tolerance,
                                           const QK_FACE_imprint_cus_normal_o_t* options,
                                           QK_TOPOL_track_r_t* tracking);

/* The same on every face of a body. The new edges run with their curves, and come in order along
   them. */
QK_ERROR_code_t QK_BODY_imprint_curves_normal(QK_BODY_t body, int n_curves,
                                              const QK_CURVE_t* curves,
                                              const QK_INTERVAL_t* intervals, double tolerance,
                                              int* n_new_edges, QK_EDGE_t** new_edges,
                                              int* n_new_faces, QK_FACE_t** new_faces);

typedef struct {
  int o_t_version;
} QK_FACE_split_at_param_o_t;

static inline QK_FACE_split_at_param_o_t QK_FACE_split_at_param_o_default(void) {
  const QK_FACE_split_at_param_o_t options = {1};
  return options;
}

/* Cuts the face along the line on which the parameter `direction` (a QK_direction_ token) is
   `param`, modulo the period. `edges` are all the edges on that line, old ones too; a line that
   misses the face gives none. A face that wraps round its surface gains a seam and no new face. */
QK_ERROR_code_t QK_FACE_split_at_param(QK_FACE_t face, double param, int direction,
                                       const QK_FACE_split_at_param_o_t* options, int* n_edges,
                                       QK_EDGE_t** edges, int* n_new_faces, QK_FACE_t** new_faces);

QK_END_DECLS
