// Optimising a part made all of B-geometry; and an analytic part and four copies of it in one body,
// whose cost should follow the work. The kernel does not unite copies of B-geometry, so the spline
// part is measured alone.
//
// Copies side by side along x lie on each other's planes of constant y and z, and optimisation
// gives coincident surfaces of a body one surface, so each copy but the first has faces more to
// change than the part alone. Copies stepped along a slant share no surface, and each is optimised
// as the part alone: there the cost should follow the number of faces.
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
constexpr QK_VECTOR_t kSideBySide = {kCopySpacing, 0, 0};
constexpr QK_VECTOR_t kSlant = {kCopySpacing, 0.7 * kCopySpacing, 0.45 * kCopySpacing};
constexpr auto kUnit = benchmark::kMillisecond;

void Optimise(benchmark::State& state, const char* model, QK_VECTOR_t step) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    QK_BODY_t body = support::ReceiveCopies(model, copies, step);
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

BENCHMARK_CAPTURE(Optimise, spline_frame, kSplineFrame, kSideBySide)
    ->Arg(1)
    ->Unit(kUnit)
    ->Iterations(1);
BENCHMARK_CAPTURE(Optimise, chip, kChip, kSideBySide)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Optimise, chip_apart, kChip, kSlant)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);

}  // namespace
