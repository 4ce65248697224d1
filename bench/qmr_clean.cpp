// Cleaning a sound part, against one full check of it, for the part and for four copies of it side
// by side in one body: the clean should cost a few checks, and follow the number of faces.
#include <benchmark/benchmark.h>

#include <utility>

#include "bench/copies_timing.h"
#include "qdkernel.h"
#include "qmr.h"

namespace {

constexpr const char* kFrame = "solids/frame.qx";
constexpr double kFrameSpacing = 20;  // well clear of the part

void Check(benchmark::State& state, const char* model) {
  const QK_BODY_check_o_t options = QK_BODY_check_o_default();
  int n_faults = 0;
  QK_check_fault_t* faults = nullptr;
  bench::TimeOnCopies(
      state, model,
      [&](QK_BODY_t body) { return QK_BODY_check(body, &options, &n_faults, &faults); },
      [&](QK_BODY_t) {
        state.counters["faults"] = n_faults;
        QK_MEMORY_free(std::exchange(faults, nullptr));
      },
      kFrameSpacing);
}

void Clean(benchmark::State& state, const char* model) {
  const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  QK_TOPOL_track_r_t tracking{};
  bench::TimeOnCopies(
      state, model,
      [&](QK_BODY_t body) {
        QK_BODY_t cleaned = QK_ENTITY_null;
        return QMR_BODY_clean(body, &options, &cleaned, &tracking);
      },
      [&](QK_BODY_t) { QK_TOPOL_track_r_f(&tracking); }, kFrameSpacing);
}

BENCHMARK_CAPTURE(Check, frame, kFrame)->Arg(1)->Arg(4)->Unit(bench::kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Clean, frame, kFrame)->Arg(1)->Arg(4)->Unit(bench::kUnit)->Iterations(1);

}  // namespace
