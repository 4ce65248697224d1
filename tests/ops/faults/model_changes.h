// The library's operations that change a model, each called in one plain way: on the bodies of
// `model`, filling `results` with the bodies that the caller is left to judge.
#pragma once

#include <span>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"

namespace support {

// What a test armed is for the operation alone, not for the caller's releases of its results.
inline int Disarmed(int code) {
  // The argument is evaluated before this body runs, so the kernel work under test is over, and
  // its code known, when the fault is cleared. The frees and the Take in the callers below come
  // after that, so an armed fault cannot strike them and be counted against the operation.
  QK_DEBUG_inject_fault(nullptr);
  return code;
}

inline int Clean(const Tags& model, Tags& results) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  // The call is asked to work on the caller's own body, not on a copy, so the tests can compare
  // that same body's text before and after a failure.
  options.clean_copy = QMR_ENTITY_copy_input_no;
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  const int code = Disarmed(QMR_BODY_clean(model[0], &options, &cleaned, &tracking));
  // Released whatever the code was; tracking starts zeroed, so a call that failed before filling
  // it leaves an empty record here.
  QK_TOPOL_track_r_f(&tracking);
  // On failure results stays as the caller passed it. The in-place wrappers further down fill it
  // whatever the code.
  if (code == QMR_ERROR_no_errors) results = {cleaned};
  return code;
}

inline int CleanSheet(const Tags& model, Tags& results) {
  const QMR_BODY_clean_sheet_o_t options = QMR_BODY_clean_sheet_o_default();
  QK_BODY_t cleaned = QK_ENTITY_null;
  const int code = Disarmed(QMR_BODY_clean_sheet(model[0], &options, &cleaned));
  // As in Clean, the returned body is handed on only after success, so a failed call cannot pass a
  // null tag to the caller.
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
  // There is one fault list for each sewn body. If the call gave no lists, the span has length 0
  // whatever n_sewn says, so a null pointer is not walked.
  for (QMR_BODY_fault_list_r_t& list : std::span(faults, faults ? n_sewn : 0)) {
    // Each fault's entities array is freed here, before the list is released, because this loop
    // still reads list.faults.
    for (const QMR_BODY_fault_r_t& fault : std::span(list.faults, list.n_faults))
      QK_MEMORY_free(fault.entities);
    QMR_BODY_fault_list_r_f(&list);
  }
  // The array of lists goes last, since the loop above works on its elements in place.
  QK_MEMORY_free(faults);
  // Taken whatever the code was, so after a failure results holds just what the call reported,
  // which is nothing if n_sewn is still 0.
  results = Take(n_sewn, sewn);
  return code;
}

inline int RemoveSmallEntity(const Tags& model, Tags& results) {
  QMR_BODY_remove_small_entity_o_t options = QMR_BODY_remove_small_entity_o_default();
  // Must exceed the edge that the injected-fault test cuts: that one is made with 2e-6, a fifth of
  // this limit, so it counts as small.
  options.min_length = 1e-5;
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t found{};
  const int code = Disarmed(QMR_BODY_remove_small_entity(model[0], &options, &tracking, &found));
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_remove_small_entity_r_f(&found);
  // The body is changed in place, so the input is also what the caller judges, even after a
  // failure.
  results = model;
  return code;
}

inline int SimplifyGeom(const Tags& model, Tags& results) {
  const QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  int n_new_geoms = 0;
  QK_GEOM_t* new_geoms = nullptr;
  const int code = Disarmed(QMR_BODY_simplify_geom(model[0], &options, &n_new_geoms, &new_geoms));
  // This frees the array of tags alone; the new geometry itself stays in the kernel.
  QK_MEMORY_free(new_geoms);
  results = model;
  return code;
}

inline int HealEdges(const Tags& model, Tags& results) {
  const QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  QMR_BODY_heal_edges_r_t healed{};
  QK_TOPOL_track_r_t tracking{};
  // Both records start zeroed and are released after the fault is cleared, on failure as on
  // success.
  const int code = Disarmed(QMR_BODY_heal_edges(model[0], &options, &healed, &tracking));
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_heal_edges_r_f(&healed);
  results = model;
  return code;
}

inline int Optimise(const Tags& model, Tags& results) {
  QMR_TOPOL_optimise_r_t optimised{};
  // The count is 1, so just the first body is optimised, although results below returns the whole
  // model.
  const int code = Disarmed(QMR_TOPOL_optimise(1, model.data(), nullptr, &optimised));
  QMR_TOPOL_optimise_r_f(&optimised);
  results = model;
  return code;
}

inline int OutputPreprocess(const Tags& model, Tags& results) {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  // Switched on for the tests' drilled block, the side of whose hole is to be split at its seam.
  options.ensure_pspace_loops = QK_LOGICAL_true;
  const int code = Disarmed(QMR_BODY_output_preprocess(model[0], &options));
  results = model;
  return code;
}

