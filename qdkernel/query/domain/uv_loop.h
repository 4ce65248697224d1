#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "qdkernel/query/domain/uv_arc.h"
#include "qk/tokens.h"

namespace qk {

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

  bool winds() const { return turns[kU] != 0 || turns[kV] != 0; }
  UvBox Box() const;
  void Shift(Vec2 by);
};

// Traces any loop, however faulty. `sense` is the face's: at a pole it decides which way round the
// loop goes. The type is set to vertex, wire, outer, inner or winding, by the loop alone.
UvLoop TraceLoop(const Chart& chart, Loop loop, bool sense);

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
