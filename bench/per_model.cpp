// The kernel's check, faceting and sewing on the part file that MODEL names, for scripts/bench-models.
// Each run starts a fresh session and reads the part again, so nothing is remembered between runs.
// Under callgrind with --instr-atstart=no, only the work itself is counted.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/instrumentation.h"
#include "qdkernel.h"
#include "tests/support/inquiries.h"
#include "tests/support/sheets.h"

namespace support {
namespace {

// The distance within which the faceter follows the faces, and within which edges are sewn.
constexpr double kTolerance = 1e-5;

Tags ReceiveModel() {
  const char* path = std::getenv("MODEL");
  int count = 0;
  QK_PART_t* parts = nullptr;
  if (!path || QK_PART_receive(path, &count, &parts) != QK_ERROR_none) return {};
  Tags bodies(parts, parts + count);
  QK_MEMORY_free(parts);
  return bodies;
}

template <class Make, class Work>
void Measure(benchmark::State& state, const Make& make, const Work& work) {
  int faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_stop();
    QK_SESSION_start(nullptr);
    const Tags bodies = make();
    if (bodies.empty()) return state.SkipWithError("MODEL names no part file that can be read");
    faces = 0;
    for (const Tag body : bodies) faces += static_cast<int>(FacesOf(body).size());
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
    work(bodies);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
  state.counters["faces"] = faces;
}

void Check(benchmark::State& state, int face_face) {
  Measure(state, ReceiveModel, [face_face](const Tags& bodies) {
    QK_BODY_check_o_t options = QK_BODY_check_o_default();
    options.face_face = face_face;
    options.max_faults = 1 << 30;
    int count = 0;
    for (const Tag body : bodies) QK_BODY_check(body, &options, &count, nullptr);
  });
}
BENCHMARK_CAPTURE(Check, without_pairs, QK_check_face_face_no);
BENCHMARK_CAPTURE(Check, with_pairs, QK_check_face_face_yes);

void Facet(benchmark::State& state) {
  Measure(state, ReceiveModel, [](const Tags& bodies) {
    QK_TOPOL_facet_o_t options = QK_TOPOL_facet_o_default();
    options.limits.chord_tolerance = {QK_LOGICAL_true, kTolerance};
    options.limits.surface_tolerance = {QK_LOGICAL_true, kTolerance};
    QK_TOPOL_facet_r_t facets{};
    QK_TOPOL_facet(static_cast<int>(bodies.size()), bodies.data(), nullptr, &options, &facets);
    QK_TOPOL_facet_r_f(&facets);
  });
}
BENCHMARK(Facet);

// The solids' faces as loose sheets, sewn back.
void Sew(benchmark::State& state) {
  const auto sheets = [] {
    Tags loose;
    for (const Tag body : ReceiveModel()) {
      if (BodyTypeOf(body) == QK_BODY_type_solid) {
        const Tags apart = TakeApart(body);
        loose.insert(loose.end(), apart.begin(), apart.end());
      }
    }
    return loose;
  };
  Measure(state, sheets, [](const Tags& bodies) {
    int sewn = 0, unsewn = 0, problems = 0;
    QK_BODY_sew_bodies(static_cast<int>(bodies.size()), bodies.data(), kTolerance, nullptr, &sewn,
                       nullptr, &unsewn, nullptr, &problems, nullptr);
  });
}
BENCHMARK(Sew);

}  // namespace
}  // namespace support
