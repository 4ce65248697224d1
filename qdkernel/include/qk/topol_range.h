/* Least distances to bounded topology: bodies, shells, faces, loops, edges, fins and vertices.
 *
 * Statuses and limits are those of qk/range.h. In each end, `entity` is the one that was given and
 * `sub_entity` the edge or vertex of it that holds the place, null when that is interior; of a body
 * it may also be a face. The parameters are those of a face's surface, or of the geometry that an
 * edge or fin answers with. Topology without geometry gives QK_range_not_found. */
#pragma once

#include "qk/range.h"

QK_BEGIN_DECLS

typedef struct {
  QK_range_limits_t limits;
  QK_range_guess_t guesses[2]; /* hints, which the search does not need */
  int range_type;              /* QK_range_type_* */
  int effort;                  /* QK_range_effort_* */
} QK_TOPOL_range_o_t;

static inline QK_TOPOL_range_o_t QK_TOPOL_range_o_default(void) {
  const QK_TOPOL_range_o_t options = {QK_range_limits_default(3),
                                      {QK_range_guess_default(), QK_range_guess_default()},
                                      QK_range_type_minimum,
                                      QK_range_effort_normal};
  return options;
}

/* The nearest points of two entities. Edges that share a vertex are nearest at it. */
QK_ERROR_code_t QK_TOPOL_range(QK_TOPOL_t topol_1, QK_TOPOL_t topol_2,
                               const QK_TOPOL_range_o_t* options, int* status,
                               QK_range_2_r_t* range);

typedef struct {
  QK_range_limits_t limits;
  QK_range_guess_t guesses[2];
  int reserved_1; /* QK_CLASS_null */
  int range_type;
  int effort;
} QK_TOPOL_range_geom_o_t;

static inline QK_TOPOL_range_geom_o_t QK_TOPOL_range_geom_o_default(void) {
  const QK_TOPOL_range_geom_o_t options = {QK_range_limits_default(2),
                                           {QK_range_guess_default(), QK_range_guess_default()},
                                           QK_CLASS_null,
                                           QK_range_type_minimum,
                                           QK_range_effort_normal};
  return options;
}

/* The same for an entity and a whole point, curve or surface. */
QK_ERROR_code_t QK_TOPOL_range_geom(QK_TOPOL_t topol, QK_GEOM_t geom,
                                    const QK_TOPOL_range_geom_o_t* options, int* status,
                                    QK_range_2_r_t* range);

typedef struct {
  QK_range_limits_t limits;
  int range_type;
  int effort;
} QK_TOPOL_range_array_o_t, QK_TOPOL_range_geom_array_o_t;

static inline QK_TOPOL_range_array_o_t QK_TOPOL_range_array_o_default(void) {
  const QK_TOPOL_range_array_o_t options = {QK_range_limits_default(3), QK_range_type_minimum,
                                            QK_range_effort_normal};
  return options;
}
static inline QK_TOPOL_range_geom_array_o_t QK_TOPOL_range_geom_array_o_default(void) {
  QK_TOPOL_range_geom_array_o_t options = QK_TOPOL_range_array_o_default();
  options.limits.o_t_version = 2;
  return options;
}

/* The same between lists, neither of them empty. The first end belongs to the first list. */
QK_ERROR_code_t QK_TOPOL_range_array(int n_topols_1, const QK_TOPOL_t* topols_1, int n_topols_2,
                                     const QK_TOPOL_t* topols_2,
                                     const QK_TOPOL_range_array_o_t* options, int* status,
                                     QK_range_2_r_t* range);
QK_ERROR_code_t QK_TOPOL_range_geom_array(int n_topols, const QK_TOPOL_t* topols, int n_geoms,
                                          const QK_GEOM_t* geoms,
                                          const QK_TOPOL_range_geom_array_o_t* options, int* status,
                                          QK_range_2_r_t* range);

#define QK_range_sub_entity_boundary 24990 /* the only choice: as described above */

typedef struct {
  QK_range_limits_t limits;
  QK_range_guess_t guess; /* a hint, which the search does not need */
  int effort;
  int sub_entity;
} QK_TOPOL_range_vector_o_t;

static inline QK_TOPOL_range_vector_o_t QK_TOPOL_range_vector_o_default(void) {
  const QK_TOPOL_range_vector_o_t options = {QK_range_limits_default(3), QK_range_guess_default(),
                                             QK_range_effort_normal, QK_range_sub_entity_boundary};
  return options;
}

/* The point of an entity nearest a position. */
QK_ERROR_code_t QK_TOPOL_range_vector(QK_TOPOL_t topol, QK_VECTOR_t position,
                                      const QK_TOPOL_range_vector_o_t* options, int* status,
                                      QK_range_1_r_t* range);

typedef struct {
  QK_range_limits_t limits;
  int effort;
  int sub_entity;
} QK_TOPOL_range_array_vector_o_t;

static inline QK_TOPOL_range_array_vector_o_t QK_TOPOL_range_array_vector_o_default(void) {
  const QK_TOPOL_range_array_vector_o_t options = {
      QK_range_limits_default(3), QK_range_effort_normal, QK_range_sub_entity_boundary};
  return options;
}

/* The same over a list that is not empty. */
QK_ERROR_code_t QK_TOPOL_range_array_vector(int n_topols, const QK_TOPOL_t* topols,
                                            QK_VECTOR_t position,
                                            const QK_TOPOL_range_array_vector_o_t* options,
                                            int* status, QK_range_1_r_t* range);

QK_END_DECLS
