// How the faces to optimise divide before any surface changes: the blends among them, which stay
// out of the general steps, the faces next to blends, which get gentler treatment, and in blend
// mode 2 the records of the blends that are later made exact.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/optimise/blend/blend_merge_set.h"

namespace qmr {

// What of the optimisation the analysis reads.
struct FaceAnalysisSettings {
  int blend_mode = kBlendModeMerge;
  double surface_fit_tolerance = 0;
  double edge_tolerance = 0;
  double mesh_fit_tolerance = 0;
  bool avoid_face_face = false;
  int version = 0;  // The behaviour version asked for.
};

// The division of the candidate faces. Every set is cleared first.
struct FaceDivision {
  std::vector<Tag> working_faces;  // Outside the blends, in candidate order.
  std::set<Tag> blend_faces;       // Of the blends found.
  std::set<Tag> blend_neighbours;  // Working faces next to a blend.
  std::set<Tag>
      blend_region_faces;  // The blend faces, and the neighbours that a sound one rests on.
};

// Fills the division and, in blend mode 2, `merge_set` with a record for each blend or chain of
// blends; the merge set also takes the tolerances and the face-face flag. Returns 0, or 2 when the
// kernel cannot identify the blends or they cannot be grouped.
int AnalyseFaces(const FaceAnalysisSettings& settings, std::span<const Tag> candidates,
                 BlendMergeSet& merge_set, FaceDivision& division);

// Whether a blend face is sound enough to count: a blend surface must be supported by the surfaces
// of exactly the two faces it rests on; another face must be a mesh blend. False, with `accepted`
// false, when the kernel cannot tell.
bool IsAcceptedBlendFace(const FaceAnalysisSettings& settings, Tag face,
                         const std::set<Tag>& unders, bool& accepted);
// From 33.1.0, a face on a mesh that the kernel finds among the blends resting on each of its
// under-faces. False when the last of those inquiries failed.
bool IsMeshBlendFace(const FaceAnalysisSettings& settings, Tag face, const std::set<Tag>& unders,
                     bool& accepted);

}  // namespace qmr
