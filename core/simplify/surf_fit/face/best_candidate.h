#pragma once

#include "core/simplify/surf_fit/face/sample_record.h"

namespace qmr {

enum class CandidateMode { kAnalyticElseProfile = 0, kAnalytic = 1, kProfile = 2 };

// Makes the candidate that fits the region best; the simpler wins a tie, or outright if it is all
// but exact. A swept or spun surface is not replaced by another such, and a swept one only by a
// plane or a cylinder. `new_surf` is the caller's, or null with false. `same_sense` tells whether
// its normal is that of the sampled surface.
bool FitBestCandidateSurf(const SurfFitOptions& options, SurfSampleRecord& record,
                          CandidateMode mode, Tag& new_surf, bool& same_sense);

}  // namespace qmr
