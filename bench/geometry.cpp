// Evaluation and nearest points on bicubic surfaces. A nearest point should cost at most 60
// evaluations on 20 x 20 vertices, and at most three times that on 200 x 200.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "qdkernel/geom/measure/nearest.h"
#include "qdkernel/geom/surfaces/bsurface.h"

static size_t allocations = 0;

[[gnu::noinline]] void* operator new(size_t bytes) {
  ++allocations;
  void* const block = std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  return block;
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace qk {
namespace {

constexpr double kSize = 0.1;
constexpr size_t kPlaces = 4096;

BSurface WavySheet(int count) {
  std::vector<double> breaks;
  for (int i = 0; i <= count - 3; ++i) breaks.push_back(i / (count - 3.0));
  const KnotVector knots = KnotVector::Clamped(3, breaks);
  BSurfaceData data{{knots, knots}};
  for (int i = 0; i < count * count; ++i) {
    const double x = knots.Greville(i / count), y = knots.Greville(i % count);
    data.vertices.push_back(
        Vec4::Weighted(Vec3{x, y, std::sin(9 * x) * std::cos(6 * y) / 10} * kSize));
  }
  return BSurface(std::move(data));
}

std::vector<Vec2> Places() {
  std::mt19937 engine;
  std::uniform_real_distribution fraction;
  std::vector<Vec2> places(kPlaces);
  for (Vec2& place : places) place = {fraction(engine), fraction(engine)};
  return places;
}

// Times `work` on each of the places in turn, and counts what it allocates.
template <class Work>
void Measure(benchmark::State& state, const Work& work) {
  size_t next = 0, allocated = 0;
  for (auto _ : state) {
    const size_t before = allocations;
    benchmark::DoNotOptimize(work(next++ % kPlaces));
    allocated += allocations - before;
  }
  state.counters["allocations"] = static_cast<double>(allocated) / static_cast<double>(next);
}

// Arguments: vertices each way, order of the derivatives.
void Evaluation(benchmark::State& state) {
  const BSurface surface = WavySheet(static_cast<int>(state.range(0)));
  const std::vector<Vec2> places = Places();
  const int order = static_cast<int>(state.range(1));
  Measure(state, [&](size_t i) { return surface.Evaluate(places[i], order); });
}
BENCHMARK(Evaluation)->ArgsProduct({{20, 200}, {0, 2}});

// Arguments: vertices each way, height above the surface in microns. The hierarchy is built first.
void NearestPoint(benchmark::State& state) {
  const BSurface surface = WavySheet(static_cast<int>(state.range(0)));
  std::vector<Vec3> points;
  for (Vec2 uv : Places()) {
    points.push_back(surface.Position(uv) +
                     surface.Normal(uv) * (1e-6 * static_cast<double>(state.range(1))));
    Nearest(surface, points.back());
  }
  Measure(state, [&](size_t i) { return Nearest(surface, points[i]); });
}
BENCHMARK(NearestPoint)->ArgsProduct({{20, 200}, {0, 10, 1000, 30000}});

}  // namespace
}  // namespace qk
