/* Error codes and severities. A call that fails changes neither the model nor its outputs. */
#pragma once

#define QK_ERROR_mild 1    /* a refusal: the model is as it was */
#define QK_ERROR_serious 2 /* go back to a mark before carrying on */
#define QK_ERROR_fatal 3   /* the session cannot be trusted */

#define QK_ERROR_none 0

/* The session. */
#define QK_ERROR_not_started 2
#define QK_ERROR_already_started 3
#define QK_ERROR_rollback_off 4
#define QK_ERROR_internal 900 /* a fault of the kernel's own; trying again will not help */
#define QK_ERROR_out_of_memory 901
#define QK_ERROR_aborted 945
#define QK_ERROR_run_time 947       /* unusable until QK_THREAD_tidy */
#define QK_ERROR_unrecoverable 948  /* not even QK_THREAD_tidy helps */
#define QK_ERROR_abort_accepted 965 /* the answer of QK_SESSION_abort, not a failure */
#define QK_ERROR_cannot_abort 966
#define QK_ERROR_unsupported 5001 /* valid input that lies beyond this kernel's reach */
#define QK_ERROR_needs_tidying 5016

/* Arguments. */
#define QK_ERROR_wrong_class 10
#define QK_ERROR_not_an_entity 22 /* the tag is null or dead */
#define QK_ERROR_wrong_geometry 30
#define QK_ERROR_bad_value 39 /* also a negative count, a backward interval, an unsuitable list */
#define QK_ERROR_null_argument 906
#define QK_ERROR_bad_option 907 /* an unknown token, or a bad combination of options */
#define QK_ERROR_unsuitable_entity 914
#define QK_ERROR_too_small 934 /* a tolerance or a scale */
#define QK_ERROR_bad_direction 5187

/* Ownership, marks, attributes, groups, reports and files. */
#define QK_ERROR_has_parent 28 /* the geometry already belongs to a part */
#define QK_ERROR_bad_file 58   /* cut short or garbled */
#define QK_ERROR_still_in_use 68
#define QK_ERROR_bad_sharing 921
#define QK_ERROR_ambiguous_part 1096
#define QK_ERROR_cannot_remove 5000
#define QK_ERROR_no_mark 5006
#define QK_ERROR_unsuitable_mark 5008
#define QK_ERROR_wrong_partition 5009
#define QK_ERROR_not_in_same_part 5010
#define QK_ERROR_name_in_use 5019
#define QK_ERROR_existing_attrib 5020 /* the owner cannot take another such attribute */
#define QK_ERROR_wrong_field_type 5021
#define QK_ERROR_not_a_report 5022
#define QK_ERROR_group_closed 5254

/* Geometry. */
#define QK_ERROR_no_curve 61 /* the edge has none */
#define QK_ERROR_not_on_curve 67
#define QK_ERROR_missing_geometry 96
#define QK_ERROR_bad_parameter 120 /* outside the geometry's range, or unbounded */
#define QK_ERROR_no_intersection 157
#define QK_ERROR_bad_position 911
#define QK_ERROR_not_on_surface 915
#define QK_ERROR_coincident_points 977
#define QK_ERROR_bad_knots 978
#define QK_ERROR_bad_derivative 979
#define QK_ERROR_incompatible_ends 982
#define QK_ERROR_repeated_knots 983
#define QK_ERROR_curves_dont_meet 984
#define QK_ERROR_bad_end_condition 987
#define QK_ERROR_too_few_points 988
#define QK_ERROR_failed 999 /* no more is known */
#define QK_ERROR_no_nearest_point 1014
#define QK_ERROR_not_applicable 1033 /* to this geometry or topology */
#define QK_ERROR_empty_interval 1057
#define QK_ERROR_no_geometry_made 1060
#define QK_ERROR_tolerance_not_met 1064
#define QK_ERROR_not_smooth 1073
#define QK_ERROR_zero_length 5028
#define QK_ERROR_no_single_curve 5032
#define QK_ERROR_cannot_measure 5046 /* the deviation between two edges */
#define QK_ERROR_not_alongside 5047
#define QK_ERROR_no_surface_made 5050
#define QK_ERROR_nothing_found 5134
#define QK_ERROR_cannot_reparameterise 5225
#define QK_ERROR_not_for_meshes 5237

/* Topology and its edits. */
#define QK_ERROR_body_falls_apart 73
#define QK_ERROR_cannot_disjoin 103
#define QK_ERROR_cannot_glue 547
#define QK_ERROR_at_vertex 957 /* the point to imprint is within precision of one */
#define QK_ERROR_too_few_bodies 1041
#define QK_ERROR_bad_tolerance 1043      /* the precision cannot be given */
#define QK_ERROR_failed_at_vertices 1063 /* edge repair */
#define QK_ERROR_cannot_facet 1071       /* at any tolerance */
#define QK_ERROR_laminar_edge 5083
#define QK_ERROR_blocked_by_short_edges 5164
#define QK_ERROR_face_change_refused 5197 /* the reasons are in the repair report */
#define QK_ERROR_no_facets 5200
