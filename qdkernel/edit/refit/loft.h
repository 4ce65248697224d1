#pragma once

#include <span>

#include "qdkernel/topol/topology.h"

namespace qk {

// A sheet on a smooth surface through `profiles`, which are wires or lone vertices and run from
// `starts`. Each guide is a wire through the starts, or through the ends, of all of them. Null
// where no such surface is found within the tolerance.
Body Loft(std::span<const Body> profiles, std::span<const Vertex> starts,
          std::span<const Body> guides, double tolerance);

}  // namespace qk
