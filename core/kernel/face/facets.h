// Clouds of points over a face: the corners of its facets.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr::ToQKApi::Face {

// All the points, and if asked the indices of those on the boundary. Facets keep within the first
// tolerance of the surface and the second of the edges; a positive `size_factor` limits their width
// to that part of the face's diagonal. Without points the code is QK_ERROR_no_facets when the
// kernel gave the face up, and else QK_ERROR_not_applicable.
int FacetFace(Tag face, double surface_tolerance, double chord_tolerance,
              std::vector<Vector3>& points, std::set<int>* boundary_points, double size_factor);

// These append, and leave out points at degenerate places. The facets of the first are no wider
// than a tenth of the face, and from 27.1.0 those of the last no wider than a twentieth.
int FacetPointsFine(Tag face, double tolerance, std::vector<Vector3>& points);
int FacetPointsPlain(Tag face, double tolerance, std::vector<Vector3>& points);
int FacetPointsWithParams(Tag face, double tolerance, std::vector<Vector3>& points,
                          std::vector<double>& us, std::vector<double>& vs);

// A new B-surface through such points, as by Surf::MakeBSurfThroughPoints. `bsurf` is not preset.
int FitBSurfToFacets(Tag face, double tolerance, Tag& bsurf, int version);

}  // namespace qmr::ToQKApi::Face
