// What the inspection and the clean report share of their checks.
//
// Topology that uses part of a curve does so through a trimmed curve, its "trimmed owner", whose
// bounds can be at fault where the curve itself is sound.
#pragma once

#include <vector>

#include "core/math/check_record.h"

namespace qmr {

// Faults are reported as this generation of the kernel's checker finds them, not as the newest.
inline constexpr int kReportingCheckGeneration = QK_check_generation_oldest + 1;

// However few faults are still wanted, a check of geometry is asked for this many.
inline constexpr int kMinFaultsPerCheck = 20;

// Null when the edge has none.
int FindTrimmedOwnerOfEdge(Tag edge, Tag curve, Tag& owner);

// The faults of the curve or, if it has none, those of the fin's trimmed owner; up to the larger of
// the two counts. `faulty_geom` may be null, and is `curve` for either kind of fault.
int CheckFinCurveOrTrimmedOwner(Tag fin, Tag curve, int remaining, int min_cap,
                                std::vector<CheckRecord>& faults, Tag* faulty_geom, bool full);

}  // namespace qmr
