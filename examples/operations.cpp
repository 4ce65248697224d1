#include "operations.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "faults.h"
#include "qmr.h"

namespace repair {
namespace {

// An operation that takes the bodies one at a time.
template <QK_BODY_t (*Run)(QK_BODY_t, Job&)>
Tags EachBody(const Tags& bodies, Job& job) {
  Tags results;
  for (const QK_BODY_t body : bodies) results.push_back(Run(body, job));
  return results;
}

QK_BODY_t Inspect(QK_BODY_t body, Job& job) {
  const QMR_BODY_inspect_o_t options = QMR_BODY_inspect_o_default();
  int count = 0;
  QMR_inspect_fault_t* faults = nullptr;
  job.Call(QMR_BODY_inspect, body, &options, &count, &faults);
  for (const QMR_inspect_fault_t& fault : Take(count, faults)) PrintFault(fault);
  return body;
}

QK_BODY_t Simplify(QK_BODY_t body, Job& job) {
  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.tolerance = job.ToleranceOr(options.tolerance);
  int n_new_geoms = 0;
  job.Call(QMR_BODY_simplify_geom, body, &options, &n_new_geoms, nullptr);
  return body;
}

const char* KindInWords(QMR_small_entity_type_t type) {
  static const std::map<QMR_small_entity_type_t, const char*> kWords{
      {QMR_small_entity_edge_chain, "chains of short edges"},
      {QMR_small_entity_small_face, "small faces"},
      {QMR_small_entity_sliver_face, "sliver faces"},
      {QMR_small_entity_spike, "spikes"},
      {QMR_small_entity_gash, "gashes"}};
  const auto words = kWords.find(type);
  return words != kWords.end() ? words->second : "other features";
}

// Every kind of feature is looked for, narrower than the tolerance.
QK_BODY_t RemoveSmall(QK_BODY_t body, Job& job) {
  QMR_BODY_remove_small_entity_o_t options = QMR_BODY_remove_small_entity_o_default();
  const double tolerance = job.ToleranceOr(options.min_length);
  options.min_length = options.face_size = options.sliver_tolerance = options.spike_tolerance =
      options.gash_width_bound = tolerance;
  options.remove_gashes = QK_LOGICAL_true;
  QK_TOPOL_track_r_t tracking{};
  QMR_BODY_remove_small_entity_r_t results{};
  job.Call(QMR_BODY_remove_small_entity, body, &options, &tracking, &results);
  std::map<QMR_small_entity_type_t, std::pair<int, int>> found_and_removed;
  for (int i = 0; i < results.n_small_entities; ++i) {
    auto& [found, removed] = found_and_removed[results.entity_type[i]];
    ++found;
    if (results.status[i] == QMR_small_entity_removed) ++removed;
  }
  for (const auto& [type, counts] : found_and_removed)
    std::printf("  %s: %d found, %d removed\n", KindInWords(type), counts.first, counts.second);
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_remove_small_entity_r_f(&results);
  return body;
}

// All the bodies at once: the sheets among them become solids where they close up.
Tags Sew(const Tags& bodies, Job& job) {
  const QMR_BODY_heal_and_sew_o_t options = QMR_BODY_heal_and_sew_o_default();
  int n_sewn = 0;
  QK_BODY_t* sewn = nullptr;
  QMR_BODY_fault_list_r_t* faults = nullptr;
  job.Call(QMR_BODY_heal_and_sew, static_cast<int>(bodies.size()), bodies.data(),
           job.ToleranceOr(1e-5), &options, &n_sewn, &sewn, &faults);
  int n_faults = 0;
  for (QMR_BODY_fault_list_r_t& list : Take(n_sewn, faults)) {
    n_faults += list.n_faults;
    for (const QMR_BODY_fault_r_t& fault : std::span(list.faults, list.n_faults))
      QK_MEMORY_free(fault.entities);
    QMR_BODY_fault_list_r_f(&list);
  }
  if (n_faults > 0)
    std::printf("  %d %s left unsewn\n", n_faults, n_faults == 1 ? "place" : "places");
  return Take(n_sewn, sewn);
}

// Repairs a copy, and deletes the original in its favour.
QK_BODY_t Clean(QK_BODY_t body, Job& job) {
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  options.tolerance = job.ToleranceOr(options.tolerance);
  options.repair_tolerance = std::max(options.repair_tolerance, options.tolerance);
  options.tracking_type = QMR_clean_tracking_no;
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking{};
  job.Call(QMR_BODY_clean, body, &options, &cleaned, &tracking);
  if (cleaned != body) QK_ENTITY_delete(1, &body);
  return cleaned;
}

// Makes the analytic surfaces round faulty and tolerant edges meet exactly, and rebuilds the edges.
QK_BODY_t HealEdges(QK_BODY_t body, Job& job) {
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = job.ToleranceOr(options.tolerance);
  QMR_BODY_heal_edges_r_t results{};
  QK_TOPOL_track_r_t tracking{};
  job.Call(QMR_BODY_heal_edges, body, &options, &results, &tracking);
  // The count is of edges given new curves; a vertex moved onto its edges' curves is not one.
  const int n_rebuilt = results.n_healed_edges;
  std::printf("  %d %s rebuilt\n", n_rebuilt, n_rebuilt == 1 ? "edge" : "edges");
  QK_TOPOL_track_r_f(&tracking);
  QMR_BODY_heal_edges_r_f(&results);
  return body;
}

// Makes surfaces consistent and simpler, edges accurate and blends exact, and merges faces.
QK_BODY_t Optimise(QK_BODY_t body, Job& job) {
  QMR_TOPOL_optimise_o_t options = QMR_TOPOL_optimise_o_default();
  options.surface_fit_tolerance = job.ToleranceOr(options.surface_fit_tolerance);
  options.edge_tolerance = options.surface_fit_tolerance;
  QMR_TOPOL_optimise_r_t results{};
  job.Call(QMR_TOPOL_optimise, 1, &body, &options, &results);
  std::printf("  %d edges and faces optimised\n", results.n_optimised_entities);
  QMR_TOPOL_optimise_r_f(&results);
  return body;
}

// Splits periodic faces and ring edges, and gives every fin a curve in its surface's parameters, as
// systems that take no seams or tolerant edges need.
QK_BODY_t Preprocess(QK_BODY_t body, Job& job) {
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  options.ensure_pspace_loops = QK_LOGICAL_true;
  options.pspace_curve_tolerance = job.ToleranceOr(options.pspace_curve_tolerance);
  job.Call(QMR_BODY_output_preprocess, body, &options);
  return body;
}

// Splits periodic faces and ring edges only, as preprocessing does with the library's defaults.
QK_BODY_t Split(QK_BODY_t body, Job& job) {
  const QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  job.Call(QMR_BODY_output_preprocess, body, &options);
  return body;
}

constexpr Operation kOperations[] = {
    {"clean", "repair the faults of each body", EachBody<Clean>},
    {"heal-edges", "make analytic surfaces meet exactly at their edges, and rebuild those",
     EachBody<HealEdges>},
    {"inspect", "list the faults, and change nothing", EachBody<Inspect>},
    {"optimise", "make surfaces consistent and simpler, blends exact, and merge faces",
     EachBody<Optimise>},
    {"preprocess", "split periodic faces and ring edges, and give every fin a parameter curve",
     EachBody<Preprocess>},
    {"remove-small", "remove short edges, small and sliver faces, spikes and gashes",
     EachBody<RemoveSmall>},
    {"sew", "sew sheets into solids along edges within the tolerance, and fill small holes", Sew},
    {"simplify", "replace splines by analytic geometry where that fits", EachBody<Simplify>},
    {"split", "split periodic faces and ring edges, as preprocessing does by default",
     EachBody<Split>},
};

}  // namespace

std::span<const Operation> Operations() { return kOperations; }

}  // namespace repair
