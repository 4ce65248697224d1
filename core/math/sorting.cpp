#include "core/math/sorting.h"

#include <algorithm>
#include <functional>

namespace qmr {

bool SortValuesWithTags(std::vector<double>& values, std::vector<Tag>& tags) {
  std::vector<int> order = IndexRange(values.size());
  std::ranges::stable_sort(order, {}, [&](int i) { return values[i]; });
  Permute(values, order);
  Permute(tags, order);
  return true;
}

bool SortIndicesByValue(std::span<const double> values, std::vector<int>& indices, bool ascending) {
  indices = HeapSortOrder(values, std::greater(), ascending);
  return true;
}

bool HeapSortWithIndices(std::vector<double>& values, std::vector<int>& indices, bool ascending) {
  if (values.size() != indices.size()) return false;
  const std::vector<int> order = HeapSortOrder(values, std::greater(), ascending);
  Permute(values, order);
  Permute(indices, order);
  return true;
}

std::vector<Tag> ConcatTagVectors(std::span<const Tag> a, std::span<const Tag> b) {
  std::vector<Tag> both;
  both.reserve(a.size() + b.size());
  both.insert(both.end(), a.begin(), a.end());
  both.insert(both.end(), b.begin(), b.end());
  return both;
}

}  // namespace qmr
