// What a face manager tells its caller, and the features that it takes from the caller.
#include <algorithm>

#include "core/algo/query/edge_order.h"
#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/memory.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

using Places = FaceNarrowFeatureManager::Places;

// A null map means that the caller does not want the places.
void ClearPlaces(Places* places) {
  if (places) places->clear();
}

// Whatever gets no place is simply absent from the map, so a caller has to look a key up rather
// than assume it.
void NotePlace(Places* places, int from, int to) {
  if (places) (*places)[from] = to;
}

// In the order in which they follow each other; none when they do not.
std::vector<Tag> OrderedEdgesOf(const QMR_BODY_spikes_r_t& spike, int version) {
  const std::span<const Tag> given = ArrayOf(spike.n_edges, spike.edges);
  std::vector<Tag> edges(given.begin(), given.end());
  // A single edge cannot supply the two sides of a feature. The empty list is refused later by
  // FindFromPosition, which wants at least two edges.
  if (edges.size() < 2) return {};
  if (OrderEdgesIntoChain(edges) ||
      (VersionAtLeast(version, Release(33, 1, 8)) && OrderEdgesAlongLoop(edges)))
    return edges;
  return {};
}

}  // namespace

// The two lists run in parallel: the radius at a position belongs to the face at the same
// position.
void FaceNarrowFeatureManager::SmallFaceResults(std::vector<Tag>& faces,
                                                std::vector<double>& radii) const {
  faces.clear();
  radii.clear();
  for (const auto& [face, radius] : small_faces_) {
    faces.push_back(face);
    radii.push_back(radius);
  }
}

void FaceNarrowFeatureManager::CompactFaceResults(std::vector<Tag>& faces,
                                                  std::vector<double>& widths,
                                                  std::vector<double>& sizes) const {
  faces.clear();
  widths.clear();
  sizes.clear();
  // The binding goes by the order of the members, so reordering them in the struct would swap
  // widths and sizes without an error.
  for (const auto& [face, width, size] : compact_faces_) {
    faces.push_back(face);
    widths.push_back(width);
    sizes.push_back(size);
  }
}

void FaceNarrowFeatureManager::SliverResults(std::vector<Tag>& faces, std::vector<double>& widths,
                                             Places* feature_position) const {
  faces.clear();
  widths.clear();
  ClearPlaces(feature_position);
  // Faces listed as a whole come first and have no feature, hence no entry in the map. After two
  // of them, closed features with indices 3 and 5 are placed at 2 and 3.
  for (const auto& [face, width] : sliver_faces_) {
    faces.push_back(face);
    widths.push_back(width);
  }
  for (const NarrowFeature& feature : features_) {
    if (!feature.IsClosed()) continue;
    // The count is taken before the face is added, which makes it the position the face is about
    // to get.
    NotePlace(feature_position, feature.index, Count(faces));
    faces.push_back(feature.AskFace(*this));
    widths.push_back(feature.Width());
  }
}

// Follows the order of SliverResults, so that flags and faces match by position; a change to the
// order or the filter of one must be made in both.
std::vector<bool> FaceNarrowFeatureManager::SliverRemovedFlags() const {
  std::vector<bool> removed;
  // A face listed as a whole carries no mark of its removal, so the model is asked whether it
  // still exists.
  for (const MeasuredFace& sliver : sliver_faces_) removed.push_back(!IsEntityAlive(sliver.face));
  for (const NarrowFeature& feature : features_) {
    if (feature.IsClosed()) removed.push_back(feature.IsRemoved());
  }
  return removed;
}

bool FaceNarrowFeatureManager::ClosedFeatures(std::vector<NarrowFeature>& features) const {
  features.clear();
  // The list is already cleared here, so a refusal leaves nothing from an earlier call in it.
  if (collect_sliver_faces) return false;
  std::ranges::copy_if(features_, std::back_inserter(features), &NarrowFeature::IsClosed);
  return true;
}

std::vector<NarrowFeature> FaceNarrowFeatureManager::SpikeFeatures(Places* feature_position) const {
  std::vector<NarrowFeature> spikes;
  ClearPlaces(feature_position);
  for (const NarrowFeature& feature : features_) {
    if (feature.IsClosed()) continue;
    // Counts open features only: if the features are closed, open, open with indices 0, 1, 2, then
    // 1 goes to 0 and 2 to 1.
    NotePlace(feature_position, feature.index, Count(spikes));
    spikes.push_back(feature);
  }
  return spikes;
}

