#pragma once

namespace qmr {

// The kernel's name for an entity. Containers of tags iterate in ascending signed order, so that
// the same input gives the same result on every run.
using Tag = int;

inline constexpr Tag kNullTag = 0;

}  // namespace qmr
