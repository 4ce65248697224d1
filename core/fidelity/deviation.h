// Measures the test points of one record against the model.
#pragma once

#include "core/fidelity/fidelity_record.h"

namespace qmr {

// Both add the points that lie farther off than the tolerance to the record's failures, and return
// false when geometry is missing or cannot be measured. A point that is still where its parameters
// say passes without more ado.

// Against the faces, edges or vertices. A tolerant edge or vertex covers what is in its precision.
bool CheckRecordTopologically(FidelityRecord& record, double tolerance, bool stop_at_first);

// Against their surfaces, curves or points, unbounded.
bool CheckRecordGeometrically(FidelityRecord& record, double tolerance, bool stop_at_first);

}  // namespace qmr
