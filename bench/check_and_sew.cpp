// Under callgrind with --instr-atstart=no, only the work itself is counted.
#include <benchmark/benchmark.h>

#include "bench/instrumentation.h"
#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

// Times `work` on what `make` gives. Each run gets a fresh model, on which nothing is remembered.
template <class Make, class Work>
void Measure(benchmark::State& state, const Make& make, const Work& work) {
  for (auto _ : state) {
    state.PauseTiming();
    // The stop comes first, so each pass closes the session that the pass before left open; the
    // last one stays open after the loop.
    QK_SESSION_stop();
    QK_SESSION_start(nullptr);
    const Tags bodies = make();
    state.ResumeTiming();
    // The marks sit inside the timed stretch, so making the model is left out of both the time and
    // the callgrind count.
    CALLGRIND_START_INSTRUMENTATION;
    work(bodies);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
}

// The choice is captured by value, since the returned closure runs after this call has ended.
auto Checking(int face_face) {
  return [face_face](const Tags& bodies) {
    QK_BODY_check_o_t options = QK_BODY_check_o_default();
    options.face_face = face_face;
    int count = 0;
    for (const Tag body : bodies) QK_BODY_check(body, &options, &count, nullptr);
  };
}

void Sewing(const Tags& bodies) {
  int sewn = 0, unsewn = 0, problems = 0;
  QK_BODY_sew_bodies(bodies.size(), bodies.data(), 1e-5, nullptr, &sewn, nullptr, &unsewn, nullptr,
                     &problems, nullptr);
}

void CheckModel(benchmark::State& state, const char* model, int face_face) {
  if (ModelsIn("solids").empty()) return state.SkipWithError("no models");
  Measure(
      state, [&] { return ReceiveBodies(model); }, Checking(face_face));
}
// Set against the next entry, which differs in the flag alone, this gives the cost of comparing
// pairs of faces.
BENCHMARK_CAPTURE(CheckModel, frame_without_pairs, "solids/frame.qx", QK_check_face_face_no);
BENCHMARK_CAPTURE(CheckModel, frame, "solids/frame.qx", QK_check_face_face_yes);
BENCHMARK_CAPTURE(CheckModel, spline_frame, "splines/frame.qx", QK_check_face_face_yes);

void SewModel(benchmark::State& state, const char* model) {
  if (ModelsIn("solids").empty()) return state.SkipWithError("no models");
  const auto sheets = [&] {
    const Tags bodies = ReceiveBodies(model);
    // A model of several bodies is sewn as it came; a single body is first taken apart. This runs
    // within `make`, so it is not timed.
    return bodies.size() > 1 ? bodies : TakeApart(bodies.front());
  };
  Measure(state, sheets, Sewing);
}
BENCHMARK_CAPTURE(SewModel, frame, "solids/frame.qx");
BENCHMARK_CAPTURE(SewModel, bearing, "faces/bearing.qx");

void CheckGrid(benchmark::State& state) {
  // The sides 25, 50 and 100 give 625, 2,500 and 10,000 squares, so a cost that follows the faces
  // grows about fourfold at each step.
  const int side = state.range(0);
  Measure(
      state, [&] { return Tags{MakeGridSheet(side, side, 0.01)}; },
      Checking(QK_check_face_face_yes));
}
BENCHMARK(CheckGrid)->Arg(25)->Arg(50)->Arg(100);

void SewGrid(benchmark::State& state) {
  const int side = state.range(0);
  Measure(
      state, [&] { return TakeApart(MakeGridSheet(side, side, 0.01)); }, Sewing);
}
BENCHMARK(SewGrid)->Arg(25)->Arg(50)->Arg(100);

}  // namespace
}  // namespace support
