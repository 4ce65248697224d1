#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kernel.h"

namespace repair {

// What some bodies are made of, as named figures in a fixed order.
using Summary = std::vector<std::pair<std::string, std::string>>;

Summary Summarise(const Tags& bodies);

void PrintTable(const Summary& before, const Summary& after, double milliseconds);

}  // namespace repair
