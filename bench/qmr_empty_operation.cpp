// The cost of the exported protocol itself, which must not depend on the size of the model.
#include <benchmark/benchmark.h>

#include "qk/session.h"
#include "tests/support/builders.h"
#include "tests/support/operation.h"

namespace {

void EmptyOperation(benchmark::State& state) {
  QK_SESSION_start(nullptr);
  const int side = static_cast<int>(state.range(0));
  const support::Script nothing{.target = support::MakeGridSheet(side, side, 0.01)};
  for (auto _ : state) benchmark::DoNotOptimize(support::CallExported(nothing));
  state.counters["faces"] = side * side;
  QK_SESSION_stop();
}

BENCHMARK(EmptyOperation)->Arg(1)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
