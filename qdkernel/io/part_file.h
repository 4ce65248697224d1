// Part files; docs/part-format.md describes them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qdkernel/io/fields.h"
#include "qdkernel/topol/topology.h"

namespace qk {

// The file of the bodies, valid or not, with all that they hold and rest on. It depends on the
// order of tags but not on their values, so what is received from it is transmitted the same.
std::string Transmit(std::span<const Body> bodies, Encoding encoding = Encoding::kText);

// The bodies of a file in either encoding, in the current partition. Refuses a bad file.
std::vector<Body> Receive(std::string_view bytes);

}  // namespace qk
