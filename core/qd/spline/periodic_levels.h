// The search for a periodic form of a closed spline.
#pragma once

#include "core/algo/sampling/deviation.h"
#include "core/algo/surface/surface_queries.h"
#include "core/kernel/geom_guard.h"

namespace qmr {

// Confines the change ever closer to the seam: the first `make(level)` that has no more faults than
// `original`, and whose `deviation` is below the tolerance. Empty when there is none.
GeomTagGuard FindPeriodicForm(Tag original, double tolerance, const auto& make,
                              const auto& deviation) {
  constexpr int kLevelStep = 10, kLevelLimit = 100;
  const int original_faults = CountGeomCheckFaults(original);
  for (int level = 1; level < kLevelLimit; level += kLevelStep) {
    GeomTagGuard candidate(make(level));
    if (!candidate) break;
    const int faults = CountGeomCheckFaults(candidate.tag());
    const double distance =
        faults < 0 || faults > original_faults ? kDeviationUnknown : deviation(candidate.tag());
    if (distance < tolerance) return candidate;
    if (distance == tolerance) break;
  }
  return {};
}

}  // namespace qmr
