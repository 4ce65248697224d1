// Mass properties and facets of a real part, from cold caches.
#include <benchmark/benchmark.h>

#include "qk/facets.h"
#include "qk/measures.h"
#include "qk/session.h"
#include "tests/support/models.h"

namespace {

template <class Work>
void OnFreshPart(benchmark::State& state, const char* model, const Work& work) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveModel(model);
    state.ResumeTiming();
    work(body);
    state.PauseTiming();
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

void Facets(benchmark::State& state, const char* model) {
  QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
  options.limits.chord_tolerance = {QK_LOGICAL_true, 1e-5};
  OnFreshPart(state, model, [&](QK_BODY_t body) {
    QK_TOPOL_facet_r_t facets{};
    QK_TOPOL_facet(1, &body, nullptr, &options, &facets);
    state.counters["triangles"] = facets.n_fins / 3.0;
    QK_TOPOL_facet_r_f(&facets);
  });
}

void Volume(benchmark::State& state, const char* model) {
  OnFreshPart(state, model, [](QK_BODY_t body) {
    double volume = 0;
    QK_TOPOL_eval_mass_props(1, &body, 1, nullptr, &volume, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(volume);
  });
}

BENCHMARK_CAPTURE(Facets, frame, "solids/frame.qx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Facets, spline_frame, "splines/frame.qx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Volume, frame, "solids/frame.qx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Volume, spline_frame, "splines/frame.qx")->Unit(benchmark::kMillisecond);

}  // namespace
