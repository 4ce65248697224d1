/* The classes of entities. */
#pragma once

#define QK_CLASS_null 500     /* no class; in range options, no bound */
#define QK_CLASS_interval 516 /* not an entity: the bound of a curve in range options */
#define QK_CLASS_uvbox 517    /* not an entity: the bound of a surface in range options */

/* Superclasses. No entity has one of these as its own class. */
#define QK_CLASS_entity 1000
#define QK_CLASS_geom 1001 /* curves, surfaces and points */
#define QK_CLASS_topol 1002
#define QK_CLASS_curve 2002
#define QK_CLASS_surf 2003
#define QK_CLASS_part 2005 /* bodies and assemblies */

#define QK_CLASS_attrib 1003
#define QK_CLASS_transf 2004
#define QK_CLASS_point 2501

#define QK_CLASS_line 3001
#define QK_CLASS_circle 3002
#define QK_CLASS_ellipse 3003
#define QK_CLASS_icurve 3004  /* the intersection of two surfaces */
#define QK_CLASS_bcurve 3005  /* in two or three dimensions */
#define QK_CLASS_spcurve 3006 /* a 2-D B-curve in the parameters of a surface */
#define QK_CLASS_fcurve 3007  /* defined by the application */
#define QK_CLASS_trcurve 3009 /* an interval of a basis curve */
#define QK_CLASS_pline 100007 /* a polyline */

#define QK_CLASS_plane 4001
#define QK_CLASS_cyl 4002
#define QK_CLASS_cone 4003
#define QK_CLASS_sphere 4004
#define QK_CLASS_torus 4005
#define QK_CLASS_bsurf 4006
#define QK_CLASS_blendsf 4007 /* a ball rolling on two supports */
#define QK_CLASS_offset 4008
#define QK_CLASS_swept 4009
#define QK_CLASS_spun 4010
#define QK_CLASS_fsurf 4011 /* defined by the application */
#define QK_CLASS_mesh 100001

#define QK_CLASS_vertex 5001
#define QK_CLASS_edge 5002
#define QK_CLASS_loop 5003
#define QK_CLASS_face 5004
#define QK_CLASS_shell 5005
#define QK_CLASS_body 5006
#define QK_CLASS_instance 5007
#define QK_CLASS_assembly 5008
#define QK_CLASS_fin 5010
#define QK_CLASS_region 5011

#define QK_CLASS_attdef 6003
#define QK_CLASS_group 6005

/* These have tags but are not entities. */
#define QK_CLASS_partition 6006
#define QK_CLASS_pmark 6007
