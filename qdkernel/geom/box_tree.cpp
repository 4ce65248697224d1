/*
 * Builds the hierarchy as one flat array in preorder: an inner node goes in before its children,
 * so the first child follows it and only the second needs an index.
 */
#include "qdkernel/geom/box_tree.h"

#include <numeric>

namespace qk {

BoxTree::BoxTree(std::span<const Box3> boxes) {
  if (boxes.empty()) return;
  std::vector<int> items(boxes.size());
  std::iota(items.begin(), items.end(), 0);
  // Sorting compares each centre many times.
  std::vector<Vec3> centres;
  centres.reserve(boxes.size());
  for (const Box3& box : boxes) centres.push_back(box.empty() ? Vec3{} : box.centre());
  // With n leaves there are 2n - 1 nodes.
  nodes_.reserve(2 * boxes.size());
  Build(boxes, centres, items);
}

void BoxTree::Build(std::span<const Box3> boxes, std::span<const Vec3> centres,
                    std::span<int> items) {
  const size_t index = nodes_.size();
  if (items.size() == 1) {
    nodes_.push_back({boxes[items.front()], items.front()});
    return;
  }
  Box3 all, middles;
  for (int item : items) {
    all.Include(boxes[item]);
    middles.Include(centres[item]);
  }
  nodes_.push_back({all});

  const Vec3 extent = middles.extent();
  const int axis = extent.x >= std::max(extent.y, extent.z) ? 0 : extent.y >= extent.z ? 1 : 2;
  const size_t half = items.size() / 2;
  // Halving by count leaves neither side empty, even where all centres coincide; the index breaks
  // such ties.
  std::nth_element(items.begin(), items.begin() + half, items.end(), [&](int a, int b) {
    return std::pair(centres[a][axis], a) < std::pair(centres[b][axis], b);
  });
  Build(boxes, centres, items.first(half));
  // The next node pushed is the second child: at the root of three items, node 1 is a leaf and
  // this is 2.
  nodes_[index].second = static_cast<int>(nodes_.size());
  Build(boxes, centres, items.subspan(half));
}

}  // namespace qk
