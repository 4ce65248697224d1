// The journal form of the option structures.
#include "core/report/record_fields.h"

namespace qmr {

template <>
void QMR_SPCURVE_simplify_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(make_const_uv)).Value(FIELD(merge_segments));
}

template <>
void QMR_GEOM_simplify_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Nested(FIELD(spcurve_simplification)).Value(FIELD(tolerance));
}

template <>
void QMR_BODY_simplify_geom_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(simplify_bsurfs))
      .Value(FIELD(simplify_swept_spun_surfs))
      .Value(FIELD(simplify_bcurves))
      .Value(FIELD(simplify_rational_bgeometry))
      .Value(FIELD(simplify_bgeometry))
      .Nested(FIELD(spcurve_simplification))
      .Value(FIELD(tolerance))
      .Value(FIELD(use_repair_tolerance))
      .Value(FIELD(repair_tolerance))
      .Token("QMR_BODY_simplify_to_blends_t", FIELD(simplify_to_blends))
      .Token("QMR_SURF_normal_constraint_t", FIELD(normal_constraint))
      .Value(FIELD(normal_tolerance))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QIM_BODY_clean_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(remove_small_edges))
      .Value(FIELD(min_length))
      .Value(FIELD(tolerance))
      .Value(FIELD(use_repair_tolerance))
      .Value(FIELD(repair_tolerance))
      .Value(FIELD(remove_self_intersections))
      .Token("QMR_BODY_clean_self_int_t", FIELD(self_int_repair))
      .Value(FIELD(remove_discontinuity))
      .Value(FIELD(suppress_surf_modification))
      .Value(FIELD(preserve_nominal_geom))
      .Value(FIELD(angular_tolerance))
      .Value(FIELD(clean_fa_fa_error))
      .Value(FIELD(simplify))
      .Nested(FIELD(simplify_geometry_options))
      .Token("QMR_BODY_clean_to_blends_t", FIELD(clean_to_blends))
      .Token("QMR_BODY_clean_nmnl_geom_t", FIELD(clean_nmnl_geom))
      .Token("QMR_ENTITY_copy_input_t", FIELD(clean_copy))
      .Token("QMR_clean_tracking_t", FIELD(tracking_type))
      .Token("QMR_clean_report_t", FIELD(clean_report))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QIM_BODY_clean_sheet_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(remove_small_edges))
      .Value(FIELD(min_length))
      .Value(FIELD(remove_self_intersections))
      .Token("QMR_BODY_clean_self_int_t", FIELD(self_int_repair))
      .Value(FIELD(remove_spikes))
      .Value(FIELD(spike_tolerance))
      .Value(FIELD(tolerance))
      .Value(FIELD(use_repair_tolerance))
      .Value(FIELD(repair_tolerance))
      .Value(FIELD(remove_discontinuity))
      .Value(FIELD(suppress_surf_modification))
      .Value(FIELD(preserve_nominal_geom))
      .Value(FIELD(angular_tolerance))
      .Value(FIELD(simplify))
      .Nested(FIELD(simplify_geometry_options))
      .Token("QMR_BODY_clean_to_blends_t", FIELD(clean_to_blends))
      .Token("QMR_BODY_clean_nmnl_geom_t", FIELD(clean_nmnl_geom))
      .Token("QMR_ENTITY_copy_input_t", FIELD(clean_copy))
      .Token("QMR_clean_tracking_t", FIELD(tracking_type))
      .Token("QMR_clean_report_t", FIELD(clean_report))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QMR_BODY_heal_and_sew_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(angular_tolerance))
      .Value(FIELD(replace_missing_geometry))
      .Token("QMR_ENTITY_copy_input_t", FIELD(heal_and_sew_copies))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QMR_BODY_heal_edges_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(tolerance))
      .Value(FIELD(merge_edges))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QMR_TOPOL_optimise_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Token("QMR_optimise_simplify_t", FIELD(simplify_faces))
      .Value(FIELD(surface_fit_tolerance))
      .Token("QMR_optimise_edge_acc_t", FIELD(improve_edge_accuracy))
      .Value(FIELD(edge_tolerance))
      .Token("QMR_optimise_merge_t", FIELD(merge_geoms_topols))
      .Token("QMR_optimise_blend_t", FIELD(blend_treatment))
      .Token("QMR_avoid_fa_fa_t", FIELD(avoid_fa_fa))
      .Token("QK_PMARK_t", FIELD(shared_pmark))
      .Token("QMR_GEOM_share_t", FIELD(surface_sharing))
      .Token("QMR_SURF_reparam_t", FIELD(reparam_surfaces))
      .Token("QMR_mesh_simplify_t", FIELD(simplify_mesh))
      .Value(FIELD(mesh_fit_tolerance));
}

