/*
 * Reports the facets of a mesh that have no area or lie folded flat onto a neighbour, each as a
 * fault at the facet's centroid. Flatness is tested before folding, since a facet without area has
 * no normal to compare.
 */
#include "qdkernel/check/mesh_defects.h"

#include <algorithm>

#include "qdkernel/geom/surfaces/mesh.h"
#include "qdkernel/query/domain/face_domain.h"

namespace qk {
namespace {

constexpr int kSides = 3;
// Neighbours whose normals are within this angle of opposite lie folded onto each other.
constexpr double kFoldAngle = 1e-3;

// The length is twice the area: legs of 3 and 4 at a right angle give 12.
Vec3 AreaVector(const Mesh& mesh, int facet) {
  const auto [a, b, c] = mesh.Corners(facet);
  return Cross(b - a, c - a);
}

bool IsFolded(const Mesh& mesh, int facet) {
  for (int side = 0; side < kSides; ++side) {
    const int fin = mesh.Adjacent(kSides * facet + side);
    // Fin 7 belongs to facet 7 / 3 = 2. Skipping later neighbours reports a fold once, on the
    // younger facet.
    if (fin == Mesh::kNoFin || fin / kSides > facet || IsFlatFacet(mesh, fin / kSides)) continue;
    if (AngleBetween(AreaVector(mesh, facet), -AreaVector(mesh, fin / kSides)) < kFoldAngle) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsFlatFacet(const Mesh& mesh, int facet) {
  const auto [a, b, c] = mesh.Corners(facet);
  const double longest = std::max({Distance(a, b), Distance(b, c), Distance(c, a)});
  // Twice the area over the longest side is the height, so slivers count too. With three equal
  // corners, 0 <= 0 holds.
  return Norm(AreaVector(mesh, facet)) <= kAngularResolution * longest;
}

std::vector<int> DefectiveFacets(const Mesh& mesh) {
  std::vector<int> defective;
  for (int facet = 0; facet < std::ssize(mesh.facets()); ++facet) {
    if (IsFlatFacet(mesh, facet) || IsFolded(mesh, facet)) defective.push_back(facet);
  }
  return defective;
}

Faults MeshFaults(Face face) {
  if (!IsMeshFace(face)) return {};
  const Mesh& mesh = *SurfaceOf(face).As<Mesh>();
  Faults faults;
  for (const int facet : DefectiveFacets(mesh)) {
    const auto [a, b, c] = mesh.Corners(facet);
    faults.push_back({QK_check_mesh_defect_at_point, face.surface(), {}, (a + b + c) / kSides});
  }
  return faults;
}

}  // namespace qk
