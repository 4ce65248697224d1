// Bringing a feature up to date with what the removal of others has done to its edges.
#include <algorithm>
#include <optional>

#include "core/algo/query/edge_order.h"
#include "core/algo/query/entity_lists.h"
#include "core/features/narrow/edge_ends.h"
#include "core/features/narrow/narrow_feature_manager.h"
#include "core/frame/version.h"
#include "core/kernel/face/topology.h"

namespace qmr {

namespace {

using Edges = std::vector<Tag>;

// Whether the pieces of an edge are listed against a chain that has reached the edge `previous`.
bool RunsBackwards(const Edges& pieces, Tag previous) {
  return pieces.size() > 1 && !EdgesMeet(pieces.front(), previous);
}

class ChainUpdater {
 public:
  ChainUpdater(const EntityHistory& history, std::optional<std::set<Tag>> face_edges, int version)
      : history_(history), face_edges_(std::move(face_edges)), version_(version) {}

  // What has become of a chain that starts, or if `reversed` ends, at the vertex.
  std::optional<Edges> UpdateEdgeList(Edges chain, Tag vertex, bool reversed = false) const {
    if (!VersionAtLeast(version_, Release(26, 0))) {
      RemoveDeadTags(chain);
      DropEdgesOffFace(chain);
      return chain;
    }
    const bool by_vertex = VersionAtLeast(version_, Release(30, 0));
    if (by_vertex && reversed) std::ranges::reverse(chain);

    std::vector<Edges> groups;
    Tag first_original = kNullTag;
    for (Tag edge : chain) {
      Edges pieces = history_.CurrentDescendants(edge);
      DropEdgesOffFace(pieces);
      if (pieces.size() > 2 && !OrderEdgesIntoChain(pieces)) return std::nullopt;
      if (groups.empty()) first_original = edge;
      if (!pieces.empty()) groups.push_back(std::move(pieces));
    }

    Edges updated;
    for (Edges& pieces : groups) {
      const bool backwards =
          !updated.empty()
              ? RunsBackwards(pieces, updated.back())
              : pieces.size() > 1 && (by_vertex ? StartsAwayFrom(vertex, groups)
                                                : StartsInside(first_original, pieces));
      if (backwards) std::ranges::reverse(pieces);
      updated.insert(updated.end(), pieces.begin(), pieces.end());
    }
    if (by_vertex && reversed) std::ranges::reverse(updated);
    return updated;
  }

 private:
  void DropEdgesOffFace(Edges& edges) const {
    if (face_edges_) std::erase_if(edges, [&](Tag edge) { return !face_edges_->contains(edge); });
  }

  // Whether the first group is listed from the wrong end. Without a vertex the next group tells.
  bool StartsAwayFrom(Tag vertex, const std::vector<Edges>& groups) const {
    const Tag first = groups[0].front();
    if (vertex == kNullTag)
      return groups.size() > 1 &&
             (EdgesMeet(first, groups[1].front()) || EdgesMeet(first, groups[1].back()));
    const std::vector<Tag> heirs = history_.CurrentDescendants(vertex);
    return !heirs.empty() && !EdgeEnds(first).Has(heirs.front());
  }

  // Whether the first piece has neither of the vertices that the whole edge had.
  bool StartsInside(Tag original, const Edges& pieces) const {
    Tag start, end;
    if (!history_.FindVertexPair(original, start, end)) return false;
    const EdgeEnds ends(pieces.front());
    return !ends.Has(start) && !ends.Has(end);
  }

  const EntityHistory& history_;
  const std::optional<std::set<Tag>> face_edges_;  // Of the feature's face, if it has one.
  const int version_;
};

}  // namespace

bool NarrowFeature::UpdateToModel(NarrowFeatureManager& manager) {
  std::optional<std::set<Tag>> face_edges;
  if (const Tag face = AskFace(manager);
      face != kNullTag && ToQKApi::Face::AskEdgeSet(face, face_edges.emplace()))
    return false;
  const ChainUpdater updater(manager, std::move(face_edges), version);

  const std::optional<Edges> inward =
      updater.UpdateEdgeList(inward_edges, tip.start_vertex, /*reversed=*/true);
  const std::optional<Edges> outward = updater.UpdateEdgeList(outward_edges, tip.end_vertex);
  if (!inward || !outward || inward->empty() || outward->empty()) return false;
  const bool sides_changed = *inward != inward_edges || *outward != outward_edges;
  inward_edges = *inward;
  outward_edges = *outward;

  const auto update_end = [&](NarrowFeatureEnd& end, const Edges& before, const Edges& after) {
    const std::optional<Edges> middle = updater.UpdateEdgeList(end.middle_edges, end.start_vertex);
    if (middle && (sides_changed || *middle != end.middle_edges))
      end.Set(before.back(), after.front(), *middle);
    return middle.has_value();
  };
  // The tail is brought up to date even when the tip cannot be, for the record is still reported.
  const bool tip_updated = update_end(tip, inward_edges, outward_edges);
  const bool tail_updated = tail.IsEmpty() || update_end(tail, outward_edges, inward_edges);
  return tip_updated && tail_updated;
}

}  // namespace qmr
