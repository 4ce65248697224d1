/* Inquiries about faces, loops and fins that look at topology and geometry together.
 * They answer on faulty faces too; a face without a surface gives QK_ERROR_missing_geometry. */
#pragma once

#include "qk/intersect.h"
#include "qk/trim_data.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* The places to classify: pairs of surface parameters, then positions. */
typedef struct {
  int o_t_version;
  int n_uvs;
  const QK_UV_t* uvs;
  int n_vectors;
  const QK_VECTOR_t* vectors;
  int reserved_1;
  const void* reserved_2;
  /* The positions are taken to lie on the surface. Otherwise one that is off it is outside. */
  QK_LOGICAL_t is_on_surf;
} QK_FACE_contains_vectors_o_t;

static inline QK_FACE_contains_vectors_o_t QK_FACE_contains_vectors_o_default(void) {
  QK_FACE_contains_vectors_o_t options = {2, 0, NULL, 0, NULL, 0, NULL, QK_LOGICAL_false};
  return options;
}

/* Fills the caller's array with one tag a place: the vertex or edge that it is within the precision
 * of, the face when it is strictly inside, and null outside. Inside is left of the fins. */
QK_ERROR_code_t QK_FACE_contains_vectors(QK_FACE_t face,
                                         const QK_FACE_contains_vectors_o_t* options,
                                         QK_TOPOL_t* topols);

typedef struct {
  int o_t_version;
} QK_FACE_find_interior_vec_o_t;

static inline QK_FACE_find_interior_vec_o_t QK_FACE_find_interior_vec_o_default(void) {
  QK_FACE_find_interior_vec_o_t options = {1};
  return options;
}

/* A place well inside the face. QK_ERROR_nothing_found when the face has no area. */
QK_ERROR_code_t QK_FACE_find_interior_vec(QK_FACE_t face,
                                          const QK_FACE_find_interior_vec_o_t* options,
                                          QK_VECTOR_t* position, QK_UV_t* uv);

typedef struct {
  int o_t_version;
} QK_FACE_find_outer_loop_o_t;

static inline QK_FACE_find_outer_loop_o_t QK_FACE_find_outer_loop_o_default(void) {
  QK_FACE_find_outer_loop_o_t options = {1};
  return options;
}

/* The largest loop of type outer, or else the one of type outer_pole; null when there is none. */
QK_ERROR_code_t QK_FACE_find_outer_loop(QK_FACE_t face, const QK_FACE_find_outer_loop_o_t* options,
                                        QK_LOOP_t* loop);

/* The tight box of the face's parameters. Across a seam it is unbroken and sticks out above the
 * base period; a face that wraps round gives one period. */
QK_ERROR_code_t QK_FACE_find_uvbox(QK_FACE_t face, QK_UVBOX_t* uvbox);

/* Whether the face is a rectangle of its surface's parameters. `uvbox` is written if so. */
QK_ERROR_code_t QK_FACE_is_uvbox(QK_FACE_t face, QK_LOGICAL_t* is_uvbox, QK_UVBOX_t* uvbox);

/* QK_periodic_yes for each direction in which the face goes right round a periodic surface. */
QK_ERROR_code_t QK_FACE_is_periodic(QK_FACE_t face, int* u_periodic, int* v_periodic);

#define QK_FACE_coincident_same 21880
#define QK_FACE_coincident_opposed 21881
#define QK_FACE_coincident_no 21882

typedef struct {
  int o_t_version;
  int reserved_1;
} QK_FACE_is_coincident_o_t;

static inline QK_FACE_is_coincident_o_t QK_FACE_is_coincident_o_default(void) {
  QK_FACE_is_coincident_o_t options = {2, 0};
  return options;
}

/* Whether each of two faces, of any bodies, lies within the tolerance of the other. If not, `point`
 * is a place on one that is too far from the other. */
QK_ERROR_code_t QK_FACE_is_coincident(QK_FACE_t face_1, QK_FACE_t face_2, double tolerance,
                                      const QK_FACE_is_coincident_o_t* options, int* result,
                                      QK_VECTOR_t* point);

