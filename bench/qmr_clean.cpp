// Cleaning a sound part, against one full check of it, for the part and for four copies of it side
// by side in one body: the clean should cost a few checks, and follow the number of faces.
#include <benchmark/benchmark.h>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/copies.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kFrame = "solids/frame.qx";
constexpr double kCopySpacing = 20;  // well clear of the part
constexpr auto kUnit = benchmark::kMillisecond;

// Runs `measured` on a fresh body of the copies in each iteration; only `measured` is timed.
template <typename Measured>
void OnCopies(benchmark::State& state, const char* model, Measured measured) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, kCopySpacing);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    measured(state, body);
    state.PauseTiming();
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

void Check(benchmark::State& state, const char* model) {
  OnCopies(state, model, [](benchmark::State& state, QK_BODY_t body) {
    const QK_BODY_check_o_t options = QK_BODY_check_o_default();
    int n_faults = 0;
    QK_check_fault_t* faults = nullptr;
    state.counters["code"] = QK_BODY_check(body, &options, &n_faults, &faults);
    state.counters["faults"] = n_faults;
    QK_MEMORY_free(faults);
  });
}

void Clean(benchmark::State& state, const char* model) {
  OnCopies(state, model, [](benchmark::State& state, QK_BODY_t body) {
    const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
    QK_BODY_t cleaned = QK_ENTITY_null;
    QK_TOPOL_track_r_t tracking{};
    state.counters["code"] = QMR_BODY_clean(body, &options, &cleaned, &tracking);
    QK_TOPOL_track_r_f(&tracking);
  });
}

BENCHMARK_CAPTURE(Check, frame, kFrame)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Clean, frame, kFrame)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);

}  // namespace
