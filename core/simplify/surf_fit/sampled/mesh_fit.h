// Analytic surfaces to stand in for meshes.
#pragma once

#include <span>
#include <vector>

#include "core/simplify/surf_fit/fit_options.h"
#include "core/simplify/surf_fit/surface_form.h"

namespace qmr {

// Fits each mesh over point sets of about `sample_counts`, which ascend. For each there is a new
// surface, the caller's, or null; whether its normal is the mesh's; and the largest distance of the
// mesh from the best fit, even a rejected one, or 0 without one. False, with nothing made and the
// lists empty, when a mesh has no box or a fitting thread fails.
bool FitAnalyticSurfsToMeshes(const SurfFitOptions& options, std::span<const Tag> meshes,
                              const std::vector<int>& sample_counts, std::vector<Tag>& surfs,
                              std::vector<bool>& same_sense, std::vector<double>& deviations);

// Whether the vertices, and from 33.1.4 the facets' centroids, are all nearer than the tolerance.
bool MeshWithinTolerance(const SurfFitOptions& options, Tag mesh, const AnalyticSurfForm& form,
                         double tolerance, double& max_deviation);

// Compares the normals where the mesh is nearest the point. On failure `same` is true.
bool SurfaceSenseAgrees(Tag mesh, const Vector3& point, Tag surf, bool& same);

}  // namespace qmr