/* Where a stretch of a curve meets the face, in the curve's order. `topols` has the face, edge or
 * vertex met and `types` a QK_intersection_ token. A curve that lies in the surface meets the face
 * where it crosses the boundary. */
QK_ERROR_code_t QK_FACE_intersect_curve(QK_FACE_t face, QK_CURVE_t curve, QK_INTERVAL_t interval,
                                        int* n_vectors, QK_VECTOR_t** vectors, QK_UV_t** uvs,
                                        double** ts, QK_TOPOL_t** topols, int** types);

/* Where two faces meet: isolated points, then new orphan curves, each with the interval that lies
 * in both faces and a QK_intersection_ token. Of the options only the box counts. */
QK_ERROR_code_t QK_FACE_intersect_face(QK_FACE_t face_1, QK_FACE_t face_2,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_vectors,
                                       QK_VECTOR_t** vectors, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types);

/* Likewise for a face and a whole surface. */
QK_ERROR_code_t QK_FACE_intersect_surf(QK_FACE_t face, QK_SURF_t surf,
                                       const QK_SURF_intersect_surf_o_t* options, int* n_vectors,
                                       QK_VECTOR_t** vectors, int* n_curves, QK_CURVE_t** curves,
                                       QK_INTERVAL_t** intervals, int** types);

#define QK_trim_surf_own 18370 /* the surface keeps its class */
/* These two act alike: loops are neither cut at seams nor confined to the base period. */
#define QK_trim_confine_no 13905
#define QK_trim_confine_loose 13907

typedef struct {
  int o_t_version;
  int trim_surf;
  QK_LOGICAL_t reserved_1, reserved_2;
  double surf_tolerance;
  QK_LOGICAL_t reserved_3;
  int confine;
  double curve_tolerance; /* how far a trimming curve may be from its edge */
  int reserved_4;         /* 13910 */
  QK_LOGICAL_t reserved_5, reserved_6;
} QK_FACE_output_surf_trimmed_o_t;

static inline QK_FACE_output_surf_trimmed_o_t QK_FACE_output_surf_trimmed_o_default(void) {
  QK_FACE_output_surf_trimmed_o_t options = {
      1, QK_trim_surf_own, 0, 0, 1e-5, 1, QK_trim_confine_loose, 1e-4, 13910, 0, 1};
  return options;
}

/* The face as a new orphan surface and new SP-curves on it, loop by loop, oriented for the surface
 * and not for the face; no curves mean the whole surface. `sense` is the face's. The three further
 * arrays, each of which may be null, have an entry for every trimming curve: the model's curve that
 * it follows, the interval of that, and its fin. A fin through a pole gives several curves. */
QK_ERROR_code_t QK_FACE_output_surf_trimmed(QK_FACE_t face,
                                            const QK_FACE_output_surf_trimmed_o_t* options,
                                            QK_SURF_t* surf, QK_LOGICAL_t* sense,
                                            QK_SURF_trim_data_t* trim_data, QK_CURVE_t** curves,
                                            QK_INTERVAL_t** intervals, QK_TOPOL_t** topols);

/* A QK_LOOP_type_ token. The loop is judged by its own winding and the face's sense, so a faulty
 * face may have several outer loops, or none. */
QK_ERROR_code_t QK_LOOP_ask_type(QK_LOOP_t loop, int* type);

/* The surface parameters at parameter `t` of the fin's geometry. They are continuous along the fin;
 * with an estimate they are moved by whole periods to lie nearest it. QK_ERROR_bad_parameter when
 * `t` is outside the fin's interval. */
QK_ERROR_code_t QK_FIN_find_surf_parameters(QK_FIN_t fin, double t, QK_LOGICAL_t have_estimate,
                                            QK_UV_t estimate, QK_UV_t* uv);

/* The tight box of those parameters. */
QK_ERROR_code_t QK_FIN_find_uvbox(QK_FIN_t fin, QK_UVBOX_t* uvbox);

QK_END_DECLS
