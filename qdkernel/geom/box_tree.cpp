#include "qdkernel/geom/box_tree.h"

#include <numeric>

namespace qk {

BoxTree::BoxTree(std::span<const Box3> boxes) {
  if (boxes.empty()) return;
  std::vector<int> items(boxes.size());
  std::iota(items.begin(), items.end(), 0);
  nodes_.reserve(2 * boxes.size());
  Build(boxes, items);
}

void BoxTree::Build(std::span<const Box3> boxes, std::span<int> items) {
  const size_t index = nodes_.size();
  if (items.size() == 1) {
    nodes_.push_back({boxes[items.front()], items.front()});
    return;
  }
  const auto centre = [&](int item) { return boxes[item].empty() ? Vec3{} : boxes[item].centre(); };
  Box3 all, centres;
  for (int item : items) {
    all.Include(boxes[item]);
    centres.Include(centre(item));
  }
  nodes_.push_back({all});

  const Vec3 extent = centres.extent();
  const int axis = extent.x >= std::max(extent.y, extent.z) ? 0 : extent.y >= extent.z ? 1 : 2;
  const size_t half = items.size() / 2;
  std::nth_element(items.begin(), items.begin() + half, items.end(), [&](int a, int b) {
    return std::pair(centre(a)[axis], a) < std::pair(centre(b)[axis], b);
  });
  Build(boxes, items.first(half));
  nodes_[index].second = static_cast<int>(nodes_.size());
  Build(boxes, items.subspan(half));
}

}  // namespace qk
