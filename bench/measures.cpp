// Mass properties and facets of a real part, from cold caches.
#include <benchmark/benchmark.h>

#include "qk/facets.h"
#include "qk/session.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"

namespace {

template <class Make, class Work>
void OnFreshBody(benchmark::State& state, const Make& make, const Work& work) {
  // Each pass opens and closes a session of its own, which is what keeps the caches cold; the body
  // is made and the session closed with the clock stopped.
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = make();
    state.ResumeTiming();
    // The counter is overwritten on each pass, so the value reported is that of the last.
    state.counters["result"] = work(body);
    state.PauseTiming();
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

double CountFacets(QK_BODY_t body) {
  QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
  options.limits.chord_tolerance = {QK_LOGICAL_true, 1e-5};
  QK_TOPOL_facet_r_t facets{};
  QK_TOPOL_facet(1, &body, nullptr, &options, &facets);
  // Three fins bound a triangular facet, so 12 fins count as 4 facets. The count is read before
  // the result is freed.
  const int count = facets.n_fins / 3;
  QK_TOPOL_facet_r_f(&facets);
  return count;
}

void OnPart(benchmark::State& state, double (*work)(QK_BODY_t), const char* model) {
  if (support::ModelsIn("solids").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  OnFreshBody(
      state, [&] { return support::ReceiveModel(model); }, work);
}

// The cost should follow the number of faces.
void FacetsOfGrid(benchmark::State& state) {
  // A side of 25 gives 625 faces and one of 50 gives 2,500, so the time should grow about
  // fourfold.
  const int side = static_cast<int>(state.range(0));
  OnFreshBody(
      state, [&] { return support::MakeGridSheet(side, side, 0.01); }, CountFacets);
}

constexpr auto kUnit = benchmark::kMillisecond;
BENCHMARK_CAPTURE(OnPart, facets, CountFacets, "solids/frame.qx")->Unit(kUnit);
BENCHMARK_CAPTURE(OnPart, spline_facets, CountFacets, "splines/frame.qx")->Unit(kUnit);
BENCHMARK_CAPTURE(OnPart, volume, support::VolumeOf, "solids/frame.qx")->Unit(kUnit);
BENCHMARK_CAPTURE(OnPart, spline_volume, support::VolumeOf, "splines/frame.qx")->Unit(kUnit);
BENCHMARK(FacetsOfGrid)->Arg(25)->Arg(50)->Unit(kUnit);

}  // namespace
