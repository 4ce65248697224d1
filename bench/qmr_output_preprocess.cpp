// Output preprocessing that converts all geometry of a real part to B-geometry, on the part and on
// four copies of it side by side in one body: the cost should follow the number of faces.
#include <benchmark/benchmark.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kChip = "solids/chip.qx";
constexpr double kCopySpacing = 5;  // well clear of either part
constexpr auto kUnit = benchmark::kMillisecond;

void ConvertToSplines(benchmark::State& state, const char* model) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  QMR_GEOM_convert_to_bspline_o_t conversion = QMR_GEOM_convert_to_bspline_o_default();
  conversion.surfs_to_bsurfs = QK_LOGICAL_true;
  conversion.curves_to_bcurves = QK_LOGICAL_true;
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  options.spline_conversion = &conversion;
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    state.counters["code"] = QMR_BODY_output_preprocess(body, &options);
    state.PauseTiming();
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(ConvertToSplines, chip, kChip)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);

}  // namespace
