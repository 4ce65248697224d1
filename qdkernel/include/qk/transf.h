/* Transforms, and the arithmetic of vectors at the kernel's resolutions. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* Three rows (M, t) and the row (0, 0, 0, 1 / s): a point p maps to s (M p + t). */
typedef struct {
  double matrix[4][4];
} QK_TRANSF_sf_t;

/* M must be a rotation, to rounding, and s positive. A reflection is QK_ERROR_unsupported. */
QK_ERROR_code_t QK_TRANSF_create(const QK_TRANSF_sf_t* form, QK_TRANSF_t* transf);
QK_ERROR_code_t QK_TRANSF_ask(QK_TRANSF_t transf, QK_TRANSF_sf_t* form);

/* The right-handed rotation about the line through `position` along `axis`. */
QK_ERROR_code_t QK_TRANSF_create_rotation(QK_VECTOR_t position, QK_VECTOR_t axis, double angle,
                                          QK_TRANSF_t* transf);

#define QK_GEOM_transform_reserved_default 23821

typedef struct {
  int o_t_version;
  double tolerance; /* never needed: every class transforms exactly */
  int reserved_1;
  QK_LOGICAL_t copy; /* false transforms in place */
} QK_GEOM_transform_2_o_t;

static inline QK_GEOM_transform_2_o_t QK_GEOM_transform_2_o_default(void) {
  const QK_GEOM_transform_2_o_t options = {1, QK_LINEAR_RESOLUTION,
                                           QK_GEOM_transform_reserved_default, QK_LOGICAL_true};
  return options;
}

/* Transforms each geometry into the caller's array of as many tags: new orphans, or the same tags
   in place. Either way the result rests on new dependents, and the old ones do not move. */
QK_ERROR_code_t QK_GEOM_transform_2(int n_geoms, const QK_GEOM_t* geoms, QK_TRANSF_t transf,
                                    const QK_GEOM_transform_2_o_t* options, QK_GEOM_t* results);

/* Transforms one geometry in place, in the older interface, which passes everything by pointer. */
void APPTRA(const QK_GEOM_t* geom, const QK_TRANSF_t* transf, QK_ERROR_code_t* failure);

/* Transforms a position. */
QK_ERROR_code_t QK_VECTOR_transform(QK_VECTOR_t vector, QK_TRANSF_t transf, QK_VECTOR_t* result);

/* A vector too short to have a direction is QK_ERROR_bad_direction, here and below. */
QK_ERROR_code_t QK_VECTOR_normalise(QK_VECTOR_t vector, QK_VECTOR_t* unit);

/* Whether the two are parallel or opposed within the angular resolution. */
QK_ERROR_code_t QK_VECTOR_is_parallel(QK_VECTOR_t a, QK_VECTOR_t b, QK_LOGICAL_t* parallel);

QK_END_DECLS
