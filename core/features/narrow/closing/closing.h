// The removal of one narrow feature. Its ends are collapsed to points, its sides are made one by
// JoinSides or, in a faceted body, by ZipAndKnit, and the edges that remain are tidied.
//
// Every step changes the model and the feature's record. None undoes a failure: the manager's pass
// holds a mark for that.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/features/narrow/narrow_feature_manager.h"
#include "core/frame/version.h"
#include "core/math/check_record.h"

namespace qmr {

// What the steps work on.
struct Closing {
  bool From(int major, int minor, int build = 0) const {
    return VersionAtLeast(feature.version, Release(major, minor, build));
  }

  void NoteRemaining(std::span<const Tag> edges) {
    remaining_edges.insert(remaining_edges.end(), edges.begin(), edges.end());
  }
  void NoteDeleted(std::span<const Tag> edges) {
    feature.deleted_edges.insert(feature.deleted_edges.end(), edges.begin(), edges.end());
  }
  void NoteDeleted(Tag edge) { feature.deleted_edges.push_back(edge); }

  NarrowFeature& feature;
  NarrowFeatureManager& manager;
  const Tag face;          // That holds the feature; null for a gash.
  const double tolerance;  // The widest gap to close, and the largest vertex to make.
  std::vector<Tag> remaining_edges = {};  // Those that stand where the feature was.
};

// Brings the sides together in a point at each end, unless the ends are for ZipAndKnit to close.
bool CollapseEnds(Closing& closing);

// These walk the sides from the tip, splitting edges into pairs that match, for as long as the gap
// is within the tolerance. A side without edges is no failure.
//
// Has the manager join each pair as it comes.
bool JoinSides(Closing& closing);
// Knits all pairs at once, which takes the face away. The feature must be the whole face.
bool ZipAndKnit(Closing& closing);

// The ways of ZipAndKnit with an end that has one middle edge: where all edges lie between meshes,
// and where only the faces beyond the ends need be meshes.
bool FoldEndsAndKnit(Closing& closing);
bool ZipEndsAndKnit(Closing& closing);

// ---- What decides between them ----

struct BoundaryCategories {
  bool all_facet = true;
  bool all_mixed = true;
  bool any_faceted = false;  // Either of the two.
};
BoundaryCategories CategoriseBoundary(const NarrowFeature& feature);

// The first side whose edges all lie smoothly between meshes, so that it shapes nothing; or null.
const std::vector<Tag>* FindSmoothFacetSide(const NarrowFeature& feature);
inline bool HasSmoothCategory2Side(const NarrowFeature& feature) {
  return FindSmoothFacetSide(feature) != nullptr;
}

// Whether the feature's edges are those of the face, no more and no fewer.
bool FaceBoundedByFeature(const NarrowFeature& feature, Tag face);

// Whether each middle edge of the two ends has a mesh on the side away from the face.
bool MiddleEdgesBorderClass100001Faces(const NarrowFeature& feature, Tag face);

// False when the kernel cannot say.
bool IsSmoothEdge(Tag edge, double max_angle);

// ---- Whether a removal did harm ----

std::vector<CheckRecord> FaultsOfLiveFaces(const std::set<Tag>& faces);
bool AreFaultsNew(std::span<const CheckRecord> before, std::span<const CheckRecord> after);

}  // namespace qmr
