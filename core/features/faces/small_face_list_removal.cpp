// The removal of the small faces that a finder found.
#include <numeric>

#include "core/algo/face/clusters.h"
#include "core/algo/sampling/edge_samples.h"
#include "core/features/faces/small_face_finder.h"
#include "core/features/faces/small_face_removal.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/math/model/entities.h"
#include "core/math/sorting.h"

namespace qmr {

namespace {

// The narrow parts of small faces are looked for at half their tolerance.
constexpr double kNarrowToleranceFactor = 0.5;
// A group of faces is taken together only when its spokes are longer than its ball by this much.
constexpr double kGroupSpokeMargin = 1.1;

// Faces that touch go, all of them or none, when they fit in one ball of the tolerance.
void RemoveGroupsOfSmallFaces(std::span<const Tag> faces, double tolerance, int version) {
  std::vector<Tag> alive;
  for (Tag face : faces)
    if (IsEntityAlive(face)) alive.push_back(face);
  FaceClusters groups;
  FaceComponents(alive, groups, /*keep_single_faces=*/true);
  for (const std::vector<Tag>& group : groups) {
    Vector3 centre;
    double radius;
    if (!FaceSetBoundingSphere(group, centre, radius) || radius > tolerance ||
        !SpokeEdgesLongEnough(group, kGroupSpokeMargin * radius))
      continue;
    ScopedMark mark;
    if (!mark.made()) continue;
    mark.KeepIf(std::ranges::all_of(group, [&](Tag face) {
      return RemoveSmallFace(face, version, tolerance, /*check_spokes=*/false) == 0;
    }));
  }
}

}  // namespace

bool SortSmallFacesBySize(std::vector<double> sizes, std::vector<int>& order) {
  order.resize(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  return sizes.size() < 2 || HeapSortWithIndices(sizes, order, /*ascending=*/true);
}

int SmallFaceFinder::RemoveSmallFaces(const std::vector<Tag>& faces,
                                      const std::vector<double>& sizes, std::vector<bool>& removed,
                                      bool wound_healing) const {
  const bool current = VersionAtLeast(version_, Release(16, 1));
  if (current && !faces.empty()) {
    // Narrow parts of the outlines go first, so that what is left collapses cleanly.
    FaceNarrowFeatureManager manager(body_, kNarrowToleranceFactor * tolerance_, kNarrowAspectBound,
                                     version_);
    manager.all_faces = false;
    manager.narrow_faces_only = true;
    manager.heal_wounds = wound_healing;
    manager.TakeSliverFaces(faces);
    manager.RemoveFeatures();
  }
  if (VersionAtLeast(version_, Release(31, 0, 4)))
    RemoveGroupsOfSmallFaces(faces, tolerance_, version_);

  std::vector<int> order;
  // Sizes that do not go with the faces would order some faces never, or places that hold none.
  if (!current || sizes.size() != faces.size() || !SortSmallFacesBySize(sizes, order)) {
    order.resize(faces.size());
    std::iota(order.begin(), order.end(), 0);
  }

  removed.assign(faces.size(), false);
  for (int i : order) {
    const Tag face = faces[i];
    removed[i] = (current && !IsEntityAlive(face)) ||
                 RemoveSmallFace(face, version_, tolerance_, /*check_spokes=*/true) == 0;
  }
  return 0;
}

}  // namespace qmr
