/* Euler operations: the smallest changes that keep a body's linkage whole.

   None of them makes, moves or tests geometry: new entities come bare, and geometry left unused by
   a deletion is deleted. A fin given as a place in a loop stands for the vertex at which it ends.
   Topology that does not suit the operation is refused. Outputs may be null. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Vertices along edges ---- */

/* Puts a vertex into the edge. The new edge runs as the old one does, and takes the old edge's end
   when `new_at_end`, else its start. A ring only gains the vertex: the new edge is 0. */
QK_ERROR_code_t QK_EDGE_euler_split(QK_EDGE_t edge, QK_LOGICAL_t new_at_end,
                                    QK_VERTEX_t* new_vertex, QK_EDGE_t* new_edge);
/* Removes a vertex with two edge ends. `edge` survives and spans both; a closed edge becomes a
   ring. */
QK_ERROR_code_t QK_VERTEX_euler_merge_edges(QK_VERTEX_t vertex, QK_EDGE_t edge);
/* Collapses an open edge. It dies with `vertex`, whose other edges move to the other vertex. */
QK_ERROR_code_t QK_EDGE_euler_merge_vertices(QK_EDGE_t edge, QK_VERTEX_t vertex);
/* Removes a vertex with one edge end, and that edge. */
QK_ERROR_code_t QK_VERTEX_euler_delete(QK_VERTEX_t vertex);
/* Removes vertices that have neither edge nor loop, and their shells. */
QK_ERROR_code_t QK_VERTEX_delete_acorn(int n_vertices, const QK_VERTEX_t* vertices);
/* Swaps the edge's vertices and the signs of its fins. The shape and the loops stay as they are. */
QK_ERROR_code_t QK_EDGE_reverse(QK_EDGE_t edge);

/* ---- Edges across faces ---- */

/* Cuts a face by an edge from the end of `fin1` to the end of `fin2`, whose positive fin stays in
   the old face. The new face gets the fins after `fin1`, up to and including `fin2`. */
QK_ERROR_code_t QK_LOOP_euler_make_edge_face(QK_LOOP_t loop, QK_FIN_t fin1, QK_FIN_t fin2,
                                             QK_FACE_t* new_face, QK_EDGE_t* new_edge);
/* Joins two loops of one face by an edge from the end of `fin1` to the end of `fin2`. `loop2` dies.
   The fin of an isolated loop is given as 0. */
QK_ERROR_code_t QK_LOOP_euler_delete_make_edge(QK_LOOP_t loop1, QK_FIN_t fin1, QK_LOOP_t loop2,
                                               QK_FIN_t fin2, QK_EDGE_t* new_edge);
/* Removes an edge with both fins in one loop, which falls in two. The new loop is the part at the
   edge's end vertex when `new_at_end`, else that at its start. */
QK_ERROR_code_t QK_EDGE_euler_delete_make_loop(QK_EDGE_t edge, QK_LOGICAL_t new_at_end,
                                               QK_LOOP_t* new_loop);
/* Removes an edge whose fins lie in two loops of one face. They become one: the loop of the
   positive fin dies when `positive`, else that of the negative fin. */
QK_ERROR_code_t QK_EDGE_euler_delete_with_loop(QK_EDGE_t edge, QK_LOGICAL_t positive);
/* Removes an edge between two faces, and the face of its positive or negative fin; the other face
   takes over the rest of that face's boundary. The vertices survive. */
QK_ERROR_code_t QK_EDGE_euler_delete_with_face(QK_EDGE_t edge, QK_LOGICAL_t positive);

/* ---- Rings and loops ---- */

/* Adds a ring edge to the face, and a new face whose one loop holds the ring's positive fin. */
QK_ERROR_code_t QK_FACE_euler_make_ring_face(QK_FACE_t face, QK_FACE_t* new_face);
/* Removes a ring edge between two faces, both its loops, and the face of its positive or negative
   fin. Any other loops of that face pass to its neighbour. */
QK_ERROR_code_t QK_EDGE_euler_delete_ring_face(QK_EDGE_t edge, QK_LOGICAL_t positive);
/* Removes a ring edge with both fins in one face, and both its loops. */
QK_ERROR_code_t QK_EDGE_euler_delete_ring_loop(QK_EDGE_t edge);
/* Removes a loop that is one vertex, and that vertex unless something else holds it. */
QK_ERROR_code_t QK_LOOP_euler_delete_isolated(QK_LOOP_t loop);
/* Moves a loop to another face between the same shells. Its fins keep their curves. */
QK_ERROR_code_t QK_LOOP_euler_transfer(QK_LOOP_t loop, QK_FACE_t face);

/* ---- Zips and slits ---- */

/* Closes the corner between two edges that follow each other in a loop and share only that vertex.
   `edge1` survives with its far vertex, and takes the outer fin of `edge2`. Where both sides of the
   edges would do, the side of the positive fin of `edge1` closes. */
QK_ERROR_code_t QK_EDGE_euler_close_zip(QK_EDGE_t edge1, QK_EDGE_t edge2);
/* Splits the vertex at which `fin` ends and doubles `edge`, which leaves that vertex, so that a
   slit opens into the fin's face. The old vertex and edge follow the fin; the new edge runs as the
   old one does. */
QK_ERROR_code_t QK_EDGE_euler_open_zip(QK_EDGE_t edge, QK_FIN_t fin, QK_VERTEX_t* new_vertex,
                                       QK_EDGE_t* new_edge);
/* Removes a face with exactly two edges, and the other of them. `edge` takes over its outer fin,
   which keeps its tag and curve. A laminar `edge` is refused with its own error code. */
QK_ERROR_code_t QK_FACE_euler_unslit(QK_FACE_t face, QK_EDGE_t edge);
/* Makes the fins of two laminar edges of one body the two fins of the first edge. The second edge
   dies, and so do its vertices where they are not the first's. `same_direction` says whether the
   edges' starts meet; the fins must end up running against each other. */
QK_ERROR_code_t QK_FIN_euler_glue(int n_fins, const QK_FIN_t* fins, QK_LOGICAL_t same_direction);

QK_END_DECLS
