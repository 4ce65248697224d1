/* Measures of topology: boxes, mass properties, containment and clashes. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* A box that encloses the entity, the precisions of its edges and vertices included. An edge
 * without a curve answers from its vertices. QK_ERROR_missing_geometry when there is nothing to
 * enclose. */
QK_ERROR_code_t QK_TOPOL_find_box(QK_TOPOL_t topol, QK_BOX_t* box);

#define QK_nabox_quality_any 26470 /* acts as the next */
#define QK_nabox_quality_tight 26471

typedef struct {
  int o_t_version;
  QK_LOGICAL_t reserved_1;
  QK_FRAME_t reserved_2; /* the library passes the world's frame */
  int quality;
} QK_TOPOL_find_nabox_o_t;

static inline QK_TOPOL_find_nabox_o_t QK_TOPOL_find_nabox_o_default(void) {
  QK_TOPOL_find_nabox_o_t options = {
      3, QK_LOGICAL_false, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, QK_nabox_quality_any};
  return options;
}

/* A box in the coordinates of a frame of its own. */
typedef struct {
  QK_FRAME_t frame;
  QK_BOX_t box;
} QK_NABOX_t;

/* A tight box round the entities, turned to suit them. Its extents fall from x to z, and leave
 * precisions out. `transforms` must be null. */
QK_ERROR_code_t QK_TOPOL_find_nabox(int n_topols, const QK_TOPOL_t* topols,
                                    const QK_TRANSF_t* transforms,
                                    const QK_TOPOL_find_nabox_o_t* options, QK_NABOX_t* nabox);

#define QK_categorise_related 25881 /* edges and vertices are judged by the faces round them */

typedef struct {
  int o_t_version;
  int scope;
} QK_TOPOL_categorise_geom_o_t;

static inline QK_TOPOL_categorise_geom_o_t QK_TOPOL_categorise_geom_o_default(void) {
  QK_TOPOL_categorise_geom_o_t options = {1, QK_categorise_related};
  return options;
}

/* Whether an entity rests on ordinary geometry, on meshes and polylines, or on both, as
 * QK_geom_category_ tokens. `category` goes by the faces in or round the entity, or by the curves
 * of wire edges; `own_category` by the geometry attached to the entity and its parts. The arrays
 * list those faces and wire edges, each with its category. Any output may be null. */
QK_ERROR_code_t QK_TOPOL_categorise_geom(QK_TOPOL_t topol,
                                         const QK_TOPOL_categorise_geom_o_t* options, int* category,
                                         int* own_category, int* n_topols, QK_TOPOL_t** topols,
                                         int** categories);

/* How much to work out; each level includes those before it. */
#define QK_mass_amount 14002
#define QK_mass_centroid 14003
#define QK_mass_inertia 14004
#define QK_mass_periphery_no 14005
#define QK_mass_periphery_yes 14006
#define QK_mass_error_bounds_no 14007

typedef struct {
  int o_t_version;
  int mass;
  int periphery;
  int error_bounds;
  QK_LOGICAL_t reserved_1, reserved_2;
  double reserved_3;
  int reserved_4, reserved_5; /* 25083 */
  int reserved_6, reserved_7;
  int reserved_8; /* 26570 */
} QK_TOPOL_eval_mass_props_o_t;

static inline QK_TOPOL_eval_mass_props_o_t QK_TOPOL_eval_mass_props_o_default(void) {
  QK_TOPOL_eval_mass_props_o_t options = {5,
                                          QK_mass_inertia,
                                          QK_mass_periphery_yes,
                                          QK_mass_error_bounds_no,
                                          0,
                                          0,
                                          0.0,
                                          25083,
                                          25083,
                                          0,
                                          0,
                                          26570};
  return options;
}

/* The sums over entities of one dimension: solids, or sheets and faces, or wires and edges.
 * `amount` is their volume, area or length; it is negative for a solid that is inside out and for a
 * face whose loops run the wrong way. `mass` is the same, at unit density. `inertia` is the 3 x 3
 * tensor about the centroid, by rows. `periphery` is the area round solids and the length round
 * sheets and faces. `accuracy` is a quality from 0 to 1; this kernel always gives its best. Any
 * output may be null. */
QK_ERROR_code_t QK_TOPOL_eval_mass_props(int n_topols, const QK_TOPOL_t* topols, double accuracy,
                                         const QK_TOPOL_eval_mass_props_o_t* options,
                                         double* amount, double* mass, QK_VECTOR_t* centroid,
                                         double inertia[9], double* periphery);

/* Where a position lies against the material of a body, as a QK_containment_ token. `topol`, which
 * may be null, is the face, edge or vertex that the position is on, or else the region it is in. */
QK_ERROR_code_t QK_BODY_contains_vector(QK_BODY_t body, QK_VECTOR_t position, int* containment,
                                        QK_TOPOL_t* topol);

typedef struct {
  int o_t_version;
  int reserved_1;
  const void *reserved_2, *reserved_3;
  QK_LOGICAL_t find_all; /* every clashing pair, not only the first */
  QK_LOGICAL_t classify; /* otherwise every type is QK_clash_unclassified */
} QK_TOPOL_clash_o_t;

static inline QK_TOPOL_clash_o_t QK_TOPOL_clash_o_default(void) {
  QK_TOPOL_clash_o_t options = {2, 0, NULL, NULL, QK_LOGICAL_true, QK_LOGICAL_true};
  return options;
}

typedef struct {
  QK_BODY_t target;
  int target_index;
  QK_BODY_t tool;
  int tool_index;
  int type; /* a QK_clash_ token */
} QK_TOPOL_clash_t;

/* How each target body lies against each tool body; pairs that are apart are not listed. A closed
 * sheet has an inside just as a solid has. The lists of transforms must be null. */
QK_ERROR_code_t QK_TOPOL_clash(int n_targets, const QK_BODY_t* targets,
                               const QK_TRANSF_t* target_transforms, int n_tools,
                               const QK_BODY_t* tools, const QK_TRANSF_t* tool_transforms,
                               const QK_TOPOL_clash_o_t* options, int* n_clashes,
                               QK_TOPOL_clash_t** clashes);

QK_END_DECLS
