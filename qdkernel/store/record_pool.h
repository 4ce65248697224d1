// The memory of records.
#pragma once

#include <cstddef>

namespace qk {

// A block for a record of `bytes`, and its return. Records are many, small and of a few sizes, so
// each size has a list of free blocks cut from larger runs, which saves the general allocator's
// own header and rounding on each, and its work. The runs go back to the general allocator when no
// record is left, and the lists outlive every record, the session's static store included; a
// record of an unusual size goes to the general allocator.
void* AllocateRecord(std::size_t bytes);
void FreeRecord(void* block, std::size_t bytes);

}  // namespace qk
