// Closing a hole that laminar edges bound; qk/fill_hole.h has the contract.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// Each gives the new faces. None means failure, after which the caller must undo what was done.
// The edges are of one body, and in tag order.
std::vector<Face> FillWithPatch(std::span<const Edge> edges, double tolerance);
std::vector<Face> FillWithSheet(std::span<const Edge> edges, Body sheet, double tolerance);

// Whether new faces fit their boundaries and, if that is asked, keep clear of the other faces.
bool IsSoundFilling(std::span<const Face> faces, bool against_others);

}  // namespace qk
