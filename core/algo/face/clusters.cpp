/*
 * Faces are sorted into clusters of about a wanted size, first by adjacency and then by position.
 * FaceComponents finds the connected sets; those that fit are kept whole, and larger ones are cut
 * by SplitComponentSpatially along the levels of a box tree. From the pooling release on, small
 * leftovers of both steps are gathered and grouped by position alone, so a cluster may then hold
 * faces that do not touch. Apart from this, BuildRegionLayerGraph walks the regions of a body
 * outward from the first.
 */
#include "core/algo/face/clusters.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/face.h"
#include "core/kernel/general.h"
#include "core/kernel/topol.h"
#include "core/math/containers/box_tree.h"
#include "core/math/containers/tag_graph.h"

namespace qmr {

namespace {

// From this release small clusters are pooled, and a set that fits is never cut.
constexpr int kPooledClusters = Release(26, 0);

// Clusters of at most a fifth of the largest size are pooled, once that size allows any.
constexpr int kSmallClusterDivisor = 5;
constexpr int kLeastSizeWithSmallLimit = 10;

// The box tree holds five entries to a node; before pooling, levels were counted as though it held
// three and a half.
constexpr double kTreeFanOut = 5.0;
constexpr double kOlderTreeFanOut = 3.5;
constexpr int kMostExtraLevels = 4;

// A largest size of 50 gives a limit of 10, 10 gives 2, and 9 gives 1. Before pooling the limit is
// 0, and from that release on it is at least 1.
int SmallLimit(int max_size, int version) {
  if (!VersionAtLeast(version, kPooledClusters)) return 0;
  return max_size >= kLeastSizeWithSmallLimit ? max_size / kSmallClusterDivisor : 1;
}

bool BuildFaceBoxTree(std::span<const Tag> faces, BoxTree& tree) {
  for (const Tag face : faces) {
    Box3 box;
    if (ToQKApi::Topol::FindBox(face, box) != 0 || !tree.Insert(face, box)) return false;
  }
  return true;
}

// The levels of the tree to take groups from, from the first tried down to the last.
struct GroupLevels {
  int first;
  int lowest;
};

GroupLevels LevelsFor(int max_size, int root_level, bool pooled) {
  // Sizes below 1 are raised to 1, as the logarithm needs a positive number.
  const double log_size = std::log(static_cast<double>(std::max(max_size, 1)));
  const int by_fan_out =
      static_cast<int>(log_size / std::log(pooled ? kTreeFanOut : kOlderTreeFanOut));
  const int by_halving = std::min(static_cast<int>(log_size / std::log(2.0)) + 1, root_level);
  const int lowest = std::min(by_fan_out, by_halving);
  // For a size of 100 and a root at level 6, the fan-out of 5 gives level 2, and halving gives 7,
  // cut to 6. The pooled range is then 6 down to 2. The older fan-out of 3.5 gives 3, so that
  // range is 4 down to 3.
  const int extra = pooled ? std::min(by_halving - lowest, kMostExtraLevels) : 1;
  return {lowest + extra, lowest};
}

}  // namespace

bool SplitFacesIntoClusters(std::span<const Tag> faces, int max_size, FaceClusters& clusters,
                            int version, std::vector<Tag>* single_faces) {
  clusters.clear();
  if (single_faces) single_faces->clear();
  if (faces.empty()) return true;
  const bool pooled = VersionAtLeast(version, kPooledClusters);
  if (pooled && static_cast<int>(faces.size()) <= max_size) {
    clusters.emplace_back(faces.begin(), faces.end());
    return true;
  }

  FaceClusters components;
  if (!FaceComponents(faces, components, /*keep_single_faces=*/true)) return false;

  const int small_limit = SmallLimit(max_size, version);
  std::vector<Tag> small_pool;
  FaceClusters large;
  // With a largest size of 50, a pooling release sends a component of 8 faces to the pool, keeps
  // one of 30 as a cluster and has one of 120 cut.
  for (std::vector<Tag>& component : components) {
    const int size = static_cast<int>(component.size());
    // This test comes first, and the limit is at least 1 when pooling, so a lone face goes to the
    // pool rather than to `single_faces`. It can still end up there when the pool itself is split.
    if (pooled && size <= small_limit) {
      small_pool.insert(small_pool.end(), component.begin(), component.end());
    } else if (single_faces && size == 1) {
      single_faces->push_back(component.front());
    } else if (size > max_size) {
      large.push_back(std::move(component));
    } else {
      clusters.push_back(std::move(component));
    }
  }

  bool split = true;
  for (const std::vector<Tag>& component : large) {
    split = SplitComponentSpatially(component, max_size, small_limit, clusters, version,
                                    single_faces, pooled ? &small_pool : nullptr);
    if (!split) break;
  }
  // The pool is handled last because cutting the large components adds to it. The call gets no
  // pool and a limit of 0, so small groups now become clusters instead of being put back.
  if (pooled && !small_pool.empty()) {
    return SplitComponentSpatially(small_pool, max_size, 0, clusters, version, single_faces,
                                   nullptr);
  }
  return split;
}

bool FaceComponents(std::span<const Tag> faces, FaceClusters& components, bool keep_single_faces) {
  components.clear();
  if (faces.empty()) return true;
  TagGraph graph;
  // All faces become nodes before any are joined, so that HasNode below tells whether a neighbour
  // belongs to the given set. Neighbours outside it are ignored and do not connect two faces.
  for (const Tag face : faces) graph.AddNode(face);
  for (const Tag face : faces) {
    std::vector<Tag> neighbours;
    // What was joined before a failure still makes the components.
    if (ToQKApi::Face::AskAdjacentFaces(face, neighbours) != 0) break;
    for (const Tag neighbour : neighbours) {
      if (graph.HasNode(neighbour)) graph.AddEdge(face, neighbour);
    }
  }
  return graph.ConnectedComponents(components, keep_single_faces);
}

bool SplitComponentSpatially(std::span<const Tag> faces, int max_size, int small_limit,
                             FaceClusters& clusters, int version, std::vector<Tag>* single_faces,
                             std::vector<Tag>* small_pool) {
  const bool collect_small = small_pool && small_limit >= 1;
  const bool pooled = VersionAtLeast(version, kPooledClusters);
  if (pooled && static_cast<int>(faces.size()) <= max_size) {
    clusters.emplace_back(faces.begin(), faces.end());
    return true;
  }

  BoxTree tree;
  if (!BuildFaceBoxTree(faces, tree)) return false;
  const GroupLevels levels = LevelsFor(max_size, tree.RootLevel(), pooled);

  std::set<Tag> assigned;
  const auto take = [&](const std::vector<Tag>& group, std::vector<Tag>& into) {
    into.insert(into.end(), group.begin(), group.end());
    assigned.insert(group.begin(), group.end());
  };
  bool grouped = true;
  // Coarse levels come first, so a group that fits is taken as large as possible. The descent ends
  // early once every face has been assigned.
  for (int level = levels.first;
       grouped && level >= levels.lowest && assigned.size() < faces.size(); --level) {
    FaceClusters groups;
    grouped = tree.GroupsAtLevel(level, groups);
    for (const std::vector<Tag>& group : groups) {
      // Testing the first face is enough because the groups nest: one at a lower level lies inside
      // a single group of the level above, which was either taken whole or left whole.
      if (group.empty() || assigned.contains(group.front())) continue;
      const int size = static_cast<int>(group.size());
      if (collect_small && size <= small_limit) {
        take(group, *small_pool);
      } else if (single_faces && size == 1) {
        take(group, *single_faces);
      } else if (level > levels.lowest && size > max_size) {
        continue;  // A lower level cuts it finer.
      } else {
        // At the lowest level a group is taken even if it has more than max_size faces, so the
        // size is a target and not a strict bound.
        take(group, clusters.emplace_back());
      }
    }
  }
  return grouped;
}

bool BuildRegionLayerGraph(Tag body, TagGraph& graph) {
  graph.Clear();
  std::vector<Tag> regions;
  if (ToQKApi::Body::AskRegions(body, regions) != 0 || regions.empty()) return false;
  // Regions that cannot be reached from the first one stay in the graph as nodes without edges.
  for (const Tag region : regions) graph.AddNode(region);

  std::set<Tag> visited;
  std::set<Tag> layer{regions.front()};
  while (!layer.empty()) {
    // The whole layer is marked before its neighbours are looked at, so edges run only from one
    // layer to the next. If A touches B and C, and these touch each other, starting at A gives A-B
    // and A-C but not B-C.
    visited.insert(layer.begin(), layer.end());
    std::set<Tag> next;
    int code = 0;
    for (const Tag region : layer) {
      std::vector<Tag> adjacent;
      code = ToQKApi::AskAdjacentRegions(region, adjacent);
      if (code != 0) continue;
      for (const Tag other : adjacent) {
        if (visited.contains(other)) continue;
        graph.AddEdge(region, other);
        next.insert(other);
      }
    }
    if (code != 0) return false;
    layer = std::move(next);
  }
  return true;
}

}  // namespace qmr
