// Output preprocessing of a real part, and of four copies of it side by side in one body: the cost
// should follow the number of faces.
#include <benchmark/benchmark.h>

#include "bench/copies_timing.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"

namespace {

constexpr const char* kChip = "solids/chip.qx";
using bench::kUnit;

void Preprocess(benchmark::State& state, const char* model, bool to_splines) {
  QMR_GEOM_convert_to_bspline_o_t splines = QMR_GEOM_convert_to_bspline_o_default();
  splines.surfs_to_bsurfs = splines.curves_to_bcurves = QK_LOGICAL_true;
  QMR_BODY_output_preprocess_o_t options = QMR_BODY_output_preprocess_o_default();
  if (to_splines) options.spline_conversion = &splines;
  bench::TimeOnCopies(
      state, model, [&](QK_BODY_t body) { return QMR_BODY_output_preprocess(body, &options); },
      [&](QK_BODY_t body) {
        state.counters["faces_after"] = static_cast<double>(support::FacesOf(body).size());
      });
}

BENCHMARK_CAPTURE(Preprocess, chip, kChip, false)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Preprocess, chip_to_splines, kChip, true)
    ->Arg(1)
    ->Arg(4)
    ->Unit(kUnit)
    ->Iterations(1);

}  // namespace
