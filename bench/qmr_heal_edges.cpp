// Healing the edges of a loosened all-analytic part, and of four copies of it side by side in one
// body: the cost should follow the number of faces.
#include <benchmark/benchmark.h>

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

void HealEdges(benchmark::State& state, const char* model) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  QMR_BODY_heal_edges_o_t options = QMR_BODY_heal_edges_o_default();
  options.tolerance = kTolerance;
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    support::Loosen(body, kTolerance);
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