inline int GeomHeal(const Tags& model, Tags& results) {
  QMR_GEOM_heal_o_t options = QMR_GEOM_heal_o_default();
  options.tolerance = 1e-5;
  int n_new_geoms = 0;
  QK_GEOM_t* new_geoms = nullptr;
  // model[0] is a free curve or surface here, not a body, so one wrapper serves both kinds of
  // geometry.
  const int code = Disarmed(QMR_GEOM_heal(model[0], &options, &n_new_geoms, &new_geoms));
  // The new geometry goes to the caller, who also still has the old; the injected-fault test
  // deletes both after a success.
  results = Take(n_new_geoms, new_geoms);
  return code;
}

// The model is a surface and then the SP-curves of one loop on it, each used over [0, 1].
inline int HealTrimData(const Tags& model, Tags& results) {
  // The model must hold at least the surface, or begin() + 1 is out of range. For the overrun loop
  // of five tags, a plane and four SP-curves, each array here has four entries.
  std::vector<Tag> spcurves(model.begin() + 1, model.end());
  std::vector<QK_INTERVAL_t> intervals(spcurves.size(), QK_INTERVAL_t{0, 1});
  std::vector<int> loops(spcurves.size(), 1), sets(spcurves.size(), 1);
  const QK_SURF_trim_data_t given{static_cast<int>(spcurves.size()), spcurves.data(),
                                  intervals.data(), loops.data(), sets.data()};
  const QMR_SURF_heal_trim_data_o_t options = QMR_SURF_heal_trim_data_o_default();
  QK_SURF_trim_data_t healed{};
  const int code = Disarmed(QMR_SURF_heal_trim_data(model[0], &given, 1e-5, &options, &healed));
  // The SP-curves are left out because they are the result and are taken below. healed starts
  // zeroed, so an array that the call did not fill is null and is skipped.
  for (void* array : {static_cast<void*>(healed.intervals), static_cast<void*>(healed.trim_loop),
                      static_cast<void*>(healed.trim_set)})
    if (array) QK_MEMORY_free(array);
  results = Take(healed.n_spcurves, healed.spcurves);
  return code;
}

// The fidelity calls take a body and then the vertex, edge or face that they work on.
inline int AttachFidelity(const Tags& model, Tags& results) {
  const QK_VECTOR_t points[] = {{0.002, 0.003, 0}, {0.005, 0.005, 0}, {0.008, 0.001, 0}};
  // Set before the call, so the body is there to be judged whatever the code is. The call itself
  // works on model[1].
  results = {model[0]};
  return Disarmed(QMR_TOPOL_attach_fidelity_info(model[1], 7, 3, points));
}

inline int AttachFidelityWithParameters(const Tags& model, Tags& results) {
  QK_VECTOR_t points[] = {{0.002, 0, 0}, {0.006, 0, 0}};
  double parameters[] = {0.002, 0.006};
  // The two arrays run in parallel: parameters[0] belongs to points[0], and the count of 2 must
  // match both.
  const QMR_TOPOL_fidelity_info_t info{8, 2, points, parameters};
  results = {model[0]};
  return Disarmed(QMR_TOPOL_attach_fidelity_info_2(model[1], &info));
}

inline int GenerateFidelity(const Tags& model, Tags& results) {
  const QMR_TOPOL_generate_fidelity_info_o_t options = QMR_TOPOL_generate_fidelity_info_o_default();
  results = {model[0]};
  return Disarmed(QMR_TOPOL_generate_fidelity_info(model[1], 9, &options));
}

inline int DeleteTopolFidelity(const Tags& model, Tags& results) {
  QMR_TOPOL_delete_fidelity_o_t options = QMR_TOPOL_delete_fidelity_o_default();
  // Without this the deletion would be confined to model[1]; the tests' model has test points on
  // its other faces, edges and vertices too.
  options.specified_topol_only = QK_LOGICAL_false;
  results = {model[0]};
  return Disarmed(QMR_TOPOL_delete_fidelity_info(model[1], &options));
}

inline int DeleteBodyFidelity(const Tags& model, Tags& results) {
  results = {model[0]};
  // Needs just the body; the face that the tests put second in the model is ignored.
  return Disarmed(QMR_BODY_delete_fidelity_info(model[0]));
}

inline int Inspect(const Tags& model, Tags& results) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int n_faults = 0;
  QMR_inspect_fault_t* faults = nullptr;
  const int code = Disarmed(QMR_BODY_inspect(model[0], &options, &n_faults, &faults));
  QK_MEMORY_free(faults);
  // The inspection hands back the same bodies, so the suspect-model test can write them out
  // afterwards and see that they are still readable.
  results = model;
  return code;
}

}  // namespace support
