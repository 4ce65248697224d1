#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/query/domain/uv_arc.h"
#include "qk/tokens.h"

namespace qk {

// The path of one fin as it was traced, before the loop was joined up, and where the search for it
// started: none for the first fin, else the end of the fin before.
struct FinTrace {
  Fin fin;
  std::optional<Vec2> start;
  std::vector<UvArc> arcs;
};

// A loop on the chart of its face's surface.
struct UvLoop {
  Loop loop;
  // In the direction of the fins, each starting exactly where the one before ends. The last ends
  // `turns` periods on from where the first starts. None for an isolated vertex.
  std::vector<UvArc> arcs;
  std::array<int, 2> turns{};
  // For a loop that does not wind: what it encloses of the chart, positive when that is on the
  // face's side. Its sign holds however thin the loop; its size is rough.
  double area = 0;
  int type = QK_LOOP_type_unclear;  // set by the face's domain
  // Each fin's own path, which the copies of the loop share, and a change to one edge leaves true
  // for the fins of the others.
  std::shared_ptr<const std::vector<FinTrace>> fin_traces;

  bool winds() const { return turns[kU] != 0 || turns[kV] != 0; }
  UvBox Box() const;
  void Shift(Vec2 by);
};

// Traces any loop, however faulty. `sense` is the face's: at a pole it decides which way round the
// loop goes. The type is set to vertex, wire, outer, inner or winding, by the loop alone.
UvLoop TraceLoop(const Chart& chart, Loop loop, bool sense);
// The same, where `earlier` traced the loop on this chart before a change to the edge `changed`
// alone. A fin's path rests on nothing but its own geometry and where its search starts, so a fin
// of another edge that starts where it did then keeps its path. It is the loop that a fresh trace
// would give.
UvLoop TraceLoop(const Chart& chart, Loop loop, bool sense, const UvLoop& earlier, Edge changed);

// An integral along arcs, and a bound of its error.
struct Estimate {
  double value = 0, error = 0;
};

// The integral of `height(uv)` by the parameter `direction`, for a height that is linear in uv: by
// the chords, or else by quadrature of the exact paths.
using Height = FunctionRef<double(Vec2)>;
Estimate SweepByChords(std::span<const UvArc> arcs, int direction, Height height);
double Sweep(const Chart& chart, std::span<const UvArc> arcs, int direction, Height height);

}  // namespace qk
