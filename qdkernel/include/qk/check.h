/* The checker: what is wrong with a body, a face, an edge or a pair of faces.
 *
 * A check runs in stages, each of which can be switched off, and lists its faults stage by stage.
 * Every stage works alone and on invalid topology. Defects are faults, not errors: the call
 * succeeds. On an unchanged model the same faults come in the same order. The tokens of the stages
 * and the states are in tokens.h. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* One fault. What the entities and the position are depends on the state. */
typedef struct {
  int state;
  QK_ENTITY_t entity_1, entity_2;
  QK_VECTOR_t position;
} QK_check_fault_t;

/* Two options that every check takes; the checker has one way only, whatever they hold. */
#define QK_check_nominal_yes 23651 /* nominal curves are checked with their edges */
#define QK_check_reserved_default 25230

typedef struct {
  int o_t_version;
  int max_faults; /* at least one fault is always reported */
  int geom;       /* QK_check_geom_* */
  int continuity; /* QK_check_continuity_* */
  int fit;        /* QK_check_fit_* */
  int size_box;   /* QK_check_size_box_* */
  int nominal;
  int generation; /* QK_check_generation_* */
  int reserved_1;
} QK_EDGE_check_o_t;

static inline QK_EDGE_check_o_t QK_EDGE_check_o_default(void) {
  const QK_EDGE_check_o_t options = {3,
                                     5,
                                     QK_check_geom_full,
                                     QK_check_continuity_yes,
                                     QK_check_fit_edges,
                                     QK_check_size_box_yes,
                                     QK_check_nominal_yes,
                                     QK_check_generation_newest,
                                     QK_check_reserved_default};
  return options;
}

/* Checks an edge with its fins and vertices: missing geometry, then the geometry itself, its
   continuity, and its fit to the vertices. The edge is not tested against its faces' surfaces. */
QK_ERROR_code_t QK_EDGE_check(QK_EDGE_t edge, const QK_EDGE_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults);

typedef struct {
  int o_t_version;
  int max_faults;
  int geom;
  int continuity;
  int mesh; /* QK_check_mesh_* */
  int fit;
  int size_box;
  int self_contact; /* QK_check_self_contact_* */
  int loops;        /* QK_check_loops_* */
  int nominal;
  int generation;
  int reserved_1;
} QK_FACE_check_o_t;

static inline QK_FACE_check_o_t QK_FACE_check_o_default(void) {
  const QK_FACE_check_o_t options = {4,
                                     5,
                                     QK_check_geom_full,
                                     QK_check_continuity_yes,
                                     QK_check_mesh_yes,
                                     QK_check_fit_yes,
                                     QK_check_size_box_yes,
                                     QK_check_self_contact_yes,
                                     QK_check_loops_yes,
                                     QK_check_nominal_yes,
                                     QK_check_generation_newest,
                                     QK_check_reserved_default};
  return options;
}

/* Checks a face with its boundary: the stages of the edge check, then the boundary against the
   surface, against itself, and the arrangement of the loops. A boundary that does not fit the
   surface hides the last two stages; nothing else hides a stage. */
QK_ERROR_code_t QK_FACE_check(QK_FACE_t face, const QK_FACE_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults);

typedef struct {
  int o_t_version;
  int max_faults;
} QK_FACE_check_pair_o_t;

static inline QK_FACE_check_pair_o_t QK_FACE_check_pair_o_default(void) {
  const QK_FACE_check_pair_o_t options = {1, 1};
  return options;
}

/* Whether two faces meet away from the edges and vertices that they share. Gives at most one fault,
   the one that the body check gives for the pair, whichever face comes first. */
QK_ERROR_code_t QK_FACE_check_pair(QK_FACE_t face_1, QK_FACE_t face_2,
                                   const QK_FACE_check_pair_o_t* options, int* n_faults,
                                   QK_check_fault_t** faults);

typedef struct {
  int o_t_version;
  int max_faults;
  int geom;
  int continuity;
  int mesh;
  int fit;
  int size_box;
  int self_contact;
  int loops;
  int face_face; /* QK_check_face_face_* */
  int shells;    /* QK_check_shells_* */
  int structure; /* QK_check_structure_* */
  int nominal;
  int generation;
  int states; /* QK_check_states_* */
  int reserved_1;
} QK_BODY_check_o_t;

static inline QK_BODY_check_o_t QK_BODY_check_o_default(void) {
  const QK_BODY_check_o_t options = {5,
                                     10,
                                     QK_check_geom_full,
                                     QK_check_continuity_yes,
                                     QK_check_mesh_yes,
                                     QK_check_fit_yes,
                                     QK_check_size_box_yes,
                                     QK_check_self_contact_yes,
                                     QK_check_loops_yes,
                                     QK_check_face_face_yes,
                                     QK_check_shells_yes,
                                     QK_check_structure_yes,
                                     QK_check_nominal_yes,
                                     QK_check_generation_newest,
                                     QK_check_states_summary,
                                     QK_check_reserved_default};
  return options;
}

/* Checks a body: its structure, the stages of the face check over all its faces and edges, each
   fault once, then face against face, and the orientation and nesting of its shells. The last two
   stages pass over faces that are not sound themselves. */
QK_ERROR_code_t QK_BODY_check(QK_BODY_t body, const QK_BODY_check_o_t* options, int* n_faults,
                              QK_check_fault_t** faults);

QK_END_DECLS
