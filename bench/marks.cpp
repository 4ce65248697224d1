// What a mark costs must follow the size of the change, not that of the body.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "qdkernel.h"
#include "tests/support/builders.h"

namespace {

using support::Tag;

double MegabytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd) / 1e6;
}

// A solid over a regular polygon: every face and edge has geometry of its own.
Tag MakeSolidOfFaces(int n_faces) {
  const int n_walls = n_faces - 2;
  std::vector<QK_UV_t> outline;
  for (int i = 0; i < n_walls; ++i) {
    const double angle = 2 * std::numbers::pi * i / n_walls;
    outline.push_back({std::cos(angle), std::sin(angle)});
  }
  return support::MakePrism(outline, 1);
}

// A sheet of squares, with two edges for each face as most real bodies have.
Tag MakeSheetOfFaces(int n_faces) {
  const int side = static_cast<int>(std::sqrt(n_faces));
  return support::MakeGridSheet(side, side, 0.01);
}

void MarkSplitAndGoBack(benchmark::State& state, Tag (*make)(int n_faces)) {
  QK_SESSION_start(nullptr);
  const double empty = MegabytesInUse();
  const Tag body = make(static_cast<int>(state.range(0)));
  state.counters["body_MB"] = MegabytesInUse() - empty;

  const Tag edge = support::EdgesOf(body).front();
  const QK_POINT_t middle = support::MakePoint(support::MiddleOf(edge));
  const QK_PARTITION_t partition = support::Ask(QK_ENTITY_ask_partition, body);
  support::Ask(QK_PARTITION_make_pmark, partition);
  for (auto _ : state) {
    QK_PMARK_t mark = 0;
    Tag vertex = 0, new_edge = 0;
    const bool failed = QK_PARTITION_make_pmark(partition, &mark) ||
                        QK_EDGE_imprint_point(edge, middle, &vertex, &new_edge) ||
                        QK_PMARK_goto(mark) || QK_PMARK_delete(1, &mark, nullptr, nullptr);
    if (failed) state.SkipWithError("a call failed");
  }
  QK_SESSION_stop();
}

// A fixed count, since every tag ever used keeps a few bytes, which would blur the sizes.
constexpr int kIterations = 20000;

BENCHMARK_CAPTURE(MarkSplitAndGoBack, sheet, MakeSheetOfFaces)->Arg(10000)->Iterations(kIterations);
BENCHMARK_CAPTURE(MarkSplitAndGoBack, solid, MakeSolidOfFaces)
    ->Arg(10000)
    ->Arg(6)
    ->Iterations(kIterations);

}  // namespace