// In the order of SpikeFeatures, with the same filter, so that the two can be read side by side.
std::vector<bool> FaceNarrowFeatureManager::SpikeRemovedFlags() const {
  std::vector<bool> removed;
  for (const NarrowFeature& feature : features_) {
    if (!feature.IsClosed()) removed.push_back(feature.IsRemoved());
  }
  return removed;
}

void FaceNarrowFeatureManager::TakeSliverFaces(std::span<const Tag> faces,
                                               Places* input_to_feature) {
  ClearPlaces(input_to_feature);
  // Both settings are put back after the loop, which therefore must not return early.
  // narrow_faces_only stays set after the call.
  const bool searched_all = std::exchange(all_faces, false);
  const bool collected_slivers = std::exchange(collect_sliver_faces, false);
  narrow_faces_only = true;
  for (int i = 0; i < Count(faces); ++i) {
    const std::vector<CandidateLoop> loops = FaceCandidateLoops(faces[i]);
    // Only the outer loop is searched. The iterator points into loops, which has to live until the
    // search is done.
    const auto outer = std::ranges::find(loops, QK_LOOP_type_outer, &CandidateLoop::type);
    if (outer == loops.end()) continue;
    // Each face goes to the last feature that its own search added. Matching a running count of
    // the features instead would leave every face after one that gave two features unmapped, and
    // their removal unreported.
    const size_t n_before = features_.size();
    FindInLoop(AddCandidateLoop(faces[i], *outer), outer->edges);
    if (features_.size() > n_before) NotePlace(input_to_feature, i, features_.back().index);
  }
  all_faces = searched_all;
  collect_sliver_faces = collected_slivers;
}

void FaceNarrowFeatureManager::TakeSpikes(std::span<const QMR_BODY_spikes_r_t> spikes,
                                          Places* input_to_feature) {
  ClearPlaces(input_to_feature);
  // The reverse of TakeSliverFaces: here narrow_faces_only is put back at the end, while all_faces
  // stays set.
  const bool searched_narrow = std::exchange(narrow_faces_only, false);
  all_faces = true;
  for (int i = 0; i < Count(spikes); ++i) {
    // Taken for a loop by themselves, the edges of a spike make a closed feature.
    const std::vector<Tag> edges = OrderedEdgesOf(spikes[i], version_);
    // Made anew for each spike, so that nothing of a refused one carries over.
    NarrowFeature feature(version_);
    if (!feature.FindFromPosition(edges, /*cursor=*/0, /*limit=*/0, *this) || !feature.IsClosed())
      continue;
    // Comes before the choice of face, so that both that choice and the test of the candidate see
    // the sides as folded.
    feature.FoldTailIntoSides(VersionAtLeast(version_, Release(26, 0)));

    Tag face;
    if (!ChooseSpikeFace(feature, face)) continue;
    // The loop is added before the test because TestCandidate and AddFeature both refer to it by
    // its index.
    const int loop_index = AddCandidateLoop(face, {edges, QK_LOOP_type_outer});
    if (!TestCandidate(feature, loop_index)) continue;
    AddFeature(feature, loop_index);
    // Relies on AddFeature having put the new feature last. Spikes refused above get no entry.
    NotePlace(input_to_feature, i, features_.back().index);
  }
  narrow_faces_only = searched_narrow;
}

// The same edges may bound a spike of one face and a notch in the next. The spike is preferred.
bool FaceNarrowFeatureManager::ChooseSpikeFace(const NarrowFeature& feature, Tag& face) {
  face = kNullTag;
  std::vector<Tag> faces;
  if (ToQKApi::Edge::AskCommonFaces(feature.BoundaryEdges(), faces)) return false;
  const bool any_will_do = VersionAtLeast(version_, Release(26, 0));
  for (Tag candidate : faces) {
    // From 26.0 a sole common face is taken without being classified, as there is nothing to
    // choose between.
    const int kind = any_will_do && faces.size() == 1 ? kFeatureUnclassified
                                                      : ClassifyOnFace(feature, candidate);
    // A classified face replaces any earlier choice, an unclassified one only fills an empty
    // place, and only from 26.0. With faces that are unclassified, then classified but not convex,
    // then convex, each replaces the one before and the convex one ends the loop.
    if (kind != kFeatureUnclassified || (any_will_do && face == kNullTag)) face = candidate;
    if (kind == kFeatureConvex) break;
  }
  // Before 26.0 this is false when no common face could be classified.
  return face != kNullTag;
}

}  // namespace qmr
