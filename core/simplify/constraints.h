#pragma once

#include "core/kernel/geom_guard.h"

namespace qmr {

class QIM_GeomSimplifier;

// Makes a new curve or surface meet the simplifier's constraints, if it has any, or exchanges it
// for one that does. False when it cannot.
bool MeetRepConstraints(const QIM_GeomSimplifier& simplifier, GeomTagGuard& geom);

}  // namespace qmr
