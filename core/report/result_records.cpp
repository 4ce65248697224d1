// The journal form of the kernel's records and of the result structures.
#include "core/report/record_fields.h"

namespace qmr {

template <>
void QK_VECTOR::AddFields(ArgumentList& out) const {
  for (double coord : {record.x, record.y, record.z}) out.Value("coord", coord);
}

template <>
void QK_BOX::AddFields(ArgumentList& out) const {
  for (double coord :
       {record.min_x, record.min_y, record.min_z, record.max_x, record.max_y, record.max_z}) {
    out.Value("coord", coord);
  }
}

template <>
void QK_INTERVAL::AddFields(ArgumentList& out) const {
  out.Value("value[0]", record.low).Value("value[1]", record.high);
}

template <>
void QK_UVBOX::AddFields(ArgumentList& out) const {
  out.Value("param[0]", record.u_low)
      .Value("param[1]", record.v_low)
      .Value("param[2]", record.u_high)
      .Value("param[3]", record.v_high);
}

template <>
void QK_SURF_trim_data::AddFields(ArgumentList& out) const {
  out.GeomsInOnePart("CURVE", ARRAY(spcurves), "QK_CLASS_spcurve")
      .Records(PARALLEL(n_spcurves, intervals))
      .Values(PARALLEL(n_spcurves, trim_loop))
      .Values(PARALLEL(n_spcurves, trim_set));
}

template <>
void QK_TOPOL_track_record_r::AddFields(ArgumentList& out) const {
  out.Transmitting(Transmit::kNo)
      .Token("QK_TOPOL_track_t", FIELD(track))
      .Topols("TOPOL", ARRAY(original_topols))
      .Tokens("QK_CLASS_t", PARALLEL(n_original_topols, original_classes))
      .Topols("TOPOL", ARRAY(product_topols));
}

template <>
void QK_TOPOL_track_r::AddFields(ArgumentList& out) const {
  out.Value(FIELD(n_track_records))
      .Records(ARRAY(track_records))
      .Values(PARALLEL(n_track_records, internal_origs))
      .Tokens("QK_CLASS_t", PARALLEL(n_track_records, internal_classes))
      .Values(PARALLEL(n_track_records, internal_prods));
}

template <>
void QMR_TOPOL_fidelity_info::AddFields(ArgumentList& out) const {
  out.Value(FIELD(application_entity_id))
      .Value(FIELD(n_test_points))
      .Records(ARRAY(test_points), "test_point")
      .Values(PARALLEL(n_test_points, test_parameters));
}

template <>
void QMR_BODY_check_fidelity_r::AddFields(ArgumentList& out) const {
  out.Token("QMR_BODY_infidelity_type_t", FIELD(type))
      .Value(FIELD(quendrite_tag))
      .Value(FIELD(application_entity_id))
      .Record(record.quendrite_position, "quendrite_position")
      .Record(record.application_position, "application_position");
}

template <>
void QMR_BODY_edge_chain_r::AddFields(ArgumentList& out) const {
  out.Transmitting(Transmit::kNo).Edges(ARRAY(edges)).Values(PARALLEL(n_edges, length));
}

template <>
void QMR_BODY_spikes_r::AddFields(ArgumentList& out) const {
  out.Transmitting(Transmit::kNo).Edges(ARRAY(edges)).Value(FIELD(width));
}

template <>
void QMR_BODY_gashes_r::AddFields(ArgumentList& out) const {
  out.Transmitting(Transmit::kNo)
      .Edges(ARRAY(tip_edges))
      .Edges(ARRAY(edges_on_inward_side))
      .Edges(ARRAY(edges_on_outward_side))
      .Edges(ARRAY(tail_edges))
      .Value(FIELD(width));
}

template <>
void QMR_BODY_heal_edges_r::AddFields(ArgumentList& out) const {
  out.Edges(ARRAY(healed_edges));
}

template <>
void QMR_BODY_fault_r::AddFields(ArgumentList& out) const {
  out.Token("QMR_BODY_fault_type_t", FIELD(type))
      .Entities("QK_ENTITY_t", ARRAY(entities))
      .Record(record.location, "location")
      .Value(FIELD(value));
}

template <>
void QMR_BODY_fault_list_r::AddFields(ArgumentList& out) const {
  out.Value(FIELD(n_faults)).Records(ARRAY(faults));
}

template <>
void QMR_small_entity_topols_r::AddFields(ArgumentList& out) const {
  out.Topols("TOPOL", ARRAY(topols));
}

template <>
void QMR_BODY_remove_small_entity_r::AddFields(ArgumentList& out) const {
  out.Value(FIELD(n_small_entities))
      .Tokens("QMR_small_entity_type_t", PARALLEL(n_small_entities, entity_type))
      .Records(PARALLEL(n_small_entities, small_entity_topols))
      .Values(PARALLEL(n_small_entities, size))
      .Tokens("QMR_small_entity_status_t", PARALLEL(n_small_entities, status));
}

template <>
void QMR_small_feature_r::AddFields(ArgumentList& out) const {
  out.Token("QMR_small_entity_type_t", FIELD(feature_type))
      .Topol("QK_TOPOL_t", FIELD(topol), "QK_CLASS_topol")
      .Value(FIELD(scale))
      .Value(FIELD(tolerance));
  for (int i = 0; i < record.n_sub_topol_arrays; ++i) {
    out.Topols("TOPOL", "sub_topol_array",
               ArrayOf(record.n_sub_topol_array[i], record.sub_topol_array[i]), "QK_CLASS_topol");
  }
}

template <>
void QMR_TOPOL_find_small_ents_r::AddFields(ArgumentList& out) const {
  out.Value(FIELD(n_faults)).Records(PARALLEL(n_faults, small_features));
  for (int cluster : ArrayOf(record.n_faults, record.feature_cluster))
    out.Token("int[]", "feature_cluster", cluster);
}

template <>
void QMR_TOPOL_optimise_r::AddFields(ArgumentList& out) const {
  out.Tokens("QMR_optimise_status_t", PARALLEL(n_optimised_entities, optimisation_statuses))
      .Topols("ENTITY", ARRAY(optimised_entities), "QK_CLASS_entity")
      .Tokens("QK_CLASS_t", PARALLEL(n_optimised_entities, entity_classes));
}

template <>
void QMR_inspect_fault_entity::AddFields(ArgumentList& out) const {
  out.Entity("ENTITY", FIELD(entity))
      .Record(record.position, "position")
      .Record(record.param_box, "param_box")
      .Value(FIELD(scale));
}

template <>
void QMR_inspect_fault::AddFields(ArgumentList& out) const {
  out.Token("QMR_inspect_state_t", FIELD(state))
      .Record(record.entity1, "entity1")
      .Record(record.entity2, "entity2")
      .Record(record.entity3, "entity3");
}

}  // namespace qmr
