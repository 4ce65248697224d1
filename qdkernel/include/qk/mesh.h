/* Meshes: surfaces of oriented triangles. */
#pragma once

#include "qk/tokens.h"
#include "qk/types.h"

QK_BEGIN_DECLS

/* A facet, fin or vertex of a mesh: a handle, not an entity. The key is positive and tells those of
   one kind in one mesh apart. All zero is none. */
typedef struct {
  QK_MESH_t mesh;
  int key;
} QK_MFACET_t, QK_MFIN_t, QK_MVERTEX_t;

typedef struct {
  int n_vertices;
  const QK_VECTOR_t* vertices;
  int n_facets;
  const int* facets; /* three vertex indices each, counter-clockwise about the normal */
} QK_MESH_sf_t;

/* A new orphan of at least one facet, each with three different vertices. */
QK_ERROR_code_t QK_MESH_create(const QK_MESH_sf_t* form, QK_MESH_t* mesh);

QK_ERROR_code_t QK_MESH_ask_n_mfacets(QK_MESH_t mesh, int* n_mfacets);
QK_ERROR_code_t QK_MESH_ask_n_mvertices(QK_MESH_t mesh, int* n_mvertices);

/* A visitor may call the kernel. The walk goes on while it sets the status to
   QK_mesh_iteration_continue, and fails with any code that it returns. */
typedef QK_ERROR_code_t (*QK_MFACET_visitor_t)(QK_MFACET_t mfacet, void* context, int* status);
typedef QK_ERROR_code_t (*QK_MVERTEX_visitor_t)(QK_MVERTEX_t mvertex, void* context, int* status);

QK_ERROR_code_t QK_MESH_do_for_all_mfacets(QK_MESH_t mesh, QK_MFACET_visitor_t visitor,
                                           void* context);
QK_ERROR_code_t QK_MESH_do_for_all_mvertices(QK_MESH_t mesh, QK_MVERTEX_visitor_t visitor,
                                             void* context);

QK_ERROR_code_t QK_MFACET_ask_positions(QK_MFACET_t mfacet, QK_VECTOR_t positions[3]);
QK_ERROR_code_t QK_MVERTEX_ask_position(QK_MVERTEX_t mvertex, QK_VECTOR_t* position);

/* A fin that ends at the vertex, one on the border if there is one. */
QK_ERROR_code_t QK_MVERTEX_ask_mfin(QK_MVERTEX_t mvertex, QK_MFIN_t* mfin);

/* The vertex at the fin's head; its tail is the head of the previous fin. */
QK_ERROR_code_t QK_MFIN_ask_mvertex(QK_MFIN_t mfin, QK_MVERTEX_t* mvertex);
QK_ERROR_code_t QK_MFIN_ask_previous_in_mfacet(QK_MFIN_t mfin, QK_MFIN_t* previous);

/* The opposed fin of the neighbouring facet; none on the border. */
QK_ERROR_code_t QK_MFIN_ask_mfin_adjacent(QK_MFIN_t mfin, QK_MFIN_t* adjacent);

#define QK_laminar_mfins_reserved_default 26330

typedef struct {
  int o_t_version;
  int n_positions; /* 0: every border */
  const QK_VECTOR_t* positions;
  QK_LOGICAL_t want_plines; /* false only counts them */
  int reserved_1;
} QK_MESH_find_laminar_mfins_o_t;

static inline QK_MESH_find_laminar_mfins_o_t QK_MESH_find_laminar_mfins_o_default(void) {
  const QK_MESH_find_laminar_mfins_o_t options = {2, 0, NULL, QK_LOGICAL_true,
                                                  QK_laminar_mfins_reserved_default};
  return options;
}

typedef struct {
  int n_plines;
  QK_PLINE_t* plines;
} QK_MESH_find_laminar_mfins_r_t;

/* Each border of the mesh that has a vertex at one of the positions, as a new closed polyline of
   the mesh's own points, running with the fins. Releasing the result leaves the polylines. */
QK_ERROR_code_t QK_MESH_find_laminar_mfins(QK_MESH_t mesh,
                                           const QK_MESH_find_laminar_mfins_o_t* options,
                                           QK_MESH_find_laminar_mfins_r_t* result);
QK_ERROR_code_t QK_MESH_find_laminar_mfins_r_f(QK_MESH_find_laminar_mfins_r_t* result);

typedef struct {
  int o_t_version;
} QK_GEOM_ask_geom_category_o_t;

static inline QK_GEOM_ask_geom_category_o_t QK_GEOM_ask_geom_category_o_default(void) {
  const QK_GEOM_ask_geom_category_o_t options = {1};
  return options;
}

/* QK_geom_category_facet for a mesh or polyline, trimmed or not; _mixed for other geometry made
   from one; else _classic. */
QK_ERROR_code_t QK_GEOM_ask_geom_category(QK_GEOM_t geom,
                                          const QK_GEOM_ask_geom_category_o_t* options,
                                          int* category);

QK_END_DECLS
