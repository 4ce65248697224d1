// The swept or spun surface that fits a sampled region, or none if it is not within the tolerance.
// Its profile is the section of the sampled surface through the middle of the region, which must be
// a single curve, and its normal is that surface's.
#pragma once

#include <optional>

#include "core/simplify/surf_fit/face/sample_record.h"

namespace qmr {

struct ProfileCandidate {
  Tag surf;      // New, and the caller's.
  double error;  // The largest distance of a fine point.
};

std::optional<ProfileCandidate> FitSweptCandidate(const SurfFitOptions& options,
                                                  const SurfSampleRecord& record);
std::optional<ProfileCandidate> FitSpunCandidate(const SurfFitOptions& options,
                                                 SurfSampleRecord& record);

}  // namespace qmr
