/* The tags and value records that every family of the kernel's interface uses. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
#define QK_BEGIN_DECLS extern "C" {
#define QK_END_DECLS }
#else
#define QK_BEGIN_DECLS
#define QK_END_DECLS
#endif

typedef int QK_ERROR_code_t;
typedef int QK_CLASS_t;

typedef unsigned char QK_LOGICAL_t;
#define QK_LOGICAL_false 0
#define QK_LOGICAL_true 1

/* A tag names an entity. Tags are positive, rise with creation and are never reused. */
typedef int QK_ENTITY_t;
#define QK_ENTITY_null 0

typedef QK_ENTITY_t QK_TOPOL_t;
typedef QK_ENTITY_t QK_PART_t;
typedef QK_ENTITY_t QK_BODY_t;
typedef QK_ENTITY_t QK_REGION_t;
typedef QK_ENTITY_t QK_SHELL_t;
typedef QK_ENTITY_t QK_FACE_t;
typedef QK_ENTITY_t QK_LOOP_t;
typedef QK_ENTITY_t QK_FIN_t;
typedef QK_ENTITY_t QK_EDGE_t;
typedef QK_ENTITY_t QK_VERTEX_t;

typedef QK_ENTITY_t QK_GEOM_t;
typedef QK_ENTITY_t QK_POINT_t;
typedef QK_ENTITY_t QK_TRANSF_t;

typedef QK_ENTITY_t QK_CURVE_t;
typedef QK_ENTITY_t QK_LINE_t;
typedef QK_ENTITY_t QK_CIRCLE_t;
typedef QK_ENTITY_t QK_ELLIPSE_t;
typedef QK_ENTITY_t QK_BCURVE_t;
typedef QK_ENTITY_t QK_SPCURVE_t;
typedef QK_ENTITY_t QK_TRCURVE_t;
typedef QK_ENTITY_t QK_PLINE_t;

typedef QK_ENTITY_t QK_SURF_t;
typedef QK_ENTITY_t QK_PLANE_t;
typedef QK_ENTITY_t QK_CYL_t;
typedef QK_ENTITY_t QK_CONE_t;
typedef QK_ENTITY_t QK_SPHERE_t;
typedef QK_ENTITY_t QK_TORUS_t;
typedef QK_ENTITY_t QK_BSURF_t;
typedef QK_ENTITY_t QK_BLENDSF_t;
typedef QK_ENTITY_t QK_OFFSET_t;
typedef QK_ENTITY_t QK_SWEPT_t;
typedef QK_ENTITY_t QK_SPUN_t;
typedef QK_ENTITY_t QK_MESH_t;

typedef QK_ENTITY_t QK_ATTDEF_t;
typedef QK_ENTITY_t QK_ATTRIB_t;
typedef QK_ENTITY_t QK_GROUP_t;

typedef int QK_PARTITION_t;
typedef int QK_PMARK_t;

typedef struct {
  double x, y, z;
} QK_VECTOR_t;

typedef struct {
  double u, v;
} QK_UV_t;

typedef struct {
  double low, high;
} QK_INTERVAL_t;

typedef struct {
  double u_low, v_low, u_high, v_high;
} QK_UVBOX_t;

typedef struct {
  double min_x, min_y, min_z, max_x, max_y, max_z;
} QK_BOX_t;

/* A directed line; the axis is a unit vector. */
typedef struct {
  QK_VECTOR_t location, axis;
} QK_AXIS_t;

/* A right-handed frame: unit axis (its z) and, square to it, unit reference direction (its x). */
typedef struct {
  QK_VECTOR_t location, axis, ref_direction;
} QK_FRAME_t;

/* Lengths, and angles or parameters, that differ by less are the same. */
#define QK_LINEAR_RESOLUTION 1e-8
#define QK_ANGULAR_RESOLUTION 1e-11

/* The precision that an exact edge or vertex reports. A precision is a radius. */
#define QK_EXACT_PRECISION 5e-9

/* Models lie within this distance of the origin along each axis. */
#define QK_SIZE_LIMIT 500.0
