// Optimising a part made all of B-geometry; and an analytic part and four copies of it side by side
// in one body, whose cost should follow the number of faces. The kernel does not unite copies of
// B-geometry, so the spline part is measured alone.
#include <benchmark/benchmark.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kSplineFrame = "splines/frame.qx";
constexpr const char* kChip = "solids/chip.qx";
constexpr double kCopySpacing = 5;  // well clear of the part
constexpr auto kUnit = benchmark::kMillisecond;

void Optimise(benchmark::State& state, const char* model) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    QMR_TOPOL_optimise_r_t result{};
    state.counters["code"] = QMR_TOPOL_optimise(1, &body, nullptr, &result);
    state.PauseTiming();
    state.counters["optimised"] = result.n_optimised_entities;
    QMR_TOPOL_optimise_r_f(&result);
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(Optimise, spline_frame, kSplineFrame)->Arg(1)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Optimise, chip, kChip)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);

}  // namespace
