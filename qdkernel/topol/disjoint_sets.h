#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace qk {

// A partition of the numbers below a count. Each set is named by its least member.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t count) : parents_(count) {
    std::iota(parents_.begin(), parents_.end(), 0);
  }

  std::size_t Find(std::size_t item) {
    for (; parents_[item] != item; item = parents_[item]) parents_[item] = parents_[parents_[item]];
    return item;
  }

  void Unite(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    parents_[std::max(a, b)] = std::min(a, b);
  }

  // The sets by their least members, each ascending.
  std::vector<std::vector<std::size_t>> Sets() {
    std::vector<std::vector<std::size_t>> sets;
    std::vector<std::size_t> places(parents_.size());
    for (std::size_t item = 0; item < parents_.size(); ++item) {
      if (Find(item) == item) {
        places[item] = sets.size();
        sets.emplace_back();
      }
      sets[places[Find(item)]].push_back(item);
    }
    return sets;
  }

  // The same, with each number replaced by that entry of `items`.
  template <class T>
  std::vector<std::vector<T>> Group(const std::vector<T>& items) {
    std::vector<std::vector<T>> groups;
    for (const std::vector<std::size_t>& set : Sets()) {
      groups.emplace_back();
      for (const std::size_t index : set) groups.back().push_back(items[index]);
    }
    return groups;
  }

 private:
  std::vector<std::size_t> parents_;
};

// The place of `item` in a sorted list that holds it.
template <class T>
std::size_t IndexIn(const std::vector<T>& sorted, const T& item) {
  return std::lower_bound(sorted.begin(), sorted.end(), item) - sorted.begin();
}

}  // namespace qk
