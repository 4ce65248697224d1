/* Making bodies from nothing: simple shapes, and a description of any topology.

   A new body lies in the current partition. Sizes must exceed the length resolution. A null frame
   means the origin, with the axis along z and the reference direction along x. */
#pragma once

#include "qk/types.h"

QK_BEGIN_DECLS

/* ---- Simple shapes ---- */

/* A block with one corner at the frame's location, extending along its x, y and axis. */
QK_ERROR_code_t QK_BODY_create_solid_block(double x, double y, double z, const QK_FRAME_t* frame,
                                           QK_BODY_t* body);
/* A cylinder that stands on the frame's location. It has two ring edges and no seam. */
QK_ERROR_code_t QK_BODY_create_solid_cyl(double radius, double height, const QK_FRAME_t* frame,
                                         QK_BODY_t* body);
/* A cone that widens from `radius` at the frame's location. With radius 0 its apex is a vertex. */
QK_ERROR_code_t QK_BODY_create_solid_cone(double radius, double height, double semi_angle,
                                          const QK_FRAME_t* frame, QK_BODY_t* body);
/* One face without loops. */
QK_ERROR_code_t QK_BODY_create_solid_sphere(double radius, const QK_FRAME_t* frame,
                                            QK_BODY_t* body);
/* One face without loops. The major radius must exceed the minor. */
QK_ERROR_code_t QK_BODY_create_solid_torus(double major_radius, double minor_radius,
                                           const QK_FRAME_t* frame, QK_BODY_t* body);

/* A rectangle with one corner at the frame's location, facing along its axis. */
QK_ERROR_code_t QK_BODY_create_sheet_rectangle(double x, double y, const QK_FRAME_t* frame,
                                               QK_BODY_t* body);
/* A disc about the frame's location, facing along its axis and bounded by a ring edge. */
QK_ERROR_code_t QK_BODY_create_sheet_circle(double radius, const QK_FRAME_t* frame,
                                            QK_BODY_t* body);
/* A flat polygon, facing the side from which its corners run counter-clockwise. */
QK_ERROR_code_t QK_BODY_create_sheet_polygon(int n_corners, const QK_VECTOR_t* corners,
                                             QK_BODY_t* body);

/* One edge on the curve itself, which must be an orphan, starting at the interval's low end. A
   whole period gives a closed edge with one vertex. */
QK_ERROR_code_t QK_CURVE_make_wire_body(QK_CURVE_t curve, QK_INTERVAL_t interval, QK_BODY_t* body);
/* One vertex on the point itself, which must be an orphan. */
QK_ERROR_code_t QK_POINT_make_minimum_body(QK_POINT_t point, QK_BODY_t* body);

/* ---- Descriptions ---- */

#define QK_BODY_no_vertex (-1)

/* In all these records a geometry tag may be 0, and a precision of 0 means exact. */
typedef struct {
  QK_POINT_t point;
  double precision;
} QK_VERTEX_description_t;

typedef struct {
  int start; /* indices of vertices; both QK_BODY_no_vertex for a ring */
  int end;
  QK_CURVE_t curve;
  QK_LOGICAL_t sense; /* whether the curve runs with the edge */
  double precision;
} QK_EDGE_description_t;

typedef struct {
  int edge;              /* an index */
  QK_LOGICAL_t positive; /* whether the fin runs with the edge */
  QK_CURVE_t curve;      /* used over its whole range */
  QK_LOGICAL_t sense;    /* whether the curve runs with the fin */
} QK_FIN_description_t;

typedef struct {
  int n_fins;
  const QK_FIN_description_t* fins; /* each starts where the one before it ends */
  int vertex;                       /* read only without fins: the index of the isolated vertex */
} QK_LOOP_description_t;

typedef struct {
  QK_SURF_t surf;
  QK_LOGICAL_t sense;
  int n_loops;
  const QK_LOOP_description_t* loops;
} QK_FACE_description_t;

typedef struct {
  QK_LOGICAL_t solid; /* whether material lies behind each closed set of faces */
  int n_vertices;
  const QK_VERTEX_description_t* vertices;
  int n_edges;
  const QK_EDGE_description_t* edges;
  int n_faces;
  const QK_FACE_description_t* faces;
} QK_BODY_description_t;

/* Builds the body described, whose faces, edges and vertices are then listed in the description's
   order. It takes over the geometry, which must be orphans. Only the linkage is tested, so this is
   also a way to make an invalid body. Connected parts lie side by side in the outside region;
   QK_BODY_repair_shells nests them. */
QK_ERROR_code_t QK_BODY_create_from_description(const QK_BODY_description_t* description,
                                                QK_BODY_t* body);

QK_END_DECLS
