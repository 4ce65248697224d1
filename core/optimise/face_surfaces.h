// The choice of simpler surfaces for faces. Nothing is replaced here: each face is given a record
// of its new surface, which the pipeline puts in place later.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class QIM_GeomSimplifier;

// Faces next to a blend are simplified within this part of the tolerance.
inline constexpr double kBlendNeighbourToleranceFactor = 0.15;

// What the walks over faces share.
struct FaceSimplification {
  QIM_GeomSimplifier& simplifier;
  bool fitting = true;         // Off for the form of releases before 15.1.
  double body_diagonal = 1.0;  // The fine tolerance is relative to it, when fitting.
  Tag target_body = kNullTag;  // Whose part the new surfaces join.
};

// An offset family: an underlying surface and the offsets of it, which are replaced all together or
// not at all.
using OffsetFamily = std::set<Tag>;

// Families of surfaces whose faces all lie in the working faces, and the faces on other surfaces.
// Faces of families that cannot be taken whole are in neither.
bool GroupOffsetFamilies(const std::vector<Tag>& working_faces,
                         const std::set<Tag>& blend_region_faces, const std::set<Tag>& blend_faces,
                         std::vector<OffsetFamily>& families, std::vector<Tag>& remaining_faces);

// Gives every face of the family a record, or none. Always true.
bool SimplifyOffsetFamily(const FaceSimplification& run, const OffsetFamily& family,
                          const std::set<Tag>& blend_neighbour_faces,
                          const std::set<Tag>& blend_faces, double factor);

// The faces of one surface. `recorded` gets the faces given a record; `succeeded` is false when a
// face could not be simplified. Returns whether the last record was written.
bool SimplifySurfaceFaces(const FaceSimplification& run, Tag surface,
                          const std::set<Tag>& blend_neighbour_faces,
                          const std::set<Tag>& blend_faces, double factor, std::set<Tag>& recorded,
                          bool& succeeded, bool stop_at_first_failure);

// Stops at the first record that cannot be written, and then returns false.
bool SimplifyRemainingFaces(const FaceSimplification& run, const std::vector<Tag>& remaining_faces,
                            const std::set<Tag>& blend_neighbour_faces,
                            const std::set<Tag>& blend_faces, double factor);

}  // namespace qmr
