// The library's operations that change a model, each called in one plain way: on the bodies of
// `model`, filling `results` with the bodies that the caller is left to judge.
#pragma once

#include <span>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"

namespace support {

// What a test armed is for the operation alone, not for the caller's releases of its results.
inline int Disarmed(int code) {
  QK_DEBUG_inject_fault(nullptr);
  return code;
}

inline int Clean(const Tags& model, Tags& results) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.clean_copy = QMR_ENTITY_copy_input_no;
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  const int code = Disarmed(QMR_BODY_clean(model[0], &options, &cleaned, &tracking));
  QK_TOPOL_track_r_f(&tracking);
  if (code == QMR_ERROR_no_errors) results = {cleaned};
  return code;
}

inline int CleanSheet(const Tags& model, Tags& results) {
  const QMR_BODY_clean_sheet_o_t options = QMR_BODY_clean_sheet_o_default();
  QK_BODY_t cleaned = QK_ENTITY_null;
  const int code = Disarmed(QMR_BODY_clean_sheet(model[0], &options, &cleaned));
  if (code == QMR_ERROR_no_errors) results = {cleaned};
  return code;
}

inline int HealAndSew(const Tags& model, Tags& results) {
  const QMR_BODY_heal_and_sew_o_t options = QMR_BODY_heal_and_sew_o_default();
  int n_sewn = 0;
  QK_BODY_t* sewn = nullptr;
  QMR_BODY_fault_list_r_t* faults = nullptr;
  const int code = Disarmed(QMR_BODY_heal_and_sew(static_cast<int>(model.size()), model.data(),
                                                  1e-5, &options, &n_sewn, &sewn, &faults));
  for (QMR_BODY_fault_list_r_t& list : std::span(faults, faults ? n_sewn : 0)) {
    for (const QMR_BODY_fault_r_t& fault : std::span(list.faults, list.n_faults))
      QK_MEMORY_free(fault.entities);
    QMR_BODY_fault_list_r_f(&list);
  }
  QK_MEMORY_free(faults);
  results = Take(n_sewn, sewn);
  return code;
}

inline int RemoveSmallEntity(const Tags& model, Tags& results) {
  QMR_BODY_remove_small_entity_o_t options = QMR_BODY_remove_small_entity_o_default();
  options.min_length = 1e-5;
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t found{};
  const int code = Disarmed(QMR_BODY_remove_small_entity(model[0], &options, &tracking, &found));
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_remove_small_entity_r_f(&found);
  results = model;
  return code;
}

inline int SimplifyGeom(const Tags& model, Tags& results) {
  const QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  int n_new_geoms = 0;
  QK_GEOM_t* new_geoms = nullptr;
  const int code = Disarmed(QMR_BODY_simplify_geom(model[0], &options, &n_new_geoms, &new_geoms));
  QK_MEMORY_free(new_geoms);
  results = model;
  return code;
}

inline int HealEdges(const Tags& model, Tags& results) {
  const QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  QMR_BODY_heal_edges_r_t healed{};
  QK_TOPOL_track_r_t tracking{};
  const int code = Disarmed(QMR_BODY_heal_edges(model[0], &options, &healed, &tracking));
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_heal_edges_r_f(&healed);
  results = model;
  return code;
}

inline int Optimise(const Tags& model, Tags& results) {
  QMR_TOPOL_optimise_r_t optimised{};
  const int code = Disarmed(QMR_TOPOL_optimise(1, model.data(), nullptr, &optimised));
  QMR_TOPOL_optimise_r_f(&optimised);
  results = model;
  return code;
}

inline int OutputPreprocess(const Tags& model, Tags& results) {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  const int code = Disarmed(QMR_BODY_output_preprocess(model[0], &options));
  results = model;
  return code;
}

inline int Inspect(const Tags& model, Tags& results) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int n_faults = 0;
  QMR_inspect_fault_t* faults = nullptr;
  const int code = Disarmed(QMR_BODY_inspect(model[0], &options, &n_faults, &faults));
  QK_MEMORY_free(faults);
  results = model;
  return code;
}

}  // namespace support
