// What a costly question about two edges was answered, for questions asked again and again of the
// same pairs while little of the model changes, such as those of sewing.
#pragma once

#include <algorithm>
#include <vector>

#include "qdkernel/store/derived.h"
#include "qdkernel/topol/topology.h"

namespace qk {

template <class Key, class Value>
struct PairFindings {
  struct Finding {
    Edge second;
    Key key;
    Revision found_at;
    Value value;
  };
  // Added to by those who read it; the list goes as soon as the first edge changes.
  mutable std::vector<Finding> findings;
};

// What `answer()` gives for the two edges and the key: found again while neither edge has changed
// since, and kept on the first. The answer must rest on nothing but the edges and the key. Each
// place that calls this keeps its own findings.
template <class Key, class Answer>
auto RememberedAnswer(Edge first, Edge second, const Key& key, const Answer& answer) {
  using Findings = PairFindings<Key, decltype(answer())>;
  const auto memo = Derived<Findings>(first, [] { return Findings{}; });
  const auto same = [&](const auto& finding) {
    return finding.second == second && finding.key == key;
  };
  const auto known = std::ranges::find_if(memo->findings, same);
  if (known != memo->findings.end() && known->found_at >= LastChange(second)) return known->value;
  auto value = answer();
  std::erase_if(memo->findings, same);
  memo->findings.push_back({second, key, store.revision(), value});
  return value;
}

}  // namespace qk
