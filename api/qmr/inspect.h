/* Finding the faults of a body without changing it. */
#pragma once

#include "qmr/types.h"

QK_BEGIN_DECLS

/* Which pairs of faces are tested for clashes. */
typedef int QMR_BODY_check_fa_fa_t;
#define QMR_BODY_check_fa_fa_no 10130
#define QMR_BODY_check_fa_fa_all 10131
#define QMR_BODY_check_fa_fa_neighbours 10132 /* those that share a vertex */

/* The body's construction geometry. */
typedef int QMR_BODY_check_part_geom_t;
#define QMR_BODY_check_part_geom_no 10140
#define QMR_BODY_check_part_geom_yes 10141

/* The nominal curves of tolerant edges. */
typedef int QMR_BODY_check_nom_geom_t;
#define QMR_BODY_check_nom_geom_no 10150
#define QMR_BODY_check_nom_geom_yes 10151

/* The edges and faces, with their geometry. */
typedef int QMR_BODY_check_model_t;
#define QMR_BODY_check_model_no 10160
#define QMR_BODY_check_model_yes 10161

/* With neither edges nor faces, the whole body is inspected. */
typedef struct {
  int o_t_version;
  int qmr_version; /* [2] */
  int max_faults;
  QMR_BODY_check_fa_fa_t check_fa_fa;
  QMR_BODY_check_part_geom_t check_part_geometry;
  QMR_BODY_check_nom_geom_t check_nominal_geometry;
  QMR_BODY_check_model_t check_model;
  int n_edges;
  const QK_EDGE_t* edges;
  int n_faces;
  const QK_FACE_t* faces;
} QMR_BODY_inspect_o_t;

static inline QMR_BODY_inspect_o_t QMR_BODY_inspect_o_default(void) {
  QMR_BODY_inspect_o_t o;
  o.o_t_version = 2;
  o.qmr_version = QMR_version_latest;
  o.max_faults = 100000;
  o.check_fa_fa = QMR_BODY_check_fa_fa_neighbours;
  o.check_part_geometry = QMR_BODY_check_part_geom_yes;
  o.check_nominal_geometry = QMR_BODY_check_nom_geom_yes;
  o.check_model = QMR_BODY_check_model_yes;
  o.n_edges = 0;
  o.edges = NULL;
  o.n_faces = 0;
  o.faces = NULL;
  return o;
}

typedef int QMR_inspect_state_t;
#define QMR_inspect_corrupt 50900 /* also non-manifold topology */
#define QMR_inspect_bad_identifiers 50901
#define QMR_inspect_inside_out 50902
#define QMR_inspect_bad_nesting 50903 /* shells assigned to the wrong regions */
#define QMR_inspect_open_ring 50904   /* a ring edge whose curve does not close */
#define QMR_inspect_vertex_off_curve 50905
#define QMR_inspect_edge_reversed 50906 /* the curve runs against the vertices */
#define QMR_inspect_fin_curves_apart 50907
#define QMR_inspect_vertices_touch 50908
#define QMR_inspect_wire_fault 50909
#define QMR_inspect_wires_meet 50910
#define QMR_inspect_open_nominal 50911
#define QMR_inspect_vertex_off_nominal 50912
#define QMR_inspect_nominal_apart 50913
#define QMR_inspect_nominal_reversed 50914
#define QMR_inspect_bad_geometry 50915 /* invalid data; also the state of an empty record */
#define QMR_inspect_vertex_off_face 50916
#define QMR_inspect_edge_off_face 50917
#define QMR_inspect_bad_loop_layout 50918
#define QMR_inspect_missing_vertex 50919 /* at a sharp singularity of the surface */
#define QMR_inspect_bad_loops 50920      /* they bound no single finite region */
#define QMR_inspect_fins_touch 50921     /* a face's boundary meets itself */
#define QMR_inspect_wire_meets_face 50922
#define QMR_inspect_loops_unanalysable 50923
#define QMR_inspect_faces_clash 50924
#define QMR_inspect_self_intersecting 50925
#define QMR_inspect_degenerate 50926
#define QMR_inspect_shell_disconnected 50927
#define QMR_inspect_shell_fault 50928
#define QMR_inspect_shells_meet 50929
#define QMR_inspect_not_smooth 50930
#define QMR_inspect_outside_size_box 50931
#define QMR_inspect_check_failed 50932
#define QMR_inspect_missing_geometry 50933
#define QMR_inspect_bad_trimmed_sheet_first 50934 /* four states of a sheet made from trim data */
#define QMR_inspect_bad_trimmed_sheet_last 50937
#define QMR_inspect_other_first 50938 /* states of other kernels, up to _last */
#define QMR_inspect_contradictory_geometry 50943
#define QMR_inspect_other_last 50948
#define QMR_inspect_close_knots 50949
#define QMR_inspect_close_knots_u 50950
#define QMR_inspect_close_knots_v 50951
#define QMR_inspect_laminar_edges_touch 50952
#define QMR_inspect_tangent_break 50953
#define QMR_inspect_crease_along_u 50954
#define QMR_inspect_kink_along_u 50955
#define QMR_inspect_crease_along_v 50956
#define QMR_inspect_kink_along_v 50957
#define QMR_inspect_crease_at_point 50958
#define QMR_inspect_kink_at_point 50959
#define QMR_inspect_mesh_defect_first 50960 /* up to _last */
#define QMR_inspect_mesh_defect_last 50966
#define QMR_inspect_exact_mesh_edge 50967 /* between a mesh face and an ordinary one */
#define QMR_inspect_mesh_defect_other 50968
#define QMR_inspect_unknown 51999

/* An entity of a fault, and where on it the fault lies. What is not known is zero. */
typedef struct {
  QK_ENTITY_t entity;
  QK_VECTOR_t position;
  QK_UVBOX_t param_box; /* on a curve, (t, 0, t, 0) */
  double scale;         /* zero */
} QMR_inspect_fault_entity_t;

typedef struct {
  QMR_inspect_state_t state;
  QMR_inspect_fault_entity_t entity1; /* the faulty entity */
  QMR_inspect_fault_entity_t entity2;
  QMR_inspect_fault_entity_t entity3;
} QMR_inspect_fault_t;

/* Lists the faults of a body that is neither a wire nor general, and changes nothing. `faults` is
 * the caller's, to release with QK_MEMORY_free. */
QMR_ERROR_code_t QMR_BODY_inspect(QK_BODY_t body, const QMR_BODY_inspect_o_t* options,
                                  int* n_faults, QMR_inspect_fault_t** faults);

QK_END_DECLS
