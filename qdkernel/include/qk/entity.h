/* What can be done with an entity of any class. */
#pragma once

#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* False, and no error, for a null, deleted or rolled-back tag. */
QK_ERROR_code_t QK_ENTITY_is(QK_ENTITY_t entity, QK_LOGICAL_t* is_entity);

/* These need a live entity. Geometry is curves, surfaces and points. */
QK_ERROR_code_t QK_ENTITY_ask_class(QK_ENTITY_t entity, QK_CLASS_t* entity_class);
QK_ERROR_code_t QK_ENTITY_is_topol(QK_ENTITY_t entity, QK_LOGICAL_t* is_topol);
QK_ERROR_code_t QK_ENTITY_is_geom(QK_ENTITY_t entity, QK_LOGICAL_t* is_geom);
QK_ERROR_code_t QK_ENTITY_is_curve(QK_ENTITY_t entity, QK_LOGICAL_t* is_curve);
QK_ERROR_code_t QK_ENTITY_is_surf(QK_ENTITY_t entity, QK_LOGICAL_t* is_surf);

/* Null for an attribute definition, which belongs to the session. */
QK_ERROR_code_t QK_ENTITY_ask_partition(QK_ENTITY_t entity, QK_PARTITION_t* partition);

/* A positive number, unique in the entity's body and kept by copying and transmitting the body.
   0 for a body itself and for an entity outside any. */
QK_ERROR_code_t QK_ENTITY_ask_identifier(QK_ENTITY_t entity, int* identifier);

/* Copies a body, an edge, geometry or a transform, with its attributes, into the current partition.
   - A body, valid or not, takes all its geometry and groups along and keeps its identifiers.
   - An edge becomes a free-standing one, with its own vertices and curve.
   - Geometry becomes an orphan on copies of its dependents, except that an SP-curve or an
     intersection curve goes on sharing its surfaces. */
QK_ERROR_code_t QK_ENTITY_copy(QK_ENTITY_t entity, QK_ENTITY_t* copy);

/* Deletes bodies, free-standing edges, geometry, transforms, attributes and groups: all, or none.
   - A body takes all that it holds, except geometry that geometry outside it is made from, which
     becomes an orphan.
   - Geometry that topology or other geometry uses is QK_ERROR_still_in_use. Otherwise it takes
     along the curves that it is made from and nothing else uses, construction geometry excepted,
     but never a surface. */
QK_ERROR_code_t QK_ENTITY_delete(int n_entities, const QK_ENTITY_t* entities);

/* Deletes unused geometry alone; what it is made from stays. */
QK_ERROR_code_t QK_GEOM_delete_single(QK_GEOM_t geom);

#define QK_GEOM_copy_yes 24770
#define QK_GEOM_copy_no 24771

typedef struct {
  int o_t_version;
  QK_PARTITION_t destination; /* null: the current partition */
  int copy_attribs;           /* QK_GEOM_copy_yes or _no */
  int copy_surfaces;          /* whether SP-curves and intersection curves get their own */
} QK_GEOM_copy_o_t;

static inline QK_GEOM_copy_o_t QK_GEOM_copy_o_default(void) {
  QK_GEOM_copy_o_t options = {1, 0, QK_GEOM_copy_yes, QK_GEOM_copy_no};
  return options;
}

/* Copies geometry to orphans. There is one QK_track_derived record for each geometry given, in
   order, whose only product is the copy. */
QK_ERROR_code_t QK_GEOM_copy(int n_geoms, const QK_GEOM_t* geoms, const QK_GEOM_copy_o_t* options,
                             QK_ENTITY_track_r_t* tracking);

QK_END_DECLS
