// The analytic surface of each class that fits a sampled region, or none if it is not within the
// tolerance. An estimate is fitted to the coarse grid, and the result to the fine one. Nothing is
// made in the kernel. The cone and the torus need the record's axis; the cylinder profits from it.
#pragma once

#include <optional>

#include "core/simplify/surf_fit/face/sample_record.h"
#include "core/simplify/surf_fit/surface_form.h"

namespace qmr {

struct AnalyticCandidate {
  AnalyticSurfForm form;
  bool same_sense;  // Its normal is that of the sampled surface.
  double error;     // The largest distance of a fine point.
};

std::optional<AnalyticCandidate> FitPlaneCandidate(const SurfFitOptions& options,
                                                   const SurfSampleRecord& record);
std::optional<AnalyticCandidate> FitCylinderCandidate(const SurfFitOptions& options,
                                                      const SurfSampleRecord& record);
std::optional<AnalyticCandidate> FitSphereCandidate(const SurfFitOptions& options,
                                                    const SurfSampleRecord& record);
std::optional<AnalyticCandidate> FitConeCandidate(const SurfFitOptions& options,
                                                  const SurfSampleRecord& record);
std::optional<AnalyticCandidate> FitTorusCandidate(const SurfFitOptions& options,
                                                   const SurfSampleRecord& record);

}  // namespace qmr
