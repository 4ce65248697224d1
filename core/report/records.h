// The journal classes of the records that exported functions take and return. An operation does not
// name them: it hands the record to ArgumentList.
#pragma once

#include <string_view>

#include "core/report/elements.h"
#include "qmr.h"

namespace qmr {

class ArgumentList;

struct RecordNames {
  std::string_view type;
  std::string_view element;  // Unless the record is given another.
};

template <class Record>
inline constexpr RecordNames kRecordNames{};

// Turns a record into an Argument element with one child for each field.
template <class Record>
struct serial_structure {
  // Parts are transmitted as `owner` says, and any scratch body becomes its own.
  Element WriteFields(ArgumentList& owner) const;

  // All but `o_t_version`, in order.
  void AddFields(ArgumentList& out) const;

  const Record& record;
  std::string_view name;
};

#define QMR_JOURNAL_AS(Class, Record, type, element)                               \
  using Class = serial_structure<Record>; /* NOLINT(bugprone-macro-parentheses) */ \
  template <>                                                                      \
  inline constexpr RecordNames kRecordNames<Record>{type, element};                \
  template <>                                                                      \
  void Class::AddFields(ArgumentList&) const
#define QMR_JOURNAL(Class, element) QMR_JOURNAL_AS(Class, Class##_t, #Class "_t", element)
#define QMR_JOURNAL_OPTIONS(Class, Record) QMR_JOURNAL_AS(Class, Record, #Record, "options")

QMR_JOURNAL_AS(QK_VECTOR, QK_VECTOR_t, "VECTOR", "vector");
QMR_JOURNAL_AS(QK_BOX, QK_BOX_t, "BOX", "box");
QMR_JOURNAL_AS(QK_INTERVAL, QK_INTERVAL_t, "INTERVAL", "interval");
QMR_JOURNAL_AS(QK_UVBOX, QK_UVBOX_t, "UVBOX", "uvbox");
QMR_JOURNAL(QK_SURF_trim_data, "trim_data");
QMR_JOURNAL(QK_TOPOL_track_record_r, "track_record");
QMR_JOURNAL(QK_TOPOL_track_r, "tracking");

QMR_JOURNAL(QMR_SPCURVE_simplify_o, "options");
QMR_JOURNAL(QMR_GEOM_simplify_o, "options");
QMR_JOURNAL(QMR_BODY_simplify_geom_o, "options");
QMR_JOURNAL_OPTIONS(QIM_BODY_clean_o, QMR_BODY_clean_o_t);
QMR_JOURNAL_OPTIONS(QIM_BODY_clean_sheet_o, QMR_BODY_clean_sheet_o_t);
QMR_JOURNAL(QMR_BODY_heal_and_sew_o, "options");
QMR_JOURNAL(QMR_BODY_heal_edges_o, "options");
QMR_JOURNAL(QMR_TOPOL_optimise_o, "options");
QMR_JOURNAL(QMR_BODY_inspect_o, "options");
QMR_JOURNAL(QMR_GEOM_heal_o, "options");
QMR_JOURNAL(QMR_SURF_heal_trim_data_o, "options");
QMR_JOURNAL(QMR_VECTOR_fit_bcurve_o, "options");
QMR_JOURNAL(QMR_BODY_find_small_edges_o, "options");
QMR_JOURNAL(QMR_BODY_find_small_faces_o, "options");
QMR_JOURNAL(QMR_BODY_find_sliver_faces_o, "options");
QMR_JOURNAL(QMR_BODY_find_spikes_o, "options");
QMR_JOURNAL(QMR_BODY_find_gashes_o, "options");
QMR_JOURNAL(QMR_BODY_remove_small_entity_o, "options");
QMR_JOURNAL(QMR_TOPOL_find_small_ents_o, "options");
QMR_JOURNAL(QMR_BODY_check_fidelity_o, "options");
QMR_JOURNAL(QMR_TOPOL_check_fidelity_o, "options");
QMR_JOURNAL_OPTIONS(QMR_TOPOL_delete_fidelity_info_o, QMR_TOPOL_delete_fidelity_o_t);
QMR_JOURNAL(QMR_TOPOL_generate_fidelity_info_o, "options");
QMR_JOURNAL(QMR_GEOM_convert_to_bspline_o, "options");
QMR_JOURNAL(QMR_GEOM_convert_to_facet_o, "options");
QMR_JOURNAL(QMR_GEOM_ensure_continuity_o, "options");
QMR_JOURNAL(QMR_GEOM_rep_constraints_o, "options");
QMR_JOURNAL(QMR_LOOP_2d_constraints_o, "options");
QMR_JOURNAL(QMR_BODY_output_preprocess_o, "options");

QMR_JOURNAL(QMR_TOPOL_fidelity_info, "fidelity_info");
QMR_JOURNAL(QMR_BODY_check_fidelity_r, "infidelities");
QMR_JOURNAL(QMR_BODY_edge_chain_r, "returned_edge_chain");
QMR_JOURNAL(QMR_BODY_spikes_r, "returned_spikes");
QMR_JOURNAL(QMR_BODY_gashes_r, "returned_gashes");
QMR_JOURNAL(QMR_BODY_heal_edges_r, "Info");
QMR_JOURNAL(QMR_BODY_fault_r, "fault");
QMR_JOURNAL(QMR_BODY_fault_list_r, "faults_list");
QMR_JOURNAL(QMR_small_entity_topols_r, "small_entity_topols");
QMR_JOURNAL(QMR_BODY_remove_small_entity_r, "status");
QMR_JOURNAL(QMR_small_feature_r, "small_feature");
// Readers of the report know this one by the type of the fault list.
QMR_JOURNAL_AS(QMR_TOPOL_find_small_ents_r, QMR_TOPOL_find_small_ents_r_t,
               "QMR_BODY_fault_list_r_t", "results");
QMR_JOURNAL(QMR_TOPOL_optimise_r, "Info");
QMR_JOURNAL(QMR_inspect_fault_entity, "entity");
QMR_JOURNAL(QMR_inspect_fault, "faults");

#undef QMR_JOURNAL_OPTIONS
#undef QMR_JOURNAL
#undef QMR_JOURNAL_AS

}  // namespace qmr
