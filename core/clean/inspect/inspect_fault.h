// The faults of the kernel's checks, in the form that the application gets them.
#pragma once

#include "core/math/box.h"
#include "core/math/check_record.h"
#include "qmr/inspect.h"

namespace qmr {

// QMR_inspect_unknown for a state that the library has no name for.
QMR_inspect_state_t MapCheckState(int kernel_state);

// A fault that has no place.
QMR_inspect_fault_t MakeInspectFault(QMR_inspect_state_t state, Tag entity_1,
                                     Tag entity_2 = kNullTag);

// Finds where on its entities the fault lies. What cannot be found stays zero, so a fault converts
// even when its entities are dead. Fails only if the session's switches cannot be put back.
int ConvertCheckFault(QMR_inspect_fault_t& fault, const CheckRecord& record);

// The parameters of a point of a curve, surface, edge, fin or face, as a box of no extent; zeros
// for a vertex. An edge also takes a point beside it. `box` is left alone when there are none.
void ParameteriseOnEntity(Tag entity, const Vector3& point, QK_UVBOX_t& box);

}  // namespace qmr
