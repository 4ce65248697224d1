/* The tokens that several calls share. Those of a single call stand beside that call, and those of
   the session, attributes and reports in their own headers. */
#pragma once

/* ---- Topology ---- */

#define QK_BODY_type_solid 5601
#define QK_BODY_type_sheet 5602 /* faces, and every region void */
#define QK_BODY_type_acorn 5603 /* a single vertex */
#define QK_BODY_type_wire 5604
#define QK_BODY_type_general 5605     /* non-manifold or of mixed dimension */
#define QK_BODY_type_unspecified 5607 /* as an option: any type */
#define QK_BODY_type_empty 5608

#define QK_BODY_config_standard 25200 /* any other value is a compound body */

/* Whether the tolerant edges of a body keep and accept nominal curves. */
#define QK_nominal_curves_off 21200
#define QK_nominal_curves_on 21201

/* An edge by its vertices. */
#define QK_EDGE_type_open 3650
#define QK_EDGE_type_closed 3651 /* one vertex at both ends */
#define QK_EDGE_type_ring 3652   /* no vertex */

/* An edge by its fins. */
#define QK_EDGE_type_wire 3700
#define QK_EDGE_type_laminar 3701
#define QK_EDGE_type_manifold 3702 /* two fins, which may lie in one face */
#define QK_EDGE_type_general 3703

#define QK_FIN_type_normal 3602

#define QK_LOOP_type_vertex 5410 /* an isolated vertex */
#define QK_LOOP_type_wire 5411   /* has edges but bounds no area */
#define QK_LOOP_type_outer 5412
#define QK_LOOP_type_inner 5413
#define QK_LOOP_type_winding 5414    /* once round a periodic surface; these come in pairs */
#define QK_LOOP_type_outer_pole 5416 /* winds, and the face closes at a pole or apex */
#define QK_LOOP_type_inner_pole 5417 /* winds, and cuts a pole or apex out of the face */
#define QK_LOOP_type_unclear 5418
#define QK_LOOP_type_error 5419

/* A loop against an edge, in the description of a body. */
#define QK_sense_none 18540
#define QK_sense_negative 18541
#define QK_sense_positive 18542

#define QK_containment_inside 5700
#define QK_containment_outside 5701
#define QK_containment_boundary 5702

#define QK_clash_target_in_tool 1
#define QK_clash_tool_in_target 2
#define QK_clash_unclassified 3
#define QK_clash_crossing 4
#define QK_clash_tool_in_target_touching 5
#define QK_clash_target_in_tool_touching 6
#define QK_clash_touching 7 /* from outside only */

#define QK_geom_category_classic 25870 /* ordinary curves and surfaces only */
#define QK_geom_category_facet 25871   /* meshes and polylines only */
#define QK_geom_category_none 25872
#define QK_geom_category_mixed 25874

/* ---- Geometry ---- */

/* One end of a parameter range. */
#define QK_bound_infinite 18000
#define QK_bound_extendable 18001
#define QK_bound_closed 18003     /* joined to the opposite end */
#define QK_bound_degenerate 18004 /* collapsed to a point */

#define QK_periodic_no 18020
#define QK_periodic_yes 18021
#define QK_periodic_seamed 18022 /* wraps round, but not smoothly */

/* For an iso curve, a split or a crease: the parameter that is constant. */
#define QK_direction_u 22070
#define QK_direction_v 22071

/* The side to evaluate from (left is that of smaller parameters), or the hand of a helix. */
#define QK_hand_left 32760
#define QK_hand_right 32761

#define QK_continuity_c1 23150
#define QK_continuity_c2 23151
#define QK_continuity_g1 23153
#define QK_continuity_unset 23156

#define QK_convexity_unknown 8600 /* as a filter: either kind */
#define QK_convexity_convex 8602
#define QK_convexity_concave 8603

/* What the form of B-geometry declares. */
#define QK_knots_unset 8500
#define QK_knots_single_span 8504 /* one span, its end knots of full multiplicity */
#define QK_self_intersecting_unset 8550
#define QK_self_intersecting_no 8551
#define QK_BCURVE_form_unset 8650
#define QK_BSURF_form_unset 8700

/* How a conversion to B-geometry treats the continuity level. */
#define QK_convert_keep_exact 23610 /* an exact form where there is one, whatever its level */
#define QK_convert_meet_level 23611 /* B-geometry may be kept as it is */
#define QK_convert_refit 23612      /* B-geometry too; the parameterisation may change */

#define QK_convert_surf_exact 23620
#define QK_convert_surf_within_tolerance 23621
#define QK_convert_surf_over_tolerance 23622 /* only within the larger tolerance reported */
#define QK_convert_level_met 23630
#define QK_convert_level_not_met 23631
#define QK_convert_curve_exact 24900
#define QK_convert_curve_approximate 24901

