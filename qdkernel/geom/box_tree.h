#pragma once

#include <span>
#include <vector>

#include "qdkernel/geom/vector.h"

namespace qk {

// A static bounding-volume hierarchy over items that are known by their index and box.
class BoxTree {
 public:
  BoxTree() = default;
  explicit BoxTree(std::span<const Box3> boxes);

  Box3 box() const { return nodes_.empty() ? Box3{} : nodes_.front().box; }

  // Calls `visit(item)` for each item whose box, and every box above it, satisfies `wanted`.
  template <class Wanted, class Visit>
  void ForEach(const Wanted& wanted, const Visit& visit) const {
    if (!nodes_.empty()) Walk(0, wanted, visit);
  }

  // The item for which `distance_squared(item)` is least, or -1 if there is none. That function
  // must never be below the squared distance from `point` to the item's box.
  template <class Measure>
  int Nearest(const Vec3& point, const Measure& distance_squared) const {
    Best best;
    if (!nodes_.empty()) Descend(0, point, distance_squared, best);
    return best.item;
  }

 private:
  struct Node {
    Box3 box;
    int item = -1;    // of a leaf
    int second = -1;  // of an inner node; the first child follows it directly
  };
  struct Best {
    int item = -1;
    double distance_squared = kInfinity;
  };

  void Build(std::span<const Box3> boxes, std::span<const Vec3> centres, std::span<int> items);

  template <class Wanted, class Visit>
  void Walk(int index, const Wanted& wanted, const Visit& visit) const {
    const Node& node = nodes_[index];
    if (!wanted(node.box)) return;
    if (node.item >= 0) {
      visit(node.item);
      return;
    }
    Walk(index + 1, wanted, visit);
    Walk(node.second, wanted, visit);
  }

  template <class Measure>
  void Descend(int index, const Vec3& point, const Measure& measure, Best& best) const {
    const Node& node = nodes_[index];
    if (node.item >= 0) {
      const double distance_squared = measure(node.item);
      if (distance_squared < best.distance_squared) best = {node.item, distance_squared};
      return;
    }
    std::pair near{nodes_[index + 1].box.DistanceSquaredTo(point), index + 1};
    std::pair far{nodes_[node.second].box.DistanceSquaredTo(point), node.second};
    if (far.first < near.first) std::swap(near, far);
    if (near.first < best.distance_squared) Descend(near.second, point, measure, best);
    if (far.first < best.distance_squared) Descend(far.second, point, measure, best);
  }

  std::vector<Node> nodes_;
};

}  // namespace qk
