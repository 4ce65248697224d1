// Geometry simplification of real parts made of B-geometry, and of four copies of a part side by
// side in one body: the cost should follow the number of faces.
#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "qdkernel.h"
#include "qmr.h"
#include "tests/support/inquiries.h"
#include "tests/support/models.h"

namespace {

constexpr const char* kFrame = "splines/frame.qx";
constexpr const char* kChip = "splines/chip.qx";
constexpr double kCopySpacing = 5;  // well clear of either part
constexpr auto kUnit = benchmark::kMillisecond;

// Moves every geometry of the body in place.
void Translate(QK_BODY_t body, double dx) {
  std::set<QK_GEOM_t> geoms;
  for (QK_VERTEX_t vertex : support::VerticesOf(body)) {
    if (QK_POINT_t point = support::Ask(QK_VERTEX_ask_point, vertex)) geoms.insert(point);
  }
  for (QK_EDGE_t edge : support::EdgesOf(body)) {
    if (QK_CURVE_t curve = support::Ask(QK_EDGE_ask_curve, edge)) geoms.insert(curve);
  }
  for (QK_FIN_t fin : support::FinsOf(body)) {
    if (QK_CURVE_t curve = support::Ask(QK_FIN_ask_curve, fin)) geoms.insert(curve);
  }
  for (QK_FACE_t face : support::FacesOf(body)) {
    if (QK_SURF_t surf = support::Ask(QK_FACE_ask_surf, face)) geoms.insert(surf);
  }
  QK_TRANSF_sf_t form{{{1, 0, 0, dx}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  QK_TRANSF_t shift = QK_ENTITY_null;
  QK_GEOM_transform_2_o_t options = QK_GEOM_transform_2_o_default();
  options.copy = QK_LOGICAL_false;
  const std::vector<QK_GEOM_t> given(geoms.begin(), geoms.end());
  std::vector<QK_GEOM_t> moved(given.size());
  QK_TRANSF_create(&form, &shift);
  QK_GEOM_transform_2(static_cast<int>(given.size()), given.data(), shift, &options, moved.data());
}

// The part `copies` times along x, in one body.
QK_BODY_t ReceiveCopies(const char* model, int copies) {
  const QK_BODY_t body = support::ReceiveModel(model);
  std::vector<QK_BODY_t> others;
  for (int i = 1; i < copies; ++i) {
    others.push_back(support::ReceiveModel(model));
    Translate(others.back(), i * kCopySpacing);
  }
  if (!others.empty()) {
    const QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
    QK_boolean_r_t result{};
    QK_BODY_boolean_2(body, static_cast<int>(others.size()), others.data(), &options, nullptr,
                      &result);
    QK_boolean_r_f(&result);
  }
  return body;
}

void Simplify(benchmark::State& state, const char* model, bool kernel_step) {
  if (support::ModelsIn("splines").empty()) {
    state.SkipWithError("the collection of real parts is absent");
    return;
  }
  QMR_BODY_simplify_geom_o_t options = QMR_BODY_simplify_geom_o_default();
  options.simplify_rational_bgeometry = kernel_step ? QK_LOGICAL_true : QK_LOGICAL_false;
  const int copies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QK_SESSION_start(nullptr);
    const QK_BODY_t body = ReceiveCopies(model, copies);
    state.counters["faces"] = static_cast<double>(support::FacesOf(body).size());
    state.ResumeTiming();
    int count = 0;
    QK_GEOM_t* geoms = nullptr;
    state.counters["code"] = QMR_BODY_simplify_geom(body, &options, &count, &geoms);
    state.PauseTiming();
    state.counters["new_geoms"] = count;
    if (geoms) QK_MEMORY_free(geoms);
    QK_SESSION_stop();
    state.ResumeTiming();
  }
}

// The kernel cannot unite copies of the frame, so the copies are of a smaller part.
BENCHMARK_CAPTURE(Simplify, frame, kFrame, true)->Arg(1)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, frame_library_only, kFrame, false)->Arg(1)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, chip, kChip, true)->Arg(1)->Arg(4)->Unit(kUnit)->Iterations(1);
BENCHMARK_CAPTURE(Simplify, chip_library_only, kChip, false)
    ->Arg(1)
    ->Arg(4)
    ->Unit(kUnit)
    ->Iterations(1);

}  // namespace
