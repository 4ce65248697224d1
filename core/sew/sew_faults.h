// The faults that heal-and-sew hands back.
#pragma once

#include <span>

#include "core/sew/sheet_sewer.h"
#include "qmr/sew.h"

namespace qmr {

// One list for each body, in kernel memory for the caller, of the faults that name an edge or a
// vertex of it; a fault that names both of two bodies is in both lists. A problem of ambiguous
// edges that all meet at one vertex of the first edge becomes a fault of that vertex, every other a
// fault of its edges. A problem that names what no longer exists is no fault. Null when there are
// no bodies.
QMR_BODY_fault_list_r_t* MakeFaultLists(std::span<const Tag> bodies, const SewProblems& problems);

}  // namespace qmr
