/* Least distances between points, curves and surfaces, and coincidence.
 *
 * Answers are global, count ends and sides, honour trimming, and hold for faulty geometry too; a
 * tie gives any of its points. Each call gives a QK_range_* status. The range record is filled
 * unless that is QK_range_above_upper. */
#pragma once

#include "qk/classes.h"
#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* The nearest place on one entity. */
typedef struct {
  QK_ENTITY_t entity;
  QK_ENTITY_t sub_entity; /* of topology, the face, edge or vertex that holds the place */
  QK_VECTOR_t position;
  double parameters[2]; /* t, or u and v */
  QK_LOGICAL_t reserved_1;
} QK_range_end_t;

/* From a position. */
typedef struct {
  double distance;
  QK_range_end_t end;
} QK_range_1_r_t;

/* Between two entities, in the order of the arguments. */
typedef struct {
  double distance;
  QK_range_end_t ends[2];
} QK_range_2_r_t;

/* The head of every record of range options. */
typedef struct {
  int o_t_version;
  QK_LOGICAL_t have_accuracy;
  double accuracy; /* cuts nothing off; answers are always as good as rounding allows */
  QK_LOGICAL_t have_upper;
  double upper; /* a greater distance is QK_range_above_upper */
  QK_LOGICAL_t have_lower;
  double lower; /* a distance no greater is QK_range_below_lower */
} QK_range_limits_t;

static inline QK_range_limits_t QK_range_limits_default(int o_t_version) {
  const QK_range_limits_t limits = {o_t_version, QK_LOGICAL_false, 0.0, QK_LOGICAL_false,
                                    0.0,         QK_LOGICAL_false, 0.0};
  return limits;
}

typedef struct {
  int form; /* QK_range_guess_* */
  double parameters[2];
  QK_VECTOR_t reserved_1;
} QK_range_guess_t;

static inline QK_range_guess_t QK_range_guess_default(void) {
  const QK_range_guess_t guess = {QK_range_guess_none, {0.0, 0.0}, {0.0, 0.0, 0.0}};
  return guess;
}

/* The part of a curve or surface to search. */
typedef struct {
  QK_LOGICAL_t have_bound;
  QK_CLASS_t bound_class; /* QK_CLASS_interval or QK_CLASS_uvbox; QK_CLASS_null without a bound */
  union {
    QK_UVBOX_t uvbox;
    QK_INTERVAL_t interval;
  } bound;
} QK_range_bound_t;

static inline QK_range_bound_t QK_range_bound_default(void) {
  const QK_range_bound_t bound = {QK_LOGICAL_false, QK_CLASS_null, {{0.0, 0.0, 0.0, 0.0}}};
  return bound;
}

typedef struct {
  QK_range_limits_t limits;
  QK_range_guess_t guesses[2]; /* hints, which the search does not need */
  int range_type;              /* QK_range_type_* */
  QK_range_bound_t bounds[2];
  int effort; /* QK_range_effort_* */
} QK_GEOM_range_o_t;

static inline QK_GEOM_range_o_t QK_GEOM_range_o_default(void) {
  const QK_GEOM_range_o_t options = {QK_range_limits_default(3),
                                     {QK_range_guess_default(), QK_range_guess_default()},
                                     QK_range_type_minimum,
                                     {QK_range_bound_default(), QK_range_bound_default()},
                                     QK_range_effort_normal};
  return options;
}

/* The nearest points of two geometries. Two surfaces are QK_ERROR_unsupported. */
QK_ERROR_code_t QK_GEOM_range(QK_GEOM_t geom_1, QK_GEOM_t geom_2, const QK_GEOM_range_o_t* options,
                              int* status, QK_range_2_r_t* range);

typedef struct {
  QK_range_limits_t limits;
  QK_range_guess_t guess;
  int effort;
} QK_GEOM_range_vector_o_t;

static inline QK_GEOM_range_vector_o_t QK_GEOM_range_vector_o_default(void) {
  const QK_GEOM_range_vector_o_t options = {QK_range_limits_default(2), QK_range_guess_default(),
                                            QK_range_effort_normal};
  return options;
}

/* The point of the geometry nearest a position, with parameters in the base range. With a guess it
   is the local answer near that, on the same side of a seam or pole, in the guess's period. */
QK_ERROR_code_t QK_GEOM_range_vector(QK_GEOM_t geom, QK_VECTOR_t position,
                                     const QK_GEOM_range_vector_o_t* options, int* status,
                                     QK_range_1_r_t* range);

typedef struct {
  QK_range_limits_t limits;
  const QK_range_guess_t* guesses; /* one for each position, or null */
  int effort;
} QK_GEOM_range_vector_many_o_t;

static inline QK_GEOM_range_vector_many_o_t QK_GEOM_range_vector_many_o_default(void) {
  const QK_GEOM_range_vector_many_o_t options = {QK_range_limits_default(1), NULL,
                                                 QK_range_effort_normal};
  return options;
}

/* QK_GEOM_range_vector for each position, into the caller's two arrays. */
QK_ERROR_code_t QK_GEOM_range_vector_many(QK_GEOM_t geom, int n_positions,
                                          const QK_VECTOR_t* positions,
                                          const QK_GEOM_range_vector_many_o_t* options,
                                          int* statuses, QK_range_1_r_t* ranges);

typedef struct {
  QK_range_limits_t limits;
  int effort;
} QK_GEOM_range_array_vector_o_t, QK_GEOM_range_local_vector_o_t;

static inline QK_GEOM_range_array_vector_o_t QK_GEOM_range_array_vector_o_default(void) {
  const QK_GEOM_range_array_vector_o_t options = {QK_range_limits_default(2),
                                                  QK_range_effort_normal};
  return options;
}
static inline QK_GEOM_range_local_vector_o_t QK_GEOM_range_local_vector_o_default(void) {
  return QK_GEOM_range_array_vector_o_default();
}

/* The nearest point of at least one geometry; the record says which. */
QK_ERROR_code_t QK_GEOM_range_array_vector(int n_geoms, const QK_GEOM_t* geoms,
                                           QK_VECTOR_t position,
                                           const QK_GEOM_range_array_vector_o_t* options,
                                           int* status, QK_range_1_r_t* range);

/* Every local minimum of the distance that lies between the limits, nearest first. The end of a
   curve counts where the distance grows away from it. */
QK_ERROR_code_t QK_GEOM_range_local_vector(QK_GEOM_t geom, QK_VECTOR_t position,
                                           const QK_GEOM_range_local_vector_o_t* options,
                                           int* n_ranges, QK_range_1_r_t** ranges);

/* Whether, of two points, two curves or two surfaces, either lies wholly on the other within the
   linear resolution, whatever their classes, extents and parameterisations. */
QK_ERROR_code_t QK_GEOM_is_coincident(QK_GEOM_t geom_1, QK_GEOM_t geom_2, QK_LOGICAL_t* coincident);

QK_END_DECLS
