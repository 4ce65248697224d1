// Sorting of values together with what they belong to.
#pragma once

#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

// Restore a binary heap whose last, or whose first, item is out of place. `above(a, b)` tells
// whether a belongs nearer the root than b.
template <typename T, typename Above>
void SiftUp(std::span<T> heap, Above above) {
  for (size_t i = heap.size() - 1; i > 0 && above(heap[i], heap[(i - 1) / 2]); i = (i - 1) / 2) {
    std::swap(heap[i], heap[(i - 1) / 2]);
  }
}
template <typename T, typename Above>
void SiftDown(std::span<T> heap, Above above) {
  for (size_t parent = 0, child = 1; child < heap.size(); parent = child, child = 2 * child + 1) {
    if (child + 1 < heap.size() && above(heap[child + 1], heap[child])) ++child;
    if (!above(heap[child], heap[parent])) break;
    std::swap(heap[child], heap[parent]);
  }
}

// Heap sort, by `after(a, b)`: whether a belongs behind b. It is spelt out rather than left to
// <algorithm> because the order in which it leaves ties decides what the engines repair first, and
// because it is safe with a comparison that has a tolerance and so is not a strict weak order.
template <typename T, typename After>
void HeapSort(std::span<T> items, After after) {
  for (size_t size = 2; size <= items.size(); ++size) SiftUp(items.first(size), after);
  for (size_t size = items.size(); size-- > 1;) {
    std::swap(items[0], items[size]);
    SiftDown(items.first(size), after);
  }
}

// The positions 0 to count - 1, in order.
inline std::vector<int> IndexRange(size_t count) {
  std::vector<int> indices(count);
  std::iota(indices.begin(), indices.end(), 0);
  return indices;
}

// The positions of the items in the order that `greater` gives them, or against it.
template <typename T, typename Greater>
std::vector<int> HeapSortOrder(const T& items, Greater greater, bool ascending) {
  std::vector<int> order = IndexRange(items.size());
  HeapSort(std::span(order),
           [&](int a, int b) { return greater(items[a], items[b]) == ascending; });
  return order;
}

// Rearranges the items so that the i-th is the one that stood at order[i].
template <typename T>
void Permute(std::vector<T>& items, std::span<const int> order) {
  const std::vector<T> before = items;
  for (size_t i = 0; i < order.size(); ++i) items[i] = before[order[i]];
}

// Sorts the values ascending and moves each one's tag with it. Returns true.
bool SortValuesWithTags(std::vector<double>& values, std::vector<Tag>& tags);

// The positions of the values in heap-sorted order; the values stay where they are. Returns true.
bool SortIndicesByValue(std::span<const double> values, std::vector<int>& indices, bool ascending);

// Heap-sorts the values and moves each one's index with it. False, with nothing moved, when the
// lists differ in length.
bool HeapSortWithIndices(std::vector<double>& values, std::vector<int>& indices, bool ascending);

// The tags of a, then those of b.
std::vector<Tag> ConcatTagVectors(std::span<const Tag> a, std::span<const Tag> b);

}  // namespace qmr
