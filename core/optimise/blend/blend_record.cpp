/*
 * Keeps a blend record in step with the kernel's model. FindUnderFaces stores the kernel's lists
 * for each face and their union as a set. The edge classification and the queries work from the
 * sets, while a refresh prunes the lists and rebuilds the sets from them. The support and free
 * edges are derived from the faces and the sets, so they must be classified again after either
 * changes; Reset leaves that to its caller.
 */
#include "core/optimise/blend/blend_record.h"

#include <algorithm>
#include <cmath>

#include "core/kernel/face.h"
#include "qk/blends.h"
#include "qk/errors.h"

namespace qmr {
namespace {

// Below this two tolerances are one, and a tolerance is none.
constexpr double kToleranceResolution = 1e-8;

bool IsLiveFace(Tag face) {
  // A tag that the kernel cannot answer for counts as dead, so a refresh drops it as well.
  bool is_face = false;
  return ToQKApi::Face::IsFace(face, is_face) == QK_ERROR_none && is_face;
}

bool HasFace(const BlendRecord& record, Tag face) {
  return std::ranges::find(record.faces, face) != record.faces.end();
}

// Moves the entry of `face`, where there is one, from one map to the other.
template <class Map>
void MoveEntry(Map& from, Map& to, Tag face) {
  if (auto found = from.find(face); found != from.end()) {
    to[face] = std::move(found->second);
    from.erase(found);
  }
}

}  // namespace

void BlendRecord::Reset(const std::vector<Tag>& new_faces, double new_radius, int new_kind,
                        double new_tolerance) {
  // The edge tolerance and the face-face flag fall back to their defaults, so a caller that wants
  // to carry them over sets them after this call, as SplitOffFace does.
  edge_tolerance = 0;
  avoid_face_face = false;
  blend_flags.clear();
  under_face_sets.clear();
  under_face_lists.clear();
  faces = new_faces;
  radius = new_radius;
  kind = new_kind;
  tolerance = new_tolerance;
}

bool FindUnderFaces(BlendRecord& record, double tolerance_a, double tolerance_b) {
  // The replacement comes before the comparison, so that a second tolerance equal to the record's
  // own is not tried again: with 0 and 0.01 on a record of tolerance 0.01, the kernel is asked
  // once per face.
  if (std::abs(tolerance_a) < kToleranceResolution) tolerance_a = record.tolerance;
  const bool second_try = std::abs(tolerance_b) >= kToleranceResolution &&
                          std::abs(tolerance_a - tolerance_b) >= kToleranceResolution;
  record.under_face_lists.clear();
  record.under_face_sets.clear();
  bool found = false;
  for (const Tag face : record.faces) {
    std::vector<std::vector<Tag>> lists;
    bool answered = ToQKApi::Face::FindBlendUnders(face, tolerance_a, lists) == QK_ERROR_none;
    if (!answered && second_try)
      answered = ToQKApi::Face::FindBlendUnders(face, tolerance_b, lists) == QK_ERROR_none;
    if (!answered) continue;
    // An answer that names no under-face still counts as found.
    found = true;
    // A face that rests on nothing gets no entry.
    for (const std::vector<Tag>& list : lists)
      if (!list.empty()) record.under_face_sets[face].insert(list.begin(), list.end());
    record.under_face_lists[face] = std::move(lists);
  }
  if (found) ClassifyBoundaryEdges(record);
  return found;
}

bool ClassifyBoundaryEdges(BlendRecord& record) {
  record.support_edges.clear();
  record.free_edges.clear();
  std::map<Tag, int> bounded;  // How many faces of the record each edge bounds.
  std::set<Tag> outside_under_edges;
  for (const Tag face : record.faces) {
    const std::set<Tag>& unders = record.under_face_sets[face];
    std::vector<Tag> edges;
    // On failure the under-faces of this face are passed over too, so their edges support nothing
    // on its account.
    if (ToQKApi::Face::AskEdges(face, edges) != QK_ERROR_none) continue;
    for (const Tag edge : edges) ++bounded[edge];
    for (const Tag under : unders) {
      // If a face of the chain rests on another face of it, the edges of that other face must not
      // count here, or its outer edges would all become support edges.
      if (!HasFace(record, under))
        ToQKApi::Face::AskEdgeSet(under, outside_under_edges, /*append=*/true);
    }
  }
  for (const auto& [edge, count] : bounded) {
    if (count != 1) continue;
    (outside_under_edges.contains(edge) ? record.support_edges : record.free_edges).push_back(edge);
  }
  return true;
}

bool MarkBlendFaces(BlendRecord& record) {
  record.blend_flags.clear();
  if (record.faces.empty()) return true;
  std::set<Tag> blends;
  const bool known =
      ToQKApi::Face::IdentifyBlendFaceSet(record.faces, QK_blends_faces, record.tolerance, blends,
                                          QK_blends_recognise_default) == QK_ERROR_none;
  for (const Tag face : record.faces) record.blend_flags[face] = known && blends.contains(face);
  return known;
}

bool SetEdgeTolerance(BlendRecord& record, double edge_tolerance) {
  // With a fit tolerance of 0.01, an edge tolerance of 0.01 is stored and one of 0.005 is refused,
  // which leaves the old value in place.
  if (record.tolerance - edge_tolerance >= kToleranceResolution) return false;
  record.edge_tolerance = edge_tolerance;
  return true;
}

void FacesRestingOn(const BlendRecord& record, Tag under, std::vector<Tag>& faces) {
  std::vector<Tag> sorted = record.faces;
  std::ranges::sort(sorted);
  for (const Tag face : sorted) {
    const auto unders = record.under_face_sets.find(face);
    if (unders != record.under_face_sets.end() && unders->second.contains(under))
      faces.push_back(face);
  }
}

bool AllUnderFaces(BlendRecord& record, std::set<Tag>& unders) {
  unders.clear();
  for (const Tag face : record.faces) {
    const std::set<Tag>& own = record.under_face_sets[face];
    unders.insert(own.begin(), own.end());
  }
  return true;
}

bool CountUnderFaces(BlendRecord& record, std::map<Tag, int>& counts) {
  counts.clear();
  for (const Tag face : record.faces) {
    // The sets hold an under-face once however many lists name it. Faces resting on {7, 9} and {7,
    // 12} give 7 a count of 2, and 9 and 12 a count of 1.
    for (const Tag under : record.under_face_sets[face]) ++counts[under];
  }
  return true;
}

bool RefreshUnderFaces(BlendRecord& record) {
  // Only the face list shrinks here. The under-face maps keep the entries of dead faces, so they
  // are to be reached through the face list and not walked by themselves.
  std::erase_if(record.faces, [](Tag face) { return !IsLiveFace(face); });
  for (const Tag face : record.faces) {
    std::set<Tag>& unders = record.under_face_sets[face];
    unders.clear();
    for (std::vector<Tag>& list : record.under_face_lists[face]) {
      // A list may end up empty but is not removed, so the number of lists still tells how many
      // the kernel gave.
      std::erase_if(list, [](Tag under) { return !IsLiveFace(under); });
      unders.insert(list.begin(), list.end());
    }
  }
  return ClassifyBoundaryEdges(record);
}

bool RefreshRecord(BlendRecord& record) {
  // Dead faces must go first, since the kernel is then asked about all the remaining faces in one
  // call.
  RefreshUnderFaces(record);
  return MarkBlendFaces(record);
}

bool SplitOffFace(BlendRecord& record, Tag face, BlendRecord& split) {
  if (record.faces.size() < 2 || !HasFace(record, face)) return false;
  split.Reset({face}, record.radius, record.kind, record.tolerance);
  split.avoid_face_face = record.avoid_face_face;
  // The same condition as in SetEdgeTolerance; where it does not hold, the split record keeps the
  // 0 that Reset gave it.
  if (split.tolerance - record.edge_tolerance < kToleranceResolution)
    split.edge_tolerance = record.edge_tolerance;
  std::erase(record.faces, face);
  MoveEntry(record.blend_flags, split.blend_flags, face);
  MoveEntry(record.under_face_sets, split.under_face_sets, face);
  MoveEntry(record.under_face_lists, split.under_face_lists, face);
  // Both records need this, and only after the face and its entries have moved: an edge between
  // the split face and one that stays was in neither list, and now bounds one face in each record.
  ClassifyBoundaryEdges(record);
  ClassifyBoundaryEdges(split);
  return true;
}

}  // namespace qmr
