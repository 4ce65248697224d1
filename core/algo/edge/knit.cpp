/*
 * Two edges become one through MergeEdges, whose result code is reduced to a bool that is true for
 * kMerged alone. KnitParallelEdge finds a partner by its vertices and hands the pair to
 * KnitEdgePair, which has the geometry compared. KnitEdgesAtTolerance loosens an edge instead,
 * then weighs the faults around the pair before the merge against those after it.
 */
#include "core/algo/edge/knit.h"

#include <algorithm>

#include "core/algo/query/entity_lists.h"
#include "core/algo/vertex/collapse.h"
#include "core/frame/errors.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/vertex.h"
#include "core/sew/merge/merge_edges.h"

namespace qmr {
namespace {

// One loosened edge is enough: `||` stops at the first that takes the tolerance. If both refuse,
// the vertices of edge_1 are repaired and both get a second try. No result is returned, so the
// caller goes on to the merge either way.
void LoosenEitherEdge(Tag edge_1, Tag edge_2, double tolerance) {
  const auto loosen = [&] {
    return !ToQKApi::Edge::SetPrecision(edge_1, tolerance, /*smooth_curves=*/false) ||
           !ToQKApi::Edge::SetPrecision(edge_2, tolerance, /*smooth_curves=*/false);
  };
  if (!loosen() &&
      RepairEdgeVertices(edge_1, tolerance, /*use_edge_length=*/true, /*include_edge=*/false))
    loosen();
}

std::vector<CheckRecord> FaultsAround(Tag edge_1, Tag edge_2) {
  // Both queries fill one set, so a face that touches both edges is checked once.
  std::set<Tag> faces;
  if (ToQKApi::Edge::AskFacesAroundEdge(edge_1, faces, /*keep=*/true) ||
      ToQKApi::Edge::AskFacesAroundEdge(edge_2, faces, /*keep=*/true))
    return {};
  std::vector<CheckRecord> faults;
  for (Tag face : faces) ToQKApi::Face::CheckFaults(face, faults, /*append=*/true);
  return faults;
}

}  // namespace

bool KnitEdgePair(Tag edge_1, Tag edge_2, double tolerance, bool skip_edge_repair) {
  FeatureGroupRecords groups;
  std::vector<CheckRecord> faults;
  const int code = MergeEdges(
      edge_1, edge_2, tolerance, groups, faults,
      {.match_geometry = true, .check_faces = true, .skip_edge_repair = skip_edge_repair});
  if (code != kMerged)
    DebugTrace(0, "Knitting failed with Error code %d\n : edge1 = %d, Edge2 = %d\n", code, edge_1,
               edge_2);
  return code == kMerged;
}

bool KnitParallelEdge(Tag edge, double tolerance, bool skip_edge_repair) {
  Tag ends[2];
  if (ToQKApi::Edge::AskVertices(edge, ends)) return false;
  std::vector<Tag> others;
  if (ends[0] == kNullTag || ToQKApi::Vertex::AskOrientedEdges(ends[0], others)) return true;
  // Either order of the ends matches: an edge from A to B pairs with one from B to A. A candidate
  // whose vertices cannot be read is passed over.
  const auto twin = std::ranges::find_if(others, [&](Tag other) {
    Tag other_ends[2];
    return other != edge && !ToQKApi::Edge::AskVertices(other, other_ends) &&
           std::ranges::is_permutation(ends, other_ends);
  });
  return twin == others.end() || KnitEdgePair(edge, *twin, tolerance, skip_edge_repair);
}

bool KnitEdgesAtTolerance(Tag edge_1, Tag edge_2, double tolerance, bool allow_common_face,
                          bool check_faces, bool skip_edge_repair) {
  double precision_1 = 0, precision_2 = 0;
  if (ToQKApi::Edge::AskPrecision(edge_1, precision_1) ||
      ToQKApi::Edge::AskPrecision(edge_2, precision_2))
    return false;
  // Precisions of 1e-5 and 1e-8 need no loosening for a tolerance of 1e-6, since the looser edge
  // already covers it.
  if (std::max(precision_1, precision_2) < tolerance) LoosenEitherEdge(edge_1, edge_2, tolerance);

  std::vector<CheckRecord> before, after;
  // Taken after the loosening, so that faults which that step caused count as old and only those
  // of the merge as new.
  if (check_faces) before = FaultsAround(edge_1, edge_2);
  FeatureGroupRecords groups;
  const MergeChoices choices{.check_faces = check_faces,
                             .allow_common_face = allow_common_face,
                             .skip_edge_repair = skip_edge_repair};
  if (MergeEdges(edge_1, edge_2, tolerance, groups, after, choices) != kMerged) return false;
  bool has_new;
  HasNewCheckFaults(before, after, has_new);
  return !has_new;
}

}  // namespace qmr