#define QK_intersection_crossing 14611
#define QK_intersection_tangent 14612
#define QK_intersection_overlap_start 14613
#define QK_intersection_overlap_end 14614

#define QK_range_guess_none 18260
#define QK_range_guess_params 18261
#define QK_range_type_minimum 22820
#define QK_range_type_nearest 22821 /* the minimum too */
#define QK_range_effort_normal 23760
#define QK_range_effort_thorough 23761

#define QK_range_found 18270
#define QK_range_below_lower 18271 /* the distance is at or below the lower bound */
#define QK_range_above_upper 18272
#define QK_range_not_found 18273

#define QK_facet_table_points 22459
#define QK_facet_table_statuses 22467 /* pairs of status and point index */
#define QK_facet_table_entities 22468
#define QK_facet_status_failed 20705
#define QK_facet_status_unreliable 20715 /* up to _last: a point at a degenerate place */
#define QK_facet_status_unreliable_last 20718

#define QK_mesh_iteration_continue 100260

/* ---- Edits ---- */

/* What a track record says of its originals and products. */
#define QK_track_deleted 21500 /* originals only */
#define QK_track_merged 21501  /* the survivor is among the originals and is the product */
#define QK_track_created 21502 /* products only */
#define QK_track_split 21503   /* the products are the original, then the new entities */
#define QK_track_derived 21504 /* replaced by or derived from, many to many */

/* Track types of the repair report. */
#define QK_track_unclassified 23872
#define QK_track_unsolved_vertices 23873
#define QK_track_unsolved_edge 23874 /* the edge, or the two faces that do not meet */
#define QK_track_unsolved_faces 23880
#define QK_track_vertex_precision 23897 /* vertices whose precision the kernel changed */

/* The outcome of a local operation. */
#define QK_local_ok 21450
#define QK_local_nothing_to_do 21451
#define QK_local_failed 21452
#define QK_local_no_edge_curve 21454  /* failed: none was found for the listed edges */
#define QK_local_faulty_faces 21460   /* left in place, but the listed faces fail their check */
#define QK_local_clashing_faces 21461 /* left in place, but the listed faces clash */
#define QK_local_bad_edge_data 21468  /* failed: what was given for the listed edges is unusable */

#define QK_sewing_not_orientable 18060
#define QK_sewing_non_manifold 18061
#define QK_sewing_not_joined 18062 /* the precision needed is not attainable */
#define QK_sewing_overlapping 18063

/* Generations of behaviour. Each constant is the newest of its kind; the numbers in brackets are
   older generations, which this kernel accepts and treats alike. */
#define QK_update_default 24330        /* (24332-24339, 25540, 25591-25594) */
#define QK_update_loft 22523           /* (22524-22529) */
#define QK_update_fill_hole 22615      /* (22616-22619, 25330-25336) */
#define QK_update_boolean 24941        /* (24940-24949, 25750) */
#define QK_update_make_bsurf 24970     /* (24971, 24972) */
#define QK_update_attach_curves 25050  /* (25051) */
#define QK_update_edge_optimise 25641  /* (25640) */
#define QK_update_curve_self_int 25711 /* (25710, 25712) */

/* ---- The stages of a check ---- */

#define QK_check_geom_no 18280
#define QK_check_geom_basic 18281 /* validity of the data only */
#define QK_check_geom_lazy 18282  /* may trust a verdict remembered on unchanged geometry */
#define QK_check_geom_full 18284
#define QK_check_continuity_no 18290
#define QK_check_continuity_yes 18291
#define QK_check_fit_no 18300 /* topology against its geometry */
#define QK_check_fit_edges 18301
#define QK_check_fit_faces 18302
#define QK_check_fit_yes 18303
#define QK_check_size_box_no 18310
#define QK_check_size_box_yes 18311
#define QK_check_self_contact_no 18320
#define QK_check_self_contact_yes 18321
#define QK_check_loops_no 18330
#define QK_check_loops_yes 18331
#define QK_check_face_face_no 18340
#define QK_check_face_face_yes 18341
#define QK_check_shells_no 18350
#define QK_check_shells_yes 18351
#define QK_check_structure_no 18360
#define QK_check_structure_yes 18361
#define QK_check_mesh_no 25940
#define QK_check_mesh_yes 25942
#define QK_check_states_summary 24720
#define QK_check_states_detailed 24721

/* Generations of the checker, up to _last. They act alike, except that the oldest reports
   QK_check_not_smooth where the others report QK_check_tangent_break. */
#define QK_check_generation_newest 23661
#define QK_check_generation_oldest 23662
#define QK_check_generation_last 23665

/* ---- What a check finds. After the colon: the two entities of the fault, and its point. ---- */

