// Healing the edges of a loosened all-analytic part, and of four copies of it side by side in one
// body: the cost should follow the number of faces.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/damage.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kChip = "solids/chip.qx";
constexpr double kCopySpacing = 5;  // well clear of the part
constexpr double kTolerance = 1e-5;
constexpr auto kUnit = benchmark::kMillisecond;

// Every surface moves by a tenth of the tolerance in a direction of its own, and every edge and
// vertex is made tolerant.
void Loosen(QK_BODY_t body, std::mt19937& random) {
  std::set<QK_SURF_t> surfaces;
  for (QK_FACE_t face : support::FacesOf(body))
    surfaces.insert(support::Ask(QK_FACE_ask_surf, face));
  std::normal_distribution<double> normal;
  QK_GEOM_transform_2_o_t options = QK_GEOM_transform_2_o_default();
  options.copy = QK_LOGICAL_false;
  for (QK_SURF_t surface : surfaces) {
    double d[3] = {normal(random), normal(random), normal(random)};
    const double scale = kTolerance / 10 / std::hypot(d[0], d[1], d[2]);
    QK_TRANSF_sf_t form{
        {{1, 0, 0, d[0] * scale}, {0, 1, 0, d[1] * scale}, {0, 0, 1, d[2] * scale}, {0, 0, 0, 1}}};
    QK_TRANSF_t shift = QK_ENTITY_null;
    QK_TRANSF_create(&form, &shift);
    QK_GEOM_t moved = QK_ENTITY_null;
    QK_GEOM_transform_2(1, &surface, shift, &options, &moved);
  }
  for (QK_VERTEX_t vertex : support::VerticesOf(body)) support::ForcePrecision(vertex, kTolerance);
  for (QK_EDGE_t edge : support::EdgesOf(body)) support::ForcePrecision(edge, kTolerance);
}

void HealEdges(benchmark::State& state, const char* model) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = kTolerance;
  const int copies = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    Loosen(body, random);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    QMR_BODY_heal_edges_r_t result{};
    QK_TOPOL_track_r_t tracking{};
    state.counters["code"] = QMR_BODY_heal_edges(body, &options, &result, &tracking);
    state.PauseTiming();
    state.counters["healed"] = result.n_healed_edges;
    QMR_BODY_heal_edges_r_f(&result);
    QK_TOPOL_track_r_f(&tracking);
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(HealEdges, chip, kChip)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);

}  // namespace
