// Real parts. They keep their own licences and so live outside the repository.
#pragma once

#include <string>
#include <vector>

namespace support {

// The part files of one folder of the collection, as "solids/ball.qx", sorted. None when the
// collection is absent.
std::vector<std::string> ModelsIn(const std::string& folder);

// Where a file of the collection lies.
std::string ModelPath(const std::string& model);

}  // namespace support
