// Timing an operation of the library on a body of one or more copies of a real part, so that the
// cost can be set against the number of faces.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "qdkernel.h"
#include "tests/support/copies.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace bench {

inline constexpr double kCopySpacing = 5;  // well clear of the parts measured
inline constexpr auto kUnit = benchmark::kMillisecond;

// Times `run` (body) -> code on a body of state.range(0) copies of `model`, `spacing` apart, each
// time in a session of its own. `after` (body) reads the outcome untimed.
template <class Run, class After>
void TimeOnCopies(benchmark::State& state, const char* model, const Run& run, const After& after,
                  double spacing = kCopySpacing) {
  const std::string name = model;
  if (support::ModelsIn(name.substr(0, name.find('/'))).empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = support::ReceiveCopies(model, copies, spacing);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    state.counters["code"] = run(body);
    state.PauseTiming();
    after(body);
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

}  // namespace bench
