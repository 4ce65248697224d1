/* Repairs of faces whose surfaces are at fault. */
#pragma once

#include "qk/track.h"
#include "qk/types.h"

QK_BEGIN_DECLS

typedef struct {
  int o_t_version;
  QK_LOGICAL_t split_at_creases;
  QK_LOGICAL_t remove_self_intersections; /* and degeneracies */
} QK_FACE_repair_o_t;

static inline QK_FACE_repair_o_t QK_FACE_repair_o_default(void) {
  const QK_FACE_repair_o_t options = {1, QK_LOGICAL_true, QK_LOGICAL_true};
  return options;
}

/* Splits the face along the tangent breaks of its surface, and gives each piece a part of the
   surface that is smooth and free of self-intersections. Every resulting face, the given one
   included, is a product in the tracking. Refuses (999) a fault that it was asked to remove and
   cannot. */
QK_ERROR_code_t QK_FACE_repair(QK_FACE_t face, const QK_FACE_repair_o_t* options,
                               QK_TOPOL_track_r_t* tracking);

typedef struct {
  int o_t_version;
  QK_LOGICAL_t have_tolerance;
  double tolerance; /* how far the mesh may move; without it, as far as the defect needs */
} QK_FACE_fix_mesh_defects_o_t;

static inline QK_FACE_fix_mesh_defects_o_t QK_FACE_fix_mesh_defects_o_default(void) {
  const QK_FACE_fix_mesh_defects_o_t options = {2, QK_LOGICAL_false, 0.0};
  return options;
}

typedef struct {
  int n_faces;
  QK_FACE_t* faces; /* those that were given a new mesh */
} QK_FACE_fix_mesh_defects_r_t;

/* Rids the meshes of the faces of facets that have no area or lie folded onto a neighbour. Other
   faces are passed over. Tracks each new mesh as derived from the old. Refuses (999) a defect that
   it cannot remove. */
QK_ERROR_code_t QK_FACE_fix_mesh_defects(int n_faces, const QK_FACE_t* faces,
                                         const QK_FACE_fix_mesh_defects_o_t* options,
                                         QK_ENTITY_track_r_t* tracking,
                                         QK_FACE_fix_mesh_defects_r_t* result);
/* Frees the array and leaves the record empty. */
QK_ERROR_code_t QK_FACE_fix_mesh_defects_r_f(QK_FACE_fix_mesh_defects_r_t* result);

QK_END_DECLS