#define QK_check_inside_out 13801         /* body */
#define QK_check_corrupt 13802            /* the offending entity; also non-manifold topology */
#define QK_check_missing_geometry 13803   /* vertex, edge or face */
#define QK_check_fins_touch 13804         /* two fins (or a vertex loop) of one face; the contact */
#define QK_check_self_intersecting 13805  /* geometry; the crossing */
#define QK_check_degenerate 13806         /* geometry; the place */
#define QK_check_bad_geometry 13808       /* geometry whose data is invalid */
#define QK_check_outside_size_box 13810   /* edge or face */
#define QK_check_failed 13812             /* the entity that could not be checked */
#define QK_check_faces_clash 13816        /* two faces; a point on both */
#define QK_check_open_ring 13817          /* a ring edge whose curve does not close smoothly */
#define QK_check_vertex_off_curve 13818   /* edge, vertex */
#define QK_check_edge_reversed 13819      /* an exact edge whose curve runs against its vertices */
#define QK_check_fin_curves_apart 13820   /* edge */
#define QK_check_vertices_touch 13821     /* the edge between them */
#define QK_check_vertex_off_face 13822    /* face, vertex */
#define QK_check_edge_off_face 13823      /* face, edge */
#define QK_check_bad_loop_layout 13824    /* face */
#define QK_check_missing_vertex 13825     /* face; the sharp singularity that has no vertex */
#define QK_check_bad_loops 13826          /* a face whose loops bound no single finite region */
#define QK_check_not_smooth 13827         /* fin, edge or face; for a face, the fin or edge */
#define QK_check_shell_disconnected 13828 /* shell */
#define QK_check_loops_unanalysable 13829 /* face */
#define QK_check_wire_meets_face 13830    /* edge, face; a point on both */
#define QK_check_wires_meet 13831         /* two edges; a point on both */
#define QK_check_shells_meet 13834        /* two shells; a point on the second */
#define QK_check_bad_nesting 13835        /* body */
#define QK_check_bad_identifiers 13836    /* body */
#define QK_check_open_nominal 13837       /* covered by QK_check_vertex_off_nominal */
#define QK_check_vertex_off_nominal 13838 /* edge, vertex */
#define QK_check_nominal_apart 13839      /* edge */
#define QK_check_nominal_reversed 13840   /* edge */

#define QK_check_contradictory_geometry 22893 /* covered by QK_check_bad_geometry */
#define QK_check_close_knots 22899            /* B-curve, its model-space curve; x is the knot */
#define QK_check_close_knots_u 22900          /* the B-surface twice; x is the knot */
#define QK_check_close_knots_v 22901          /* likewise */
#define QK_check_laminar_edges_touch 22902    /* two edges; a point between them */
#define QK_check_tangent_break 22903          /* exact edge or face; the break */
#define QK_check_crease_along_u 22904         /* face; (u low, u high, v) */
#define QK_check_crease_along_v 22905         /* face; (v low, v high, u) */
#define QK_check_crease_at_point 22906        /* face; the place */
#define QK_check_kink_along_u 22907           /* these three are covered by the three creases */
#define QK_check_kink_along_v 22908
#define QK_check_kink_at_point 22909

/* Detailed forms of QK_check_corrupt, up to _last. */
#define QK_check_bad_structure 24622   /* the offending entity */
#define QK_check_bad_shell_links 24626 /* shell or region; shell repair cures it */
#define QK_check_exact_mesh_edge 24631 /* an exact edge between a mesh face and an ordinary one */
#define QK_check_bad_structure_last 24706

/* Detailed forms of QK_check_bad_geometry; the entity is the geometry. */
#define QK_check_geometry_detail_first 25760
#define QK_check_bad_closure_u 25772
#define QK_check_bad_closure_v 25773
#define QK_check_zero_offset 25784
#define QK_check_bad_offset_base 25785
#define QK_check_offset_of_creased 25786
#define QK_check_spcurve_outside 25787 /* control points outside the surface's parameters */
#define QK_check_spcurve_not_g1 25788
#define QK_check_spcurve_not_g1_other 25789
#define QK_check_spcurve_not_c1 25790
#define QK_check_spcurve_not_c1_other 25791
#define QK_check_uv_curve_not_g1 25792
#define QK_check_profile_meets_axis 25794
#define QK_check_profile_along_sweep 25795 /* x is the profile's parameter */
#define QK_check_bad_trim 25796
#define QK_check_bad_trim_other 25797
#define QK_check_trim_not_closed 25798
#define QK_check_rough_seam_u 25801
#define QK_check_rough_seam_v 25802
#define QK_check_geometry_detail_last 25802

#define QK_check_mesh_defect_at_uv 25930    /* mesh; (u, v). Likewise the numbers up to the next */
#define QK_check_mesh_defect_at_point 25935 /* mesh; a position. Likewise up to _last */
#define QK_check_mesh_defect_last 25937
