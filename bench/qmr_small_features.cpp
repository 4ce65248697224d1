#include <benchmark/benchmark.h>

#include <cmath>

#include "core/kernel/edge.h"
#include "core/kernel/face/edits.h"
#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"

namespace support {
namespace {

constexpr double kPitch = 0.01, kTolerance = 1e-4, kFeatureSize = kTolerance / 10;

// A square sheet of `side` by `side` faces, each with a tiny disc imprinted in its middle and a
// short piece cut off the start of its lower edge.
Tag MakeGridWithFeatures(int side) {
  const Tag sheet = MakeGridSheet(side, side, kPitch);
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const double x = column * kPitch, y = row * kPitch;
      const Tag face = FaceAt(sheet, {x + kPitch / 2, y + kPitch / 2, 0});
      const Tag circle =
          MakeCircle({{x + kPitch / 2, y + kPitch / 2, 0}, {0, 0, 1}, {1, 0, 0}}, kFeatureSize);
      qmr::ToQKApi::Face::ImprintCurve(face, circle, {0, 2 * M_PI});
      Tag vertex, piece;
      qmr::ToQKApi::Edge::ImprintPosition(EdgeNear(sheet, {x + kPitch / 2, y, 0}),
                                          qmr::Vector3(x + kFeatureSize, y, 0), vertex, piece);
    }
  }
  return sheet;
}

void RemoveSmallFeatures(benchmark::State& state) {
  const int side = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_stop();
    QK_SESSION_start(nullptr);
    const Tag sheet = MakeGridWithFeatures(side);
    state.ResumeTiming();
    auto options = QMR_BODY_remove_small_entity_o_default();
    options.min_length = options.face_size = options.sliver_tolerance = options.spike_tolerance =
        kTolerance;
    QK_TOPOL_track_r_t tracking{};
    QMR_BODY_remove_small_entity_r_t results{};
    QMR_BODY_remove_small_entity(sheet, &options, &tracking, &results);
    state.PauseTiming();
    int removed = 0;
    for (int i = 0; i < results.n_small_entities; ++i)
      removed += results.status[i] == QMR_small_entity_removed;
    state.counters["features"] = 2.0 * side * side;
    state.counters["removed"] = removed;
    QMR_BODY_remove_small_entity_r_f(&results);
    state.ResumeTiming();
  }
}
// Each step has four times the faces and features of the one before.
BENCHMARK(RemoveSmallFeatures)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace support
