/* Recognising constant-radius rolling-ball blends by their shape, whatever their surfaces' class.
 *
 * A face is a blend if, within the tolerance, a ball of one radius touches it along arcs that run
 * from one tangent neighbour to another: its under-faces. A patch of that ball at rest between
 * three or more blends is one too. Holes, bosses and their halves are not. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

typedef struct {
  QK_FACE_t* faces;
  int n_faces;
} QK_FACE_list_t;

#define QK_blends_faces 22240        /* one list: those of the given faces that are blends */
#define QK_blends_chains 22241       /* the chains that those faces form */
#define QK_blends_whole_chains 22243 /* the same, followed beyond the given faces */
#define QK_blends_dependent 22244    /* one list: the blends that rest on the given faces */

#define QK_blends_recognise_default 25270
#define QK_blends_recognise_first 25271 /* both act alike */

/* The reserved fields have no effect. */
typedef struct {
  int o_t_version;               /* 6 */
  int reserved_1;                /* 22220 */
  double reserved_2[2];          /* 0.0 */
  int convexity;                 /* QK_convexity_: the kind wanted, or _unknown for both */
  QK_LOGICAL_t reserved_3;       /* false */
  double tolerance;              /* of distance */
  QK_LOGICAL_t want_radii;       /* the library's per-blend values */
  QK_LOGICAL_t want_convexities; /* the library's per-blend ints */
  int reserved_4;                /* 24160 */
  QK_LOGICAL_t reserved_5;       /* false */
  double reserved_6;             /* 0.0 */
  int update;                    /* QK_update_default */
  int recognition;               /* QK_blends_recognise_; the library's option token */
  int reserved_7;                /* 25471 */
  int reserved_8;                /* 25481 */
} QK_FACE_identify_blends_o_t;

static inline QK_FACE_identify_blends_o_t QK_FACE_identify_blends_o_default(void) {
  const QK_FACE_identify_blends_o_t options = {
      6, 22220, {0.0, 0.0},        QK_convexity_unknown,        0,     1e-5, 0, 0, 24160,
      0, 0.0,   QK_update_default, QK_blends_recognise_default, 25471, 25481};
  return options;
}

typedef struct {
  int n_blends;
  QK_FACE_list_t* blends;
  double* radii;    /* on request, one for each list: that of its first face */
  int* convexities; /* likewise: QK_convexity_convex or _concave */
} QK_FACE_identify_blends_r_t;

/* `mode` is a QK_blends_ token. A chain is a set of blends of one radius and convexity, each
 * running smoothly on into the next. Finding none is no error. */
QK_ERROR_code_t QK_FACE_identify_blends(int n_faces, const QK_FACE_t faces[], int mode,
                                        const QK_FACE_identify_blends_o_t* options,
                                        QK_FACE_identify_blends_r_t* result);
QK_ERROR_code_t QK_FACE_identify_blends_r_f(QK_FACE_identify_blends_r_t* result);

typedef struct {
  int o_t_version; /* 2 */
  double tolerance;
  int update; /* QK_update_default */
} QK_FACE_find_blend_unders_o_t;

static inline QK_FACE_find_blend_unders_o_t QK_FACE_find_blend_unders_o_default(void) {
  const QK_FACE_find_blend_unders_o_t options = {2, 1e-5, QK_update_default};
  return options;
}

typedef struct {
  int n_groups;
  QK_FACE_list_t* groups;
} QK_FACE_find_blend_unders_r_t;

/* The faces on which the ball of a blend rolls: a group for each of its two sides, or for a corner
 * patch a group for each face that the ball touches. QK_ERROR_unsuitable_entity for a face that is
 * no blend. */
QK_ERROR_code_t QK_FACE_find_blend_unders(QK_FACE_t face,
                                          const QK_FACE_find_blend_unders_o_t* options,
                                          QK_FACE_find_blend_unders_r_t* result);
QK_ERROR_code_t QK_FACE_find_blend_unders_r_f(QK_FACE_find_blend_unders_r_t* result);

QK_END_DECLS