template <>
void QMR_BODY_inspect_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(max_faults))
      .Token("QMR_BODY_check_fa_fa_t", FIELD(check_fa_fa))
      .Token("QMR_BODY_check_part_geom_t", FIELD(check_part_geometry))
      .Token("QMR_BODY_check_nom_geom_t", FIELD(check_nominal_geometry))
      .Token("QMR_BODY_check_model_t", FIELD(check_model))
      .Edges(ARRAY(edges))
      .Faces(ARRAY(faces));
}

template <>
void QMR_GEOM_heal_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(tolerance))
      .Value(FIELD(remove_self_intersections))
      .Value(FIELD(remove_discontinuity))
      .Value(FIELD(angular_tolerance));
}

template <>
void QMR_SURF_heal_trim_data_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(remove_small_spcurves))
      .Value(FIELD(min_length))
      .Value(FIELD(close_gaps))
      .Value(FIELD(remove_intersections))
      .Value(FIELD(remove_spikes))
      .Value(FIELD(spike_tolerance));
}

template <>
void QMR_VECTOR_fit_bcurve_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(use_line_fit)).Value(FIELD(use_interpolation));
}

template <>
void QMR_BODY_find_small_edges_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(tolerance));
}

template <>
void QMR_BODY_find_small_faces_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(face_size));
}

template <>
void QMR_BODY_find_sliver_faces_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(tolerance));
}

template <>
void QMR_BODY_find_spikes_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(tolerance));
}

template <>
void QMR_BODY_find_gashes_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(gash_width_bound))
      .Value(FIELD(gash_aspect_bound))
      .Edges(ARRAY(seed_edges));
}

template <>
void QMR_BODY_remove_small_entity_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(remove_spikes))
      .Value(FIELD(spike_tolerance))
      .Value(FIELD(n_spikes))
      .Records(ARRAY(spikes))
      .Value(FIELD(remove_small_edges))
      .Value(FIELD(min_length))
      .Value(FIELD(n_edge_chains))
      .Records(ARRAY(edge_chains))
      .Value(FIELD(remove_small_faces))
      .Value(FIELD(face_size))
      .Faces(ARRAY(small_faces))
      .Value(FIELD(remove_sliver_faces))
      .Value(FIELD(sliver_tolerance))
      .Faces(ARRAY(sliver_faces))
      .Value(FIELD(remove_edge_pinches))
      .Value(FIELD(edge_pinch_tolerance))
      .Value(FIELD(remove_gashes))
      .Value(FIELD(gash_width_bound))
      .Value(FIELD(gash_aspect_bound))
      .Value(FIELD(n_gashes))
      .Records(ARRAY(gashes))
      .Token("QMR_EDGE_heal_wound_t", FIELD(heal_wound))
      .Value(FIELD(fitting_tolerance));
}

template <>
void QMR_TOPOL_find_small_ents_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(tolerance))
      .Token("QMR_find_small_face_t", FIELD(identify_small_faces))
      .Token("QMR_find_sliver_face_t", FIELD(identify_sliver_faces))
      .Token("QMR_find_small_edge_t", FIELD(identify_small_edges))
      .Token("QMR_find_small_method_t", FIELD(method))
      .Token("QK_PMARK_t", FIELD(shared_pmark));
}

template <>
void QMR_BODY_check_fidelity_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(tolerance))
      .Token("QK_CLASS_t", FIELD(topology_class))
      .Token("QMR_BODY_find_infidelity_t", FIELD(find_infidelity))
      .Value(FIELD(ignore_missing_info))
      .Value(FIELD(check_geometrically_only));
}

template <>
void QMR_TOPOL_check_fidelity_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(tolerance))
      .Token("QMR_BODY_find_infidelity_t", FIELD(find_infidelity))
      .Value(FIELD(ignore_missing_info))
      .Value(FIELD(check_geometrically_only));
}

