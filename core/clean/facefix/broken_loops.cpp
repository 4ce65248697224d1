// Loops of a face that are broken where two of their fins touch.
#include "core/clean/facefix/remove_face_errors.h"
#include "core/frame/feature_groups.h"
#include "core/frame/not_built_yet.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/sew/merge/merge_codes.h"
#include "core/sew/merge/merge_edges.h"

namespace qmr {

bool RemoveFaceErrors::RemoveBrokenLoopErrs() { NotBuiltYet("RemoveFaceErrors::RemoveBrokenLoopErrs"); }

bool RemoveFaceErrors::MergeTwoEdgeFace(double tolerance) {
  constexpr double kMergeMargin = 1e-8;
  std::vector<Tag> edges;
  if (ToQKApi::Face::AskEdges(face_, edges) != 0 || edges.size() != 2) return false;
  bool first_laminar = false, second_laminar = false;
  double deviation = 0;
  if (ToQKApi::Edge::HasTypeToken(edges[0], first_laminar) != 0 ||
      ToQKApi::Edge::HasTypeToken(edges[1], second_laminar) != 0 ||
      (first_laminar && second_laminar) ||
      ToQKApi::Edge::FindDeviation(edges[0], edges[1], deviation, false, 1.0) != 0 ||
      deviation >= tolerance + kMergeMargin)
    return false;
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  return MergeEdges(edges[0], edges[1], tolerance, groups, faults, {.check_faces = true}) ==
         kMerged;
}

}  // namespace qmr
