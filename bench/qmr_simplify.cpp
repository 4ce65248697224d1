// Geometry simplification of real parts made of B-geometry, and of four copies of a part side by
// side in one body: the cost should follow the number of faces.
#include <benchmark/benchmark.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kFrame = "splines/frame.qx";
constexpr const char* kChip = "splines/chip.qx";
constexpr double kCopySpacing = 5;  // well clear of either part
constexpr auto kUnit = benchmark::kMillisecond;

void Simplify(benchmark::State& state, const char* model, bool kernel_step) {
  if (support::ModelsIn("splines").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.simplify_rational_bgeometry = kernel_step ? QK_LOGICAL_true : QK_LOGICAL_false;
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    int count = 0;
    QK_GEOM_t* geoms = nullptr;
    state.counters["code"] = QMR_BODY_simplify_geom(body, &options, &count, &geoms);
    state.PauseTiming();
    state.counters["new_geoms"] = count;
    if (geoms) QK_MEMORY_free(geoms);
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

// The kernel cannot unite copies of the frame, so the copies are of a smaller part.
BENCHMARK_CAPTURE(Simplify, frame, kFrame, true)->Arg(1)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, frame_library_only, kFrame, false)->Arg(1)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, chip, kChip, true)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, chip_library_only, kChip, false)
    ->Arg(1)
    ->Arg(4)
    ->Unit(kUnit)
    ->Iterations(1);

}  // namespace
