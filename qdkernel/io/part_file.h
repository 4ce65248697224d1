// Part files; docs/part-format.md describes them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qdkernel/io/fields.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// How many layers of geometry, each made from the next, a file may hold: evaluation recurses
// through them.
inline constexpr int kDeepestGeometry = 16;

// One more than the deepest of the shape's dependents, whose depths the map holds; 1 for a shape
// made from nothing.
int DepthOf(ShapeEntity shape, const std::unordered_map<Entity, int>& depths);

// The file of the bodies, valid or not, with all that they hold and rest on. It depends on the
// order of tags but not on their values, so what is received from it is transmitted the same.
// Refuses, as QK_ERROR_unsupported, what it could not receive again: a number of the model, not of
// an attribute, that does not Fit, or geometry nested deeper than kDeepestGeometry.
std::string Transmit(std::span<const Body> bodies, Encoding encoding = Encoding::kText);

// The bodies of a file in either encoding, in the current partition. Refuses a bad file.
std::vector<Body> Receive(std::string_view bytes);

}  // namespace qk