template <>
void QMR_TOPOL_delete_fidelity_info_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version)).Value(FIELD(specified_topol_only));
}

template <>
void QMR_TOPOL_generate_fidelity_info_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(quantity_lower_bound))
      .Value(FIELD(quantity_upper_bound))
      .Value(FIELD(preferred_density));
}

template <>
void QMR_GEOM_convert_to_bspline_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(tolerance))
      .Value(FIELD(blend_surf_to_bsurf))
      .Value(FIELD(offset_surf_to_bsurf))
      .Value(FIELD(foreign_surf_to_bsurf))
      .Value(FIELD(swept_and_spun_surf_to_bsurf))
      .Value(FIELD(surfs_to_bsurfs))
      .Value(FIELD(foreign_curves_to_bcurves))
      .Value(FIELD(intersection_curves_to_bcurves))
      .Value(FIELD(curves_to_bcurves))
      .Value(FIELD(nominal_geom))
      .Value(FIELD(degenerate_tori_to_bsurf));
}

template <>
void QMR_GEOM_convert_to_facet_o::AddFields(ArgumentList& out) const {
  out.Token("QMR_GEOM_make_facet_t", FIELD(make_facet))
      .Value(FIELD(distance_tolerance))
      .Value(FIELD(have_angular_tolerance))
      .Value(FIELD(angular_tolerance))
      .Value(FIELD(have_max_chord_length))
      .Value(FIELD(max_chord_length))
      .Value(FIELD(have_max_facet_width))
      .Value(FIELD(max_facet_width))
      .Value(FIELD(store_normals));
}

template <>
void QMR_GEOM_ensure_continuity_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(tolerance))
      .Value(FIELD(angular_tolerance))
      .Token("QMR_GEOM_continuity_level_t", FIELD(level))
      .Value(FIELD(nominal_geom))
      .Value(FIELD(trim))
      .Value(FIELD(smooth_piecewise))
      .Value(FIELD(split_last));
}

template <>
void QMR_GEOM_rep_constraints_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(constraint_tolerance))
      .Value(FIELD(impose_clamping))
      .Value(FIELD(fully_explicit))
      .Value(FIELD(degree_bounded))
      .Values(FIELD(degree_bounds))
      .Value(FIELD(weights_bounded))
      .Values(FIELD(weights_bounds));
}

template <>
void QMR_LOOP_2d_constraints_o::AddFields(ArgumentList& out) const {
  out.Token("QMR_LOOP_2d_continuity_t", FIELD(continuity))
      .Token("QMR_LOOP_2d_confinement_t", FIELD(confinement))
      .Value(FIELD(gap_limit_in_2_space));
}

template <>
void QMR_BODY_output_preprocess_o::AddFields(ArgumentList& out) const {
  out.Value(FIELD(qmr_version))
      .Value(FIELD(remove_small_edges))
      .Value(FIELD(min_length))
      .Value(FIELD(split_ring_edges))
      .Token("QMR_periodic_split_type_t", FIELD(split_ring_edge_method))
      .Value(FIELD(split_singular_edges))
      .Value(FIELD(singular_tolerance))
      .Value(FIELD(split_periodic_faces))
      .Token("QMR_periodic_split_type_t", FIELD(split_periodic_face_method))
      .Nested(FIELD(simplify_spline_geometry))
      .Nested(FIELD(spline_conversion))
      .Nested(FIELD(ensure_continuity))
      .Nested(FIELD(representation_constraints))
      .Nested(FIELD(constraints_in_2d))
      .Value(FIELD(ensure_pspace_loops))
      .Value(FIELD(pspace_curve_tolerance))
      .Value(FIELD(use_fallback_tolerance))
      .Value(FIELD(fallback_tolerance))
      .Token("QMR_LOOP_trim_geom_t", FIELD(trim_fin_geom))
      .Token("QMR_seam_conceal_t", FIELD(conceal_face_seam))
      .Token("QK_PMARK_t", FIELD(shared_pmark))
      .Token("QMR_FACE_trim_loop_t", FIELD(force_trim_loop))
      .Token("QMR_EDGE_ensure_3d_curve_t", FIELD(ensure_3d_curve))
      .Nested(FIELD(facet_conversion));
}

}  // namespace qmr
