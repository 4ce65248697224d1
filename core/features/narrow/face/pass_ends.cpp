// What the face manager does when the search has ended, and when the removal has: it settles which
// faces are listed as a whole, which features go together, and which have gone by the way.
#include <algorithm>
#include <iterator>
#include <set>

#include "core/features/narrow/face/face_manager.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/face.h"
#include "core/kernel/vertex.h"
#include "core/math/model/entities.h"

namespace qmr {

namespace {

// Whether the two hold the same edges, in any order.
bool SameIntSets(std::vector<Tag> a, std::vector<Tag> b) {
  if (a.size() != b.size()) return false;
  std::ranges::sort(a);
  std::ranges::sort(b);
  return a == b;
}

std::vector<Tag> AliveOnly(const std::vector<Tag>& edges) {
  std::vector<Tag> alive;
  std::ranges::copy_if(edges, std::back_inserter(alive), IsEntityAlive);
  return alive;
}

}  // namespace

bool FaceNarrowFeatureManager::EndFind() {
  const auto not_narrow = [&](const MeasuredFace& listed) {
    return FaceKind(listed.face) != kFeatureConvex;
  };
  std::erase_if(sliver_faces_, not_narrow);
  std::erase_if(small_faces_, not_narrow);

  // An open feature on a face that is small or compact as a whole is that face. The face is listed
  // once however many open features lie on it, and also when a closed feature of another of its
  // loops came first.
  std::set<Tag> done, listed;
  for (auto feature = features_.begin(); feature != features_.end();) {
    const Tag face = feature->AskFace(*this);
    bool handled = false;
    if (face != kNullTag && !feature->IsClosed()) {
      const auto small = small_face_radii_.find(face);
      const auto compact = compact_face_sizes_.find(face);
      if (collect_small_faces && small != small_face_radii_.end() &&
          FaceKind(face) == kFeatureConvex) {
        if (listed.insert(face).second) small_faces_.push_back({face, small->second});
        handled = true;
      } else if (collect_compact_faces && compact != compact_face_sizes_.end() &&
                 FaceKind(face) == kFeatureConvex) {
        if (listed.insert(face).second) compact_faces_.push_back(compact->second);
        handled = true;
      }
    }
    done.insert(face);
    feature = handled ? features_.erase(feature) : feature + 1;
  }

  for (const auto& [face, radius] : small_face_radii_) {
    if (collect_small_faces && !done.contains(face) && FaceKind(face) == kFeatureConvex)
      small_faces_.push_back({face, radius});
    if (!collect_small_faces || FaceKind(face) == kFeatureConvex) done.insert(face);
  }
  if (collect_compact_faces) {
    for (const auto& [face, sizes] : compact_face_sizes_) {
      if (done.contains(face) || FaceKind(face) != kFeatureConvex) continue;
      compact_faces_.push_back(sizes);
      done.insert(face);
    }
  }
  small_face_radii_.clear();
  compact_face_sizes_.clear();
  // Joining the two loops of a face at a neck splits the edges there. Where no feature came of it,
  // the search would otherwise leave those vertices in a model that it was only to look at.
  UndoUnusedImprints();
  return true;
}

void FaceNarrowFeatureManager::UndoUnusedImprints() {
  for (const auto& [edge, imprint] : imprinted_edges_) {
    if (IsEdgeUsed(edge) || IsEdgeUsed(imprint.new_edge) || !IsEntityAlive(edge) ||
        !IsEntityAlive(imprint.new_edge))
      continue;
    Tag vertex = kNullTag, other = kNullTag;
    std::vector<Tag> around;
    if (ToQKApi::Edge::AskCommonVertexPair(edge, imprint.new_edge, vertex, other) || !vertex ||
        other || ToQKApi::Vertex::AskOrientedEdges(vertex, around) || around.size() != 2)
      continue;
    ToQKApi::Vertex::EulerMergeEdges(vertex, edge);
  }
}

bool FaceNarrowFeatureManager::FeaturesInteract(const NarrowFeature& a,
                                                const NarrowFeature& b) const {
  if (a.IsClosed() != b.IsClosed()) return false;
  if (!a.IsClosed()) {
    return VersionAtLeast(version_, Release(30, 0)) &&
           (SameIntSets(a.inward_edges, b.outward_edges) ||
            SameIntSets(a.outward_edges, b.inward_edges));
  }
  for (const std::vector<Tag>* side_a : {&a.inward_edges, &a.outward_edges}) {
    for (const std::vector<Tag>* side_b : {&b.inward_edges, &b.outward_edges}) {
      if (SameIntSets(*side_a, *side_b)) return true;
    }
  }
  return false;
}

bool FaceNarrowFeatureManager::EndRemoval() {
  for (NarrowFeature& feature : features_) {
    bool gone;
    if (!feature.IsRemoved() && IsFeatureGone(feature, gone) && gone) feature.MarkRemoved();
  }
  return true;
}

bool FaceNarrowFeatureManager::IsFeatureGone(const NarrowFeature& feature, bool& gone) const {
  gone = feature.IsRemoved();
  if (gone) return true;
  Tag face;
  if (!FeatureFace(feature.index, face) || face == kNullTag || feature.kind == kFeatureUnclassified)
    return false;
  if (feature.IsClosed()) {
    gone = !IsEntityAlive(face);
    return true;
  }

  std::set<Tag> face_edges;
  if (ToQKApi::Face::AskEdgeSet(face, face_edges)) return false;
  const std::vector<Tag> alive_in = AliveOnly(feature.inward_edges);
  const std::vector<Tag> alive_out = AliveOnly(feature.outward_edges);
  // A side without edges has no mouth edge.
  const auto alive_or_null = [](const std::vector<Tag>& side, bool first) {
    if (side.empty()) return kNullTag;
    const Tag edge = first ? side.front() : side.back();
    return IsEntityAlive(edge) ? edge : kNullTag;
  };
  const Tag mouth_in = alive_or_null(feature.inward_edges, true);
  const Tag mouth_out = alive_or_null(feature.outward_edges, false);
  std::vector<Tag> on_face;
  for (const std::vector<Tag>* side : {&alive_in, &alive_out})
    std::ranges::copy_if(*side, std::back_inserter(on_face),
                         [&](Tag edge) { return face_edges.contains(edge); });
  // What is left of the feature may be no more than one edge across its mouth.
  const auto nothing_but_mouth = [&](const std::vector<Tag>& edges) {
    return edges.empty() || (edges.size() == 1 && (edges[0] == mouth_in || edges[0] == mouth_out));
  };
  if (feature.kind == kFeatureConvex) {
    gone = nothing_but_mouth(on_face);
    return true;
  }
  if (on_face.size() != alive_in.size() + alive_out.size()) return true;
  std::vector<Tag> proper;
  std::ranges::copy_if(on_face, std::back_inserter(proper), [](Tag edge) {
    bool same_face;
    return !ToQKApi::Edge::HasSameFaceBothSides(edge, same_face) && !same_face;
  });
  gone = nothing_but_mouth(proper);
  return true;
}

}  // namespace qmr
