// First guesses at the analytic surface under a sampled region, for the least-squares fits to start
// from. Each is empty when the region does not look like its class.
#pragma once

#include "core/simplify/surf_fit/analytic_fit.h"
#include "core/simplify/surf_fit/face/sample_record.h"

namespace qmr {

// About the record's axis if it has one, else about the line where two normals meet.
analytic_su_t EstimateCylinderFromNormals(const SurfSampleRecord& record);

// About the point where three normals meet.
analytic_su_t EstimateSphereFromNormals(const SurfSampleRecord& record);

// These need the record's axis, and read the grid lines that cross the circles about it: as the
// circles of a tube, or as rulings. The last keeps the axis; the one before finds its direction
// anew.
analytic_su_t EstimateTorusFromTubeCircles(const SurfFitOptions& options,
                                           const SurfSampleRecord& record);
analytic_su_t EstimateConeFromGeneratorTriples(const SurfFitOptions& options,
                                               const SurfSampleRecord& record);
analytic_su_t EstimateConeOnAxisEstimate(const SurfFitOptions& options,
                                         const SurfSampleRecord& record);

}  // namespace qmr
