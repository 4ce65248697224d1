#pragma once

#include "qmr.h"

namespace repair {

// One line: what is wrong in words, with which entities, and where.
void PrintFault(const QMR_inspect_fault_t& fault);

}  // namespace repair
